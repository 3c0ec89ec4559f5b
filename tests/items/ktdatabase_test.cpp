#include "items/ktdatabase.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktcatalogformat.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "platform/ktnotificationcenter.h"
#include "support/ktfakelibrarymodel.h"
#include "support/logcapture.h"

namespace {

// Records the delegate calls as "<call> <ids>" lines, in order.
struct RecordingDelegate : KTDatabaseDelegate {
    QStringList calls;

    template <typename List, typename Id>
    void record(const char *call, const List *list, Id id) {
        QStringList ids;
        if (list) {
            for (const auto &record : *list) ids.append(QString::number(id(*record)));
        } else {
            ids.append(QStringLiteral("all"));
        }
        calls.append(QLatin1String(call) + QLatin1Char(' ') + ids.join(QLatin1Char(',')));
    }
    static qint64 fileID(const KTImage &file) { return file.fileID(); }
    static qint64 folderID(const KTFolder &folder) { return folder.folderID(); }
    static qint64 libraryID(const KTLibraryInterface &library) {
        return library.libraryID().value_or(-1);
    }

    void databaseDidAddFiles(KTDatabase &, const KTImageList &files) override {
        record("addFiles", &files, fileID);
    }
    void databaseDidAddFolders(KTDatabase &, const KTFolderList &folders) override {
        record("addFolders", &folders, folderID);
    }
    void databaseDidAddLibraries(KTDatabase &, const KTLibraryList &libraries, bool) override {
        record("addLibraries", &libraries, libraryID);
    }
    void databaseDidUpdateFiles(KTDatabase &, const KTImageList &files) override {
        record("updateFiles", &files, fileID);
    }
    void databaseDidUpdateFolders(KTDatabase &, const KTFolderList &folders) override {
        record("updateFolders", &folders, folderID);
    }
    void databaseDidUpdateLibraries(KTDatabase &, const KTLibraryList &libraries, bool) override {
        record("updateLibraries", &libraries, libraryID);
    }
    void databaseDidRemoveFiles(KTDatabase &, const KTImageList *files) override {
        record("removeFiles", files, fileID);
    }
    void databaseDidRemoveFolders(KTDatabase &, const KTFolderList *folders) override {
        record("removeFolders", folders, folderID);
    }
    void databaseDidRemoveLibraries(KTDatabase &, const KTLibraryList *libraries) override {
        record("removeLibraries", libraries, libraryID);
    }
};

class KTDatabaseTest : public ::testing::Test {
protected:
    QString catalogPath() const { return m_dir.filePath(QStringLiteral("Database/Library.dhlib")); }
    QUrl catalogURL() const { return QUrl::fromLocalFile(catalogPath()); }

    // A catalog brought into a usable state and opened read-write, its delegate recording.
    std::unique_ptr<KTDatabase> openCatalog() {
        KTDatabase::updateDatabaseAtURL(catalogURL());
        auto database = std::make_unique<KTDatabase>(catalogURL());
        database->setDatabaseDelegate(&m_delegate);
        EXPECT_TRUE(database->openReadOnly(false));
        return database;
    }

    // A raw connection to the catalog file, for setting up and checking rows.
    std::shared_ptr<KTSQLiteDatabase> raw() {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(false));
        return database;
    }

    qint64 count(const QString &sql) {
        auto rows = raw()->executeQuery(sql);
        if (!rows || rows->next() != KTSQLResultSetStatus::Row) return -1;
        return rows->longLongForColumnIndex(0);
    }

    QStringList brokenCatalogs() const {
        return QDir(m_dir.filePath(QStringLiteral("Database")))
            .entryList({QStringLiteral("Library.dhlib.broken-*")}, QDir::Files, QDir::Name);
    }

    std::shared_ptr<KTImage> makeFile(KTDatabase &database, const QString &name,
                                      const std::shared_ptr<KTFolder> &folder = nullptr) {
        auto file = database.createFile();
        file->setFileName(name);
        file->setFileType(QStringLiteral("public.jpeg"));
        if (folder) folder->addFile(file);
        file->updateFileInfo([](KTFileInfo &info) { info.setWidth(640); });
        return file;
    }

    std::shared_ptr<KTFolder> makeFolder(KTDatabase &database, const QString &path,
                                         const std::shared_ptr<KTFolder> &parent = nullptr) {
        auto folder = database.createFolder();
        folder->setFolderName(QFileInfo(path).fileName());
        folder->setFolderPath(path);
        folder->setFolderURL(QUrl::fromLocalFile(path));
        if (parent)
            parent->addFolder(folder);
        else
            folder->setSecurityScopedURL(QUrl::fromLocalFile(path));
        return folder;
    }

    QTemporaryDir m_dir;
    RecordingDelegate m_delegate;
};

TEST_F(KTDatabaseTest, FirstStartCopiesTheTemplateIntoANewFolder) {
    KTDatabase::updateDatabaseAtURL(catalogURL());
    ASSERT_TRUE(QFileInfo::exists(catalogPath()));
    EXPECT_TRUE(QFileInfo(catalogPath()).isWritable());
    KTDatabase database(catalogURL());
    ASSERT_TRUE(database.openReadOnly(false));
    EXPECT_EQ(database.databaseVersion().toLongLong(), 1);
    EXPECT_TRUE(brokenCatalogs().isEmpty());
}

TEST_F(KTDatabaseTest, UnusableCatalogsAreMovedAsideAndReplaced) {
    struct Case {
        const char *name;
        QString damage;  // SQL run on a good catalog; empty: the file is no database at all
        QString logged;
    };
    const Case cases[] = {
        {"version 2", QStringLiteral("UPDATE DHAdminData SET value = 2 WHERE key = 'version'"),
         QStringLiteral("Updating database: 2 -> 1")},
        {"no version row", QStringLiteral("DELETE FROM DHAdminData"),
         QStringLiteral("Updating database: 0 -> 1")},
        {"an update's column missing",
         QStringLiteral("ALTER TABLE DHFolder DROP COLUMN folderName"),
         QStringLiteral("Fixing database: 1")},
        {"not a database", QString(), QStringLiteral("Couldn't open database for reading")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(catalogPath());
        KTDatabase::updateDatabaseAtURL(catalogURL());
        if (c.damage.isEmpty()) {
            QFile file(catalogPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(4096, 'x'));
        } else {
            ASSERT_TRUE(raw()->executeUpdate(c.damage));
        }
        const QStringList before = brokenCatalogs();
        LogCapture log("kt.items");
        KTDatabase::updateDatabaseAtURL(catalogURL());
        EXPECT_TRUE(log.warnings().join(QLatin1Char('\n')).contains(c.logged))
            << log.warnings().join(QLatin1Char('\n')).toStdString();

        KTDatabase database(catalogURL());
        ASSERT_TRUE(database.openReadOnly(false));
        EXPECT_EQ(database.databaseVersion().toLongLong(), 1);
        // The damaged catalog is kept beside, and only the newest two of those stay.
        EXPECT_EQ(brokenCatalogs().size(), std::min<qsizetype>(before.size() + 1, 2));
    }
}

TEST_F(KTDatabaseTest, FailedBatchLeavesNoRowsWhileMemoryAndDelegateHaveAll) {
    KTDatabase::updateDatabaseAtURL(catalogURL());
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON DHFile WHEN NEW.fileName = 'bad.jpg' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    auto database = openCatalog();
    EXPECT_TRUE(database->allFiles().isEmpty());

    QList<KTError> failures;
    const auto token = KTNotificationCenter::defaultCenter().addObserver(
        kKTDatabaseDidFailWriteNotification, database.get(), [&](const KTNotification &n) {
            failures.append(n.value(kKTDatabaseErrorKey).value<KTError>());
        });
    LogCapture log("kt.items");
    database->addFiles({makeFile(*database, QStringLiteral("a.jpg")),
                        makeFile(*database, QStringLiteral("bad.jpg")),
                        makeFile(*database, QStringLiteral("c.jpg"))});
    database->close();
    KTNotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), 0);
    EXPECT_EQ(database->allFiles().size(), 3);
    EXPECT_EQ(m_delegate.calls, QStringList{QStringLiteral("addFiles 1,2,3")});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].domain(), kKTSQLiteErrorDomain);
    EXPECT_TRUE(log.warnings().join(QLatin1Char('\n')).contains("Couldn't add 3 files:"));
}

TEST_F(KTDatabaseTest, ReopeningRestoresTheTreeWithPathsFromTheRootBookmarks) {
    const QString rootPath = m_dir.filePath(QStringLiteral("Photos"));
    const QString gonePath = m_dir.filePath(QStringLiteral("Gone"));
    ASSERT_TRUE(QDir().mkpath(rootPath + QStringLiteral("/Trip")));
    ASSERT_TRUE(QDir().mkpath(gonePath));
    {
        auto database = openCatalog();
        database->allFiles();
        auto root = makeFolder(*database, rootPath);
        auto trip = makeFolder(*database, rootPath + QStringLiteral("/Trip"), root);
        auto gone = makeFolder(*database, gonePath);
        database->addFolders({root, trip, gone});
        auto file = makeFile(*database, QStringLiteral("IMG_1.JPG"), trip);
        file->setFileFlags(KTFile::kMarkedFlag);
        database->addFiles({file, makeFile(*database, QStringLiteral("lost.jpg"), gone)});
    }
    ASSERT_TRUE(QDir(gonePath).removeRecursively());
    // A file without a metadata row, and a metadata row without an id.
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral(
        "INSERT INTO DHFile (fileID, fileName, parentFolderID) VALUES (7, 'bare.jpg', 1)")));
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral("INSERT INTO DHFileInfo (width) VALUES (1)")));

    LogCapture log("kt.items");
    auto database = openCatalog();
    const auto file = database->fileWithID(1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filePath(), rootPath + QStringLiteral("/Trip/IMG_1.JPG"));
    EXPECT_EQ(file->fileURL(), QUrl::fromLocalFile(file->filePath()));
    EXPECT_EQ(file->fileInfo()->width(), 640);
    EXPECT_EQ(file->fileFlags(), KTFile::kMarkedFlag);
    EXPECT_EQ(file->parentFolder(), database->folderWithID(2));
    EXPECT_EQ(database->folderWithID(2)->folderPath(), rootPath + QStringLiteral("/Trip"));
    EXPECT_EQ(database->folderWithID(1)->securityScopedURL(), QUrl::fromLocalFile(rootPath));
    // The root whose bookmark no longer resolves keeps its folder and file, without paths.
    EXPECT_TRUE(database->folderWithID(3)->folderPath().isEmpty());
    EXPECT_TRUE(database->fileWithID(2)->filePath().isEmpty());
    // The file without metadata has an empty record of its own id, so updating it succeeds.
    const auto bare = database->fileWithID(7);
    ASSERT_NE(bare->fileInfo(), nullptr);
    EXPECT_EQ(bare->fileInfo()->fileID(), 7);
    EXPECT_TRUE(log.warnings().contains(QStringLiteral("Invalid record in DHFileInfo table.")));

    bare->setFileName(QStringLiteral("renamed.jpg"));
    database->updateFiles({bare});
    database->close();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE fileName = 'renamed.jpg'")),
              1);
    EXPECT_FALSE(log.warnings().join(QLatin1Char('\n')).contains("Couldn't update"));
}

TEST_F(KTDatabaseTest, IdsContinueAboveTheStoredOnes) {
    {
        auto database = openCatalog();
        EXPECT_EQ(database->nextFileID(), 1);
        EXPECT_EQ(database->nextFolderID(), 1);
        EXPECT_EQ(database->nextLibraryID(), 1);
    }
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral("INSERT INTO DHFile (fileID) VALUES (37)")));
    ASSERT_TRUE(
        raw()->executeUpdate(QStringLiteral("INSERT INTO DHFileInfo (fileID) VALUES (40)")));
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral("INSERT INTO DHFolder (folderID) VALUES (9)")));
    auto database = openCatalog();
    // No query came first: handing out an id reads the catalog.
    EXPECT_EQ(database->nextFileID(), 41);
    EXPECT_EQ(database->createFile()->fileID(), 42);
    EXPECT_EQ(database->nextFolderID(), 10);
}

TEST_F(KTDatabaseTest, RemovingAFolderRemovesItsSubtreeDeepestFirst) {
    const QString rootPath = m_dir.filePath(QStringLiteral("R"));
    ASSERT_TRUE(QDir().mkpath(rootPath));
    auto database = openCatalog();
    database->allFiles();
    auto root = makeFolder(*database, rootPath);                        // 1
    auto child = makeFolder(*database, rootPath + "/C", root);          // 2
    auto grandchild = makeFolder(*database, rootPath + "/C/G", child);  // 3
    database->addFolders({root, child, grandchild});
    database->addFiles({makeFile(*database, "r.jpg", root), makeFile(*database, "c.jpg", child),
                        makeFile(*database, "g.jpg", grandchild)});
    m_delegate.calls.clear();

    database->removeFolders({root});
    EXPECT_EQ(m_delegate.calls,
              (QStringList{"removeFiles 1", "removeFiles 2", "removeFiles 3", "removeFolders 3",
                           "removeFolders 2", "removeFolders 1"}));
    EXPECT_TRUE(database->allFolders().isEmpty());
    EXPECT_TRUE(database->allFiles().isEmpty());
    database->close();
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFolder"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFile"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFileInfo"), 0);
}

TEST_F(KTDatabaseTest, CleaningKeepsRootFoldersAndLibraries) {
    ScopedFakeLibraryModel model;
    const QString rootPath = m_dir.filePath(QStringLiteral("R"));
    const QString libraryPath = m_dir.filePath(QStringLiteral("Family.photolibrary"));
    ASSERT_TRUE(QDir().mkpath(rootPath));
    ASSERT_TRUE(QDir().mkpath(libraryPath));
    auto database = openCatalog();
    database->allFiles();
    auto root = makeFolder(*database, rootPath);
    auto child = makeFolder(*database, rootPath + "/C", root);
    database->addFolders({root, child});
    auto library = database->createLibrary();
    library->setLibraryName(QStringLiteral("Family.photolibrary"));
    library->setLibraryType(1);
    library->setSecurityScopedURL(QUrl::fromLocalFile(libraryPath));
    database->addLibraries({library}, true);
    database->addFiles({makeFile(*database, "c.jpg", child)});

    database->cleanDatabase();
    // The clear ran after the queued writes and has reached the file when cleaning returns.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFile"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFileInfo"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFolder"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHLibrary"), 1);
    const KTFolderList folders = database->allFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0]->folderPath(), rootPath);
    ASSERT_EQ(database->allLibraries().size(), 1);
    EXPECT_EQ(database->allLibraries()[0]->libraryPath(), libraryPath);
    EXPECT_TRUE(database->allFiles().isEmpty());
}

TEST_F(KTDatabaseTest, EmptyBatchesAndMissingRowsAreNoFailures) {
    auto database = openCatalog();
    database->allFiles();
    LogCapture log("kt.items");
    database->addFiles({});
    database->removeFolders({});
    auto folder = makeFolder(*database, m_dir.filePath("never-added"));
    database->updateFolders({folder});
    database->removeFiles({makeFile(*database, "never-added.jpg")});
    database->close();
    EXPECT_EQ(m_delegate.calls, (QStringList{"updateFolders 1", "removeFiles 1"}));
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

TEST_F(KTDatabaseTest, EveryKindOfBatchNamesItselfWhenItFails) {
    ScopedFakeLibraryModel model;
    KTDatabase::updateDatabaseAtURL(catalogURL());
    // Read-only: the queue runs every batch, and every batch fails.
    auto database = std::make_unique<KTDatabase>(catalogURL());
    ASSERT_TRUE(database->openReadOnly(true));
    const KTImageList files = {makeFile(*database, "a.jpg"), makeFile(*database, "b.jpg")};
    const KTFolderList folders = {makeFolder(*database, m_dir.filePath("R"))};
    const KTLibraryList libraries = {database->createLibrary()};
    LogCapture log("kt.items");
    database->addFiles(files);
    database->addFolders(folders);
    database->addLibraries(libraries, false);
    database->updateFiles(files);
    database->updateFolders(folders);
    database->updateLibraries(libraries, false);
    database->removeFiles(files);
    database->removeFolders(folders);
    database->removeLibraries(libraries);
    database->removeAllFiles();
    database->removeAllFolders();
    database->removeAllLibraries();
    database->close();
    database->updateFolders(folders);

    QStringList failures;
    for (const QString &warning : log.warnings()) failures.append(warning.section(':', 0, 0));
    EXPECT_EQ(failures, (QStringList{
                            "Couldn't add 2 files",
                            "Couldn't add 1 folders",
                            "Couldn't add 1 libraries",
                            "Couldn't update 2 files",
                            "Couldn't update 1 folders",
                            "Couldn't update 1 libraries",
                            "Couldn't remove 2 files",
                            "Couldn't remove 1 folders",
                            "Couldn't remove 1 libraries",
                            "Couldn't remove all files",
                            "Couldn't remove all folders",
                            "Couldn't remove all libraries",
                            "The catalog is not open; a write is dropped",
                        }));
    EXPECT_TRUE(log.warnings().last().endsWith("Couldn't update 1 folders: closed"));
}

}  // namespace
