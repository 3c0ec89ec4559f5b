/*
 * Test code for commands reaches its collaborators through TestMainController, which hands out
 * real settings, catalog, container and file manager objects kept in a temporary folder, and
 * stores desktop requests in public lists instead of carrying them out. TestStage answers each
 * selection query from one public list that a test fills beforehand. After a command is started,
 * waitForAlert or waitForPanel runs the event loop until a dialog is up on the main window, and
 * answer then presses a button in the alert it is given.
 */
#pragma once

// The fixture of the tests of the stage's item commands: the main window's side they act on, a
// stage whose selection the test sets, and the helpers that find and answer what comes up on the
// main window.

#include <memory>
#include <optional>
#include <utility>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QList>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktautolockmanager.h"
#include "fileops/ktfilemanager.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"
#include "views/ktstagecontrollerbase.h"

namespace stageitemcommandstests {

// The main window's side: a window, the Photo List, its own settings, catalog and file manager,
// and a record of what was asked of the desktop.
class TestMainController : public KTMainController {
public:
    TestMainController()
        : m_defaults(m_dir.filePath(QStringLiteral("defaults.ini"))),
          m_libraryManager(QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Library.dhlib")))),
          m_autoLock(m_defaults) {
        // Registered values are only fallbacks, so a test can still switch a message off by
        // storing its own value.
        m_defaults.registerDefaults({{kKTShowMessageOnRemovingPhotosFromListKey, true},
                                     {kKTShowMessageAfterCopyOrMoveKey, true},
                                     {kKTShowMessageAfterMovingToTrashKey, true}});
        m_libraryManager.prepareToUse();
        m_window.resize(640, 480);
        m_window.show();
    }

    // The getters are const but hand out mutable objects held by value, so the controller itself
    // must not be created const.
    QWidget *window() const override { return const_cast<QWidget *>(&m_window); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&m_container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override {
        return const_cast<KTUserDefaults &>(m_defaults);
    }
    KTLibraryManager &libraryManager() const override {
        return const_cast<KTLibraryManager &>(m_libraryManager);
    }
    KTFileManager &fileManager() const override { return const_cast<KTFileManager &>(m_files); }
    KTAutoLockManager &autoLockManager() const override {
        return const_cast<KTAutoLockManager &>(m_autoLock);
    }
    // Keeps only the items of the latest call. With outcome set, that value is returned and the
    // base class is not run; with it empty, the base class does its normal work.
    KTTrashOutcome noteItemsWereTrashed(const KTImageList &items,
                                        const KTImageList &deleted) override {
        trashedItems = items;
        return outcome ? *outcome : KTMainController::noteItemsWereTrashed(items, deleted);
    }
    // Adds one entry per call, so two calls with three paths each give two lists of three.
    void revealPaths(const QStringList &paths) override { revealed.append(paths); }
    void revealExportedFile(const QString &path) override { revealedExports.append(path); }
    void openURLs(const QList<QUrl> &urls, const QString &bundleIdentifier) override {
        opened.append({urls, bundleIdentifier});
    }
    void togglePreviewPanel(bool fullScreen) override { previewToggles.append(fullScreen); }

    // Creates the folder with any missing parents, so a name like "a/b" works; the same name gives
    // the same path again.
    QString folder(const QString &name) const {
        const QString path = m_dir.filePath(name);
        QDir().mkpath(path);
        return path;
    }

    std::optional<KTTrashOutcome> outcome;
    KTImageList trashedItems;
    QList<QStringList> revealed;
    QStringList revealedExports;
    QList<std::pair<QList<QUrl>, QString>> opened;
    QList<bool> previewToggles;

private:
    // Must stay first: the settings and catalog paths are built from it during construction, and,
    // destroyed last, it outlives the objects using those files.
    QTemporaryDir m_dir;
    QWidget m_window;
    // Declared before m_autoLock, which is constructed from it.
    KTUserDefaults m_defaults;
    KTItemContainer m_container;
    KTLibraryManager m_libraryManager;
    KTFileManager m_files;
    KTAutoLockManager m_autoLock;
};

// A stage whose selection the test sets.
class TestStage : public KTStageControllerBase {
public:
    using KTStageControllerBase::KTStageControllerBase;

    bool hasSelectedItems() const override { return !selection.isEmpty(); }
    quint64 numberOfSelectedItems() const override { return quint64(selection.size()); }
    std::shared_ptr<KTImage> firstSelectedItem() const override {
        return selection.isEmpty() ? nullptr : selection.first();
    }
    std::shared_ptr<KTImage> lastSelectedItem() const override {
        return selection.isEmpty() ? nullptr : selection.last();
    }
    KTImageList selectedItems() const override { return selection; }

    // A plain list read afresh by each query; assigning it sends no notification.
    KTImageList selection;
};

// An empty path skips setFilePath, leaving the image as imageWithID returned it.
inline std::shared_ptr<KTImage> image(qint64 id, const QString &path,
                                      KTMediaSource source = KTMediaSource::FileSystem) {
    auto item = KTImage::imageWithID(id);
    if (!path.isEmpty()) item->setFilePath(path);
    item->setMediaSource(source);
    return item;
}

// Null both when no sheet is attached and when the sheet is not a message box.
inline QMessageBox *sheetOn(const TestMainController &main) {
    return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(main.window()));
}

// Waits for the alert on the main window.
inline QMessageBox *waitForAlert(const TestMainController &main) {
    return QTest::qWaitFor([&] { return sheetOn(main) != nullptr; }, 10000) ? sheetOn(main)
                                                                            : nullptr;
}

// The title must match the button text exactly, including any "&". A null box fails the test but
// returns only from this helper, so the caller's next lines still run.
inline void answer(QMessageBox *box, const QString &title, bool dontShowAgain = false) {
    ASSERT_NE(box, nullptr);
    // Ticked before the click, because the click may finish the alert and have its state read at
    // once.
    if (dontShowAgain) box->checkBox()->setChecked(true);
    for (QAbstractButton *button : box->buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

// The open or save panel up on the main window.
inline QFileDialog *waitForPanel(const TestMainController &main) {
    QFileDialog *panel = nullptr;
    const bool up = QTest::qWaitFor(
        [&] {
            // Looks through all descendants of the window, so a panel without that ancestor is not
            // found.
            panel = main.window()->findChild<QFileDialog *>();
            return panel && panel->isVisible();
        },
        5000);
    // On a timeout panel may still point to a hidden dialog, hence the check of the wait's result.
    return up ? panel : nullptr;
}

}  // namespace stageitemcommandstests
