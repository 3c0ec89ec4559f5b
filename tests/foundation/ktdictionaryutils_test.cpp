/*
 * Checks values kept in a QVariantMap in encoded form: objects as archived bytes, and file URLs as
 * bookmarks tied to one file and not just to its path. Values go in through a setter and are read
 * back through the matching getter, with the map as the only state between the two. A getter
 * answers std::nullopt for what it can't restore, and a setter that has nothing to store leaves
 * the map as it was.
 */
#include "foundation/ktdictionaryutils.h"

#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

TEST(KTDictionaryUtils, ArchivedObjectsRoundTrip) {
    QVariantMap dictionary;
    // 1 << 40 needs more than 32 bits: cut to an int it would read back as 0 and fail the
    // comparison.
    const QVariantMap object{{"names", QStringList{"a", "b"}},
                             {"when", QDateTime::fromSecsSinceEpoch(5, Qt::UTC)},
                             {"size", qint64(1) << 40}};
    ktfoundation::setArchivedObject(dictionary, object, "state");
    EXPECT_EQ(dictionary.value("state").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(ktfoundation::unarchivedObjectForKey(dictionary, "state"), QVariant(object));
}

TEST(KTDictionaryUtils, MissingOrUnreadableArchives) {
    // The junk has the type that archives are stored as, so a check of the type alone would let it
    // through.
    QVariantMap dictionary{{"kept", QVariant(1)}, {"junk", QByteArray("\xff\xff\xff\xff")}};
    EXPECT_EQ(ktfoundation::unarchivedObjectForKey(dictionary, "absent"), std::nullopt);
    EXPECT_EQ(ktfoundation::unarchivedObjectForKey(dictionary, "junk"), std::nullopt);

    // An invalid QVariant is nothing to archive: the entry already under the key has to stay,
    // neither replaced nor removed.
    ktfoundation::setArchivedObject(dictionary, QVariant(), "kept");
    EXPECT_EQ(dictionary.value("kept"), QVariant(1));
}

TEST(KTDictionaryUtils, BookmarkedURLsRoundTrip) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QUrl folder = QUrl::fromLocalFile(root.path());
    QVariantMap dictionary;
    ktfoundation::setBookmarkedURLForKey(dictionary, folder, "folder");
    ASSERT_TRUE(dictionary.contains("folder"));
    EXPECT_EQ(ktfoundation::bookmarkedURLForKey(dictionary, "folder"), folder);
    EXPECT_EQ(ktfoundation::bookmarkedURLForKey(dictionary, "absent"), std::nullopt);
}

TEST(KTDictionaryUtils, BookmarksThatCannotBeMadeOrResolved) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QVariantMap dictionary{{"kept", QByteArray("old")}};
    // No bookmark can be made of a file that doesn't exist, nor of a URL that isn't local. The
    // first attempt must keep the old value, the second must not create its key.
    ktfoundation::setBookmarkedURLForKey(dictionary, QUrl::fromLocalFile(root.filePath("missing")),
                                         "kept");
    ktfoundation::setBookmarkedURLForKey(dictionary, QUrl(QStringLiteral("https://example.com/x")),
                                         "web");
    EXPECT_EQ(dictionary.value("kept"), QByteArray("old"));
    EXPECT_FALSE(dictionary.contains("web"));
    EXPECT_EQ(ktfoundation::bookmarkedURLForKey(dictionary, "kept"), std::nullopt);

    // A bookmark whose file has gone resolves to nothing.
    const QString file = root.filePath("gone.jpg");
    ASSERT_TRUE(testutils::writeFile(file, "x"));
    ktfoundation::setBookmarkedURLForKey(dictionary, QUrl::fromLocalFile(file), "gone");
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(ktfoundation::bookmarkedURLForKey(dictionary, "gone"), std::nullopt);

    // A bookmark whose path now names another file is stale and resolves to nothing.
    const QString replaced = root.filePath("replaced.jpg");
    ASSERT_TRUE(testutils::writeFile(replaced, "first"));
    ktfoundation::setBookmarkedURLForKey(dictionary, QUrl::fromLocalFile(replaced), "replaced");
    // The second file is written while the first still exists, so the two can't have the same
    // inode number. Removing first and writing afterwards could let the file system hand out the
    // old number again.
    ASSERT_TRUE(testutils::writeFile(root.filePath("other.jpg"), "second"));
    ASSERT_TRUE(QFile::remove(replaced));
    ASSERT_TRUE(QFile::rename(root.filePath("other.jpg"), replaced));
    EXPECT_EQ(ktfoundation::bookmarkedURLForKey(dictionary, "replaced"), std::nullopt);
}
