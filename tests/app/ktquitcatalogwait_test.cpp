#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "app/appdriving.h"
#include "app/ktapprun.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdroppableread.h"
#include "support/logcapture.h"
#include "support/sqliteholder.h"
#include "support/testutils.h"

// Ctrl+Q, Save, while another program reads the catalog: how long the user waits to be told.

namespace quitcatalogwait {

using appdriving::awaitBox;
using appdriving::buttonTitled;
using appdriving::End;
using appdriving::endRun;
using appdriving::handlePostedEvents;
using appdriving::quitAction;
using appdriving::shownBox;
using appdriving::shownBoxes;
using testutils::waitUntil;

void click(QMessageBox &box, const QString &title) {
    QAbstractButton *button = buttonTitled(box, title);
    ASSERT_NE(button, nullptr) << "no button " << title.toStdString();
    button->click();
}

class KTQuitCatalogWaitTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
    }
    QString catalogPath() const { return m_folder.filePath(QStringLiteral("Library.dhlib")); }
};

// 1,000 photos restored, another program reading the catalog, Ctrl+Q, Save: with a rollback
// journal the quit waits for the catalog once, five seconds, and tells the user within six of
// the Save (whatever lock SQLite waits for: a list whose changes outgrow SQLite's page cache
// asks for one at each row); with a write-ahead log the reader holds up nothing and the list is
// saved. Either way the quit goes on (once the user chooses to quit without the list).
TEST_F(KTQuitCatalogWaitTest, AQuitsSaveWithAReaderOnTheCatalogIsToldWithinOneWait) {
    constexpr int kPhotos = 1000;
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 0);
    writeCatalogOfPhotos(kPhotos);
    ASSERT_FALSE(HasFatalFailure());
    int label = 0;
    for (const JournalModeUnderAReader &test : kJournalModesUnderAReader) {
        SCOPED_TRACE(test.name);
        runOnDatabase(catalogPath(), test.settings);
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        ASSERT_EQ(run.listCount(), kPhotos);
        // Labels given to every photo, so that the save writes every row.
        ++label;
        for (const auto &file : run.manager().allFiles()) file->setFileLabel(label);
        // Another program reading the catalog in a transaction, as Python's sqlite3 does after
        // BEGIN and a SELECT.
        std::shared_ptr<KTSQLiteDatabase> reader = holdDatabase(catalogPath(), false);
        ASSERT_TRUE(reader);

        run.delegate().requestQuit();
        QMessageBox *question = awaitBox();
        ASSERT_TRUE(question);
        ASSERT_EQ(question->text(), "Would you like to save Photo List?");
        QElapsedTimer sinceSave;
        sinceSave.start();
        click(*question, QStringLiteral("Save"));
        if (test.saved) {
            EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
            EXPECT_LT(sinceSave.elapsed(), 6000);
            EXPECT_FALSE(shownBox());
        } else {
            QMessageBox *box = awaitBox();
            ASSERT_TRUE(box);
            EXPECT_LT(sinceSave.elapsed(), 6000);
            EXPECT_EQ(box->text(), "The Photo List can't be saved.");
            EXPECT_TRUE(box->informativeText().contains("Another program is using it."))
                << box->informativeText().toStdString();
            click(*box, QStringLiteral("Quit Anyway"));
            EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        }
        reader.reset();
    }
    // The write-ahead log's save is there for the next launch.
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    ASSERT_EQ(run.listCount(), kPhotos);
    for (const auto &file : run.manager().allFiles()) ASSERT_EQ(file->fileLabel(), label);
}

// Ctrl+Q after a mark, with another program reading the catalog (sqlite3 with "BEGIN; SELECT
// count(*) FROM DHFile;" open): the quit's save can't be written, and the user chooses. Today's
// OK alone quit and lost the mark (#89). Try Again waits once more and asks again while the
// reader stays, or saves once it has let go; Don't Quit goes on with the list as it was, and a
// later Ctrl+Q saves the mark; only Quit Anyway quits without it. The log says the catalog was
// busy.
TEST_F(KTQuitCatalogWaitTest, AQuitsSaveThatAReaderHoldsUpLetsTheUserStay) {
    enum class Answer {
        TryAgainHeld,
        TryAgainLetGo,
        // Don't Quit, then Ctrl+Q again, the reader still there or gone by then.
        DontQuitThenQuitHeld,
        DontQuitThenQuitLetGo,
        QuitAnyway,
    };
    struct Case {
        const char *name;
        QList<Answer> answers;
        bool markSaved;
        // Each quit asks whether to save the list, and the user answers Save.
        bool asked = false;
    };
    const Case cases[] = {
        {"Try Again while the reader stays, then once it has let go",
         {Answer::TryAgainHeld, Answer::TryAgainLetGo},
         true},
        {"Don't Quit, then Ctrl+Q once the reader has let go",
         {Answer::DontQuitThenQuitLetGo},
         true,
         true},
        {"Try Again, Don't Quit and Ctrl+Q while the reader stays, then Try Again once it let go",
         {Answer::TryAgainHeld, Answer::DontQuitThenQuitHeld, Answer::TryAgainLetGo},
         true},
        {"Quit Anyway", {Answer::QuitAnyway}, false},
    };
    // A folder the user adds after Don't Quit.
    const QString added = m_folder.filePath(QStringLiteral("Added"));
    ASSERT_TRUE(QDir().mkpath(added));
    QImage photo(32, 24, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    ASSERT_TRUE(photo.save(added + QStringLiteral("/added.jpg")));
    constexpr int kBusyTimeout = 300;
    KTSQLiteDatabase::setBusyTimeoutForTesting(kBusyTimeout);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, test.asked ? 0 : 1);
        const auto quit = [&](KTAppRun &run) {
            run.delegate().requestQuit();
            if (!test.asked) return;
            QMessageBox *question = awaitBox();
            ASSERT_TRUE(question);
            ASSERT_EQ(question->text(), "Would you like to save Photo List?");
            click(*question, QStringLiteral("Save"));
        };
        QFile::remove(catalogPath());
        writeCatalogOfPhotos(3);
        ASSERT_FALSE(HasFatalFailure());
        runOnDatabase(catalogPath(), kJournalModesUnderAReader[0].settings);
        qint64 marked = 0;
        {
            KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
            ASSERT_TRUE(run.launch());
            ASSERT_EQ(run.listCount(), 3);
            const KTImageList items = run.controller().itemsContainer()->items();
            marked = items.front()->fileID();
            run.controller().itemsContainer()->markItems({items.front()});
            std::shared_ptr<KTSQLiteDatabase> reader = holdDatabase(catalogPath(), false);
            ASSERT_TRUE(reader);
            const QByteArray before = testutils::readAll(catalogPath());
            const LogCapture log("kt.items");

            QElapsedTimer sinceTry;
            sinceTry.start();
            quit(run);
            for (const Answer answer : test.answers) {
                QMessageBox *box = awaitBox();
                ASSERT_TRUE(box);
                // Each try waited for the reader once, rather than giving up at once.
                EXPECT_GE(sinceTry.elapsed(), kBusyTimeout);
                EXPECT_EQ(box->text(), "The Photo List can't be saved.");
                EXPECT_TRUE(box->informativeText().contains("Another program is using it."))
                    << box->informativeText().toStdString();
                ASSERT_TRUE(handlePostedEvents());
                EXPECT_FALSE(run.quitRequested());
                // Ctrl+Q again while it is up only beeps.
                run.delegate().requestQuit();
                EXPECT_EQ(shownBoxes().size(), 1);
                EXPECT_TRUE(testutils::readAll(catalogPath()) == before);
                if (answer == Answer::TryAgainLetGo || answer == Answer::DontQuitThenQuitLetGo) {
                    ASSERT_TRUE(reader->rollbackTransaction());
                }
                switch (answer) {
                    case Answer::TryAgainHeld:
                    case Answer::TryAgainLetGo:
                        sinceTry.restart();
                        click(*box, QStringLiteral("Try Again"));
                        break;
                    case Answer::DontQuitThenQuitHeld:
                    case Answer::DontQuitThenQuitLetGo:
                        click(*box, QStringLiteral("Don't Quit"));
                        ASSERT_TRUE(handlePostedEvents());
                        EXPECT_FALSE(run.quitRequested());
                        EXPECT_FALSE(shownBox());
                        // The list as it was, and the reads the quit held run again.
                        EXPECT_TRUE(run.manager().fileWithID(marked)->isMarked());
                        EXPECT_EQ(run.controller().itemsContainer()->numberOfMarkedItems(), 1);
                        EXPECT_FALSE(ktplatform::readsAreDropped());
                        // What the user adds from then on reaches the list (and the catalog,
                        // the reader gone); with the reader there, the next quit waits for it
                        // again, as the first did.
                        if (answer == Answer::DontQuitThenQuitLetGo) {
                            ASSERT_TRUE(run.importFolder(added, 4));
                        }
                        sinceTry.restart();
                        quit(run);
                        break;
                    case Answer::QuitAnyway:
                        click(*box, QStringLiteral("Quit Anyway"));
                        break;
                }
            }
            EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
            EXPECT_TRUE(shownBoxes().isEmpty());
            EXPECT_TRUE(log.warnings().join('\n').contains("the catalog is busy"))
                << log.warnings().join('\n').toStdString();
            reader.reset();
        }
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.listCount(), test.answers.contains(Answer::DontQuitThenQuitLetGo) ? 4 : 3);
        EXPECT_EQ(run.manager().fileWithID(marked)->isMarked(), test.markSaved);
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

// SIGTERM (a logout) while the question of a quit's save that a reader holds up is up: nobody is
// there to answer, so the session's end saves once more within its own short wait and ends the
// run: the mark is saved when the reader has let go meanwhile, and the catalog is as it was when
// it still reads.
TEST_F(KTQuitCatalogWaitTest, TheSessionsEndWithTheQuestionUpSavesOnceMoreAndEnds) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(100);
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "the reader has let go" : "the reader stays");
        QFile::remove(catalogPath());
        writeCatalogOfPhotos(3);
        ASSERT_FALSE(HasFatalFailure());
        runOnDatabase(catalogPath(), kJournalModesUnderAReader[0].settings);
        const QByteArray before = testutils::readAll(catalogPath());
        qint64 marked = 0;
        {
            KTAppRun run(m_folder.path(), *m_defaults,
                         {.catalogPath = catalogPath(), .quit = KTAppRun::Quit::Real});
            ASSERT_TRUE(run.launch());
            const KTImageList items = run.controller().itemsContainer()->items();
            ASSERT_EQ(items.size(), 3);
            marked = items.front()->fileID();
            run.controller().itemsContainer()->markItems({items.front()});
            std::shared_ptr<KTSQLiteDatabase> reader = holdDatabase(catalogPath(), false);
            ASSERT_TRUE(reader);
            endRun(
                run.delegate(), End::Terminate,
                [&] {
                    const QMessageBox *box = shownBox();
                    if (!box || box->text() != "The Photo List can't be saved.") return false;
                    if (letGo) {
                        EXPECT_TRUE(reader->rollbackTransaction());
                    }
                    return true;
                },
                [&] { quitAction(run.delegate())->trigger(); });
            ASSERT_FALSE(HasFatalFailure());
            if (!letGo) {
                EXPECT_TRUE(testutils::readAll(catalogPath()) == before);
            }
            reader.reset();
        }
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        ASSERT_EQ(run.listCount(), 3);
        EXPECT_EQ(run.manager().fileWithID(marked)->isMarked(), letGo);
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

}  // namespace quitcatalogwait
