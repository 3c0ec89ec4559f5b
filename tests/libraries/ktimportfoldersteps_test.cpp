// An import writes what it found in steps: the records it updated, then the folders it made, then
// its new photos in batches. A quit (which saves what is in memory) or a kill may come between
// any two; no catalog it leaves holds a row whose parent row is missing, and every photo found
// before stays listed.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteresultset.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktimportoperation.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktoperationqueue.h"
#include "support/metadatafixtures.h"
#include "support/notificationrecorder.h"

namespace {

QStringList sortedPaths(const KTImageList &files) {
    QStringList paths;
    for (const auto &file : files) paths.append(file->filePath());
    paths.sort();
    return paths;
}

QStringList sorted(QStringList paths) {
    paths.sort();
    return paths;
}

class KTImportFolderStepsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ktlibraries::installLibraryModel(); }

    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    QString path(const QString &relative) const { return m_dir.filePath(relative); }
    QUrl catalogURL(const QString &name) const {
        return QUrl::fromLocalFile(path(QStringLiteral("Catalogs/%1/Library.dhlib").arg(name)));
    }
    QString makeJPEG(const QString &relative) {
        EXPECT_TRUE(QDir().mkpath(QFileInfo(path(relative)).path()));
        EXPECT_TRUE(metadatafixtures::writeJPEG(path(relative), metadatafixtures::cameraImage()));
        return path(relative);
    }

    std::unique_ptr<KTLibraryManager> openManager(const QUrl &catalog) {
        auto manager = std::make_unique<KTLibraryManager>(catalog);
        manager->prepareToUse();
        manager->readDataFromDatabase();
        return manager;
    }

    // Imports `relative` into the manager's catalog and returns what the import posted.
    QList<KTNotification> import(KTLibraryManager &manager, const QString &relative) {
        auto operation = std::make_shared<KTImportOperation>(manager);
        operation->setImportURLs({QUrl::fromLocalFile(path(relative))});
        NotificationRecorder recorder(operation.get());
        m_queue.addOperation(operation);
        m_queue.waitUntilEmpty();
        EXPECT_TRUE(recorder.waitFor(kKTImportOperationDidFinishNotification));
        return recorder.notifications;
    }

    // What the setup stage writes of each notification, through the manager.
    static void store(KTLibraryManager &manager, const KTNotification &n) {
        if (n.name() == kKTImportOperationDidUpdateFilesNotification) {
            manager.updateFiles(n.value(kKTImportOperationUpdatedFilesKey).value<KTImageList>());
        } else if (n.name() == kKTImportOperationDidUpdateFoldersNotification) {
            manager.updateFolders(
                n.value(kKTImportOperationUpdatedFoldersKey).value<KTFolderList>());
        } else if (n.name() == kKTImportOperationDidCreateFoldersNotification) {
            manager.addFolders(n.value(kKTImportOperationCreatedFoldersKey).value<KTFolderList>());
        } else if (n.name() == kKTImportOperationDidCreateFilesNotification) {
            manager.addFiles(n.value(kKTImportOperationCreatedFilesKey).value<KTImageList>());
        }
    }

    static qint64 count(const QUrl &catalog, const QString &query) {
        auto database = KTSQLiteDatabase::databaseWithURL(catalog);
        EXPECT_TRUE(database->openReadOnly(true));
        auto rows = database->executeQuery(query);
        if (!rows || rows->next() != KTSQLResultSetStatus::Row) return -1;
        return rows->longLongForColumnIndex(0);
    }
    static qint64 rowsWithoutTheirParent(const QUrl &catalog) {
        return count(catalog,
                     QStringLiteral("SELECT (SELECT COUNT(*) FROM DHFolder WHERE parentFolderID "
                                    "NOT IN (SELECT folderID FROM DHFolder)) + (SELECT COUNT(*) "
                                    "FROM DHFile WHERE parentFolderID NOT IN (SELECT folderID "
                                    "FROM DHFolder))"));
    }

    QTemporaryDir m_dir;
    KTOperationQueue m_queue{QStringLiteral("import steps test")};
};

// D/R is in the list as a root with two photos; then D is dropped, which adopts R under a new
// root D and brings D's own photo. The quit or kill comes after each notification in turn.
TEST_F(KTImportFolderStepsTest, AQuitOrKillBetweenTheStepsLeavesEveryFoundPhotoListed) {
    const QStringList saved = {makeJPEG(QStringLiteral("D/R/r1.jpg")),
                               makeJPEG(QStringLiteral("D/R/r2.jpg"))};
    const QString added = makeJPEG(QStringLiteral("D/new.jpg"));
    const QStringList cuts = {
        QString(),  // before any step: the walk adopted R in memory only
        kKTImportOperationDidUpdateFilesNotification,
        kKTImportOperationDidUpdateFoldersNotification,
        kKTImportOperationDidUpdateLibrariesNotification,
        kKTImportOperationDidCreateFoldersNotification,
        kKTImportOperationDidCreateLibrariesNotification,
        kKTImportOperationDidCreateFilesNotification,
    };
    int index = 0;
    for (const QString &cut : cuts) {
        // A kill leaves the transactions of the steps before it (the catalog closed here holds
        // just those: each step is one); a quit saves every record in memory on top of them.
        for (const bool quitSaves : {false, true}) {
            SCOPED_TRACE(
                QStringLiteral("after %1, %2")
                    .arg(cut.isEmpty() ? QStringLiteral("the walk") : cut,
                         quitSaves ? QStringLiteral("quit and saved") : QStringLiteral("killed"))
                    .toStdString());
            const QUrl catalog = catalogURL(QString::number(index++));
            {
                auto manager = openManager(catalog);
                for (const auto &n : import(*manager, QStringLiteral("D/R"))) store(*manager, n);
                ASSERT_EQ(sortedPaths(manager->allFiles()).join(" ").toStdString(),
                          sorted(saved).join(" ").toStdString());
                manager->prepareToTerminate();
            }
            {
                auto manager = openManager(catalog);
                ASSERT_EQ(manager->numberOfFiles(), 2);
                const QList<KTNotification> posted = import(*manager, QStringLiteral("D"));
                ASSERT_EQ(posted.first().name(), kKTImportOperationDidStartNotification);
                for (const auto &n : posted) {
                    if (cut.isEmpty()) break;
                    store(*manager, n);
                    if (n.name() == cut) break;
                }
                if (quitSaves) {
                    manager->updateFiles(manager->allFiles());
                    manager->updateFolders(manager->allFolders());
                }
                manager->prepareToTerminate();
            }
            EXPECT_EQ(rowsWithoutTheirParent(catalog), 0);
            auto manager = openManager(catalog);
            QStringList listed = sortedPaths(manager->allFiles());
            listed.removeAll(added);
            EXPECT_EQ(listed.join(" ").toStdString(), sorted(saved).join(" ").toStdString())
                << "each saved photo listed once";
            EXPECT_TRUE(manager->catalogOpening().unplaced.isEmpty());
            manager->prepareToTerminate();
        }
    }
    // Every step written: R is in D's tree, in the list and in the file.
    const QUrl catalog = catalogURL(QString::number(index - 1));
    EXPECT_EQ(count(catalog, QStringLiteral("SELECT COUNT(*) FROM DHFolder WHERE parentFolderID "
                                            "IS NULL")),
              1);
    auto manager = openManager(catalog);
    EXPECT_EQ(sortedPaths(manager->allFiles()).join(" ").toStdString(),
              sorted(QStringList{added} + saved).join(" ").toStdString());
    const auto root = manager->folderWithPath(path(QStringLiteral("D/R")));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->parentFolder(), nullptr);
    EXPECT_EQ(root->parentFolder()->folderPath(), path(QStringLiteral("D")));
    manager->prepareToTerminate();
}

// A catalog written by a build that let a quit come between the steps: R's row names a parent
// row that was never written, and still holds the bookmark it had as a root.
TEST_F(KTImportFolderStepsTest, AFolderWhoseParentRowIsGoneIsReadAsARootWithItsPhotos) {
    const QStringList saved = {makeJPEG(QStringLiteral("D/R/r1.jpg")),
                               makeJPEG(QStringLiteral("D/R/Sub/s1.jpg"))};
    const QUrl catalog = catalogURL(QStringLiteral("orphan"));
    {
        auto manager = openManager(catalog);
        for (const auto &n : import(*manager, QStringLiteral("D/R"))) store(*manager, n);
        ASSERT_EQ(sortedPaths(manager->allFiles()).join(" ").toStdString(),
                  sorted(saved).join(" ").toStdString());
        manager->prepareToTerminate();
    }
    {
        auto database = KTSQLiteDatabase::databaseWithURL(catalog);
        ASSERT_TRUE(database->openReadOnly(false));
        ASSERT_TRUE(database->executeUpdate(QStringLiteral(
            "UPDATE DHFolder SET parentFolderID = 999 WHERE parentFolderID IS NULL")));
        database->close();
    }
    ASSERT_EQ(rowsWithoutTheirParent(catalog), 1);
    {
        auto manager = openManager(catalog);
        EXPECT_EQ(sortedPaths(manager->allFiles()).join(" ").toStdString(),
                  sorted(saved).join(" ").toStdString());
        const auto root = manager->folderWithPath(path(QStringLiteral("D/R")));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->parentFolder(), nullptr);
        EXPECT_FALSE(root->parentFolderID().has_value());
        EXPECT_TRUE(manager->catalogOpening().unplaced.isEmpty());
        manager->prepareToTerminate();
    }
    // Its row is mended: a root again, with the bookmark it kept.
    EXPECT_EQ(rowsWithoutTheirParent(catalog), 0);
    EXPECT_EQ(count(catalog, QStringLiteral("SELECT COUNT(*) FROM DHFolder WHERE parentFolderID "
                                            "IS NULL AND folderBookmark IS NOT NULL")),
              1);
}

}  // namespace
