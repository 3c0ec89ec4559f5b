#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <utility>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeySequence>
#include <QMessageBox>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <signal.h>

#include "app/appdriving.h"
#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktcatalogwarning.h"
#include "app/ktmainexit.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcomparesettings.h"
#include "fileops/ktfilemanager.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/iphoto/ktiphotoparser.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryparser.h"
#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktterminationsignals.h"
#include "platform/ktuserdefaults.h"
#include "platform/ktworkerpool.h"
#include "support/albumdatafixture.h"
#include "support/catalogpages.h"
#include "support/testutils.h"
#include "views/photolist/ktstagesetupcontroller.h"

namespace {

using appdriving::buttonTitled;
using appdriving::quitAction;
using appdriving::runEventLoop;

// The question up on the main window, if any.
QMessageBox *quitQuestion(KTAppDelegate &delegate) {
    return qobject_cast<QMessageBox *>(
        ktcontrols::attachedSheet(delegate.mainWindowController()->window()));
}

// The ways a run ends besides the user's quit: the session manager's end of the session, and
// SIGTERM (a logout without one), which main() turns into the same.
enum class End { QuitCommand, SessionEnd, Signal };

const char *endName(End end) {
    switch (end) {
        case End::QuitCommand:
            return "Quit command";
        case End::SessionEnd:
            return "session end";
        case End::Signal:
            return "SIGTERM";
    }
    return "";
}

// The termination signals of the process end the run as main() has them end it.
class EndOnSignals {
public:
    explicit EndOnSignals(KTAppDelegate &delegate) {
        EXPECT_TRUE(m_signals.isActive());
        QObject::connect(&m_signals, &KTTerminationSignals::terminationRequested, &delegate,
                         [&delegate] { delegate.sessionWillEnd(); });
    }

private:
    KTTerminationSignals m_signals;
};

// Ends the session, or sends the process SIGTERM (twice, as an impatient logout does) with an
// EndOnSignals in place.
void endSession(End end, KTAppDelegate &delegate) {
    if (end != End::Signal) {
        delegate.sessionWillEnd();
        return;
    }
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_EQ(::raise(SIGTERM), 0);
}

class KTApplicationQuitTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 2; ++i) {
            QImage image(64, 48, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 90, 200, 200));
            ASSERT_TRUE(image.save(m_folder.filePath(QStringLiteral("Photos/p%1.jpg").arg(i))));
        }
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    }
};

// Every way to quit ends the event loop with 0, the list saved or cleaned as answered; Cancel
// keeps the application running and a later quit still ends it. The two palettes that were
// open at launch open at the next launch too.
TEST_F(KTApplicationQuitTest, EveryWayToQuitEndsTheEventLoop) {
    enum class Way { QuitCommand, CloseButton };
    struct Case {
        const char *name;
        Way way;
        std::optional<int> keep;
        bool filled;
        // The answers to the question, in turn ("Return": the key); empty: no question.
        QStringList answers;
        bool dontShowAgain;
        qsizetype savedAfter;
    };
    const Case cases[] = {
        {"Save", Way::QuitCommand, std::nullopt, true, {"Save"}, false, 2},
        {"Save, don't show again", Way::QuitCommand, std::nullopt, true, {"Save"}, true, 2},
        {"Return", Way::QuitCommand, std::nullopt, true, {"Return"}, false, 2},
        {"Don't Save", Way::QuitCommand, std::nullopt, true, {"Don't Save"}, false, 0},
        {"Don't Save, don't show again",
         Way::QuitCommand,
         std::nullopt,
         true,
         {"Don't Save"},
         true,
         0},
        {"Cancel, then Save", Way::QuitCommand, std::nullopt, true, {"Cancel", "Save"}, false, 2},
        {"Cancel with the box, then Return",
         Way::QuitCommand,
         std::nullopt,
         true,
         {"Cancel", "Return"},
         true,
         2},
        {"close button, Return", Way::CloseButton, std::nullopt, true, {"Return"}, false, 2},
        {"close button, Cancel, then Don't Save",
         Way::CloseButton,
         std::nullopt,
         true,
         {"Cancel", "Don't Save"},
         false,
         0},
        {"empty list", Way::QuitCommand, std::nullopt, false, {}, false, 0},
        {"empty list, close button", Way::CloseButton, std::nullopt, false, {}, false, 0},
        {"saved without asking", Way::QuitCommand, 1, true, {}, false, 2},
        {"cleaned without asking", Way::CloseButton, 2, true, {}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(m_folder.filePath("Library.dhlib"));
        m_defaults->removeObjectForKey(kKTKeepPhotosBetweenSessionKey);
        if (c.keep) m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, *c.keep);
        m_defaults->setBool(kKTShowTipsOnLaunchKey, true);
        m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, true);
        KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
        ASSERT_TRUE(run.launch());
        if (c.filled) {
            ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
        }
        QAction *quit = quitAction(run.delegate());
        ASSERT_TRUE(quit);

        int asked = 0;
        bool keptRunningAfterCancel = false;
        std::function<void()> askToQuit = [&] {
            if (c.way == Way::QuitCommand)
                quit->trigger();
            else
                run.controller().mainWindow()->close();
            QMessageBox *box = quitQuestion(run.delegate());
            if (asked == c.answers.size()) {
                EXPECT_FALSE(box && box->text() == "Would you like to save Photo List?");
                return;
            }
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), "Would you like to save Photo List?");
            const QString answer = c.answers[asked++];
            if (c.dontShowAgain) box->checkBox()->setChecked(true);
            if (answer == "Return") {
                QTest::keyClick(box, Qt::Key_Return);
            } else {
                QAbstractButton *button = buttonTitled(*box, answer);
                ASSERT_TRUE(button);
                button->click();
            }
            if (answer == "Cancel") {
                // A while later the application still runs, asks nothing and can quit.
                QTimer::singleShot(300, [&] {
                    keptRunningAfterCancel = !quitQuestion(run.delegate());
                    askToQuit();
                });
            }
        };
        const std::optional<int> code = runEventLoop(askToQuit);
        ASSERT_TRUE(code.has_value()) << "the event loop kept running";
        EXPECT_EQ(*code, 0);
        EXPECT_EQ(asked, c.answers.size());
        if (c.answers.contains("Cancel")) {
            EXPECT_TRUE(keptRunningAfterCancel);
        }
        EXPECT_EQ(catalogFileCount(), c.savedAfter);
        EXPECT_TRUE(m_defaults->boolForKey(kKTShowTipsOnLaunchKey));
        EXPECT_TRUE(m_defaults->boolForKey(kKTShowMediaBrowserOnLaunchKey));
    }
}

// The saved folder is renamed away before the launch: the launch tells how many photos are not
// listed and where. Kept (the default button, Escape, or the run ending with the notice up),
// however the run ends (the quit of an empty list, "Don't Save" with other photos listed, the end
// of the session, SIGTERM) none of them leaves the catalog, and with the folder back the next
// launch lists them. Removed from the catalog, their rows go at once, whatever the quit does with
// the photos listed: no later launch names them, and with the folder back none returns.
TEST_F(KTApplicationQuitTest, PhotosOfAFolderNotThereAtLaunchOutliveEveryEnd) {
    const QString keep = QStringLiteral("Keep");
    const QString remove = QStringLiteral("Remove from Catalog");
    const QString escape = QStringLiteral("Escape");
    struct Case {
        End end;
        // The answer to the notice: a button's title, "Escape", or none (the run ends with it up).
        QString choice;
        // Photos imported before the end, and the answer to the quit question.
        bool filled;
        const char *answer;
    };
    const Case cases[] = {
        {End::QuitCommand, keep, false, nullptr},   {End::QuitCommand, keep, true, "Don't Save"},
        {End::SessionEnd, keep, false, nullptr},    {End::Signal, keep, false, nullptr},
        {End::QuitCommand, escape, false, nullptr}, {End::SessionEnd, {}, false, nullptr},
        {End::Signal, {}, false, nullptr},          {End::QuitCommand, remove, true, "Save"},
        {End::Signal, remove, false, nullptr},
    };
    const QString listed = m_folder.filePath(QStringLiteral("Listed"));
    const QString away = listed + QStringLiteral(" moved");
    const auto catalogCount = [this](const QString &query) -> qint64 {
        auto catalog = KTSQLiteDatabase::databaseWithURL(
            QUrl::fromLocalFile(m_folder.filePath("Library.dhlib")));
        EXPECT_TRUE(catalog->openReadOnly(true));
        auto rows = catalog->executeQuery(QStringLiteral("SELECT COUNT(*) FROM ") + query);
        const qint64 count = rows && rows->next() == KTSQLResultSetStatus::Row
                                 ? rows->longLongForColumnIndex(0)
                                 : -1;
        if (rows) rows->close();
        catalog->close();
        return count;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << endName(c.end) << ", " << qPrintable(c.choice)
                                        << (c.filled ? ", filled" : ""));
        QFile::remove(m_folder.filePath("Library.dhlib"));
        QDir(listed).removeRecursively();
        m_defaults->removeObjectForKey(kKTKeepPhotosBetweenSessionKey);
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        writeCatalogOfPhotos(3);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(QDir().rename(listed, away));
        const bool removed = c.choice == remove;
        const bool saved = c.answer && QLatin1String(c.answer) == QLatin1String("Save");
        {
            KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
            const EndOnSignals endOnSignals(run.delegate());
            ASSERT_TRUE(run.launch());
            EXPECT_EQ(run.listCount(), 0);
            QMessageBox *box = quitQuestion(run.delegate());
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), "Some saved photos are not in the Photo List.");
            EXPECT_TRUE(box->informativeText().startsWith(
                QStringLiteral("\u201c%1\u201d, which holds 3 photos of the saved Photo List, "
                               "can't be found")
                    .arg(listed)))
                << box->informativeText().toStdString();
            EXPECT_TRUE(box->informativeText().endsWith(
                QStringLiteral("Remove from Catalog deletes their records from Dupehound's "
                               "catalog, so that no launch lists them again; no file on disk is "
                               "touched.")))
                << box->informativeText().toStdString();
            ASSERT_EQ(box->buttons().size(), 2);
            ASSERT_TRUE(buttonTitled(*box, keep));
            EXPECT_EQ(box->defaultButton(), buttonTitled(*box, keep));
            if (c.choice == escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else if (!c.choice.isEmpty()) {
                QAbstractButton *button = buttonTitled(*box, c.choice);
                ASSERT_TRUE(button);
                button->click();
            }
            EXPECT_EQ(quitQuestion(run.delegate()) != nullptr, c.choice.isEmpty());
            // Removed at once, the photos listed untouched.
            if (removed) {
                std::promise<void> written;
                run.manager().databaseForTesting()->queueForTesting([&] { written.set_value(); });
                written.get_future().wait();
                EXPECT_EQ(catalogCount("DHFile"), 0);
            }
            if (c.filled) {
                ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
            }
            const std::optional<int> code = runEventLoop([&] {
                if (c.end != End::QuitCommand) {
                    endSession(c.end, run.delegate());
                    return;
                }
                quitAction(run.delegate())->trigger();
                QMessageBox *question = quitQuestion(run.delegate());
                if (!c.answer) {
                    EXPECT_FALSE(question);
                    return;
                }
                ASSERT_TRUE(question);
                QAbstractButton *button = buttonTitled(*question, c.answer);
                ASSERT_TRUE(button);
                button->click();
            });
            ASSERT_TRUE(code.has_value()) << "the event loop kept running";
            EXPECT_EQ(*code, 0);
        }
        // Not listed, they are in the catalog all the same, unless removed; the root folder's
        // row stays either way.
        EXPECT_EQ(catalogFileCount(), saved ? 2 : 0);
        EXPECT_EQ(catalogCount("DHFile"), (removed ? 0 : 3) + (saved ? 2 : 0));
        EXPECT_EQ(catalogCount("DHFileInfo"), (removed ? 0 : 3) + (saved ? 2 : 0));
        EXPECT_EQ(catalogCount("DHFolder WHERE folderName = 'Listed'"), 1);
        if (removed) {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            EXPECT_EQ(run.listCount(), saved ? 2 : 0);
            EXPECT_FALSE(quitQuestion(run.delegate()));
        }

        ASSERT_TRUE(QDir().rename(away, listed));
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.listCount(), (removed ? 0 : 3) + (saved ? 2 : 0));
        EXPECT_FALSE(quitQuestion(run.delegate()));
    }
}

// A quit while a comparison runs cancels it before the list is saved: nothing goes on changing
// the photos' records while they are written, by the Quit command or at the end of the session.
TEST_F(KTApplicationQuitTest, QuitDuringAComparisonCancelsItBeforeSaving) {
    for (const bool sessionEnds : {false, true}) {
        SCOPED_TRACE(sessionEnds ? "session end" : "Quit command");
        QFile::remove(m_folder.filePath("Library.dhlib"));
        m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
        ASSERT_TRUE(run.launch());
        ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
        KTStageSetupController *setup = run.controller().setupViewController();
        auto settings = std::make_shared<KTCompareSettings>(*m_defaults);
        settings->setCompareToFindKind(KTCompareSettings::CompareKind::SimilarPhotos);
        std::shared_ptr<KTCompareRequest> request;

        // The save's first write is the update of the files; the comparison must be over by then.
        std::optional<bool> cancelledWhenSaved;
        KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
        const auto token = center.addObserver(kKTLibraryManagerDidUpdateFiles, nullptr,
                                              [&](const KTNotification &) {
                                                  if (!cancelledWhenSaved && request)
                                                      cancelledWhenSaved = request->isCancelled();
                                              });
        const std::optional<int> code = runEventLoop([&] {
            // In one go, so that the comparison cannot end before the quit.
            setup->startComparingOperationWithCompareSettings(settings);
            request = setup->request();
            ASSERT_TRUE(request);
            if (sessionEnds)
                run.delegate().sessionWillEnd();
            else
                quitAction(run.delegate())->trigger();
        });
        center.removeObserver(token);
        ASSERT_TRUE(code.has_value()) << "the event loop kept running";
        EXPECT_EQ(*code, 0);
        ASSERT_TRUE(cancelledWhenSaved.has_value());
        EXPECT_TRUE(*cancelledWhenSaved);
        EXPECT_FALSE(setup->request());
        EXPECT_EQ(catalogFileCount(), 2);
    }
}

// Reads of photo libraries that are held until released, as one that takes libplist minutes is.
// A released read fails, so that nothing it would install waits for the GUI thread.
class HeldReads {
public:
    void hold() {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_released.wait(lock, [this] { return m_open; });
    }
    bool waitUntilEntered() {
        return testutils::waitUntil([this] {
            std::scoped_lock lock(m_mutex);
            return m_entered > 0;
        });
    }
    void release() {
        {
            std::scoped_lock lock(m_mutex);
            m_open = true;
        }
        m_released.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_released;
    int m_entered = 0;
    bool m_open = false;
};

class HeldParser : public KTLibraryParser {
public:
    HeldParser(std::shared_ptr<KTLibrary> library, std::shared_ptr<HeldReads> reads)
        : KTLibraryParser(std::move(library)), m_reads(std::move(reads)) {}

    std::optional<KTLibraryTree> parseLibrary(KTError *) override {
        m_reads->hold();
        return std::nullopt;
    }
    void parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) override {
        ktplatform::dispatchGlobal(KTQueuePriority::Low, [reads = m_reads, completion] {
            {
                const KTDroppableRead read;
                reads->hold();
            }
            ktplatform::dispatchMain([completion] {
                if (completion) completion({});
            });
        });
    }

private:
    std::shared_ptr<HeldReads> m_reads;
};

// The application's quit while a photo library is read, every read of it held until the test
// ends: the quit never waits for the read.
class KTQuitDuringReadTest : public KTApplicationQuitTest {
protected:
    void SetUp() override {
        KTApplicationQuitTest::SetUp();
        if (HasFatalFailure()) return;
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, false);
        m_libraryPath = m_folder.filePath(QStringLiteral("Pictures/Family.photolibrary"));
        ASSERT_TRUE(albumdatafixture::writeLibrary(
            m_libraryPath, albumdatafixture::syntheticLibrary(m_libraryPath, 3)));
        holdReads();
    }
    // From now on every read of an iPhoto library is held by m_reads, a new one.
    void holdReads() {
        m_reads = std::make_shared<HeldReads>();
        ktlibraries::registerParserMaker(
            QStringLiteral("KTIPhotoParser"),
            [reads = m_reads](const std::shared_ptr<KTLibrary> &library, KTError *) {
                return std::make_shared<HeldParser>(library, reads);
            });
    }
    void TearDown() override {
        ktlibraries::registerParserMaker(QStringLiteral("KTIPhotoParser"),
                                         &KTIPhotoParser::parserWithLibrary);
    }

    // The photo library of the Pictures folder, made by the run's catalog.
    std::shared_ptr<KTLibrary> library(KTAppRun &run) {
        return std::dynamic_pointer_cast<KTLibrary>(
            run.manager().createLibraryWithURL(QUrl::fromLocalFile(m_libraryPath)));
    }

    // The files and the libraries of the catalog "Library.dhlib" as the next launch finds them,
    // read without reading the libraries.
    std::pair<qsizetype, qsizetype> savedCounts() {
        KTLibraryManager manager(
            QUrl::fromLocalFile(m_folder.filePath(QStringLiteral("Library.dhlib"))));
        manager.prepareToUse();
        const auto catalog = manager.databaseForTesting();
        const std::pair<qsizetype, qsizetype> counts =
            catalog ? std::pair(catalog->allFiles().size(), catalog->allLibraries().size())
                    : std::pair<qsizetype, qsizetype>(-1, -1);
        manager.prepareToTerminate();
        return counts;
    }

    // Declared after a run, so that it goes first: lets the held reads end and waits for the
    // work they held, which the run's catalog and stages would otherwise wait for.
    class ReleaseAtEnd {
    public:
        explicit ReleaseAtEnd(HeldReads &reads) : m_reads(reads) {}
        ~ReleaseAtEnd() {
            ktplatform::resumeDroppedReadsForTesting();
            m_reads.release();
            KTWorkerPool::sharedInstance().waitForDoneBesides([] { return 0; });
        }

    private:
        HeldReads &m_reads;
    };

    QString m_libraryPath;
    std::shared_ptr<HeldReads> m_reads;
};

// Ctrl+Q while the Photo List reads the library it was given: the list is saved and the event
// loop ends at once, the read left behind for main() to end the process without it.
TEST_F(KTQuitDuringReadTest, QuitWhileALibraryIsImportedDoesNotWaitForItsRead) {
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
    const ReleaseAtEnd release(*m_reads);
    ASSERT_TRUE(run.launch());
    ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
    const std::shared_ptr<KTLibrary> held = library(run);
    ASSERT_TRUE(held);
    ASSERT_TRUE(run.controller().setupViewController()->importAllItemsInLibraries({held}));
    ASSERT_TRUE(m_reads->waitUntilEntered());

    // The read never ends while it is held: a quit that waited for it would run into the watchdog.
    const std::optional<int> code = runEventLoop([&] { quitAction(run.delegate())->trigger(); });
    ASSERT_TRUE(code.has_value()) << "the quit waited for the read";
    EXPECT_EQ(*code, 0);
    EXPECT_EQ(ktplatform::droppedReadCount(), 1);
    EXPECT_EQ(savedCounts().first, 2);
}

// Ctrl+Q, the end of the session, or SIGTERM, while "Restoring Photo List…" is up and the
// restore reads a library of the catalog: the quit is taken, the event loop ends at once, and
// the catalog keeps the saved list and the library, though a quit after the launch would have
// cleaned it.
TEST_F(KTQuitDuringReadTest, QuitDuringTheRestoreLeavesTheCatalogAsItWas) {
    const std::pair<qsizetype, qsizetype> kSavedListAndLibrary(2, 1);
    for (const End end : {End::QuitCommand, End::SessionEnd, End::Signal}) {
        SCOPED_TRACE(endName(end));
        const bool sessionEnds = end != End::QuitCommand;
        QFile::remove(m_folder.filePath("Library.dhlib"));
        m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
        holdReads();
        {
            KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
            ASSERT_TRUE(run.launch());
            ASSERT_TRUE(run.importFolder(m_folder.filePath("Photos"), 2));
            const std::shared_ptr<KTLibrary> saved = library(run);
            ASSERT_TRUE(saved);
            run.manager().addLibraries({saved}, false);
            ASSERT_TRUE(runEventLoop([&] { quitAction(run.delegate())->trigger(); }));
        }
        ASSERT_EQ(savedCounts(), kSavedListAndLibrary);

        m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 2);
        KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
        const EndOnSignals endOnSignals(run.delegate());
        const ReleaseAtEnd release(*m_reads);
        bool sheetWasUp = false;
        const std::optional<int> code = runEventLoop([&] {
            run.delegate().applicationDidFinishLaunching();
            ASSERT_TRUE(m_reads->waitUntilEntered());
            QWidget *sheet = ktcontrols::attachedSheet(run.controller().window());
            sheetWasUp = sheet != nullptr;
            if (!sheet) return;
            if (sessionEnds) {
                endSession(end, run.delegate());
                return;
            }
            // The key, as the sheet takes it: the sheet is modal, so the menu's shortcut does not
            // reach past it. (The offscreen platform hands no key to a dialog's own shortcuts.)
            QShortcut *quitKey = nullptr;
            for (QShortcut *shortcut : sheet->findChildren<QShortcut *>())
                if (shortcut->key() == QKeySequence(QKeySequence::Quit)) quitKey = shortcut;
            ASSERT_TRUE(quitKey);
            Q_EMIT quitKey->activated();
        });
        ASSERT_TRUE(code.has_value()) << "the quit was refused or waited for the read";
        EXPECT_EQ(*code, 0);
        EXPECT_TRUE(sheetWasUp);
        EXPECT_EQ(ktplatform::droppedReadCount(), 1);
        EXPECT_EQ(savedCounts(), kSavedListAndLibrary);
    }
}

// A quit, the end of the session, or SIGTERM, while the restore reads a library of a catalog
// that it found damaged and moved aside: the run ends as at once as ever, and the next launch
// names the moved-aside catalog, once.
TEST_F(KTQuitDuringReadTest, TheNextLaunchNamesTheCatalogThatTheRestoreMovedAside) {
    const QString catalog = m_folder.filePath(QStringLiteral("Library.dhlib"));
    auto movedAside = [&] {
        return QDir(m_folder.path()).entryList({QStringLiteral("Library.dhlib.broken-*")});
    };
    for (const End end : {End::QuitCommand, End::SessionEnd, End::Signal}) {
        SCOPED_TRACE(endName(end));
        QFile::remove(catalog);
        for (const QString &name : movedAside()) QFile::remove(m_folder.filePath(name));
        writeCatalogOfPhotos(400, {m_libraryPath});
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_GT(catalogpages::zeroMiddleLeaf(catalog, QStringLiteral("DHFile")), 0);
        holdReads();
        {
            KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
            const EndOnSignals endOnSignals(run.delegate());
            const ReleaseAtEnd release(*m_reads);
            const std::optional<int> code = runEventLoop([&] {
                run.delegate().applicationDidFinishLaunching();
                ASSERT_TRUE(m_reads->waitUntilEntered());
                if (end == End::QuitCommand)
                    run.delegate().requestQuit();
                else
                    endSession(end, run.delegate());
            });
            ASSERT_TRUE(code.has_value()) << "the quit was refused or waited for the read";
            EXPECT_EQ(*code, 0);
            // Nothing is shown while the run ends.
            EXPECT_FALSE(run.delegate().catalogWarning()->didWarnMovedAside());
        }
        const QStringList moved = movedAside();
        ASSERT_EQ(moved.size(), 1);

        for (const bool first : {true, false}) {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            QMessageBox *box = quitQuestion(run.delegate());
            if (!first) {
                EXPECT_FALSE(box) << "named again";
                continue;
            }
            ASSERT_TRUE(box);
            EXPECT_EQ(box->text(), "The saved Photo List could not be read.");
            EXPECT_TRUE(box->informativeText().contains(moved[0]))
                << box->informativeText().toStdString();
            EXPECT_TRUE(
                box->informativeText().endsWith("Some photos may be missing from the "
                                                "Photo List."));
            ASSERT_EQ(box->buttons().size(), 1);
            box->buttons().first()->click();
        }
    }
}

// The end of main() after a quit that dropped the reads, with a library read that was queued
// then and starts only later, behind work that ends once the catalog is closed: the process
// ends with the quit's status, the read held and left behind, its work never begun. Deciding
// by the reads in progress when main() ends found none, and the teardown then joined the
// thread held in the read.
TEST(KTMainExitDeathTest, AReadQueuedBeforeTheDropDoesNotHoldTheExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process ends without its teardown, so what it makes goes in here, and with it the
    // temporary folders it makes (the test program's own among them).
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray tmpdir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder.path()));
    EXPECT_EXIT(
        {
            KTLibraryManager catalog(
                QUrl::fromLocalFile(folder.filePath(QStringLiteral("Library.dhlib"))));
            catalog.prepareToUse();
            KTFileManager files;
            KTWorkerPool &pool = KTWorkerPool::sharedInstance();
            pool.setMaxThreadCount(1);
            pool.start(KTQueuePriority::High, [&catalog] {
                const QDeadlineTimer deadline(60000);
                while (catalog.databaseForTesting()) {
                    if (deadline.hasExpired()) std::_Exit(5);
                    QThread::usleep(100);
                }
            });
            pool.start(KTQueuePriority::Low, [] {
                const KTDroppableRead read;
                std::fputs("the dropped read began its work\n", stderr);
                std::_Exit(4);
            });
            ktplatform::dropReads();
            const int status = ktapp::finishMain(0, catalog, files);
            std::fprintf(stderr, "returned %d to the teardown\n", status);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(0), "");
    if (tmpdir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", tmpdir);
}

}  // namespace
