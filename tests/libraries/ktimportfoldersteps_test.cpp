// An import writes what it found in steps: the records it updated, then the folders it made, then
// its new photos in batches. A quit (which saves what is in memory) or a kill may come between
// any two; no catalog it leaves holds a row whose parent row is missing, and every photo found
// before stays listed.
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteresultset.h"
#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktimportoperation.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktoperationqueue.h"
#include "support/metadatafixtures.h"
#include "support/notificationrecorder.h"

namespace {

// The child run of the kill test: the catalog it imports into, the folder it imports, and the
// notification after whose writes it waits to be killed.
constexpr char kChildCatalogVariable[] = "DH_IMPORT_STEPS_CATALOG";
constexpr char kChildDropVariable[] = "DH_IMPORT_STEPS_DROP";
constexpr char kChildCutVariable[] = "DH_IMPORT_STEPS_CUT";
constexpr char kChildWrittenMark[] = "import steps written";

// The notifications after which the import is cut short, in the order they come; none: right
// after the walk, which adopted a found root in memory only.
const QStringList &cuts() {
    static const QStringList names = {
        QString(),
        kKTImportOperationDidUpdateFilesNotification,
        kKTImportOperationDidUpdateFoldersNotification,
        kKTImportOperationDidUpdateLibrariesNotification,
        kKTImportOperationDidCreateFoldersNotification,
        kKTImportOperationDidCreateLibrariesNotification,
        kKTImportOperationDidCreateFilesNotification,
    };
    return names;
}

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

    // Imports `relative` (or an absolute path) into the manager's catalog and returns what the
    // import posted.
    QList<KTNotification> import(KTLibraryManager &manager, const QString &relative) {
        auto operation = std::make_shared<KTImportOperation>(manager);
        operation->setImportURLs(
            {QUrl::fromLocalFile(QDir::isAbsolutePath(relative) ? relative : path(relative))});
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

    // Writes the notifications the import posted up to and with `cut` (none: nothing).
    static void storeUpTo(KTLibraryManager &manager, const QList<KTNotification> &posted,
                          const QString &cut) {
        for (const auto &n : posted) {
            if (cut.isEmpty()) return;
            store(manager, n);
            if (n.name() == cut) return;
        }
    }

    // A catalog of D/R, a root with two photos, saved; D also holds a photo of its own.
    QUrl catalogOfAFoundRoot(const QString &name) {
        const QUrl catalog = catalogURL(name);
        auto manager = openManager(catalog);
        for (const auto &n : import(*manager, QStringLiteral("D/R"))) store(*manager, n);
        EXPECT_EQ(sortedPaths(manager->allFiles()), savedPaths());
        manager->prepareToTerminate();
        return catalog;
    }
    QStringList savedPaths() const {
        return sorted({path(QStringLiteral("D/R/r1.jpg")), path(QStringLiteral("D/R/r2.jpg"))});
    }
    void makeTree() {
        makeJPEG(QStringLiteral("D/R/r1.jpg"));
        makeJPEG(QStringLiteral("D/R/r2.jpg"));
        makeJPEG(QStringLiteral("D/new.jpg"));
    }

    // The next start over `catalog`: no row names a parent row that is missing, and each saved
    // photo is listed once.
    void expectEverySavedPhotoListedOnce(const QUrl &catalog) {
        EXPECT_EQ(rowsWithoutTheirParent(catalog), 0);
        auto manager = openManager(catalog);
        QStringList listed = sortedPaths(manager->allFiles());
        listed.removeAll(path(QStringLiteral("D/new.jpg")));
        EXPECT_EQ(listed.join(" ").toStdString(), savedPaths().join(" ").toStdString());
        EXPECT_TRUE(manager->catalogOpening().unplaced.isEmpty());
        manager->prepareToTerminate();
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
// root D and brings D's own photo. The quit comes after each notification in turn, or the
// program ends there without a save: the catalog closed then holds the transactions of the steps
// before it, each step being one, as a kill leaves it (the test below kills a child there).
TEST_F(KTImportFolderStepsTest, AQuitBetweenTheStepsLeavesEveryFoundPhotoListed) {
    makeTree();
    int index = 0;
    QUrl catalog;
    for (const QString &cut : cuts()) {
        for (const bool quitSaves : {false, true}) {
            SCOPED_TRACE(QStringLiteral("after %1, %2")
                             .arg(cut.isEmpty() ? QStringLiteral("the walk") : cut,
                                  quitSaves ? QStringLiteral("quit and saved")
                                            : QStringLiteral("closed unsaved"))
                             .toStdString());
            catalog = catalogOfAFoundRoot(QString::number(index++));
            {
                auto manager = openManager(catalog);
                ASSERT_EQ(manager->numberOfFiles(), 2);
                storeUpTo(*manager, import(*manager, QStringLiteral("D")), cut);
                if (quitSaves) {
                    manager->updateFiles(manager->allFiles());
                    manager->updateFolders(manager->allFolders());
                }
                manager->prepareToTerminate();
            }
            expectEverySavedPhotoListedOnce(catalog);
        }
    }
    // Every step written and saved: R is in D's tree, in the list and in the file.
    EXPECT_EQ(count(catalog, QStringLiteral("SELECT COUNT(*) FROM DHFolder WHERE parentFolderID "
                                            "IS NULL")),
              1);
    auto manager = openManager(catalog);
    EXPECT_EQ(sortedPaths(manager->allFiles()).join(" ").toStdString(),
              sorted(QStringList{path(QStringLiteral("D/new.jpg"))} + savedPaths())
                  .join(" ")
                  .toStdString());
    const auto root = manager->folderWithPath(path(QStringLiteral("D/R")));
    ASSERT_NE(root, nullptr);
    ASSERT_NE(root->parentFolder(), nullptr);
    EXPECT_EQ(root->parentFolder()->folderPath(), path(QStringLiteral("D")));
    manager->prepareToTerminate();
}

// Run in a child process by the test below: imports the folder named in the environment into
// the catalog named there, writes the steps up to the one named there, and once they are in the
// file tells the parent and waits to be killed.
TEST_F(KTImportFolderStepsTest, ChildImportsUntilKilled) {
    const QString catalog = qEnvironmentVariable(kChildCatalogVariable);
    if (catalog.isEmpty()) GTEST_SKIP() << "only run by the KilledBetweenTheSteps test";
    auto manager = openManager(QUrl::fromLocalFile(catalog));
    ASSERT_EQ(manager->numberOfFiles(), 2);
    storeUpTo(*manager, import(*manager, qEnvironmentVariable(kChildDropVariable)),
              qEnvironmentVariable(kChildCutVariable));
    manager->databaseForTesting()->queueForTesting([] {
        const QByteArray mark = QByteArray(kChildWrittenMark) + ' ' + qgetenv("HOME") + '\n';
        (void)::write(STDOUT_FILENO, mark.constData(), size_t(mark.size()));
    });
    for (;;) ::pause();
}

TEST_F(KTImportFolderStepsTest, AKillBetweenTheStepsLeavesEveryFoundPhotoListed) {
    makeTree();
    int index = 0;
    for (const QString &cut : cuts()) {
        SCOPED_TRACE(cut.isEmpty() ? std::string("after the walk") : cut.toStdString());
        const QUrl catalog = catalogOfAFoundRoot(QStringLiteral("killed-%1").arg(index++));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildCatalogVariable, catalog.toLocalFile());
        environment.insert(kChildDropVariable, path(QStringLiteral("D")));
        environment.insert(kChildCutVariable, cut);
        process.setProcessEnvironment(environment);
        process.start(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=KTImportFolderStepsTest.ChildImportsUntilKilled")});
        ASSERT_TRUE(process.waitForStarted());
        QByteArray output;
        // Generous: under a sanitizer on a busy machine the child takes seconds to start; the
        // wait ends as soon as the child reports that its steps are written.
        QDeadlineTimer deadline(60000);
        while (!output.contains(kChildWrittenMark) && !deadline.hasExpired() &&
               process.state() == QProcess::Running) {
            process.waitForReadyRead(100);
            output += process.readAllStandardOutput();
        }
        // SIGKILL, sent only to a child still running.
        process.kill();
        process.waitForFinished();
        ASSERT_TRUE(output.contains(kChildWrittenMark))
            << output.toStdString() << process.readAllStandardError().toStdString();
        // The child's own home, which its exit would have removed.
        const QByteArray line = output.mid(output.indexOf(kChildWrittenMark));
        const QString childHome =
            QString::fromLocal8Bit(line.mid(qsizetype(sizeof kChildWrittenMark)).trimmed());
        if (childHome.startsWith(QDir::tempPath())) QDir(childHome).removeRecursively();
        expectEverySavedPhotoListedOnce(catalog);
    }
}

// A catalog written by a build that let a quit come between the steps: R's row names a parent
// row that was never written, and still holds the bookmark it had as a root.
TEST_F(KTImportFolderStepsTest, AFolderWhoseParentRowIsGoneIsReadAsARootWithItsPhotos) {
    makeTree();
    const QStringList saved = savedPaths();
    const QUrl catalog = catalogOfAFoundRoot(QStringLiteral("orphan"));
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
