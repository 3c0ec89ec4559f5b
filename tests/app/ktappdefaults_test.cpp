/*
 * Checks the registered defaults against a table written out by hand, through a settings object
 * over a file that does not exist yet. Each key is read back for value and type, a few keys are
 * confirmed to have no default, and the tables of the renamer and the comparison are found merged
 * in. The total count then rules out a registered key that no table names, and the file must still
 * be absent after all the reads.
 */
#include "app/ktappdefaults.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QVariant>

#include <gtest/gtest.h>

#include "engine/ktautomarkmanager.h"
#include "engine/ktcomparesettings.h"
#include "fileops/ktbatchrenamer.h"
#include "platform/ktuserdefaults.h"

namespace {

// The literal fixes the expected type as well as the value: 0, 0.0 and true make an int, a double
// and a bool. The table is filled before main() runs, so the entry that compares the clock with a
// fixed date is settled then.
struct Default {
    const char *key;
    QVariant value;
};

// Every registered key of the application with the value a new user reads.
const Default kDefaults[] = {
    {"DHAutoMarkFirstAction", 0},
    {"DHAutoMarkShouldShowAlert", true},
    {"DHPathControlDisplayType", 0},
    {"DHCombineGroupsWithSimilarPhotos", true},
    {"DHKeepPhotosBetweenSession", 0},
    {"DHMinFileSize", 0.0},
    {"DHMinFileSizeUnit", 1},
    {"DHMinImageSize", 0.0},
    {"DHAutoLockFolders", QVariantList()},
    {"DHAutoMarkRules", KTAutomarkManager::defaultAutomarkRules()},
    {"DHUseFastBitmapGenerator", true},
    {"DHIPhotoMoveToTrashUsingAppleScript",
     QDateTime::currentDateTimeUtc() < QDateTime::fromString("2015-02-04T00:00:00Z", Qt::ISODate)},
    {"DHShouldEmptyCacheAutomatically", true},
    {"DHCachePath", QString()},
    {"DHFirstTimeLaunch", true},
    {"DHLoadDefaultLibrariesOnLaunch", true},
    {"DHShowMediaBrowserOnLaunch", true},
    {"DHShowTipsOnLaunch", true},
    {"DHShowMessageAfterMovingToTrash", true},
    {"DHShowMessageAfterCopyOrMove", true},
    {"DHShowMessageOnRemovingPhotosFromList", true},
    {"DHShowMessageForSkippedPhotos", true},
    {"DHShowsPathBar", true},
    {"DHMediaBrowserZoom", 0.3},
    {"DHSetupSortDirection", 100},
    {"DHSetupSortKind", 1},
    {"DHSetupIsInfoVisible", true},
    {"DHSetupZoom", 0.7},
    {"DHResultsSortDirection", 100},
    {"DHResultsSortKind", 1},
    {"DHResultsViewIndex", 1},
    {"DHResultsTwoImageViewIsInfoVisible", false},
    {"DHResultsAllImageViewIsInfoVisible", true},
    {"DHResultsAllImageViewZoom", 0.7},
    {"DHFaceToFaceShowsDifferencesOnly", false},
    {"DHResultsChartViewIsVisible", true},
    {"DHMarkedSortDirection", 100},
    {"DHMarkedSortKind", 1},
    {"DHMarkedViewIsInfoVisible", true},
    {"DHMarkedViewZoom", 0.7},
    {"DHFoundLibrariesShouldImportItems", 1},
};

}  // namespace

TEST(KTAppDefaults, AFreshSettingsFileReadsEveryDefaultAndStaysUnwritten) {
    // The same 41 goes into the total below, so a key added to the table needs both numbers
    // raised.
    ASSERT_EQ(std::size(kDefaults), 41u);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dupehound.conf"));
    KTUserDefaults defaults(path);
    ktapp::registerDefaults(defaults);

    for (const Default &d : kDefaults) {
        SCOPED_TRACE(d.key);
        const QString key = QLatin1String(d.key);
        const QVariant value = defaults.objectForKey(key);
        // An empty list or a null QString still makes a valid QVariant, so DHAutoLockFolders and
        // DHCachePath pass; a key that was never registered stops the test here.
        ASSERT_TRUE(value.isValid());
        // Numbers are compared by the type their readers use, so an int stored as a double (or
        // the reverse) would still be caught by the type check.
        EXPECT_EQ(value.typeId(), d.value.typeId());
        EXPECT_EQ(value, d.value);
        // The value read must come from the registered defaults and not from a copy stored under
        // the key.
        EXPECT_FALSE(defaults.hasStoredValueForKey(key));
    }
    // The found-libraries default is the integer 1 that reads as YES.
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("DHFoundLibrariesShouldImportItems")));

    // Keys without a default read as nothing, and the one-photo info table as hidden.
    for (const char *key :
         {"DHUndesirableFileTypes", "DHAutoLockPredicate", "DHAutomarkKeptFolders",
          "DHResultsOneImageViewIsInfoVisible", "DHVersion"}) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(defaults.objectForKey(QLatin1String(key)).isValid());
    }
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("DHResultsOneImageViewIsInfoVisible")));

    // The comparison's and the renamer's own tables come along.
    for (const QVariantMap &part :
         {KTBatchRenamer::userDefaultsDictionary(), KTCompareSettings::userDefaultsDictionary()}) {
        for (auto it = part.cbegin(); it != part.cend(); ++it)
            EXPECT_EQ(defaults.objectForKey(it.key()), it.value()) << it.key().toStdString();
    }
    // The sum holds only while the three tables share no key: a key in two of them would be
    // registered once but counted twice.
    EXPECT_EQ(defaults.registeredDefaults().size(),
              41 + KTBatchRenamer::userDefaultsDictionary().size() +
                  KTCompareSettings::userDefaultsDictionary().size());

    // Checked while `defaults` is still alive, so this covers registering and reading, not what
    // its destructor does.
    EXPECT_FALSE(QFile::exists(path));
}
