#include "foundation/ktdictionaryutils.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

TEST(KTDictionaryUtils, ArchivedObjectsRoundTrip) {
    QVariantMap dictionary;
    const QVariantMap object{{"names", QStringList{"a", "b"}},
                             {"when", QDateTime::fromSecsSinceEpoch(5, Qt::UTC)},
                             {"size", qint64(1) << 40}};
    setArchivedObject(dictionary, object, "state");
    EXPECT_EQ(dictionary.value("state").typeId(), QMetaType::QByteArray);
    EXPECT_EQ(unarchivedObjectForKey(dictionary, "state"), QVariant(object));
}

TEST(KTDictionaryUtils, MissingOrUnreadableArchives) {
    QVariantMap dictionary{{"kept", QVariant(1)}, {"junk", QByteArray("\xff\xff\xff\xff")}};
    EXPECT_EQ(unarchivedObjectForKey(dictionary, "absent"), std::nullopt);
    EXPECT_EQ(unarchivedObjectForKey(dictionary, "junk"), std::nullopt);

    setArchivedObject(dictionary, QVariant(), "kept");
    EXPECT_EQ(dictionary.value("kept"), QVariant(1));
}
