/*
 * Checks a preferences tab against a defaults store in a temporary directory. The first test
 * changes the stored answers, clicks the reset button and reads the writes back from the store's
 * change signal; the second follows one pop-up in both directions between store and control. In
 * both, view() is called before a control is touched.
 */
#include "preferences/ktpreferencesgeneraltab.h"

#include <QComboBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "platform/ktuserdefaults.h"

namespace {

// Every question answered with "Don't show again" is asked again after the reset, and the
// reset writes exactly these seven values in this order.
TEST(KTPreferencesGeneralTab, ResetWritesTheSevenQuestionsBack) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    // Each question gets a value that differs from the one the reset writes, false against true
    // and 1 or 2 against 0, so a key the reset missed would stand out.
    defaults.setBool(kKTAutoMarkShouldShowAlertKey, false);
    defaults.setInteger(kKTAutoMarkFirstActionKey, 1);
    defaults.setInteger(kKTKeepPhotosBetweenSessionKey, 2);
    for (const QString &key :
         {kKTShowMessageAfterMovingToTrashKey, kKTShowMessageOnRemovingPhotosFromListKey,
          kKTShowMessageAfterCopyOrMoveKey, kKTShowMessageForSkippedPhotosKey})
        defaults.setBool(key, false);
    defaults.setBool(kKTShowTipsOnLaunchKey, false);

    KTPreferencesGeneralTab tab(defaults);
    tab.view();
    EXPECT_EQ(tab.keepPhotosPopUp()->currentIndex(), 2);
    // Created after the setup above, so it records only what the click writes.
    QSignalSpy written(&defaults, &KTUserDefaults::valueChanged);
    tab.resetButton()->click();

    QStringList keys;
    for (const QList<QVariant> &signal : written) keys.append(signal.at(0).toString());
    // The key names are spelled out instead of using the constants, so a constant whose text
    // changed fails here too.
    EXPECT_EQ(keys, QStringList({"DHAutoMarkShouldShowAlert", "DHAutoMarkFirstAction",
                                 "DHKeepPhotosBetweenSession", "DHShowMessageAfterMovingToTrash",
                                 "DHShowMessageOnRemovingPhotosFromList",
                                 "DHShowMessageAfterCopyOrMove", "DHShowMessageForSkippedPhotos"}));
    EXPECT_EQ(defaults.objectForKey(kKTAutoMarkShouldShowAlertKey), QVariant(true));
    EXPECT_EQ(defaults.objectForKey(kKTAutoMarkFirstActionKey).toInt(), 0);
    EXPECT_EQ(defaults.objectForKey(kKTKeepPhotosBetweenSessionKey).toInt(), 0);
    for (const QString &key :
         {kKTShowMessageAfterMovingToTrashKey, kKTShowMessageOnRemovingPhotosFromListKey,
          kKTShowMessageAfterCopyOrMoveKey, kKTShowMessageForSkippedPhotosKey})
        EXPECT_EQ(defaults.objectForKey(key), QVariant(true)) << key.toStdString();
    // Not a question: left alone.
    EXPECT_FALSE(defaults.boolForKey(kKTShowTipsOnLaunchKey));
    EXPECT_EQ(tab.keepPhotosPopUp()->currentIndex(), 0);
}

// The quit choice reads every stored value past 1 as "clear", as the quit does.
TEST(KTPreferencesGeneralTab, QuitChoiceShowsAndStoresTheStoredMeaning) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    KTPreferencesGeneralTab tab(defaults);
    tab.view();
    // Only 0 and 1 stand for themselves. Everything else shows entry 2, negative numbers included:
    // 7 and -3 both give 2.
    const struct {
        qint64 stored;
        int shown;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-3, 2}};
    for (const auto &c : cases) {
        defaults.setInteger(kKTKeepPhotosBetweenSessionKey, c.stored);
        EXPECT_EQ(tab.keepPhotosPopUp()->currentIndex(), c.shown) << c.stored;
    }
    // Qt emits activated() for a user's choice and not for setCurrentIndex(), so the test sends it
    // by hand. The store held -3 before, so the 1 can only come from this signal.
    Q_EMIT tab.keepPhotosPopUp()->activated(1);
    EXPECT_EQ(defaults.integerForKey(kKTKeepPhotosBetweenSessionKey), 1);
}

}  // namespace
