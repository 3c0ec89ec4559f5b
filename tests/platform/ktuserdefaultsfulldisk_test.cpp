// The settings on a disk that fills up: the file is replaced whole or left as it was.
#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/ktatomicfile.h"
#include "platform/ktuserdefaults.h"
#include "support/logcapture.h"
#include "support/smalldisk.h"
#include "support/testutils.h"

namespace {

// Eight settings of the kinds the program keeps, some with INI quoting.
void storeEightKeys(KTUserDefaults &defaults) {
    defaults.setBool(QStringLiteral("DHUseFastBitmapGenerator"), true);
    defaults.setInteger(QStringLiteral("DHCompareToFindKind"), 1);
    defaults.setDouble(QStringLiteral("DHCompareCaptureDateTimeInterval"), 60.0);
    defaults.setString(QStringLiteral("DHCachePath"), QStringLiteral("/home/me/thumbs, old; new"));
    defaults.setObject(QStringLiteral("DHAutomarkKeptFolders"),
                       QVariantList{QStringLiteral("/photos"), QStringLiteral("/more")});
    defaults.setObject(QStringLiteral("Window/Geometry"), QByteArray("\x01\x02\x03", 3));
    defaults.setBool(QStringLiteral("DHTipsShown"), true);
    defaults.setInteger(QStringLiteral("DHStatisticsVersion"), 3);
}

// What a run on a full disk does to the settings before it ends.
void changeSettings(KTUserDefaults &defaults) {
    defaults.setInteger(QStringLiteral("DHCompareToFindKind"), 2);
    defaults.removeObjectForKey(QStringLiteral("DHTipsShown"));
    defaults.setString(QStringLiteral("DHLastFolder"), QString(3000, QLatin1Char('x')));
}

void expectChangedInMemory(const KTUserDefaults &defaults) {
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DHCompareToFindKind")), 2);
    EXPECT_FALSE(defaults.hasStoredValueForKey(QStringLiteral("DHTipsShown")));
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("DHLastFolder")).size(), 3000);
}

}  // namespace

// A launch on a full disk once left the file empty (4 KB free) or with one key of eight (none
// free), and the next launch was a first launch.
TEST(KTUserDefaultsFullDisk, FullDiskLeavesTheFileWholeAndTheValuesInMemory) {
    for (const qint64 free : {qint64(4096), qint64(0)}) {
        SCOPED_TRACE(free);
        SmallDisk disk;
        if (!disk.mounted()) GTEST_SKIP() << disk.skipReason().toStdString();
        const QString path = disk.filePath(QStringLiteral("config/Dupehound.conf"));
        {
            KTUserDefaults defaults(path);
            storeEightKeys(defaults);
        }
        const QByteArray before = testutils::readAll(path);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_TRUE(disk.leaveFree(free));

        LogCapture log("kt.platform");
        {
            KTUserDefaults defaults(path);
            changeSettings(defaults);
            expectChangedInMemory(defaults);
            EXPECT_EQ(testutils::readAll(path), before);
            EXPECT_EQ(log.warnings().size(), 1) << log.warnings().join('\n').toStdString();

            // Room again: the next write holds every value of the run.
            ASSERT_TRUE(QFile::remove(disk.filePath(QLatin1String(SmallDisk::kFillerName))));
            defaults.setBool(QStringLiteral("DHUseFastBitmapGenerator"), false);
        }
        KTUserDefaults next(path);
        expectChangedInMemory(next);
        EXPECT_FALSE(next.boolForKey(QStringLiteral("DHUseFastBitmapGenerator")));
        EXPECT_EQ(next.dataForKey(QStringLiteral("Window/Geometry")),
                  QByteArray("\x01\x02\x03", 3));
        EXPECT_EQ(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"Dupehound.conf"}));
    }
}

// Wherever the replacement fails, the last whole file is what the next launch reads.
TEST(KTUserDefaultsFullDisk, FailedReplacementKeepsTheLastWholeFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dupehound.conf"));
    {
        KTUserDefaults defaults(path);
        storeEightKeys(defaults);
    }
    const QByteArray before = testutils::readAll(path);
    for (const auto step :
         {ktplatform::KTAtomicWriteStep::Write, ktplatform::KTAtomicWriteStep::Sync,
          ktplatform::KTAtomicWriteStep::Rename}) {
        ktplatform::setAtomicWriteFailureForTesting(
            [step](ktplatform::KTAtomicWriteStep at) { return at == step ? ENOSPC : 0; }, 10);
        LogCapture log("kt.platform");
        KTUserDefaults defaults(path);
        changeSettings(defaults);
        ktplatform::setAtomicWriteFailureForTesting(nullptr);
        expectChangedInMemory(defaults);
        EXPECT_EQ(testutils::readAll(path), before);
        EXPECT_EQ(log.warnings().size(), 1);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList({"Dupehound.conf"}));
    }
}
