/*
 * Checks the folder pop-up through its entries, its path and what it tells its delegate. A path
 * set in code rebuilds the entries silently, while a choice by the user, either of the default
 * entry or of a folder in the panel, also reports the previous path. Cancelling the panel must
 * leave path, entry and delegate as they were.
 */
#include "views/review/ktpathpopup.h"

#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct RecordingPopUpDelegate : KTPathPopUpDelegate {
    QStringList previousPaths;
    QStringList newPaths;
    // Reads the new path from the sender during the call, which proves that the path has already
    // changed when the delegate hears of it.
    void pathPopUpDidChangePath(KTPathPopUp *sender, const QString &previousPath) override {
        previousPaths.append(previousPath);
        newPaths.append(sender->path());
    }
};

// The menu as its tags, separators as -1.
QList<int> menuTags(const KTPathPopUp &popUp) {
    QList<int> tags;
    for (int index = 0; index < popUp.count(); ++index) tags.append(popUp.tagAt(index));
    return tags;
}

// Gives the first entry with the tag, or -1 if there is none.
int indexOfTag(const KTPathPopUp &popUp, int tag) {
    for (int index = 0; index < popUp.count(); ++index)
        if (popUp.tagAt(index) == tag) return index;
    return -1;
}

}  // namespace

TEST(KTPathPopUpTest, APathSetInCodeShowsAtOnceWithoutTellingTheDelegate) {
    QTemporaryDir folder;
    KTPathPopUp popUp;
    RecordingPopUpDelegate delegate;
    popUp.setDelegate(&delegate);
    EXPECT_EQ(menuTags(popUp), (QList<int>{0, -1, 1}));
    EXPECT_EQ(popUp.tagAt(popUp.currentIndex()), KTPathPopUp::DefaultTag);

    popUp.setPath(folder.path());
    // The chosen folder adds an entry with tag 2 and a separator of its own between the two fixed
    // entries.
    EXPECT_EQ(menuTags(popUp), (QList<int>{0, -1, 2, -1, 1}));
    EXPECT_EQ(popUp.tagAt(popUp.currentIndex()), KTPathPopUp::FolderTag);
    EXPECT_EQ(popUp.currentText(), QDir(folder.path()).dirName());
    EXPECT_TRUE(delegate.previousPaths.isEmpty());
}

TEST(KTPathPopUpTest, ChoosingDefaultClearsThePathAndTellsTheDelegate) {
    QTemporaryDir folder;
    KTPathPopUp popUp;
    RecordingPopUpDelegate delegate;
    popUp.setDelegate(&delegate);
    popUp.setPath(folder.path());

    // Emitted by hand in place of a user's choice, which is what the pop-up reacts to.
    Q_EMIT popUp.activated(indexOfTag(popUp, KTPathPopUp::DefaultTag));
    EXPECT_EQ(popUp.path(), QString());
    EXPECT_EQ(menuTags(popUp), (QList<int>{0, -1, 1}));
    EXPECT_EQ(delegate.previousPaths, QStringList{folder.path()});
    EXPECT_EQ(delegate.newPaths, QStringList{QString()});
}

TEST(KTPathPopUpTest, TheFolderPanelChangesThePathOnlyWhenAFolderIsChosen) {
    QTemporaryDir folder;
    const QString first = folder.filePath(QStringLiteral("first"));
    // The space and the '#' would be altered if the path were handled as a URL on its way through
    // the panel.
    const QString second = folder.filePath(QStringLiteral("second folder #2"));
    ASSERT_TRUE(QDir().mkpath(first));
    ASSERT_TRUE(QDir().mkpath(second));
    QWidget window;
    // Given the window as its parent, which deletes it, so the test must not.
    auto *popUp = new KTPathPopUp(&window);
    RecordingPopUpDelegate delegate;
    popUp->setDelegate(&delegate);
    popUp->setPath(first);

    // "Other…" opens the panel in the chosen folder; cancelling it puts the folder back.
    popUp->setCurrentIndex(indexOfTag(*popUp, KTPathPopUp::OtherTag));
    Q_EMIT popUp->activated(popUp->currentIndex());
    QFileDialog *dialog = popUp->folderDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->directory().absolutePath(), first);
    dialog->reject();
    EXPECT_EQ(popUp->path(), first);
    EXPECT_EQ(popUp->tagAt(popUp->currentIndex()), KTPathPopUp::FolderTag);
    EXPECT_TRUE(delegate.previousPaths.isEmpty());

    popUp->showChooseFolderDialog();
    dialog = popUp->folderDialog();
    ASSERT_NE(dialog, nullptr);
    // Keeps to Qt's own dialog, so that the directory and the selection set next do not depend on
    // the platform's panel.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setDirectory(second);
    dialog->selectFile(second);
    // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
    // through the base still runs the file dialog's version.
    static_cast<QDialog *>(dialog)->accept();
    EXPECT_EQ(popUp->path(), second);
    EXPECT_EQ(popUp->currentText(), QStringLiteral("second folder #2"));
    // Just one change is recorded: neither setting the first folder in code nor the cancelled
    // panel added any.
    EXPECT_EQ(delegate.previousPaths, QStringList{first});
    EXPECT_EQ(delegate.newPaths, QStringList{second});
}

// The panel never opens in the program's working folder: a chosen folder that is gone, or none
// at all, leaves it in the home folder. Its title is the one its owner gave.
TEST(KTPathPopUpTest, TheFolderPanelOpensInTheChosenFolderElseAtHomeUnderItsOwnTitle) {
    QTemporaryDir folder;
    const QString chosen = folder.filePath(QStringLiteral("Cache"));
    ASSERT_TRUE(QDir().mkpath(chosen));
    // If the tests ran in the home folder, a panel that wrongly opened in the working folder would
    // go unnoticed.
    ASSERT_NE(QDir::currentPath(), QDir::homePath());
    const struct {
        const char *name;
        QString path;
        QString opensIn;
    } cases[] = {
        {"a chosen folder", chosen, chosen},
        {"none chosen", QString(), QDir::homePath()},
        {"a chosen folder that is gone", folder.filePath(QStringLiteral("Gone")), QDir::homePath()},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        QWidget window;
        auto *popUp = new KTPathPopUp(&window);
        popUp->setPath(test.path);
        popUp->setPanelTitle(QStringLiteral("Choose the folder of the test."));
        popUp->showChooseFolderDialog();
        QFileDialog *dialog = popUp->folderDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(test.opensIn).absolutePath());
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose the folder of the test."));
        dialog->reject();
        // Cancelling keeps even a path whose folder is gone: falling back to the home folder
        // affects only where the panel opens.
        EXPECT_EQ(popUp->path(), test.path);
    }
}
