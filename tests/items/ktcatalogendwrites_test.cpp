#include <future>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "support/sqliteholder.h"
#include "support/testutils.h"

// The catalog's writes at the end of a run: the quit's save and the session's end while another
// program holds the catalog, and a removal of many photos that a quit right after waits for.

namespace {

class KTCatalogEndWritesTest : public ::testing::Test {
protected:
    void TearDown() override { KTSQLiteDatabase::setBusyTimeoutForTesting(0); }

    QUrl catalogURL() const {
        return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Library.dhlib")));
    }
    std::unique_ptr<KTLibraryManager> startManager() {
        auto manager = std::make_unique<KTLibraryManager>(catalogURL());
        manager->prepareToUse();
        manager->readDataFromDatabase();
        return manager;
    }
    QByteArray catalogBytes() const { return testutils::readAll(catalogURL().toLocalFile()); }
    // Waits until the writes queued on the manager's catalog so far have run.
    static void waitForWrites(KTLibraryManager &manager) {
        std::promise<void> reached;
        manager.databaseForTesting()->queueForTesting([&] { reached.set_value(); });
        reached.get_future().wait();
    }
    // Runs the statements on the catalog, as another program would.
    void runOnCatalog(std::initializer_list<const char *> statements) {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        ASSERT_TRUE(database->openReadOnly(false));
        for (const char *statement : statements)
            ASSERT_TRUE(database->executeUpdate(QString::fromUtf8(statement))) << statement;
    }

    QTemporaryDir m_dir;
};

// Another program holding the catalog (sqlite3 in a transaction, a backup tool reading it) as a
// run ends: the quit's save, which the user waits for, waits for it once and then gives up at
// each write; the session's end does not wait for it at all. Each write that could not be made
// is told as a failure, and the catalog is left as it was.
TEST_F(KTCatalogEndWritesTest, TheWritesAtTheEndWaitForACatalogAnotherProgramHoldsAtMostOnce) {
    enum class End { Quit, SessionEnd };
    struct Case {
        const char *name;
        bool exclusive;
        End end;
        qint64 waitsRunOut;
    };
    const Case cases[] = {
        {"the quit, the catalog locked", true, End::Quit, 1},
        {"the quit, the catalog read", false, End::Quit, 1},
        {"the session's end, the catalog locked", true, End::SessionEnd, 0},
        {"the session's end, the catalog read", false, End::SessionEnd, 0},
    };
    const QString photos = m_dir.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    {
        auto manager = startManager();
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(photos));
        manager->addFolders({root});
        KTImageList files;
        for (int i = 0; i < 3; ++i) {
            const QString path = photos + QStringLiteral("/p%1.jpg").arg(i);
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            files.append(manager->createFileWithURL(QUrl::fromLocalFile(path)));
            root->addFile(files.last());
        }
        manager->addFiles(files);
        manager->prepareToTerminate();
    }
    // Longer than the session's end would ever wait; the quit's one wait is this long.
    KTSQLiteDatabase::setBusyTimeoutForTesting(2000);
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        auto manager = startManager();
        ASSERT_EQ(manager->numberOfFiles(), 3);
        const auto other = holdDatabase(catalogURL().toLocalFile(), test.exclusive);
        ASSERT_TRUE(other);
        const QByteArray before = catalogBytes();
        const qint64 waitsBefore = KTSQLiteDatabase::busyWaitsRunOutForTesting();
        const qint64 failuresBefore = manager->numberOfFailedWrites();

        if (test.end == End::Quit)
            manager->endCatalogWaitsAfterOneWait();
        else
            manager->endCatalogWaitsWithin(0);
        // As the quit saves the list: the files, the folders, then the close.
        manager->updateFiles(manager->allFiles());
        manager->updateFolders(manager->allFolders());
        manager->prepareToTerminate();

        EXPECT_EQ(KTSQLiteDatabase::busyWaitsRunOutForTesting() - waitsBefore, test.waitsRunOut);
        EXPECT_EQ(manager->numberOfFailedWrites() - failuresBefore, 3);
        EXPECT_TRUE(KTSQLDatabaseLibrary::isBusyError(manager->lastWriteFailure()));
        EXPECT_TRUE(catalogBytes() == before);
        ASSERT_TRUE(other->rollbackTransaction());
        other->close();
    }
}

// Removing the photos of a disk that is gone for good (their folder can't be found) from the
// catalog takes a few statements however many photos there are, so a quit right after it does
// not wait for a statement a row; their rows and the folders below the root go, the root stays.
TEST_F(KTCatalogEndWritesTest, RemovingHeldPhotosTakesAFewStatementsHoweverManyThereAre) {
    KTDatabase::updateDatabaseAtURL(catalogURL());
    // A root whose place is not known, a folder below it, and 2,000 photos in the two.
    runOnCatalog({
        "INSERT INTO DHFolder (folderID, folderName, folderBookmark, parentFolderID) "
        "VALUES (1, 'Gone', NULL, NULL), (2, 'Sub', NULL, 1)",
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
        "INSERT INTO DHFile (fileID, fileName, fileType, parentFolderID) "
        "SELECT i, 'p' || i || '.jpg', 'public.jpeg', 1 + i % 2 FROM n",
        "INSERT INTO DHFileInfo (fileID) SELECT fileID FROM DHFile",
    });
    ASSERT_FALSE(HasFatalFailure());
    auto manager = startManager();
    ASSERT_EQ(manager->catalogOpening().unplaced.size(), 1);
    ASSERT_EQ(manager->catalogOpening().unplaced.front().files, 2000);

    const qint64 before = KTSQLitePreparedStatement::updatesExecutedForTesting();
    EXPECT_EQ(manager->removeUnplacedFiles(), 2000);
    waitForWrites(*manager);
    // The transaction and one statement for each table.
    EXPECT_LE(KTSQLitePreparedStatement::updatesExecutedForTesting() - before, 5);
    EXPECT_EQ(manager->numberOfFailedWrites(), 0);
    manager->prepareToTerminate();

    auto catalog = KTSQLiteDatabase::databaseWithURL(catalogURL());
    ASSERT_TRUE(catalog->openReadOnly(true));
    for (const auto &[table, rows] : {std::pair{"DHFile", 0}, {"DHFileInfo", 0}, {"DHFolder", 1}}) {
        auto count = catalog->executeQuery(QStringLiteral("SELECT count(*) FROM ") + table);
        ASSERT_TRUE(count && count->next() == KTSQLResultSetStatus::Row);
        EXPECT_EQ(count->longLongForColumnIndex(0), rows) << table;
        count->close();
    }
}

}  // namespace
