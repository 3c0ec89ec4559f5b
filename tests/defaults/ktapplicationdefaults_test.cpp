/*
 * Checks the settings the application registers at launch, read through KTUserDefaults on a file
 * that does not exist yet. The first test reads the registered values back, compares them with the
 * tables of the classes they come from, and then makes sure that nothing was stored. The second
 * passes chosen moments to applicationDefaultsDictionary, since one default depends on the date.
 */
#include "defaults/ktapplicationdefaults.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "engine/ktautolockmanager.h"
#include "engine/ktautomarkmanager.h"
#include "engine/ktcomparesettings.h"
#include "fileops/ktbatchrenamer.h"
#include "platform/ktuserdefaults.h"

TEST(KTApplicationDefaults, AFreshSettingsFileReadsEveryDefaultAndStaysUnwritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dupehound.conf"));
    // Declared after the temporary folder, so it is destroyed before the folder is removed.
    KTUserDefaults defaults(path);
    ktdefaults::registerApplicationDefaults(defaults);

    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DHResultsSortKind")), 1);
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DHResultsSortDirection")), 100);
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("DHCombineGroupsWithSimilarPhotos")));
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("DHUseFastBitmapGenerator")));
    EXPECT_EQ(defaults.arrayForKey(QStringLiteral("DHAutoMarkRules")),
              KTAutomarkManager::defaultAutomarkRules());
    // Without this, the comparison above would also hold for two empty lists.
    EXPECT_FALSE(defaults.arrayForKey(QStringLiteral("DHAutoMarkRules")).isEmpty());
    // A key without a registered value gives an invalid QVariant, as the two keys expected to be
    // invalid below show. Valid and empty together therefore mean that an empty list is itself the
    // default.
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("DHAutoLockFolders")).isValid());
    EXPECT_TRUE(defaults.arrayForKey(QStringLiteral("DHAutoLockFolders")).isEmpty());
    EXPECT_TRUE(defaults.objectForKey(QStringLiteral("DHCachePath")).isValid());
    EXPECT_EQ(defaults.stringForKey(QStringLiteral("DHCachePath")), QString());
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("DHShouldEmptyCacheAutomatically")));
    EXPECT_EQ(defaults.integerForKey(QStringLiteral("DHFoundLibrariesShouldImportItems")), 1);
    EXPECT_EQ(defaults.objectForKey(QStringLiteral("DHPathControlDisplayType")), QVariant(0));
    EXPECT_FALSE(defaults.boolForKey(QStringLiteral("DHIPhotoMoveToTrashUsingAppleScript")));
    // No kept folders and no locking rule unless the user makes them.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("DHAutomarkKeptFolders")).isValid());
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("DHAutoLockPredicate")).isValid());

    // The renamer's and the comparison's own tables are in it, as they are.
    for (const QVariantMap &part :
         {KTBatchRenamer::userDefaultsDictionary(), KTCompareSettings::userDefaultsDictionary()}) {
        // An empty table would pass the loop below without comparing anything.
        ASSERT_FALSE(part.isEmpty());
        for (auto it = part.cbegin(); it != part.cend(); ++it)
            EXPECT_EQ(defaults.objectForKey(it.key()), it.value()) << it.key().toStdString();
    }

    EXPECT_FALSE(QFile::exists(path));
    // The same key read as 1 above, so that value came from the registered defaults and not from a
    // stored one.
    EXPECT_FALSE(defaults.hasStoredValueForKey(QStringLiteral("DHResultsSortKind")));
}

TEST(KTApplicationDefaults, ScriptedIPhotoTrashEndsOnTheFourthOfFebruary2015) {
    struct Case {
        QDateTime now;
        bool expected;
    };
    const QTimeZone utc = QTimeZone::utc();
    // The second and third rows stand one second apart on either side of the limit: 23:59:59 UTC
    // still gives true, midnight already false.
    const Case cases[] = {
        {QDateTime(QDate(2014, 6, 1), QTime(12, 0), utc), true},
        {QDateTime(QDate(2015, 2, 3), QTime(23, 59, 59), utc), true},
        {QDateTime(QDate(2015, 2, 4), QTime(0, 0), utc), false},
        // 4 February, 00:30 in Berlin is still the 3rd in GMT.
        {QDateTime(QDate(2015, 2, 4), QTime(0, 30), QTimeZone("Europe/Berlin")), true},
        {QDateTime(QDate(2026, 12, 14), QTime(9, 0), utc), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODate).toStdString());
        // A missing key would also read as false through toBool, so it is the rows expecting true
        // that prove the key is in the dictionary.
        EXPECT_EQ(ktdefaults::applicationDefaultsDictionary(c.now)
                      .value(QStringLiteral("DHIPhotoMoveToTrashUsingAppleScript"))
                      .toBool(),
                  c.expected);
    }
}
