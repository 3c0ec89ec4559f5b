#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>

#include "app/appdriving.h"
#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktcacheemptyinglater.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmessageboxalertpresenter.h"
#include "controls/ktsettingskeys.h"
#include "fileops/ktfilemanager.h"
#include "foundation/ktsqlitedatabase.h"
#include "imaging/ktthumbnailcache.h"
#include "items/ktdatabase.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktalertpresenter.h"
#include "platform/ktterminationsignals.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfileopsfakes.h"
#include "support/sqliteholder.h"
#include "support/testutils.h"
#include "views/photolist/ktstagesetupcontroller.h"

// The end of the session (SIGTERM at a logout) while the program is busy: a file operation that
// asks a question, a quit whose clean runs on its worker, a restore that waits for a catalog
// another program holds. Each ends the run by itself, soon, with nothing lost.

// Named: the tests of this folder are compiled together, and their helpers share names.
namespace sessionend {

using appdriving::buttonTitled;
using appdriving::quitAction;
using appdriving::runEventLoop;

class KTSessionEndTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 3; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 90, 200, 200));
            ASSERT_TRUE(image.save(m_folder.filePath(QStringLiteral("Photos/p%1.jpg").arg(i))));
        }
        setQuietLaunch();
        m_defaults->setBool(kKTShowMessageAfterCopyOrMoveKey, false);
    }
};

// SIGTERM while a copy asks about a name that is taken: the question is answered Stop, the copy
// ends there (the file copied before it stays, nothing after it is copied or replaced), the next
// taken name is not asked about after the event loop has ended, and the list is saved as the
// settings say.
TEST_F(KTSessionEndTest, ATerminationSignalAnswersACopysQuestionStopAndEndsTheRun) {
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    const QString copies = m_folder.filePath(QStringLiteral("Copies"));
    ASSERT_TRUE(QDir().mkpath(copies));
    // The names of the second and the third photo are taken in the destination.
    for (const char *name : {"p1.jpg", "p2.jpg"}) {
        QFile taken(copies + "/" + name);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
        taken.write("taken");
    }
    KTFileManager fileManager;
    KTAppRun run(m_folder.path(), *m_defaults,
                 {.fileManager = &fileManager, .quit = KTAppRun::Quit::Real});
    ASSERT_TRUE(run.launch());
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 3));
    KTStageSetupController *setup = run.controller().setupViewController();
    KTImageList photos = run.controller().itemsContainer()->items();
    std::sort(photos.begin(), photos.end(),
              [](const auto &a, const auto &b) { return a->fileName() < b->fileName(); });

    KTTerminationSignals signalsToEnd;
    ASSERT_TRUE(signalsToEnd.isActive());
    QObject::connect(&signalsToEnd, &KTTerminationSignals::terminationRequested, &run.delegate(),
                     [&run] { run.delegate().sessionWillEnd(); });
    // Every question is counted; the first is met by SIGTERM, any later one answered Skip (the
    // fault: asked again with nobody there, the run would never end).
    int questions = 0;
    bool loopEnded = false;
    int questionsAfterLoop = 0;
    QMessageBox *seen = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == seen || !buttonTitled(*box, "Keep Both Files")) return;
        seen = box;
        ++questions;
        if (loopEnded) ++questionsAfterLoop;
        if (questions == 1) {
            ASSERT_EQ(::raise(SIGTERM), 0);
        } else if (QAbstractButton *skip = buttonTitled(*box, "Skip")) {
            skip->click();
        }
    });
    watch.start(5);
    const std::optional<int> code =
        runEventLoop([&] { setup->copyItems(photos, QUrl::fromLocalFile(copies)); });
    loopEnded = true;
    // As main() does once the loop has ended.
    fileManager.waitUntilAllOperationsAreFinished();
    watch.stop();
    ASSERT_TRUE(code.has_value()) << "the event loop kept running";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(questionsAfterLoop, 0);
    EXPECT_EQ(QDir(copies).entryList(QDir::Files, QDir::Name),
              QStringList({"p0.jpg", "p1.jpg", "p2.jpg"}));
    for (const char *name : {"p1.jpg", "p2.jpg"}) {
        QFile taken(copies + "/" + name);
        ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
        EXPECT_EQ(taken.readAll(), "taken") << name;
    }
    run.manager().prepareToTerminate();
    EXPECT_EQ(catalogFileCount(), 3);
}

// Ctrl+Q with "Don't Save" remembered, then SIGTERM while the clean runs on its worker (held in
// the catalog's writes until the event loop turns after the signal): the end of the session
// waits for the clean, so the run ends after it, and the catalog is empty.
TEST_F(KTSessionEndTest, ATerminationSignalWaitsForTheQuitsCleanUnderWay) {
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 2);
    KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
    ASSERT_TRUE(run.launch());
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 3));

    std::mutex mutex;
    std::condition_variable changed;
    bool turnedAfterSignal = false;
    bool runEnding = false;
    bool writesHeld = true;
    const auto set = [&](bool &flag) {
        {
            std::scoped_lock lock(mutex);
            flag = true;
        }
        changed.notify_all();
    };
    // The clean's writes wait behind this until the loop has turned after the signal (a session
    // end that waits) or the run is ending (one that does not).
    run.manager().databaseForTesting()->queueForTesting([&] {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return turnedAfterSignal || runEnding; });
        writesHeld = false;
    });
    std::optional<bool> writesWereHeldAtTheEnd;
    QObject::connect(&run.delegate(), &KTAppDelegate::willTerminate, [&] {
        {
            std::scoped_lock lock(mutex);
            writesWereHeldAtTheEnd = writesHeld;
        }
        set(runEnding);
    });
    KTTerminationSignals signalsToEnd;
    ASSERT_TRUE(signalsToEnd.isActive());
    // Told before the delegate: the loop's next turn lets the writes go.
    QObject::connect(&signalsToEnd, &KTTerminationSignals::terminationRequested,
                     [&] { QTimer::singleShot(0, [&] { set(turnedAfterSignal); }); });
    QObject::connect(&signalsToEnd, &KTTerminationSignals::terminationRequested, &run.delegate(),
                     [&run] { run.delegate().sessionWillEnd(); });

    const std::optional<int> code = runEventLoop([&] {
        quitAction(run.delegate())->trigger();
        ASSERT_EQ(::raise(SIGTERM), 0);
    });
    ASSERT_TRUE(code.has_value()) << "the event loop kept running";
    EXPECT_EQ(*code, 0);
    ASSERT_TRUE(writesWereHeldAtTheEnd.has_value());
    EXPECT_FALSE(*writesWereHeldAtTheEnd) << "the run ended before the quit's clean";
    // As main() does once the loop has ended.
    run.manager().prepareToTerminate();
    EXPECT_EQ(catalogFileCount(), 0);
}

// A quit while another program holds the catalog locked (a read of it that never ends, or one
// longer than any wait): the restore gives up its wait at once, the run ends, and the catalog is
// as it was, its saved list there for the next launch.
TEST_F(KTSessionEndTest, AQuitDoesNotWaitForACatalogAnotherProgramHolds) {
    writeCatalogOfPhotos(3);
    ASSERT_FALSE(HasFatalFailure());
    const QString catalog = m_folder.filePath(QStringLiteral("Library.dhlib"));
    QFile file(catalog);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // Longer than the watchdog: only a wait that gives up lets the run end.
    KTSQLiteDatabase::setBusyTimeoutForTesting(10 * 60 * 1000);
    const auto otherProgram = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalog));
    ASSERT_TRUE(otherProgram->openReadOnly(false));
    ASSERT_TRUE(otherProgram->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE")));

    for (const bool signal : {false, true}) {
        SCOPED_TRACE(signal ? "SIGTERM" : "Quit command");
        KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!run.delegate().mainWindowController() || !run.controller().isRestoringPhotoList())
                return;
            poll.stop();
            if (signal)
                run.delegate().sessionWillEnd();
            else
                run.delegate().requestQuit();
        });
        const std::optional<int> code = runEventLoop([&] {
            run.delegate().applicationDidFinishLaunching();
            poll.start(5);
        });
        if (!code) {
            // The old wait: let it end so that the test can.
            ASSERT_TRUE(otherProgram->rollbackTransaction());
            KTSQLiteDatabase::setBusyTimeoutForTesting(0);
        }
        ASSERT_TRUE(code.has_value()) << "the quit waited for the other program";
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(run.listCount(), 0);
    }
    ASSERT_TRUE(otherProgram->rollbackTransaction());
    otherProgram->close();
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    file.close();
    EXPECT_EQ(catalogFileCount(), 3);
}

// A move that ends just before the session does: its completion, which takes the moved photos
// out of the list, is still on its way to the GUI thread when the end comes. The end waits for it
// and saves the list without them, so the next launch misses none of them.
TEST_F(KTSessionEndTest, TheEndSavesTheListWithoutThePhotosAMoveHasJustTaken) {
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    const QString moved = m_folder.filePath(QStringLiteral("Moved"));
    ASSERT_TRUE(QDir().mkpath(moved));
    KTFileManager fileManager;
    KTAppRun run(m_folder.path(), *m_defaults,
                 {.fileManager = &fileManager, .quit = KTAppRun::Quit::Real});
    ASSERT_TRUE(run.launch());
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 3));
    const KTImageList photos = run.controller().itemsContainer()->items();

    const std::optional<int> code = runEventLoop([&] {
        run.controller().setupViewController()->moveItems(photos, QUrl::fromLocalFile(moved));
        // Waited for off the GUI thread, which meanwhile runs nothing queued to it.
        std::thread([&] { fileManager.waitUntilAllOperationsAreFinished(); }).join();
        run.delegate().sessionWillEnd();
    });
    ASSERT_TRUE(code.has_value()) << "the event loop kept running";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(QDir(moved).entryList(QDir::Files).size(), 3);
    run.manager().prepareToTerminate();
    EXPECT_EQ(catalogFileCount(), 0);
}

// SIGTERM while a file operation shows an error alert (a library it cannot move out of): the
// alert is closed as a question of it would be, the operation ends, and so does the run.
TEST_F(KTSessionEndTest, ATerminationSignalClosesAFileOperationsErrorAlert) {
    ktplatform::setAlertPresenter(std::make_shared<KTMessageBoxAlertPresenter>());
    const auto presenterBack = qScopeGuard([] { ktplatform::setAlertPresenter(nullptr); });
    const QString copies = m_folder.filePath(QStringLiteral("Copies"));
    ASSERT_TRUE(QDir().mkpath(copies));
    KTFileManager fileManager;
    KTAppRun run(m_folder.path(), *m_defaults,
                 {.fileManager = &fileManager, .quit = KTAppRun::Quit::Real});
    ASSERT_TRUE(run.launch());
    KTTerminationSignals signalsToEnd;
    ASSERT_TRUE(signalsToEnd.isActive());
    QObject::connect(&signalsToEnd, &KTTerminationSignals::terminationRequested, &run.delegate(),
                     [&run] { run.delegate().sessionWillEnd(); });
    int alerts = 0;
    QMessageBox *seen = nullptr;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box == seen || !buttonTitled(*box, "OK")) return;
        seen = box;
        if (++alerts == 1) {
            ASSERT_EQ(::raise(SIGTERM), 0);
        }
    });
    watch.start(5);
    // An iPhoto library of a version no implementation changes.
    const auto item = libraryItem(KTMediaSource::IPhoto, 1, QStringLiteral("5.0"));
    item->path = m_folder.filePath(QStringLiteral("Photos/p0.jpg"));
    const std::optional<int> code = runEventLoop(
        [&] { ASSERT_TRUE(fileManager.asyncMoveItems({item}, QUrl::fromLocalFile(copies))); });
    watch.stop();
    // As main() does once the loop has ended.
    fileManager.waitUntilAllOperationsAreFinished();
    ASSERT_TRUE(code.has_value()) << "the event loop kept running";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(alerts, 1);
}

// Our cache files below `folder`, at any depth, set aside or not.
qsizetype cacheFilesBelow(const QString &folder) {
    qsizetype count = 0;
    QDirIterator files(folder, {QStringLiteral("*.JPG")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

// With the clean setting and the cache emptied automatically, the session's end does not wait
// while a large cache is emptied: our default cache folder goes out of use whole at once, one
// chosen in the settings is noted, and the next launch empties either in the background, the
// user's own files in a chosen folder kept.
TEST_F(KTSessionEndTest, TheEndLeavesEmptyingTheCacheToTheNextLaunch) {
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 2);
    m_defaults->setBool(kKTShouldEmptyCacheAutomaticallyKey, true);
    KTUserDefaults &standard = KTUserDefaults::standardUserDefaults();
    const auto standardBack = qScopeGuard([&] { standard.removeObjectForKey(kKTCachePathKey); });
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "a chosen folder" : "the default folder");
        if (chosen)
            standard.setString(kKTCachePathKey, m_folder.filePath(QStringLiteral("Chosen")));
        else
            standard.removeObjectForKey(kKTCachePathKey);
        const QString cache = KTImage::cachedThumbnailsDirectoryPath();
        const QString parent = QFileInfo(cache).absolutePath();
        constexpr int kFiles = 40;
        for (int i = 0; i < kFiles; ++i) {
            ASSERT_TRUE(testutils::writeFile(
                cache + QStringLiteral("/P/%1/p.jpg.JPG").arg(i),
                QByteArray("\xFF\xD8\xFF\xFE\x00\x0B", 6) + KTThumbnailCache::kCacheFileMark));
        }
        const QString mine = cache + QStringLiteral("/mine.txt");
        if (chosen) {
            ASSERT_TRUE(testutils::writeFile(mine, "mine"));
        }
        const qsizetype before = cacheFilesBelow(parent);
        ASSERT_GE(before, kFiles);

        std::optional<qsizetype> leftAtTheEnd;
        {
            KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
            ASSERT_TRUE(run.launch());
            QObject::connect(&run.delegate(), &KTAppDelegate::willTerminate,
                             [&] { leftAtTheEnd = cacheFilesBelow(parent); });
            const std::optional<int> code = runEventLoop([&] { run.delegate().sessionWillEnd(); });
            ASSERT_TRUE(code.has_value()) << "the event loop kept running";
            EXPECT_EQ(*code, 0);
        }
        ASSERT_TRUE(leftAtTheEnd.has_value());
        EXPECT_EQ(*leftAtTheEnd, before) << "the end emptied the cache in line";
        EXPECT_EQ(QFileInfo::exists(cache), chosen);
        EXPECT_EQ(m_defaults->stringForKey(ktapp::kKTThumbnailCacheToEmptyKey),
                  chosen ? cache : QString());

        KTAppRun next(m_folder.path(), *m_defaults);
        ASSERT_TRUE(next.launch());
        EXPECT_TRUE(testutils::waitUntil([&] {
            return cacheFilesBelow(parent) == 0 &&
                   QDir(parent)
                       .entryList({QStringLiteral("*.emptied-*")}, QDir::Dirs | QDir::Hidden)
                       .isEmpty() &&
                   !m_defaults->hasStoredValueForKey(ktapp::kKTThumbnailCacheToEmptyKey);
        }));
        if (chosen) {
            EXPECT_EQ(testutils::readAll(mine), "mine");
        }
        EXPECT_EQ(
            QDir(parent).entryList({QStringLiteral("*.emptied-*")}, QDir::Dirs | QDir::Hidden),
            QStringList());
    }
}

// The session's end (a logout's SIGTERM) while another program holds the catalog after the
// restore (sqlite3 with it locked, a backup tool reading it), by itself or while a Ctrl+Q saves
// the list: no write waits the whole busy timeout, so the run ends soon; what could not be
// written is told as failed writes (in the log), and the catalog is as it was.
TEST_F(KTSessionEndTest, TheSessionsEndDoesNotWaitForACatalogAnotherProgramHoldsAfterTheRestore) {
    struct Case {
        const char *name;
        bool exclusive;
        bool duringQuitsSave;
    };
    const Case cases[] = {
        {"locked", true, false},
        {"read", false, false},
        {"locked, during the quit's save", true, true},
        {"read, during the quit's save", false, true},
    };
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    writeCatalogOfPhotos(3);
    ASSERT_FALSE(HasFatalFailure());
    const QString catalog = m_folder.filePath(QStringLiteral("Library.dhlib"));
    // Far longer than the session's end may take.
    KTSQLiteDatabase::setBusyTimeoutForTesting(5000);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
        ASSERT_TRUE(run.launch());
        ASSERT_EQ(run.listCount(), 3);
        const auto otherProgram = holdDatabase(catalog, test.exclusive);
        ASSERT_TRUE(otherProgram);
        const QByteArray before = testutils::readAll(catalog);
        const qint64 waitsBefore = KTSQLiteDatabase::busyWaitsRunOutForTesting();

        const std::optional<int> code = runEventLoop([&] {
            if (test.duringQuitsSave) quitAction(run.delegate())->trigger();
            run.delegate().sessionWillEnd();
        });
        ASSERT_TRUE(code.has_value()) << "the session's end waited for the other program";
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(KTSQLiteDatabase::busyWaitsRunOutForTesting() - waitsBefore, 0);
        EXPECT_GT(run.manager().numberOfFailedWrites(), 0);
        EXPECT_TRUE(testutils::readAll(catalog) == before);
        ASSERT_TRUE(otherProgram->rollbackTransaction());
        otherProgram->close();
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
    EXPECT_EQ(catalogFileCount(), 3);
}

}  // namespace sessionend
