/*
 * Checks how KTError describes a failure: a domain and a code identify it, and texts and a path
 * can go with them. An error without a description of its own still yields a text, which names
 * domain and code.
 */
#include "platform/kterror.h"

#include <cerrno>

#include <gtest/gtest.h>

TEST(KTError, DefaultIsNoError) {
    KTError error;
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(error);
}

TEST(KTError, CarriesDescriptionAndSuggestion) {
    const KTError error = KTError::withDescription(kKTErrorDomain, 1, QStringLiteral("Not enough"),
                                                   QStringLiteral("Add more"));
    // The literal makes a change to the text behind kKTErrorDomain fail here.
    EXPECT_EQ(error.domain(), QStringLiteral("DHErrorDomain"));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("Not enough"));
    EXPECT_EQ(error.localizedRecoverySuggestion(), QStringLiteral("Add more"));
}

TEST(KTError, GenericDescriptionNamesDomainAndCode) {
    const KTError error(kKTSQLiteErrorDomain, 14);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("com.quillary.Dupehound")));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("14")));
    EXPECT_TRUE(error.localizedRecoverySuggestion().isEmpty());
}

TEST(KTError, ErrnoKeepsCodeAndPath) {
    // The errno value becomes the code unchanged, and the path is found in userInfo under
    // kKTFilePathErrorKey.
    const KTError error = KTError::fromErrno(ENOENT, QStringLiteral("/nowhere"));
    EXPECT_EQ(error.code(), ENOENT);
    EXPECT_EQ(error.userInfo().value(kKTFilePathErrorKey).toString(), QStringLiteral("/nowhere"));
    EXPECT_FALSE(error.localizedDescription().isEmpty());
}
