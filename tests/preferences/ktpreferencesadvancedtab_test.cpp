/*
 * Exercises the advanced preferences tab with a settings file and folders in a temporary
 * directory, so that stored values and removed files can be read back after each action. Small
 * helpers act for the user: they pick a menu item by its tag or press an alert's button by its
 * title. The outcome is then read from the settings, the pop-up, the current alert and the disk.
 * Emptying the cache ends in a signal, so the tests wait for it before they look at the files.
 */
#include "preferences/ktpreferencesadvancedtab.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktalert.h"
#include "controls/ktsettingskeys.h"
#include "imaging/ktthumbnailcache.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"

namespace {

using testutils::writeFile;

// The menu as its tags, separators as -1.
QList<int> menuTags(const KTPathPopUp &popup) {
    QList<int> tags;
    for (int i = 0; i < popup.count(); ++i) tags.append(popup.tagAt(i));
    return tags;
}

int currentTag(const KTPathPopUp &popup) { return popup.tagAt(popup.currentIndex()); }

// Picks the item as a user would. A combo box sends activated only for user interaction, so
// setCurrentIndex alone would not announce the choice and the signal is emitted by hand. A tag
// that is not in the menu fails the test without stopping it.
void choose(KTPathPopUp &popup, int tag) {
    for (int i = 0; i < popup.count(); ++i) {
        if (popup.tagAt(i) == tag) {
            popup.setCurrentIndex(i);
            Q_EMIT popup.activated(i);
            return;
        }
    }
    ADD_FAILURE() << "no item with tag " << tag;
}

// Presses the button whose text equals the title exactly. It returns right after the click,
// because the click may close the alert and the loop must not go on over its buttons.
void click(KTAlert &alert, const QString &title) {
    for (QPushButton *button : alert.buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

// The stored folder does not exist and the access check refuses everything, so a check made while
// the tab loads would show up as an alert or a changed path.
TEST(KTPreferencesAdvancedTab, StoredFolderIsShownWithoutBeingCheckedAgain) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    defaults.setString(kKTCachePathKey, folder.filePath("Gone"));
    KTPreferencesAdvancedTab tab(defaults);
    // Replaced before view() is called, so that the refusing check is already in place when the
    // controls are filled.
    tab.setFolderAccessCheck([](const QString &) { return false; });
    tab.view();
    EXPECT_EQ(tab.cachePathPopup()->path(), folder.filePath("Gone"));
    EXPECT_EQ(currentTag(*tab.cachePathPopup()), KTPathPopUp::FolderTag);
    EXPECT_EQ(tab.alert(), nullptr);
    EXPECT_EQ(defaults.stringForKey(kKTCachePathKey), folder.filePath("Gone"));
}

// "Default" stores the empty path and leaves only "Default" and "Other…"; a writable folder is
// stored.
TEST(KTPreferencesAdvancedTab, DefaultStoresEmptyPathAndAWritableFolderIsStored) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    defaults.setString(kKTCachePathKey, folder.path());
    KTPreferencesAdvancedTab tab(defaults);
    tab.view();
    KTPathPopUp &popup = *tab.cachePathPopup();

    choose(popup, KTPathPopUp::DefaultTag);
    // A null and an empty QString compare equal, so the string comparison below would not show by
    // itself that the key is really stored.
    ASSERT_TRUE(defaults.hasStoredValueForKey(kKTCachePathKey));
    EXPECT_EQ(defaults.stringForKey(kKTCachePathKey), QString());
    EXPECT_EQ(menuTags(popup), QList<int>({KTPathPopUp::DefaultTag, -1, KTPathPopUp::OtherTag}));
    EXPECT_EQ(currentTag(popup), KTPathPopUp::DefaultTag);

    // Unlike choose(), this hands over a path directly, as if it came from the folder panel. The
    // default access check is in use here, so the temporary folder has to be readable and
    // writable.
    popup.setPathAndNotify(folder.path());
    EXPECT_EQ(defaults.stringForKey(kKTCachePathKey), folder.path());
    EXPECT_EQ(tab.alert(), nullptr);
}

// A folder that cannot be read and written puts the pop-up back and alerts; "Choose Another
// One" opens the folder panel again, whose cancel keeps the previous item; "Cancel" just ends.
TEST(KTPreferencesAdvancedTab, UnwritableFolderRevertsAndAlerts) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    const QString previous = folder.filePath("Previous");
    const QString locked = folder.filePath("Locked");
    ASSERT_TRUE(QDir().mkpath(previous) && QDir().mkpath(locked));
    defaults.setString(kKTCachePathKey, previous);
    KTPreferencesAdvancedTab tab(defaults);
    // Only this one path is refused. "Locked" is an ordinary folder, so the result does not depend
    // on file permissions, which a privileged user could bypass.
    tab.setFolderAccessCheck([&](const QString &path) { return path != locked; });
    tab.view()->show();
    KTPathPopUp &popup = *tab.cachePathPopup();

    // "Cancel" goes first, so that the null folder dialog it expects cannot be disturbed by the
    // dialog opened in the other round.
    for (const QString &answer : {QStringLiteral("Cancel"), QStringLiteral("Choose Another One")}) {
        SCOPED_TRACE(answer.toStdString());
        popup.setPathAndNotify(locked);
        EXPECT_EQ(popup.path(), previous);
        // The tool tip belongs to the menu item, so this shows that the item itself went back and
        // not just the path the pop-up reports.
        EXPECT_EQ(popup.itemData(popup.currentIndex(), Qt::ToolTipRole).toString(), previous);
        EXPECT_EQ(defaults.stringForKey(kKTCachePathKey), previous);
        ASSERT_NE(tab.alert(), nullptr);
        EXPECT_EQ(tab.alert()->messageText(),
                  "The cache folder must have “Read and Write” permissions.");
        EXPECT_EQ(tab.alert()->alertStyle(), KTAlertStyle::Critical);
        EXPECT_TRUE(tab.alert()->messageBox()->isVisible());
        click(*tab.alert(), answer);
        if (answer == "Cancel") {
            EXPECT_EQ(popup.folderDialog(), nullptr);
            continue;
        }
        ASSERT_NE(popup.folderDialog(), nullptr);
        EXPECT_EQ(popup.folderDialog()->windowTitle(),
                  "Choose a cache folder, where the thumbnails will be kept.");
        // Cancelling the panel must not bring the refused folder back: the pop-up still shows the
        // previous folder, and the settings checked after the loop still hold it.
        popup.folderDialog()->reject();
        EXPECT_EQ(popup.path(), previous);
        EXPECT_EQ(currentTag(popup), KTPathPopUp::FolderTag);
    }
    EXPECT_EQ(defaults.stringForKey(kKTCachePathKey), previous);
}

// The check used outside tests refuses what is no folder at all.
TEST(KTPreferencesAdvancedTab, FolderCheckRefusesMissingFoldersAndFiles) {
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.filePath("file"), "x"));
    EXPECT_TRUE(KTPreferencesAdvancedTab::isReadableAndWritableFolder(folder.path()));
    EXPECT_FALSE(KTPreferencesAdvancedTab::isReadableAndWritableFolder(folder.filePath("none")));
    EXPECT_FALSE(KTPreferencesAdvancedTab::isReadableAndWritableFolder(folder.filePath("file")));
    EXPECT_FALSE(KTPreferencesAdvancedTab::isReadableAndWritableFolder(QString()));
}

// Builds a minimal JPEG that holds the cache's mark, so that emptying recognises the file as its
// own. The length in front of the mark counts its own two bytes and is written high byte first: a
// mark of 20 bytes would give 22, stored as 00 16.
QByteArray cacheFileBytes() {
    const QByteArray mark(KTThumbnailCache::kCacheFileMark);
    const qsizetype length = mark.size() + 2;
    return QByteArray("\xFF\xD8\xFF\xFE", 4) + char(length >> 8) + char(length & 0xFF) + mark +
           QByteArray("\xFF\xD9", 2);
}

// Changing the fast-bitmap option offers to empty the cache; "Empty" removes our thumbnails
// from a chosen folder and leaves the user's own files; "Don't Empty" removes nothing; without
// a cache folder nothing is asked.
TEST(KTPreferencesAdvancedTab, FastBitmapChangeOffersToEmptyTheCache) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    defaults.setString(kKTCachePathKey, folder.filePath("Chosen"));
    defaults.setBool(kKTUseFastBitmapGeneratorKey, true);
    // The thumbnails lie in a "Thumbnails" folder below the chosen one, so both test files go
    // there and not directly into "Chosen".
    const QString cache = folder.filePath("Chosen/Thumbnails");
    const QString ours = cache + "/home/a.jpg.JPG";
    const QString mine = cache + "/notes.txt";
    ASSERT_TRUE(writeFile(ours, cacheFileBytes()));
    ASSERT_TRUE(writeFile(mine, "keep"));

    KTPreferencesAdvancedTab tab(defaults);
    tab.view()->show();
    QCheckBox *fastBitmap = tab.fastBitmapCheckBox();
    EXPECT_TRUE(fastBitmap->isChecked());

    fastBitmap->click();
    // The new setting is stored while the question is still open, so it does not depend on the
    // answer.
    EXPECT_FALSE(defaults.boolForKey(kKTUseFastBitmapGeneratorKey));
    ASSERT_NE(tab.alert(), nullptr);
    EXPECT_EQ(tab.alert()->messageText(), "Do you want to empty the cache?");
    click(*tab.alert(), "Don't Empty");
    EXPECT_TRUE(QFile::exists(ours));

    // Created only now, after "Don't Empty" was answered, and before the click that leads to the
    // emptying.
    QSignalSpy emptied(&tab, &KTPreferencesAdvancedTab::cacheEmptied);
    fastBitmap->click();
    EXPECT_TRUE(defaults.boolForKey(kKTUseFastBitmapGeneratorKey));
    ASSERT_NE(tab.alert(), nullptr);
    click(*tab.alert(), "Empty");
    // QSignalSpy::wait counts only a signal that arrives while it waits. The test therefore relies
    // on cacheEmptied coming later through the event loop, not from inside the click.
    ASSERT_TRUE(emptied.wait());
    EXPECT_FALSE(QFile::exists(ours));
    EXPECT_TRUE(QFile::exists(mine));

    // The cache folder vanished: nothing to ask.
    ASSERT_TRUE(QDir(folder.filePath("Chosen")).removeRecursively());
    fastBitmap->click();
    EXPECT_EQ(tab.alert(), nullptr);
}

// #89: a chosen cache folder that is a link was never emptied, and Empty said nothing. "Empty"
// removes our thumbnails from the folder the link names and keeps the link and the user's
// files there; emptied again, it says there was nothing to empty.
TEST(KTPreferencesAdvancedTab, EmptyingALinkedCacheFolderEmptiesWhereItLeadsAndTells) {
    QTemporaryDir folder;
    KTUserDefaults defaults(folder.filePath("settings.ini"));
    defaults.setString(kKTCachePathKey, folder.filePath("Chosen"));
    const QString elsewhere = folder.filePath("Elsewhere");
    const QString ours = elsewhere + "/home/a.jpg.JPG";
    const QString mine = elsewhere + "/notes.txt";
    ASSERT_TRUE(writeFile(ours, cacheFileBytes()));
    ASSERT_TRUE(writeFile(mine, "keep"));
    // The parent folder has to exist before the link can be created in it.
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Chosen")));
    const QString link = folder.filePath("Chosen/Thumbnails");
    ASSERT_TRUE(QFile::link(elsewhere, link));

    KTPreferencesAdvancedTab tab(defaults);
    tab.view()->show();
    QSignalSpy emptied(&tab, &KTPreferencesAdvancedTab::cacheEmptied);
    // One full round of emptying. Each click flips the option, and a change in either direction
    // raises the question, so the same steps work twice. The spy serves both rounds because wait()
    // looks for a new signal and ignores earlier ones.
    const auto emptyCache = [&] {
        tab.fastBitmapCheckBox()->click();
        ASSERT_NE(tab.alert(), nullptr);
        click(*tab.alert(), "Empty");
        ASSERT_TRUE(emptied.wait());
    };
    emptyCache();
    EXPECT_EQ(tab.alert(), nullptr);
    EXPECT_FALSE(QFileInfo::exists(ours));
    // The subfolder left empty goes together with its thumbnail, while the folder the link names
    // stays, since it still holds the user's notes.
    EXPECT_FALSE(QFileInfo::exists(elsewhere + "/home"));
    EXPECT_EQ(testutils::readAll(mine), "keep");
    EXPECT_TRUE(QFileInfo(link).isSymLink());

    // Only the user's file is left now, so this round finds nothing to remove and has to say so.
    emptyCache();
    ASSERT_NE(tab.alert(), nullptr);
    EXPECT_EQ(tab.alert()->messageText(), "There was nothing to empty.");
    // The text names the link inside the chosen folder, which is the path the user knows, and not
    // the folder it leads to.
    EXPECT_TRUE(tab.alert()->informativeText().contains(link))
        << tab.alert()->informativeText().toStdString();
    click(*tab.alert(), "OK");
    EXPECT_EQ(tab.alert(), nullptr);
    EXPECT_EQ(testutils::readAll(mine), "keep");
}

}  // namespace
