#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include "app/appdriving.h"
#include "app/ktapprun.h"
#include "controls/ktsettingskeys.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "support/testutils.h"

// Ctrl+Q, Save, while another program reads the catalog: how long the user waits to be told.

namespace quitcatalogwait {

using appdriving::awaitBox;
using appdriving::buttonTitled;
using appdriving::shownBox;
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
    void TearDown() override {
        if (m_reader) {
            sqlite3_exec(m_reader, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(m_reader);
        }
    }

    QString catalogPath() const { return m_folder.filePath(QStringLiteral("Library.dhlib")); }
    // Runs the statements on the catalog while nothing else has it open, as sqlite3 would.
    void runOnCatalog(const char *statements) {
        sqlite3 *database = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(catalogPath()).constData(), &database), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(database, statements, nullptr, nullptr, nullptr), SQLITE_OK)
            << statements;
        sqlite3_close(database);
    }
    // Another program reading the catalog in a transaction, as Python's sqlite3 does after
    // BEGIN and a SELECT.
    void readCatalog() {
        ASSERT_EQ(sqlite3_open(QFile::encodeName(catalogPath()).constData(), &m_reader), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(m_reader, "BEGIN; SELECT count(*) FROM DHFile;", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }
    void stopReading() {
        sqlite3_exec(m_reader, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(m_reader);
        m_reader = nullptr;
    }

    sqlite3 *m_reader = nullptr;
};

// 1,000 photos restored, another program reading the catalog, Ctrl+Q, Save: with a rollback
// journal the quit waits for the catalog once, five seconds, and tells the user within six of
// the Save (whatever lock SQLite waits for: a list whose changes outgrow SQLite's page cache
// asks for one at each row); with a write-ahead log the reader holds up nothing and the list is
// saved. Either way the quit goes on.
TEST_F(KTQuitCatalogWaitTest, AQuitsSaveWithAReaderOnTheCatalogIsToldWithinOneWait) {
    struct Case {
        const char *name;
        const char *settings;
        bool saved;
    };
    const Case cases[] = {
        {"rollback journal", "PRAGMA journal_mode = DELETE; PRAGMA default_cache_size = 2000;",
         false},
        // The page cache the catalog's header asks for, smaller than the list's rows.
        {"rollback journal, the rows larger than the page cache",
         "PRAGMA journal_mode = DELETE; PRAGMA default_cache_size = 10;", false},
        {"write-ahead log", "PRAGMA journal_mode = WAL; PRAGMA default_cache_size = 10;", true},
    };
    constexpr int kPhotos = 1000;
    m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 0);
    writeCatalogOfPhotos(kPhotos);
    ASSERT_FALSE(HasFatalFailure());
    int label = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        runOnCatalog(test.settings);
        KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
        ASSERT_TRUE(run.launch());
        ASSERT_EQ(run.listCount(), kPhotos);
        // Labels given to every photo, so that the save writes every row.
        ++label;
        for (const auto &file : run.manager().allFiles()) file->setFileLabel(label);
        readCatalog();
        ASSERT_FALSE(HasFatalFailure());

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
            EXPECT_TRUE(box->informativeText().endsWith("Another program is using it."))
                << box->informativeText().toStdString();
            click(*box, QStringLiteral("OK"));
            EXPECT_TRUE(waitUntil([&] { return run.quitRequested(); }));
        }
        stopReading();
    }
    // The write-ahead log's save is there for the next launch.
    KTAppRun run(m_folder.path(), *m_defaults, {.catalogPath = catalogPath()});
    ASSERT_TRUE(run.launch());
    ASSERT_EQ(run.listCount(), kPhotos);
    for (const auto &file : run.manager().allFiles()) ASSERT_EQ(file->fileLabel(), label);
}

}  // namespace quitcatalogwait
