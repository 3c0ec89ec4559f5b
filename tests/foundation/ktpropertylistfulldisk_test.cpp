// Writing a property list over an old one on a disk too full to hold the new one.
#include <cerrno>
#include <cstring>

#include <QTemporaryDir>
#include <QVariantList>

#include <gtest/gtest.h>

#include "foundation/ktpropertylist.h"
#include "platform/kterror.h"
#include "support/smalldisk.h"
#include "support/testutils.h"

namespace {

// A list like an export's: `count` files with a path each.
QVariantMap listOf(int count) {
    QVariantList files;
    for (int i = 0; i < count; ++i)
        files.append(QVariantMap{
            {QStringLiteral("Path"),
             QStringLiteral("/home/me/Pictures/IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0'))},
            {QStringLiteral("Size"), 1000 + i}});
    return {{QStringLiteral("Files"), files}};
}

}  // namespace

// With 8 KB free, a new list that fits Qt's write buffer was once cut to 8,192 bytes and renamed
// over the old one without a word; a larger one was refused. Both must now leave the old list.
TEST(KTPropertyListFullDisk, ReplacingKeepsTheOldListByteForByteAndSaysWhy) {
    for (const int count : {60, 600}) {
        SCOPED_TRACE(count);
        const QByteArray newList = ktfoundation::propertyListXMLData(listOf(count));
        ASSERT_GT(newList.size(), 8192);
        SmallDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
        const QString path = disk.filePath(QStringLiteral("Photo List.plist"));
        ASSERT_TRUE(ktfoundation::writePropertyList(path, listOf(100)));
        const QByteArray old = testutils::readAll(path);
        ASSERT_TRUE(disk.leaveFree(8192));

        KTError error;
        EXPECT_FALSE(ktfoundation::writePropertyList(path, listOf(count), &error));
        EXPECT_EQ(testutils::readAll(path), old);
        EXPECT_TRUE(error.localizedDescription().contains(path));
        EXPECT_EQ(error.userInfo().value(kKTLocalizedFailureReasonKey).toString(),
                  QString::fromLocal8Bit(std::strerror(ENOSPC)));
    }
}
