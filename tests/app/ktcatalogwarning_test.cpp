#include "app/ktcatalogwarning.h"

#include <atomic>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/appdriving.h"
#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdispatch.h"
#include "platform/ktuserdefaults.h"
#include "support/catalogpages.h"
#include "support/faultyvfs.h"
#include "support/testutils.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/tipspalette/kttipspalettecontroller.h"

namespace {

using appdriving::awaitBox;
using appdriving::buttonTitled;
using appdriving::handlePostedEvents;
using appdriving::shownBox;
using appdriving::shownBoxes;
using testutils::waitUntil;

// The held photos notice's default answer.
QAbstractButton *keepButton(const QMessageBox &box) {
    for (QAbstractButton *button : box.buttons())
        if (button->text() == QStringLiteral("Keep")) return button;
    return nullptr;
}

void dismiss(QMessageBox &box) {
    ASSERT_EQ(box.buttons().size(), 1);
    box.buttons().first()->click();
}

class KTCatalogWarningTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    }

    QString catalogPath() const { return m_folder.filePath(QStringLiteral("Library.dhlib")); }

    // A connection that reads the catalog in a transaction, as another program reading it does,
    // or one that holds it locked (sqlite3's BEGIN EXCLUSIVE), once the writes under way let it;
    // null when they did not in time.
    sqlite3 *holdCatalog(bool exclusive = false) {
        sqlite3 *other = nullptr;
        if (sqlite3_open_v2(catalogPath().toUtf8().constData(), &other,
                            exclusive ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY,
                            nullptr) != SQLITE_OK)
            return nullptr;
        const bool holding = waitUntil([&] {
            if (sqlite3_exec(other,
                             exclusive ? "BEGIN EXCLUSIVE" : "BEGIN; SELECT count(*) FROM DHFile;",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                return true;
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        });
        if (holding) return other;
        sqlite3_close(other);
        return nullptr;
    }

    QStringList movedAside() const {
        return QDir(m_folder.path())
            .entryList({QStringLiteral("Library.dhlib.broken-*")}, QDir::Files);
    }

    // Waits until the writes queued on the catalog so far have run, and the main thread has
    // handled what they posted to it.
    static bool waitForCatalogWrites(KTAppRun &run) {
        auto reached = std::make_shared<std::atomic<bool>>(false);
        run.manager().databaseForTesting()->queueForTesting(
            [reached] { ktplatform::dispatchMain([reached] { *reached = true; }); });
        return waitUntil([&] { return reached->load(); });
    }

    QString photosFolder(const QString &name, int count) {
        const QString folder = m_folder.filePath(name);
        EXPECT_TRUE(QDir().mkpath(folder));
        for (int i = 0; i < count; ++i) {
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 50, 200, 200));
            EXPECT_TRUE(image.save(folder + QStringLiteral("/p%1.jpg").arg(i)));
        }
        return folder;
    }
};

// A catalog that could not be used is named in the warning, the list starts empty, and the old
// file is still there under that name.
TEST_F(KTCatalogWarningTest, ACatalogMovedAsideIsNamedAtLaunch) {
    {
        QFile catalog(catalogPath());
        ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
        catalog.write(QByteArray(4096, 'x'));
    }
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    const QStringList moved = movedAside();
    ASSERT_EQ(moved.size(), 1);
    QMessageBox *box = shownBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The saved Photo List could not be read.");
    EXPECT_TRUE(box->informativeText().contains(moved[0])) << box->informativeText().toStdString();
    EXPECT_TRUE(box->informativeText().contains("starts empty"));
    EXPECT_EQ(run.listCount(), 0);
    dismiss(*box);
    EXPECT_FALSE(shownBox());
    EXPECT_TRUE(run.delegate().catalogWarning()->didWarnMovedAside());
    EXPECT_FALSE(run.delegate().catalogWarning()->didWarnNotKept());
}

// The warning at launch has the keys, with the Media Browser and the tips opened after it or
// not: Return dismisses it. A window it blocks that is activated all the same (the window
// manager activates the main window, a click on a palette) hands the activation back to it.
TEST_F(KTCatalogWarningTest, TheWarningAtLaunchTakesTheKeysWhicheverPalettesOpen) {
    struct Case {
        bool tips;
        bool mediaBrowser;
    };
    for (const Case c :
         {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(::testing::Message() << "tips " << c.tips << ", media " << c.mediaBrowser);
        {
            QFile catalog(catalogPath());
            ASSERT_TRUE(catalog.open(QIODevice::WriteOnly));
            catalog.write(QByteArray(4096, 'x'));
        }
        m_defaults->setBool(kKTShowTipsOnLaunchKey, c.tips);
        m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, c.mediaBrowser);
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        QMessageBox *box = shownBox();
        ASSERT_TRUE(box);
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == box; }))
            << (QApplication::activeWindow()
                    ? QApplication::activeWindow()->metaObject()->className()
                    : "none");
        QList<QWidget *> blocked{run.controller().window()};
        if (KTMediaPaletteController *media = run.controller().mediaPaletteIfExists())
            blocked.append(media->window());
        if (KTTipsPaletteController *tips = KTTipsPaletteController::sharedInstanceIfExist())
            blocked.append(tips->window());
        for (QWidget *window : blocked) {
            if (!window->isVisible()) continue;
            window->activateWindow();
            EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == box; }))
                << window->metaObject()->className();
        }
        QWidget *focus = QApplication::focusWidget();
        ASSERT_TRUE(focus && box->isAncestorOf(focus));
        QTest::keyClick(focus, Qt::Key_Return);
        EXPECT_TRUE(waitUntil([] { return shownBox() == nullptr; }));
        if (KTTipsPaletteController *tips = KTTipsPaletteController::sharedInstanceIfExist())
            tips->window()->hide();
    }
}

// Changes that can't be written are told once per run, however many fail.
TEST_F(KTCatalogWarningTest, AFailedWriteIsToldOncePerRun) {
    KTDatabase::updateDatabaseAtURL(QUrl::fromLocalFile(catalogPath()));
    {
        auto raw = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
        ASSERT_TRUE(raw->openReadOnly(false));
        ASSERT_TRUE(raw->executeUpdate(QStringLiteral(
            "CREATE TRIGGER full BEFORE INSERT ON DHFile BEGIN SELECT RAISE(ABORT, 'full'); "
            "END")));
    }
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    EXPECT_FALSE(shownBox());

    run.delegate().openFiles({photosFolder(QStringLiteral("First"), 2)});
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        box = shownBox();
        return box != nullptr;
    }));
    EXPECT_EQ(box->text(), "The Photo List can't be saved.");
    EXPECT_TRUE(box->informativeText().contains("will not be kept until the next launch"));
    dismiss(*box);

    run.delegate().openFiles({photosFolder(QStringLiteral("Second"), 2)});
    ASSERT_TRUE(waitUntil([&] { return run.listCount() == 4; }));
    // The second failed write, and what it told the main thread.
    ASSERT_TRUE(waitForCatalogWrites(run));
    EXPECT_FALSE(shownBox());
    EXPECT_FALSE(QApplication::activeModalWidget());
}

// A write refused for a full disk, or because another program holds the catalog, names the
// catalog and says why, not in SQLite's words for any failed step.
TEST_F(KTCatalogWarningTest, AWriteRefusedForAMomentIsToldWhy) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "another program reads" : "the disk is full");
        QFile::remove(catalogPath());
        faultyvfs::ScopedFullDisk disk(-1);
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        EXPECT_FALSE(shownBox());
        sqlite3 *other = nullptr;
        if (busy) {
            ASSERT_EQ(sqlite3_open_v2(catalogPath().toUtf8().constData(), &other,
                                      SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM DHFile;", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
        } else {
            disk.setBytesAllowed(disk.bytesWritten());
        }

        run.delegate().openFiles({photosFolder(busy ? "Busy" : "Full", 2)});
        QMessageBox *box = nullptr;
        ASSERT_TRUE(waitUntil([&] {
            box = shownBox();
            return box != nullptr;
        }));
        EXPECT_EQ(box->text(), "The Photo List can't be saved.");
        const QString text = box->informativeText();
        EXPECT_TRUE(text.contains(QStringLiteral("\u201cLibrary.dhlib\u201d in the folder %1")
                                      .arg(QDir::toNativeSeparators(m_folder.path()))))
            << text.toStdString();
        // The write stays pending, so the changes are not lost.
        EXPECT_TRUE(text.endsWith(busy ? "when you quit. Another program is using it."
                                       : "when you quit. The disk is full."))
            << text.toStdString();
        EXPECT_TRUE(text.contains("The changes are kept")) << text.toStdString();
        dismiss(*box);
        if (other) {
            sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        }
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

// A save at quit that the full disk refuses is shown, and the application ends only once the
// user has answered: with room made, Try Again saves the locks the user set.
TEST_F(KTCatalogWarningTest, ASaveThatFailsAtQuitIsShownAndTheQuitWaits) {
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    {
        faultyvfs::ScopedFullDisk disk(-1);
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.importFolder(photosFolder(QStringLiteral("Photos"), 2), 2));
        // The user locks the photos, and the disk fills before the quit saves the locks.
        for (const auto &file : run.manager().allFiles()) file->setLocked(true);
        disk.setBytesAllowed(disk.bytesWritten());

        run.delegate().requestQuit();
        QMessageBox *box = awaitBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "The Photo List can't be saved.");
        EXPECT_TRUE(box->informativeText().contains("The disk is full."))
            << box->informativeText().toStdString();
        ASSERT_TRUE(handlePostedEvents());
        EXPECT_FALSE(run.quitRequested());
        disk.setBytesAllowed(-1);
        QAbstractButton *again = buttonTitled(*box, QStringLiteral("Try Again"));
        ASSERT_TRUE(again);
        again->click();
        EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        EXPECT_FALSE(shownBox());
    }
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    ASSERT_EQ(run.listCount(), 2);
    for (const auto &file : run.manager().allFiles()) EXPECT_TRUE(file->isLocked());
}

// A catalog found damaged only while the list is restored is moved aside and named, and the
// user learns that photos may be missing.
TEST_F(KTCatalogWarningTest, ACatalogDamagedUnderTheRestoreIsNamed) {
    KTDatabase::updateDatabaseAtURL(QUrl::fromLocalFile(catalogPath()));
    qint64 page = 0;
    {
        auto raw = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
        ASSERT_TRUE(raw->openReadOnly(true));
        auto rows = raw->executeQuery(
            QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'DHFile'"));
        ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
        page = rows->longLongForColumnIndex(0);
    }
    {
        QFile catalog(catalogPath());
        ASSERT_TRUE(catalog.open(QIODevice::ReadWrite));
        ASSERT_TRUE(catalog.seek((page - 1) * 4096));
        catalog.write(QByteArray(4096, '\0'));
    }
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    const QStringList moved = movedAside();
    ASSERT_EQ(moved.size(), 1);
    QMessageBox *box = shownBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The saved Photo List could not be read.");
    EXPECT_TRUE(box->informativeText().contains(moved[0])) << box->informativeText().toStdString();
    EXPECT_TRUE(box->informativeText().endsWith("Some photos may be missing from the Photo List."));
    dismiss(*box);
}

// A catalog damaged at the read that holds photos of a folder that can't be found tells both,
// one after the other: first what became of the catalog, then the photos it holds for later.
TEST_F(KTCatalogWarningTest, DamageAndHeldPhotosAreToldOneAtATimeTheDamageFirst) {
    writeCatalogOfPhotos(400);
    ASSERT_FALSE(HasFatalFailure());
    const qint64 lost = catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile"));
    ASSERT_GT(lost, 0);
    const QString listed = m_folder.filePath(QStringLiteral("Listed"));
    ASSERT_TRUE(QDir().rename(listed, listed + QStringLiteral(" moved")));
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    ASSERT_EQ(movedAside().size(), 1);
    QList<QMessageBox *> shown = shownBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->text(), "The saved Photo List could not be read.");
    dismiss(*shown.front());
    ASSERT_TRUE(awaitBox());
    shown = shownBoxes();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front()->text(), "Some saved photos are not in the Photo List.");
    EXPECT_TRUE(shown.front()->informativeText().contains(
        QStringLiteral("holds %1 photos of the saved Photo List").arg(400 - lost)))
        << shown.front()->informativeText().toStdString();
    keepButton(*shown.front())->click();
    ASSERT_TRUE(handlePostedEvents());
    EXPECT_TRUE(shownBoxes().isEmpty());
}

// A saved folder that can't be found, given at launch: the notice of its saved photos names it,
// and says how to have them back; no second sheet says that it can't be found. Another path that
// can't be found is told on its own, and the notice waits for it to be dismissed.
TEST_F(KTCatalogWarningTest, ASavedFolderGivenAtLaunchIsToldOnceWithHowToGetItBack) {
    for (const bool withAnother : {false, true}) {
        SCOPED_TRACE(withAnother ? "with another missing path" : "alone");
        QFile::remove(catalogPath());
        const QString listed = m_folder.filePath(QStringLiteral("Listed"));
        const QString moved = listed + QStringLiteral(" moved");
        QDir(moved).removeRecursively();
        writeCatalogOfPhotos(3);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QDir().rename(listed, moved));
        const QString gone = m_folder.filePath(QStringLiteral("Gone"));
        QStringList opened{listed};
        if (withAnother) opened.append(gone);
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch(opened));
        QList<QMessageBox *> shown = shownBoxes();
        ASSERT_EQ(shown.size(), 1);
        if (withAnother) {
            EXPECT_EQ(shown.front()->text(), QStringLiteral("\u201c%1\u201d can't be found.")
                                                 .arg(QDir::toNativeSeparators(gone)));
            dismiss(*shown.front());
            ASSERT_TRUE(awaitBox());
            shown = shownBoxes();
            ASSERT_EQ(shown.size(), 1);
        }
        QMessageBox &notice = *shown.front();
        EXPECT_EQ(notice.text(), "Some saved photos are not in the Photo List.");
        EXPECT_TRUE(notice.informativeText().startsWith(
            QStringLiteral("\u201c%1\u201d, which holds 3 photos").arg(listed)))
            << notice.informativeText().toStdString();
        EXPECT_TRUE(notice.informativeText().contains(
            "To have them back in the Photo List, put it back where it was or connect its disk, "
            "then quit Dupehound and open it again."))
            << notice.informativeText().toStdString();
        keepButton(notice)->click();
        ASSERT_TRUE(handlePostedEvents());
        EXPECT_TRUE(shownBoxes().isEmpty());
        ASSERT_TRUE(QDir().rename(moved, listed));
    }
}

// A catalog found damaged at launch that no new one can replace (the disk is full) is left where
// it is, and the user is told; once the disk has room, the next change replaces it and names
// where it went.
TEST_F(KTCatalogWarningTest, ADamagedCatalogThatCannotBeReplacedIsToldAndKept) {
    constexpr int kPhotos = 400;
    writeCatalogOfPhotos(kPhotos);
    ASSERT_FALSE(HasFatalFailure());
    const qint64 lost = catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile"));
    ASSERT_GT(lost, 0);
    const QByteArray damaged = testutils::readAll(catalogPath());
    faultyvfs::ScopedFullDisk disk(0);
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    EXPECT_EQ(run.listCount(), kPhotos - lost);
    EXPECT_TRUE(movedAside().isEmpty());
    EXPECT_TRUE(testutils::readAll(catalogPath()) == damaged);
    QMessageBox *box = shownBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The saved Photo List could not be read.");
    const QString text = box->informativeText();
    EXPECT_TRUE(
        text.contains(QStringLiteral("\u201cLibrary.dhlib\u201d in the folder %1 is damaged")
                          .arg(QDir::toNativeSeparators(m_folder.path()))))
        << text.toStdString();
    EXPECT_TRUE(text.endsWith("when you quit. The disk is full.")) << text.toStdString();
    dismiss(*box);
    EXPECT_TRUE(run.delegate().catalogWarning()->didWarnKept());

    disk.setBytesAllowed(-1);
    run.manager().updateFiles(run.manager().allFiles());
    box = awaitBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The Photo List was saved in a new catalog.");
    ASSERT_EQ(movedAside().size(), 1);
    EXPECT_TRUE(box->informativeText().contains(movedAside()[0]))
        << box->informativeText().toStdString();
    dismiss(*box);
}

// Damage that only a write meets (a page of an index) is mended from memory, and the sheet names
// the moved-aside file, as the restore does: at once during the session, and at the end of a
// quit whose save met it, the quit waiting for the answer.
TEST_F(KTCatalogWarningTest, DamageThatAWriteMeetsNamesTheMovedAsideCatalog) {
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    for (const bool atQuit : {false, true}) {
        SCOPED_TRACE(atQuit ? "the save at quit" : "an import");
        QFile::remove(catalogPath());
        for (const QString &name : movedAside()) QFile::remove(m_folder.filePath(name));
        writeCatalogOfPhotos(200);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(catalogpages::zeroPage(
            catalogPath(),
            catalogpages::rootPage(catalogPath(), QStringLiteral("DHFileInfoFileID"))));
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        EXPECT_FALSE(shownBox());
        if (atQuit)
            run.delegate().requestQuit();
        else
            run.delegate().openFiles({photosFolder(QStringLiteral("New"), 2)});
        QMessageBox *box = awaitBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "The Photo List was saved in a new catalog.");
        ASSERT_EQ(movedAside().size(), 1);
        EXPECT_TRUE(box->informativeText().contains(movedAside()[0]))
            << box->informativeText().toStdString();
        EXPECT_FALSE(run.quitRequested());
        dismiss(*box);
        if (atQuit) {
            EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        }
        EXPECT_FALSE(shownBox());
    }
}

// After a "kept" sheet (a Clear List refused while another program holds the catalog) a write
// that fails for good is still told: each warning is shown once, on its own.
TEST_F(KTCatalogWarningTest, TheKeptAndTheNotKeptWarningsAreEachToldOnce) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    ASSERT_TRUE(run.importFolder(photosFolder(QStringLiteral("First"), 2), 2));
    sqlite3 *other = holdCatalog();
    ASSERT_TRUE(other);
    run.manager().removeAllFiles();
    QMessageBox *box = awaitBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->informativeText().contains("The changes are kept"))
        << box->informativeText().toStdString();
    dismiss(*box);
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    {
        auto raw = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
        ASSERT_TRUE(raw->openReadOnly(false));
        ASSERT_TRUE(raw->executeUpdate(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE INSERT ON DHFile BEGIN SELECT RAISE(ABORT, 'refused'); "
            "END")));
    }
    run.delegate().openFiles({photosFolder(QStringLiteral("Second"), 2)});
    box = awaitBox();
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->informativeText().contains("will not be kept until the next launch"))
        << box->informativeText().toStdString();
    dismiss(*box);
    EXPECT_TRUE(run.delegate().catalogWarning()->didWarnKept());
    EXPECT_TRUE(run.delegate().catalogWarning()->didWarnNotKept());
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

// A quit that doesn't save the list while another program holds the catalog can't empty it: the
// user is told that the photos will be back, and the quit waits for the answer.
TEST_F(KTCatalogWarningTest, AQuitThatCannotEmptyTheCatalogIsTold) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 2);
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    ASSERT_TRUE(run.importFolder(photosFolder(QStringLiteral("Photos"), 2), 2));
    sqlite3 *other = holdCatalog();
    ASSERT_TRUE(other);

    run.delegate().requestQuit();
    QMessageBox *box = awaitBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The Photo List can't be cleared.");
    EXPECT_TRUE(box->informativeText().endsWith(
        "will be back at the next launch. Another program is using it."))
        << box->informativeText().toStdString();
    ASSERT_TRUE(handlePostedEvents());
    EXPECT_FALSE(run.quitRequested());
    dismiss(*box);
    EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

// Ctrl+Q, Save, while another program holds the catalog (sqlite3 with it locked, a backup tool
// reading it): the save waits for it once, not once for each of its writes; then the user is
// told that the list can't be saved and why, and the quit goes on once the user chooses to quit
// anyway. The catalog is as it was.
TEST_F(KTCatalogWarningTest, AQuitsSaveThatAnotherProgramHoldsUpIsToldAfterOneWait) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    for (const bool exclusive : {true, false}) {
        SCOPED_TRACE(exclusive ? "locked" : "read");
        QFile::remove(catalogPath());
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.importFolder(photosFolder(QStringLiteral("Photos"), 2), 2));
        ASSERT_TRUE(waitForCatalogWrites(run));
        sqlite3 *other = holdCatalog(exclusive);
        ASSERT_TRUE(other);
        const QByteArray before = testutils::readAll(catalogPath());
        const qint64 waitsBefore = KTSQLiteDatabase::busyWaitsRunOutForTesting();

        run.delegate().requestQuit();
        QMessageBox *box = awaitBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "The Photo List can't be saved.");
        EXPECT_TRUE(box->informativeText().contains("Another program is using it."))
            << box->informativeText().toStdString();
        EXPECT_EQ(KTSQLiteDatabase::busyWaitsRunOutForTesting() - waitsBefore, 1);
        EXPECT_FALSE(run.quitRequested());
        QAbstractButton *quit = buttonTitled(*box, QStringLiteral("Quit Anyway"));
        ASSERT_TRUE(quit);
        quit->click();
        EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        EXPECT_TRUE(testutils::readAll(catalogPath()) == before);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

// Without any catalog the launch says at once that nothing will be kept.
TEST_F(KTCatalogWarningTest, AStartWithoutACatalogIsTold) {
    QFile blocker(m_folder.filePath(QStringLiteral("Blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    KTAppRun run(m_folder.path(), *m_defaults,
                 {.catalogPath = m_folder.filePath(QStringLiteral("Blocked/Library.dhlib"))});
    ASSERT_TRUE(run.launch());
    QMessageBox *box = shownBox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "The Photo List can't be saved.");
    EXPECT_TRUE(box->informativeText().contains(
        QStringLiteral("\u201cLibrary.dhlib\u201d in the folder %1")
            .arg(QDir::toNativeSeparators(m_folder.filePath(QStringLiteral("Blocked"))))))
        << box->informativeText().toStdString();
    dismiss(*box);
}

// A FIFO named as the catalog's journal held the launch in "Restoring Photo List…" for good and
// refused the quit. At launch the catalog can't be used, and the warning names the FIFO; the
// catalog stays as it was, and the quit goes through. One that appears later holds the changes
// for a later save, and the warning says so.
TEST_F(KTCatalogWarningTest, AFIFOInTheCatalogsJournalPlaceIsNamed) {
    const QString journal = catalogPath() + QStringLiteral("-journal");
    const QString reason = QStringLiteral(
        "\u201cLibrary.dhlib-journal\u201d beside the catalog is "
        "not a regular file.");
    KTDatabase::updateDatabaseAtURL(QUrl::fromLocalFile(catalogPath()));
    const QByteArray before = testutils::readAll(catalogPath());
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
    {
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        QMessageBox *box = shownBox();
        ASSERT_TRUE(box);
        EXPECT_EQ(box->text(), "The Photo List can't be saved.");
        EXPECT_TRUE(box->informativeText().endsWith(reason))
            << box->informativeText().toStdString();
        dismiss(*box);
        run.delegate().requestQuit();
        EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }
    EXPECT_TRUE(testutils::readAll(catalogPath()) == before);
    EXPECT_TRUE(movedAside().isEmpty());

    ASSERT_TRUE(QFile::remove(journal));
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    EXPECT_FALSE(shownBox());
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
    run.delegate().openFiles({photosFolder(QStringLiteral("Photos"), 2)});
    QMessageBox *box = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        box = shownBox();
        return box != nullptr;
    }));
    const QString text = box->informativeText();
    EXPECT_TRUE(text.contains("The changes are kept")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(reason)) << text.toStdString();
    dismiss(*box);
    ASSERT_TRUE(QFile::remove(journal));
}

}  // namespace
