#include <memory>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "support/sqliteholder.h"
#include "support/testutils.h"

// The quit's writes while another program reads the catalog, in each journal mode the catalog
// may be in and whatever lock SQLite waits for: they wait for it once in all.

namespace catalogquitwait {

class KTCatalogQuitWaitTest : public ::testing::Test {
protected:
    void TearDown() override { KTSQLiteDatabase::setBusyTimeoutForTesting(0); }

    QString catalogPath() const { return m_dir.filePath(QStringLiteral("Library.dhlib")); }
    std::unique_ptr<KTLibraryManager> startManager() {
        auto manager = std::make_unique<KTLibraryManager>(QUrl::fromLocalFile(catalogPath()));
        manager->prepareToUse();
        manager->readDataFromDatabase();
        return manager;
    }

    QTemporaryDir m_dir;
};

// Another program reading the catalog in a transaction (Python's sqlite3, a backup tool) as the
// quit saves the list: with a rollback journal the save waits for it once, and each write
// that can't be made is told as failed, the catalog left as it was; SQLite asks for its lock at
// each statement once the changed rows fill its page cache, and those asks wait no more. With a
// write-ahead log the reader holds up nothing and the list is saved.
TEST_F(KTCatalogQuitWaitTest, TheQuitsWritesWaitOnceForACatalogAnotherProgramReads) {
    constexpr int kPhotos = 1000;
    const QString photos = m_dir.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(photos));
    {
        auto manager = startManager();
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(photos));
        manager->addFolders({root});
        KTImageList files;
        for (int i = 0; i < kPhotos; ++i) {
            // Long names, so that the rows fill many pages.
            const QString path =
                photos + QStringLiteral("/%1 %2.jpg").arg(QString(80, QLatin1Char('p'))).arg(i);
            ASSERT_TRUE(testutils::writeFile(path, QByteArray()));
            files.append(manager->createFileWithURL(QUrl::fromLocalFile(path)));
            root->addFile(files.last());
        }
        manager->addFiles(files);
        manager->prepareToTerminate();
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(300);
    int label = 0;
    for (const JournalModeUnderAReader &test : kJournalModesUnderAReader) {
        SCOPED_TRACE(test.name);
        runOnDatabase(catalogPath(), test.settings);
        auto manager = startManager();
        ASSERT_EQ(manager->numberOfFiles(), kPhotos);
        std::shared_ptr<KTSQLiteDatabase> reader = holdDatabase(catalogPath(), false);
        ASSERT_TRUE(reader);
        const QByteArray before = testutils::readAll(catalogPath());
        // Every row changed, so that the save writes every page of the table.
        ++label;
        for (const auto &file : manager->allFiles()) file->setFileLabel(label);
        const qint64 waitsBefore = KTSQLiteDatabase::busyWaitsRunOutForTesting();

        manager->endCatalogWaitsAfterOneWait();
        manager->updateFiles(manager->allFiles());
        manager->updateFolders(manager->allFolders());
        manager->prepareToTerminate();

        if (test.saved) {
            EXPECT_EQ(manager->numberOfFailedWrites(), 0);
            EXPECT_EQ(KTSQLiteDatabase::busyWaitsRunOutForTesting() - waitsBefore, 0);
        } else {
            // The files, the folders, and the close's last try.
            EXPECT_EQ(manager->numberOfFailedWrites(), 3);
            EXPECT_TRUE(KTSQLDatabaseLibrary::isBusyError(manager->lastWriteFailure()));
            EXPECT_EQ(KTSQLiteDatabase::busyWaitsRunOutForTesting() - waitsBefore, 1);
            EXPECT_TRUE(testutils::readAll(catalogPath()) == before);
        }
        reader.reset();
        auto after = startManager();
        for (const auto &file : after->allFiles())
            ASSERT_EQ(file->fileLabel(), test.saved ? std::optional<int>(label) : std::nullopt)
                << file->fileName().toStdString();
        after->prepareToTerminate();
    }
}

}  // namespace catalogquitwait
