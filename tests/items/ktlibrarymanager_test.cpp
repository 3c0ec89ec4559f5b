#include "items/ktlibrarymanager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "platform/ktbookmark.h"
#include "platform/ktnotificationcenter.h"
#include "support/catalogpages.h"
#include "support/ktfakelibrary.h"
#include "support/ktfakelibrarymodel.h"
#include "support/ktplatformfakes.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

// The notifications one manager posts, in order.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const KTLibraryManager &manager) {
        m_token = KTNotificationCenter::defaultCenter().addObserver(
            QString(), &manager, [this](const KTNotification &n) { notifications.append(n); });
    }
    ~NotificationRecorder() { KTNotificationCenter::defaultCenter().removeObserver(m_token); }
    QList<KTNotification> named(const QString &name) const {
        QList<KTNotification> found;
        for (const auto &n : notifications)
            if (n.name() == name) found.append(n);
        return found;
    }
    QList<KTNotification> notifications;

private:
    KTNotificationCenter::ObserverToken m_token = 0;
};

// File permissions as an ordinary user meets them: root may write any file, so a test run by
// root acts as "nobody" while this lives.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() : m_wasRoot(geteuid() == 0) {
        if (m_wasRoot) {
            // The real id too: access() asks by it. The saved id lets the test become root again.
            EXPECT_EQ(setresuid(65534, 65534, 0), 0);
        }
    }
    ~AsOrdinaryUser() {
        if (m_wasRoot) {
            EXPECT_EQ(setresuid(0, 0, 0), 0);
        }
    }
    AsOrdinaryUser(const AsOrdinaryUser &) = delete;
    AsOrdinaryUser &operator=(const AsOrdinaryUser &) = delete;

private:
    const bool m_wasRoot;
};

class KTLibraryManagerTest : public ::testing::Test {
protected:
    QUrl catalogURL() const {
        return QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Database/Library.dhlib")));
    }
    std::unique_ptr<KTLibraryManager> startManager() {
        auto manager = std::make_unique<KTLibraryManager>(catalogURL());
        manager->prepareToUse();
        manager->readDataFromDatabase();
        return manager;
    }
    QString makeDirectory(const QString &relative) {
        const QString path = m_dir.filePath(relative);
        EXPECT_TRUE(QDir().mkpath(path));
        return path;
    }
    // The folders of a catalog whose "Away" root may be lost while "Shown" stays.
    struct ShownAndAway {
        QString shownPath;
        QString awayRoot;
        QString awayPath;  // "Away/Sub"
    };
    // A fresh catalog, saved and closed, of a.jpg in "Shown", b.jpg in "Away" and `namesBelow`
    // in "Away/Sub": the saved folders are "Shown", "Away" and its child "Away/Sub".
    ShownAndAway saveShownAndAwayCatalog(std::initializer_list<const char *> namesBelow) {
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        QDir(m_dir.filePath(QStringLiteral("Away"))).removeRecursively();
        ShownAndAway folders;
        folders.shownPath = makeDirectory(QStringLiteral("Shown"));
        folders.awayPath = makeDirectory(QStringLiteral("Away/Sub"));
        folders.awayRoot = QFileInfo(folders.awayPath).path();
        auto manager = startManager();
        auto shown = manager->createFolderWithURL(QUrl::fromLocalFile(folders.shownPath));
        auto away = manager->createFolderWithURL(QUrl::fromLocalFile(folders.awayRoot));
        manager->addFolders({shown, away});
        KTFolderList below;
        auto sub = manager->folderWithURL(QUrl::fromLocalFile(folders.awayPath), &below);
        manager->addFolders(below);
        KTImageList files;
        const auto addFile = [&](const std::shared_ptr<KTFolder> &folder, const QString &path) {
            auto file = manager->createFileWithURL(QUrl::fromLocalFile(path));
            folder->addFile(file);
            files.append(file);
        };
        addFile(shown, folders.shownPath + QStringLiteral("/a.jpg"));
        addFile(away, folders.awayRoot + QStringLiteral("/b.jpg"));
        for (const char *name : namesBelow)
            addFile(sub, folders.awayPath + QLatin1Char('/') + QLatin1String(name));
        manager->addFiles(files);
        manager->prepareToTerminate();
        return folders;
    }
    // A catalog that holds one folder with one file, saved and closed.
    void saveCatalogOfOneFile() {
        const QString rootPath = makeDirectory(QStringLiteral("Photos"));
        auto manager = startManager();
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
        manager->addFolders({root});
        auto file = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/a.jpg"));
        root->addFile(file);
        manager->addFiles({file});
        manager->prepareToTerminate();
    }
    qint64 rowCount(const QString &table) {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(true));
        auto rows = database->executeQuery(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        if (!rows || rows->next() != KTSQLResultSetStatus::Row) return -1;
        return rows->longLongForColumnIndex(0);
    }

    QTemporaryDir m_dir;
};

TEST_F(KTLibraryManagerTest, PreparingTwiceOpensTheCatalogOnce) {
    KTLibraryManager manager(catalogURL());
    manager.prepareToUse();
    const auto first = manager.databaseForTesting();
    ASSERT_NE(first, nullptr);
    manager.prepareToUse();
    EXPECT_EQ(manager.databaseForTesting(), first);
    manager.prepareToTerminate();
    EXPECT_EQ(manager.databaseForTesting(), nullptr);
}

TEST_F(KTLibraryManagerTest, ChangesPostOnceWithTheBatchWithoutDuplicates) {
    auto manager = startManager();
    NotificationRecorder recorder(*manager);
    const auto a = manager->createFileWithURL(QUrl::fromLocalFile("/p/a.jpg"));
    const auto b = manager->createFileWithURL(QUrl::fromLocalFile("/p/b.jpg"));
    EXPECT_EQ(a->fileName(), "a.jpg");
    EXPECT_EQ(a->filePath(), "/p/a.jpg");
    EXPECT_EQ(a->mediaSource(), KTMediaSource::FileSystem);

    manager->addFiles({a, b, a});
    manager->addFiles({});
    ASSERT_EQ(recorder.notifications.size(), 1);
    EXPECT_EQ(recorder.notifications[0].name(), kKTLibraryManagerDidAddFiles);
    EXPECT_EQ(recorder.notifications[0].value(kKTLibraryManagerFilesKey).value<KTImageList>(),
              (KTImageList{a, b}));
    EXPECT_EQ(manager->numberOfFiles(), 2);

    manager->removeAllFiles();
    ASSERT_EQ(recorder.notifications.size(), 2);
    EXPECT_EQ(recorder.notifications[1].name(), kKTLibraryManagerDidRemoveFiles);
    EXPECT_TRUE(recorder.notifications[1].userInfo().isEmpty());
    EXPECT_TRUE(manager->allFiles().isEmpty());
}

TEST_F(KTLibraryManagerTest, RestartRestoresThePhotoListAndTerminatingWaitsForTheWrites) {
    const QString rootPath = makeDirectory(QStringLiteral("Photos"));
    const QString gonePath = makeDirectory(QStringLiteral("Gone"));
    constexpr int kFiles = 300;
    {
        auto manager = startManager();
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
        auto gone = manager->createFolderWithURL(QUrl::fromLocalFile(gonePath));
        manager->addFolders({root, gone});
        KTImageList files;
        for (int i = 0; i < kFiles; ++i) {
            auto file = manager->createFileWithURL(
                QUrl::fromLocalFile(rootPath + QStringLiteral("/%1.jpg").arg(i)));
            file->setFileType(QStringLiteral("public.jpeg"));
            root->addFile(file);
            files.append(file);
        }
        auto lost = manager->createFileWithURL(QUrl::fromLocalFile(gonePath + "/lost.jpg"));
        gone->addFile(lost);
        files.append(lost);
        manager->addFiles(files);
        manager->prepareToTerminate();
        // Every queued write is in the file when terminating returns.
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), kFiles + 1);
        EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), kFiles + 1);
    }
    ASSERT_TRUE(QDir(gonePath).removeRecursively());

    auto manager = startManager();
    EXPECT_EQ(manager->numberOfFiles(), kFiles);
    EXPECT_EQ(manager->numberOfFolders(), 1);
    EXPECT_TRUE(manager->containsFolderWithPath(rootPath));
    const auto first = manager->fileWithID(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->filePath(), rootPath + QStringLiteral("/0.jpg"));
    EXPECT_EQ(first->mediaSource(), KTMediaSource::FileSystem);
    EXPECT_EQ(first->mediaType(), KTMediaType::Image);
    // The file below the unresolvable root stays in the catalog, out of the photo list.
    const auto lost = manager->fileWithID(kFiles + 1);
    ASSERT_NE(lost, nullptr);
    EXPECT_FALSE(manager->allFiles().contains(lost));
}

// What the start found is told: a catalog that could not be used was moved aside (and where to),
// a catalog that cannot be written, or none at all, keeps nothing of this run.
TEST_F(KTLibraryManagerTest, OpeningTellsWhetherTheListIsKept) {
    {
        auto manager = startManager();
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_TRUE(opening.writable);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
    }
    {
        QFile catalog(catalogURL().toLocalFile());
        ASSERT_TRUE(catalog.open(QIODevice::WriteOnly | QIODevice::Truncate));
        catalog.write(QByteArray(4096, 'x'));
    }
    {
        auto manager = startManager();
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_TRUE(opening.writable);
        EXPECT_TRUE(opening.movedAsidePath.startsWith(catalogURL().toLocalFile() + ".broken-"))
            << opening.movedAsidePath.toStdString();
        QFile moved(opening.movedAsidePath);
        ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
        EXPECT_EQ(moved.readAll(), QByteArray(4096, 'x'));
    }
    {
        // The catalog's folder can't be made: a file stands in its way.
        QFile blocker(m_dir.filePath(QStringLiteral("Blocked")));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        KTLibraryManager manager(
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Blocked/Library.dhlib"))));
        manager.prepareToUse();
        const KTCatalogOpening opening = manager.catalogOpening();
        EXPECT_FALSE(opening.writable);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
    }
}

// A catalog that another program holds locked all through the start is kept byte for byte: the
// list is not kept in this run, the opening says why, and the next start gives the list back.
TEST_F(KTLibraryManagerTest, ACatalogLockedByAnotherProgramIsKeptByteForByte) {
    saveCatalogOfOneFile();
    const QString path = catalogURL().toLocalFile();
    const QByteArray before = testutils::readAll(path);
    const auto other = KTSQLiteDatabase::databaseWithURL(catalogURL());
    ASSERT_TRUE(other->openReadOnly(false));
    ASSERT_TRUE(other->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE")));
    {
        auto manager = startManager();
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_FALSE(opening.writable);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
        EXPECT_EQ(opening.error.localizedDescription().toStdString(),
                  "The SQLite database could not be opened because another program is using it.");
        EXPECT_EQ(manager->numberOfFiles(), 0);
    }
    ASSERT_TRUE(other->rollbackTransaction());
    other->close();
    EXPECT_TRUE(testutils::readAll(path) == before);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("Library.dhlib.broken-*")})
                    .isEmpty());
    EXPECT_EQ(startManager()->numberOfFiles(), 1);
}

// A FIFO named as the catalog's journal held a worker in SQLite's open for good at every start,
// with "Restoring Photo List…" up and the quit refused. The catalog now can't be used, which is
// said with the file's name; it is neither moved aside nor replaced, and once the FIFO is gone
// the list it holds comes back.
TEST_F(KTLibraryManagerTest, AFIFOBesideTheCatalogLeavesItUnusedAndWhole) {
    saveCatalogOfOneFile();
    const QString path = catalogURL().toLocalFile();
    const QByteArray before = testutils::readAll(path);
    const QString journal = path + QStringLiteral("-journal");
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);

    const auto opening = std::make_shared<std::pair<KTCatalogOpening, qsizetype>>();
    EXPECT_TRUE(testutils::finishesPromptly(
        [this, opening] {
            auto manager = startManager();
            opening->first = manager->catalogOpening();
            opening->second = manager->numberOfFiles();
            manager->prepareToTerminate();
        },
        {journal}));
    EXPECT_FALSE(opening->first.writable);
    EXPECT_TRUE(opening->first.movedAsidePath.isEmpty());
    EXPECT_EQ(opening->first.error.localizedDescription().toStdString(),
              "The SQLite database could not be opened because “Library.dhlib-journal” beside it "
              "is not a regular file.");
    EXPECT_EQ(opening->second, 0);
    EXPECT_TRUE(testutils::readAll(path) == before);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("Library.dhlib.broken-*")})
                    .isEmpty());

    ASSERT_TRUE(QFile::remove(journal));
    EXPECT_EQ(startManager()->numberOfFiles(), 1);
}

// A FIFO that appears beside the open catalog fails the saves that meet it at once, names itself,
// and leaves the catalog where it is; what those saves held is written once the FIFO is gone.
TEST_F(KTLibraryManagerTest, AFIFOMadeBesideTheOpenCatalogHoldsNoSaveAndLosesNothing) {
    const QString rootPath = makeDirectory(QStringLiteral("Photos"));
    const QString path = catalogURL().toLocalFile();
    const QString journal = path + QStringLiteral("-journal");
    {
        auto manager = startManager();
        NotificationRecorder failures(*manager);
        const std::shared_ptr<KTDatabase> catalog = manager->databaseForTesting();
        const auto waitForWrites = [catalog] {
            std::promise<void> written;
            catalog->queueForTesting([&written] { written.set_value(); });
            written.get_future().wait();
        };
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
        manager->addFolders({root});
        waitForWrites();
        ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);
        auto file = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/a.jpg"));
        root->addFile(file);
        manager->addFiles({file});
        EXPECT_TRUE(testutils::finishesPromptly(waitForWrites, {journal}));
        const auto failed = failures.named(kKTLibraryManagerDidFailToWriteCatalog);
        ASSERT_EQ(failed.size(), 1);
        const KTError error = failed[0].value(kKTLibraryManagerErrorKey).value<KTError>();
        EXPECT_TRUE(KTSQLDatabaseLibrary::isUnopenedFileError(error))
            << error.localizedDescription().toStdString();
        EXPECT_EQ(error.userInfo().value(kKTFilePathErrorKey).toString(), journal);

        ASSERT_TRUE(QFile::remove(journal));
        manager->prepareToTerminate();
    }
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("Library.dhlib.broken-*")})
                    .isEmpty());
    EXPECT_EQ(startManager()->numberOfFiles(), 1);
}

// A whole catalog that the user may only read is neither moved aside nor replaced: the list it
// holds comes back, and changes that can't be written are announced.
TEST_F(KTLibraryManagerTest, AReadOnlyCatalogIsKeptAndItsListRestored) {
    const QString rootPath = makeDirectory(QStringLiteral("Photos"));
    {
        auto manager = startManager();
        auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
        manager->addFolders({root});
        KTImageList files;
        for (int i = 0; i < 2; ++i) {
            auto file = manager->createFileWithURL(
                QUrl::fromLocalFile(rootPath + QStringLiteral("/%1.jpg").arg(i)));
            root->addFile(file);
            files.append(file);
        }
        manager->addFiles(files);
        manager->prepareToTerminate();
    }
    const QString path = catalogURL().toLocalFile();
    QFile catalog(path);
    ASSERT_TRUE(catalog.open(QIODevice::ReadOnly));
    const QByteArray before = catalog.readAll();
    catalog.close();
    ASSERT_TRUE(catalog.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup |
                                       QFileDevice::ReadOther));
    const QFileDevice::Permissions open =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
        QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(m_dir.path(), open));
    ASSERT_TRUE(QFile::setPermissions(QFileInfo(path).absolutePath(), open));
    {
        AsOrdinaryUser user;
        auto manager = startManager();
        NotificationRecorder failures(*manager);
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_FALSE(opening.writable);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
        EXPECT_EQ(opening.error.code(), kKTFileWriteNoPermissionError);
        EXPECT_EQ(manager->numberOfFiles(), 2);
        auto added = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/new.jpg"));
        ASSERT_TRUE(added);
        manager->folderWithPath(rootPath)->addFile(added);
        manager->addFiles({added});
        manager->prepareToTerminate();
        const auto failed = failures.named(kKTLibraryManagerDidFailToWriteCatalog);
        ASSERT_EQ(failed.size(), 1);
        EXPECT_FALSE(failed[0].value(kKTLibraryManagerErrorKey).value<KTError>().isNull());
    }
    ASSERT_TRUE(catalog.open(QIODevice::ReadOnly));
    EXPECT_EQ(catalog.readAll(), before);
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral("Library.dhlib.broken-*")})
                    .isEmpty());
}

// A catalog that SQLite finds damaged while the list is restored: the photos read before the
// damage stay in the list, the file is moved aside and the opening says so, and a save in that
// session writes a new catalog that the next start reads whole.
TEST_F(KTLibraryManagerTest, ACatalogDamagedUnderTheRestoreIsMovedAsideAndTheListSaved) {
    struct Case {
        const char *name;
        bool zeroOneLeaf;  // else random bytes over pages 8 to 47 (or the last)
    };
    constexpr int kFiles = 1000;
    constexpr qint64 kPageSize = 4096;
    const QString rootPath = makeDirectory(QStringLiteral("Photos"));
    const QString path = catalogURL().toLocalFile();
    for (const Case c : {Case{"one page zeroed", true}, Case{"random bytes", false}}) {
        SCOPED_TRACE(c.name);
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        {
            auto manager = startManager();
            auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
            manager->addFolders({root});
            KTImageList files;
            for (int i = 0; i < kFiles; ++i) {
                auto file = manager->createFileWithURL(
                    QUrl::fromLocalFile(rootPath + QStringLiteral("/%1.jpg").arg(i)));
                file->setFileType(QStringLiteral("public.jpeg"));
                root->addFile(file);
                files.append(file);
            }
            manager->addFiles(files);
            manager->prepareToTerminate();
        }
        // The rows on the zeroed page, the only ones lost.
        qint64 lost = 0;
        if (c.zeroOneLeaf) {
            lost = catalogpages::zeroMiddleLeaf(path, QStringLiteral("DHFile"));
            ASSERT_GT(lost, 0);
        } else {
            QFile catalog(path);
            ASSERT_TRUE(catalog.open(QIODevice::ReadWrite));
            const qint64 firstPage = 8;
            const qint64 lastPage = std::min<qint64>(47, catalog.size() / kPageSize);
            ASSERT_GE(lastPage, firstPage);
            QRandomGenerator random(56);
            for (qint64 page = firstPage; page <= lastPage; ++page) {
                QByteArray bytes(kPageSize, '\0');
                for (char &byte : bytes) byte = char(random.bounded(256));
                ASSERT_TRUE(catalog.seek((page - 1) * kPageSize));
                ASSERT_EQ(catalog.write(bytes), kPageSize);
            }
        }

        qsizetype kept = 0;
        {
            auto manager = startManager();
            const KTCatalogOpening opening = manager->catalogOpening();
            EXPECT_TRUE(opening.damagedWhenRead);
            EXPECT_TRUE(opening.movedAsidePath.startsWith(path + ".broken-"))
                << opening.movedAsidePath.toStdString();
            EXPECT_TRUE(QFileInfo::exists(opening.movedAsidePath));
            EXPECT_TRUE(opening.writable);
            kept = manager->numberOfFiles();
            if (c.zeroOneLeaf) {
                EXPECT_EQ(kept, kFiles - lost);
            }
            // The user goes on: a photo is added, all are locked and the list is saved.
            auto root = manager->folderWithPath(rootPath);
            ASSERT_TRUE(root);
            auto added = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/new.jpg"));
            root->addFile(added);
            manager->addFiles({added});
            const KTImageList files = manager->allFiles();
            for (const auto &file : files) file->setLocked(true);
            manager->updateFiles(files);
            manager->prepareToTerminate();
            EXPECT_EQ(manager->numberOfFailedWrites(), 0);
        }
        auto manager = startManager();
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_FALSE(opening.damagedWhenRead);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
        EXPECT_EQ(manager->numberOfFiles(), kept + 1);
        for (const auto &file : manager->allFiles()) EXPECT_TRUE(file->isLocked());
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), kept + 1);
        EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), kept + 1);
    }
}

TEST_F(KTLibraryManagerTest, CleaningEmptiesThePhotoListButKeepsRootsAndLibraries) {
    ScopedFakeLibraryModel model;
    const QString rootPath = makeDirectory(QStringLiteral("R"));
    const QString libraryPath = makeDirectory(QStringLiteral("Family.photolibrary"));
    auto manager = startManager();
    auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
    KTFolderList created;
    manager->addFolders({root});
    manager->folderWithURL(QUrl::fromLocalFile(rootPath + "/Sub"), &created);
    manager->addFolders(created);
    auto file = manager->createFileWithURL(QUrl::fromLocalFile(rootPath + "/Sub/a.jpg"));
    created[0]->addFile(file);
    manager->addFiles({file});
    manager->addLibraries({manager->createLibraryWithURL(QUrl::fromLocalFile(libraryPath))}, true);

    manager->cleanDatabase();
    EXPECT_TRUE(manager->allFiles().isEmpty());
    EXPECT_TRUE(manager->allFolders().isEmpty());
    EXPECT_EQ(rowCount(QStringLiteral("DHFile")), 0);
    EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), 1);
    manager->readDataFromDatabase();
    EXPECT_EQ(manager->allFolders().size(), 1);
    EXPECT_TRUE(manager->containsFolderWithPath(rootPath));
    EXPECT_EQ(manager->numberOfLibraries(), 1);
}

// A launch's import makes its own folders where the saved list's stood, and the old ones go
// after: the path stays with the folder that holds it now.
TEST_F(KTLibraryManagerTest, AFolderRemovedAfterAnotherTookItsPathLeavesThatOneListed) {
    auto manager = startManager();
    auto root = manager->createFolderWithURL(QUrl::fromLocalFile(QStringLiteral("/R")));
    manager->addFolders({root});
    auto old = manager->createFolderWithURL(QUrl::fromLocalFile(QStringLiteral("/R/S")));
    root->addFolder(old);
    manager->addFolders({old});
    auto fresh = manager->createFolderWithURL(QUrl::fromLocalFile(QStringLiteral("/R/S")));
    root->addFolder(fresh);
    manager->addFolders({fresh});

    manager->removeFolders({old});
    EXPECT_EQ(manager->folderWithPath(QStringLiteral("/R/S")), fresh);
    EXPECT_EQ(manager->numberOfFolders(), 2);
    manager->removeFolders({fresh});
    EXPECT_FALSE(manager->containsFolderWithPath(QStringLiteral("/R/S")));
}

// Photos saved below a root folder that a launch can't find are not listed, named by where
// the catalog saw them last and how many, and kept in the catalog through every clear of the
// list: the clean at quit (with the list empty, or "Don't Save") and "Clear Photo List". With
// the folder back, a launch lists them again.
TEST_F(KTLibraryManagerTest, PhotosOfARootThatCantBeFoundAreKeptThroughEveryClear) {
    struct Case {
        const char *name;
        // How the root is lost; answers what the launch names it by.
        std::function<QString(const QString &awayPath)> lose;
        // How it is found again; none where it can't be.
        std::function<void(const QString &awayPath)> findAgain;
    };
    const auto setBookmark = [this](const QVariant &bookmark) {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(false));
        EXPECT_TRUE(database->executeUpdate(
            QStringLiteral("UPDATE DHFolder SET folderBookmark = ? WHERE folderName = 'Away'"),
            {bookmark}));
    };
    const Case cases[] = {
        {"renamed",
         [](const QString &away) {
             EXPECT_TRUE(QDir().rename(away, away + QStringLiteral(" moved")));
             return away;
         },
         [](const QString &away) {
             EXPECT_TRUE(QDir().rename(away + QStringLiteral(" moved"), away));
         }},
        {"a NULL bookmark",
         [&](const QString &) {
             setBookmark(QVariant(QMetaType(QMetaType::QByteArray)));
             return QStringLiteral("Away");
         },
         {}},
        {"a bookmark whose path is zeroed",
         [&](const QString &away) {
             QByteArray bookmark = ktplatform::createBookmarkData(away);
             std::fill(bookmark.end() - away.size(), bookmark.end(), '\0');
             setBookmark(bookmark);
             return QStringLiteral("Away");
         },
         {}},
    };
    for (const Case &lost : cases) {
        SCOPED_TRACE(lost.name);
        const auto [shownPath, awayRoot, awayPath] =
            saveShownAndAwayCatalog({"c.jpg", "d.jpg", "e.jpg"});
        const QString named = lost.lose(awayRoot);
        ASSERT_FALSE(HasFatalFailure());

        // The quit of a launch that finds nothing of them cleans the list: they stay.
        {
            auto manager = startManager();
            EXPECT_EQ(manager->numberOfFiles(), 1);
            const QList<KTUnplacedPlace> unplaced = manager->catalogOpening().unplaced;
            ASSERT_EQ(unplaced.size(), 1);
            EXPECT_EQ(unplaced.front().place, named);
            EXPECT_EQ(unplaced.front().files, 4);
            manager->cleanDatabase();
            manager->prepareToTerminate();
        }
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), 4);
        EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), 4);
        EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), 3);
        // So does the user's clear of the list, which does not show them.
        {
            auto manager = startManager();
            EXPECT_EQ(manager->numberOfFiles(), 0);
            manager->removeAllFiles();
            manager->cleanDatabase();
            manager->prepareToTerminate();
        }
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), 4);
        EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), 3);
        if (!lost.findAgain) continue;
        lost.findAgain(awayRoot);
        auto manager = startManager();
        EXPECT_EQ(manager->numberOfFiles(), 4);
        EXPECT_TRUE(manager->catalogOpening().unplaced.isEmpty());
        EXPECT_TRUE(manager->containsFolderWithPath(awayPath));
        // Listed, they go with the next clean.
        manager->cleanDatabase();
        manager->prepareToTerminate();
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), 0);
        EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), 2);
    }
}

// A catalog that earlier builds left with one place twice (a second root for a folder the
// catalog held, or a root for a folder that holds another root's) resolves both once the place is
// there. Read, it lists one record of each photo: the first place keeps its own, takes the photos
// and folders only the other had, and the rows of the other go, so that the next launch reads the
// same without merging anything.
TEST_F(KTLibraryManagerTest, ACatalogHoldingOnePlaceTwiceIsReadWithOneRecordOfEachPhoto) {
    const struct {
        const char *name;
        // The second root: the place itself again, or the folder that holds it.
        bool parent;
    } cases[] = {{"one path twice", false}, {"a root in another root's tree", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        const QString dcim = makeDirectory(QStringLiteral("Disk/DCIM"));
        makeDirectory(QStringLiteral("Disk/DCIM/Sub"));
        const QString disk = QFileInfo(dcim).path();
        std::map<QString, qint64> firstIDs;
        {
            auto manager = startManager();
            KTFolderList folders;
            KTImageList files;
            const auto folderAt = [&](const QString &path,
                                      const std::shared_ptr<KTFolder> &parent) {
                auto folder = manager->createFolderWithURL(QUrl::fromLocalFile(path));
                if (parent) parent->addFolder(folder);
                folders.append(folder);
                return folder;
            };
            const auto fileIn = [&](const std::shared_ptr<KTFolder> &folder, const QString &name) {
                auto file = manager->createFileWithURL(
                    QUrl::fromLocalFile(folder->folderPath() + QLatin1Char('/') + name));
                folder->addFile(file);
                files.append(file);
                return file;
            };
            // The first place: a.jpg, Sub/c.jpg and Sub/d.jpg.
            const auto first = folderAt(dcim, nullptr);
            const auto firstSub = folderAt(dcim + QStringLiteral("/Sub"), first);
            firstIDs[QStringLiteral("a.jpg")] = fileIn(first, QStringLiteral("a.jpg"))->fileID();
            firstIDs[QStringLiteral("c.jpg")] = fileIn(firstSub, QStringLiteral("c.jpg"))->fileID();
            firstIDs[QStringLiteral("d.jpg")] = fileIn(firstSub, QStringLiteral("d.jpg"))->fileID();
            // The second: records of its own of a.jpg and Sub/c.jpg, and b.jpg, which only it has.
            const auto second =
                c.parent ? folderAt(dcim, folderAt(disk, nullptr)) : folderAt(dcim, nullptr);
            const auto secondSub = folderAt(dcim + QStringLiteral("/Sub"), second);
            fileIn(second, QStringLiteral("a.jpg"));
            fileIn(secondSub, QStringLiteral("c.jpg"));
            fileIn(second, QStringLiteral("b.jpg"));
            manager->addFolders(folders);
            manager->addFiles(files);
            manager->prepareToTerminate();
        }
        ASSERT_EQ(rowCount(QStringLiteral("DHFile")), 6);
        for (int launch = 0; launch < 2; ++launch) {
            SCOPED_TRACE(launch == 0 ? "the launch that merges" : "the next launch");
            auto manager = startManager();
            const KTImageList files = manager->allFiles();
            QStringList paths;
            for (const auto &file : files) {
                paths.append(file->filePath());
                // The record saved first, where there were two.
                if (const auto id = firstIDs.find(file->fileName()); id != firstIDs.end()) {
                    EXPECT_EQ(file->fileID(), id->second) << file->filePath().toStdString();
                }
            }
            paths.sort();
            EXPECT_EQ(paths.join(QLatin1Char('\n')).toStdString(),
                      (QStringList{dcim + "/Sub/c.jpg", dcim + "/Sub/d.jpg", dcim + "/a.jpg",
                                   dcim + "/b.jpg"})
                          .join(QLatin1Char('\n'))
                          .toStdString());
            const auto folder = manager->folderWithPath(dcim + QStringLiteral("/Sub"));
            ASSERT_TRUE(folder);
            EXPECT_EQ(folder->numberOfFiles(), 2);
            manager->prepareToTerminate();
            EXPECT_EQ(rowCount(QStringLiteral("DHFile")), 4);
            EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), 4);
            EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), c.parent ? 3 : 2);
            EXPECT_EQ(rowCount(QStringLiteral("DHFolder WHERE parentFolderID IS NULL")), 1);
        }
    }
}

// A root folder held because it was not there at launch is taken back by an add that finds it
// again: the folder itself, the folder that holds it, or one inside it. Its own records are the
// manager's again, with their saved labels, in its folders, and held no more: a clear of the
// list now removes them, and no place is named as not found. A path elsewhere takes nothing.
TEST_F(KTLibraryManagerTest, AHeldRootIsTakenBackByAnAddThatFindsItAgain) {
    const struct {
        const char *name;
        // The path added, from the held root's.
        std::function<QString(const QString &root)> added;
        bool takes;
    } cases[] = {
        {"the folder", [](const QString &root) { return root; }, true},
        {"the folder that holds it", [](const QString &root) { return QFileInfo(root).path(); },
         true},
        {"a folder inside it", [](const QString &root) { return root + "/Sub"; }, true},
        {"a folder beside it", [](const QString &root) { return root + " else"; }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto [shownPath, awayRoot, awayPath] = saveShownAndAwayCatalog({"c.jpg", "d.jpg"});
        makeDirectory(QStringLiteral("Away else"));
        {
            auto manager = startManager();
            for (const auto &file : manager->databaseForTesting()->allFiles()) {
                file->setFileLabel(3);
                manager->updateFiles({file});
            }
            manager->prepareToTerminate();
        }
        ASSERT_TRUE(QDir().rename(awayRoot, awayRoot + QStringLiteral(" moved")));
        auto manager = startManager();
        ASSERT_EQ(manager->numberOfFiles(), 1);
        ASSERT_EQ(manager->catalogOpening().unplaced.size(), 1);
        ASSERT_TRUE(QDir().rename(awayRoot + QStringLiteral(" moved"), awayRoot));

        const KTPlacesTakenBack taken = manager->takeBackHeldPlaces({c.added(awayRoot)});
        if (!c.takes) {
            EXPECT_TRUE(taken.isEmpty());
            EXPECT_EQ(manager->numberOfFiles(), 1);
            EXPECT_EQ(manager->catalogOpening().unplaced.size(), 1);
            manager->prepareToTerminate();
            continue;
        }
        EXPECT_EQ(taken.files.size(), 3);
        EXPECT_EQ(manager->numberOfFiles(), 4);
        for (const auto &file : taken.files) {
            EXPECT_EQ(file->fileLabel(), 3);
            EXPECT_TRUE(file->filePath().startsWith(awayRoot + "/"))
                << file->filePath().toStdString();
        }
        EXPECT_TRUE(manager->containsFolderWithPath(awayRoot));
        ASSERT_TRUE(manager->folderWithPath(awayPath));
        EXPECT_EQ(manager->folderWithPath(awayPath)->numberOfFiles(), 2);
        EXPECT_TRUE(manager->catalogOpening().unplaced.isEmpty());
        EXPECT_TRUE(manager->databaseForTesting()->unplacedPlaces().isEmpty());
        // Taken once: a second add finds it among the folders.
        EXPECT_TRUE(manager->takeBackHeldPlaces({awayRoot}).isEmpty());
        NotificationRecorder recorder(*manager);
        manager->listPlacesTakenBack(taken);
        ASSERT_EQ(recorder.named(kKTLibraryManagerDidAddFiles).size(), 1);
        EXPECT_EQ(recorder.named(kKTLibraryManagerDidAddFiles)
                      .front()
                      .value(kKTLibraryManagerFilesKey)
                      .value<KTImageList>(),
                  taken.files);
        // Listed, they go with the list.
        manager->cleanDatabase();
        manager->prepareToTerminate();
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), 0);
        EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), 2);
    }
}

// The photos held because their root folder or library can't be found leave the catalog only
// when the user removes them: their file and metadata rows and the folders below their roots go,
// the roots, the libraries and the listed photos stay, and with the folder back nothing of them
// returns. Kept, they stay for the launch that finds the folder again. A removal that another
// program reading the catalog holds up is written once it lets go, at the latest by the close.
TEST_F(KTLibraryManagerTest, HeldPhotosLeaveTheCatalogOnlyWhenTheUserRemovesThem) {
    struct Case {
        const char *name;
        bool removes;
        bool heldUp;
    };
    const Case cases[] = {
        {"kept", false, false},
        {"removed", true, false},
        {"removed while another program reads the catalog", true, true},
    };
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    for (const auto &[name, removes, heldUp] : cases) {
        SCOPED_TRACE(name);
        const auto [shownPath, awayRoot, awayPath] = saveShownAndAwayCatalog({"c.jpg", "d.jpg"});
        {
            // A library that can't be found, holding one photo.
            auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
            ASSERT_TRUE(database->openReadOnly(false));
            ASSERT_TRUE(database->executeUpdate(QStringLiteral(
                "INSERT INTO DHLibrary (libraryID, libraryName, libraryType) VALUES (7, 'L', 1)")));
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFile (fileID, fileName, parentLibraryID) "
                               "VALUES (200, 'of a library.jpg', 7)")));
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFileInfo (fileID) VALUES (200)")));
        }
        ASSERT_TRUE(QDir().rename(awayRoot, awayRoot + QStringLiteral(" moved")));

        {
            LogCapture log("kt.items");
            auto manager = startManager();
            EXPECT_EQ(manager->numberOfFiles(), 1);
            ASSERT_EQ(manager->catalogOpening().unplaced.size(), 2);
            const auto other = KTSQLiteDatabase::databaseWithURL(catalogURL());
            if (heldUp) {
                ASSERT_TRUE(other->openReadOnly(true));
                ASSERT_TRUE(other->executeUpdate(QStringLiteral("BEGIN")));
                auto rows = other->executeQuery(QStringLiteral("SELECT COUNT(*) FROM DHFile"));
                ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
                rows->close();
            }
            if (removes) {
                EXPECT_EQ(manager->removeUnplacedFiles(), 4);
                EXPECT_TRUE(manager->catalogOpening().unplaced.isEmpty());
                EXPECT_EQ(manager->fileWithID(200), nullptr);
            }
            if (heldUp) {
                std::promise<void> tried;
                manager->databaseForTesting()->queueForTesting([&] { tried.set_value(); });
                tried.get_future().wait();
                EXPECT_EQ(manager->numberOfFailedWrites(), 1);
                EXPECT_EQ(rowCount(QStringLiteral("DHFile")), 5);
                ASSERT_TRUE(other->commitTransaction());
                other->close();
            }
            EXPECT_EQ(manager->numberOfFiles(), 1);
            // A save at quit writes the list as it stands, and cleans nothing.
            manager->prepareToTerminate();
            if (removes && !heldUp) {
                const QString removed =
                    QStringLiteral(
                        "Removed 4 files whose folder or library can't be found "
                        "(%1: 3, L: 1), and 1 folders below them, as the user chose in ")
                        .arg(awayRoot);
                EXPECT_TRUE(std::ranges::any_of(log.infos(), [&](const QString &line) {
                    return line.startsWith(removed);
                })) << log.infos().join(QLatin1Char('\n')).toStdString();
            }
        }
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), removes ? 1 : 5);
        EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), removes ? 1 : 5);
        EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), removes ? 2 : 3);
        EXPECT_EQ(rowCount(QStringLiteral("DHLibrary")), 1);

        // The next launch names nothing that was removed, and its clean at quit keeps what
        // stays held.
        {
            auto manager = startManager();
            EXPECT_EQ(manager->numberOfFiles(), 1);
            EXPECT_EQ(manager->catalogOpening().unplaced.size(), removes ? 0 : 2);
            manager->cleanDatabase();
            manager->prepareToTerminate();
        }
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), removes ? 0 : 4);
        EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), removes ? 2 : 3);

        ASSERT_TRUE(QDir().rename(awayRoot + QStringLiteral(" moved"), awayRoot));
        auto manager = startManager();
        EXPECT_EQ(manager->numberOfFiles(), removes ? 0 : 3);
        EXPECT_EQ(manager->catalogOpening().unplaced.size(), removes ? 0 : 1);
        manager->prepareToTerminate();
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

// A library model whose libraries, read again, list the items given, by their version ids.
class ListingLibraryModel : public KTFakeLibraryModel {
public:
    std::shared_ptr<KTLibraryInterface> makeLibrary(qint64 libraryID) const override {
        auto library = std::make_shared<KTFakeLibrary>();
        library->id = libraryID;
        library->items = items;
        return library;
    }
    std::map<qint64, std::shared_ptr<KTLibraryItemInterface>> items;
};

// Photos of a library that is found, whose masters' folder is not: the library lists them (as
// missing), so they are the list's and not held. They are not named with the photos their
// folder holds, Remove from Catalog leaves them, and Clear List takes them as any listed photo,
// while the folder's other photos stay held through both.
TEST_F(KTLibraryManagerTest, PhotosAFoundLibraryListsAreNotHeldByTheirLostFolder) {
    const auto model = std::make_shared<ListingLibraryModel>();
    ktitems::setLibraryModel(model);
    struct ModelReset {
        ~ModelReset() { ktitems::setLibraryModel(nullptr); }
    } modelReset;
    const QString masters = makeDirectory(QStringLiteral("Masters"));
    const QString below = makeDirectory(QStringLiteral("Masters/2012"));
    const QString moved = masters + QStringLiteral(" moved");
    const QString libraryPath = m_dir.filePath(QStringLiteral("Work.lrcat"));
    ASSERT_TRUE(testutils::writeFile(libraryPath, QByteArray("catalog")));
    for (const qint64 version : {1, 2}) {
        auto item = std::make_shared<KTFakeLibraryItem>();
        item->master = below + QStringLiteral("/of the library %1.jpg").arg(version);
        item->versionIDValue = version;
        model->items[version] = item;
    }
    for (const bool removes : {true, false}) {
        SCOPED_TRACE(removes ? "Remove from Catalog" : "Clear List");
        QFile::remove(catalogURL().toLocalFile());
        QDir().rename(moved, masters);
        {
            auto manager = startManager();
            auto root = manager->createFolderWithURL(QUrl::fromLocalFile(masters));
            manager->addFolders({root});
            KTFolderList created;
            auto folder = manager->folderWithURL(QUrl::fromLocalFile(below), &created);
            manager->addFolders(created);
            auto library = manager->createLibraryWithURL(QUrl::fromLocalFile(libraryPath));
            ASSERT_NE(library, nullptr);
            manager->addLibraries({library}, true);
            KTImageList files;
            for (const auto &[version, item] : model->items) {
                auto file = manager->createFileWithURL(QUrl::fromLocalFile(item->masterPath()));
                folder->addFile(file);
                library->addFile(file);
                file->setParentLibraryItemID(version);
                files.append(file);
            }
            auto own = manager->createFileWithURL(QUrl::fromLocalFile(below + "/own.jpg"));
            folder->addFile(own);
            files.append(own);
            manager->addFiles(files);
            manager->prepareToTerminate();
        }
        ASSERT_TRUE(QDir().rename(masters, moved));
        {
            auto manager = startManager();
            EXPECT_EQ(manager->numberOfFiles(), 2);
            const QList<KTUnplacedPlace> unplaced = manager->catalogOpening().unplaced;
            ASSERT_EQ(unplaced.size(), 1);
            EXPECT_EQ(unplaced.front().place, masters);
            EXPECT_EQ(unplaced.front().files, 1);
            if (removes) {
                EXPECT_EQ(manager->removeUnplacedFiles(), 1);
                EXPECT_EQ(manager->numberOfFiles(), 2);
                manager->updateFiles(manager->allFiles());
            } else {
                manager->removeAllFiles();
                manager->cleanDatabase();
            }
            manager->prepareToTerminate();
        }
        // Removed, the own photo goes and the folder that holds the library's stays; cleared,
        // the own photo stays held and the library's go.
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), removes ? 2 : 1);
        EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), removes ? 2 : 1);
        EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), 2);

        ASSERT_TRUE(QDir().rename(moved, masters));
        auto manager = startManager();
        EXPECT_EQ(manager->numberOfFiles(), removes ? 2 : 1);
        EXPECT_TRUE(manager->catalogOpening().unplaced.isEmpty());
        for (const auto &file : manager->allFiles())
            EXPECT_EQ(file->parentLibraryID().has_value(), removes)
                << file->filePath().toStdString();
        manager->prepareToTerminate();
    }
}

// A library that can't be found is named by the path it was saved at, as a root folder is: two
// disks may each hold a library of the same name.
TEST_F(KTLibraryManagerTest, ALibraryThatCantBeFoundIsNamedByItsSavedPath) {
    ScopedFakeLibraryModel model;
    const QString libraryPath = makeDirectory(QStringLiteral("Disk/Family.photolibrary"));
    {
        auto manager = startManager();
        auto library = manager->createLibraryWithURL(QUrl::fromLocalFile(libraryPath));
        ASSERT_NE(library, nullptr);
        manager->addLibraries({library}, true);
        auto file = manager->createFileWithURL(QUrl::fromLocalFile(libraryPath + "/a.jpg"));
        library->addFile(file);
        manager->addFiles({file});
        manager->prepareToTerminate();
    }
    ASSERT_TRUE(QDir().rename(QFileInfo(libraryPath).path(), m_dir.filePath("Unmounted")));
    auto manager = startManager();
    const QList<KTUnplacedPlace> unplaced = manager->catalogOpening().unplaced;
    ASSERT_EQ(unplaced.size(), 1);
    EXPECT_EQ(unplaced.front().place, libraryPath);
    EXPECT_EQ(unplaced.front().files, 1);
}

// A file row whose folder id names no folder of the catalog (0, below zero, an id no row has,
// or a folder whose parent is lost) and that belongs to no library can never be shown: it is
// left out of memory, told in the log, and gone with the next clean. One of a library the
// catalog holds is kept as a library's photo.
TEST_F(KTLibraryManagerTest, FileRowsThatNoFolderHoldsAreLeftOut) {
    saveCatalogOfOneFile();
    {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        ASSERT_TRUE(database->openReadOnly(false));
        ASSERT_TRUE(database->executeUpdate(QStringLiteral(
            "INSERT INTO DHFolder (folderID, folderName, parentFolderID) VALUES (40, 'Cut', 39)")));
        ASSERT_TRUE(database->executeUpdate(QStringLiteral(
            "INSERT INTO DHLibrary (libraryID, libraryName, libraryType) VALUES (7, 'L', 1)")));
        const QVariantList strays = {0, -3, 999, 40};
        for (qsizetype i = 0; i < strays.size(); ++i) {
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFile (fileID, fileName, parentFolderID) "
                               "VALUES (?, 'stray.jpg', ?)"),
                {100 + i, strays[i]}));
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFileInfo (fileID) VALUES (?)"), {100 + i}));
        }
        ASSERT_TRUE(database->executeUpdate(
            QStringLiteral("INSERT INTO DHFile (fileID, fileName, parentLibraryID) "
                           "VALUES (200, 'of a library.jpg', 7)")));
    }
    {
        LogCapture log("kt.items");
        auto manager = startManager();
        EXPECT_EQ(manager->numberOfFiles(), 1);
        for (qint64 stray = 100; stray < 104; ++stray)
            EXPECT_EQ(manager->fileWithID(stray), nullptr) << stray;
        EXPECT_NE(manager->fileWithID(200), nullptr);
        EXPECT_TRUE(log.warnings().contains(
            QStringLiteral("Left out 4 files that no folder or library of the catalog holds")))
            << log.warnings().join(QLatin1Char('\n')).toStdString();
        manager->cleanDatabase();
        manager->prepareToTerminate();
    }
    EXPECT_EQ(rowCount(QStringLiteral("DHFile")), 1);
    EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), 0);
}

TEST_F(KTLibraryManagerTest, FolderWithURLMakesTheMissingFoldersBelowAKnownOne) {
    auto manager = startManager();
    auto a = manager->createFolderWithURL(QUrl::fromLocalFile(QStringLiteral("/A")));
    manager->addFolders({a});

    KTFolderList created;
    const auto c = manager->folderWithURL(QUrl::fromLocalFile("/A/B/C"), &created);
    ASSERT_EQ(created.size(), 2);
    EXPECT_EQ(created[0]->folderPath(), "/A/B");
    EXPECT_EQ(created[1], c);
    EXPECT_EQ(c->folderName(), "C");
    EXPECT_EQ(c->parentFolder(), created[0]);
    EXPECT_EQ(created[0]->parentFolder(), a);
    EXPECT_EQ(manager->numberOfFolders(), 1);
    EXPECT_EQ(manager->folderWithURL(QUrl::fromLocalFile("/A/B/C"), nullptr), nullptr);

    // Nothing of the photo list above: the climb ends at the root of the file system, which is
    // where every folder added on its own ends, so no fault is logged.
    LogCapture log("kt.items");
    KTFolderList none;
    EXPECT_EQ(manager->folderWithURL(QUrl::fromLocalFile("/Z/Y"), &none), nullptr);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

TEST_F(KTLibraryManagerTest, LibrariesAreMadeThroughTheModelAndFoundByExactPath) {
    auto withoutModel = startManager();
    EXPECT_EQ(withoutModel->createLibraryWithURL(QUrl::fromLocalFile("/P/Family.photolibrary")),
              nullptr);
    withoutModel.reset();

    ScopedFakeLibraryModel model;
    auto manager = startManager();
    struct Case {
        QString path, name, title;
        qint64 type;
    };
    const Case cases[] = {
        {"/Pictures/Family.photolibrary", "Family.photolibrary", "Family", 1},
        {"/Pictures/Work.LRCAT", "Work.LRCAT", "Work", 3},
        {"/Pictures/Studio.aplibrary", "Studio.aplibrary", "Studio", 2},
    };
    for (const Case &c : cases) {
        const auto library = manager->createLibraryWithURL(QUrl::fromLocalFile(c.path));
        ASSERT_NE(library, nullptr) << c.path.toStdString();
        EXPECT_EQ(library->libraryName(), c.name);
        EXPECT_EQ(library->title(), c.title);
        EXPECT_EQ(library->libraryType(), c.type);
        EXPECT_EQ(library->libraryPath(), c.path);
        EXPECT_EQ(library->libraryVersion(), "9.0");
        EXPECT_EQ(library->icon(), KTLibraryManager::libraryImageForType(c.type, false));
    }
    EXPECT_EQ(manager->createLibraryWithURL(QUrl::fromLocalFile("/Pictures/Folder")), nullptr);

    manager->addLibraries(
        {manager->createLibraryWithURL(QUrl::fromLocalFile("/Pictures/Lib.photolibrary"))}, false);
    EXPECT_TRUE(manager->containsLibraryWithPath("/Pictures/Lib.photolibrary"));
    EXPECT_FALSE(manager->containsLibraryWithPath("/pictures/lib.photolibrary"));
}

// Folder access.

std::shared_ptr<KTFakeLibraryItem> referencedItem(const QString &master) {
    auto item = std::make_shared<KTFakeLibraryItem>();
    item->master = master;
    item->isReferenced = true;
    return item;
}

TEST_F(KTLibraryManagerTest, ReferencedMastersOnOneVolumeGetOneGrantAndTheirOwnFolders) {
    const QString volume = makeDirectory(QStringLiteral("Volumes/Photos"));
    makeDirectory(QStringLiteral("Volumes/Photos/2012/Trip"));
    makeDirectory(QStringLiteral("Volumes/Photos/2013/Home"));
    auto manager = startManager();
    NotificationRecorder recorder(*manager);
    const auto trip = referencedItem(volume + "/2012/Trip/a.jpg");
    const auto trip2 = referencedItem(volume + "/2012/Trip/b.jpg");
    const auto home = referencedItem(volume + "/2013/Home/c.jpg");
    const auto inside = std::make_shared<KTFakeLibraryItem>();  // no master path

    manager->processReferencedLibraryItems({trip, home, inside, trip2});

    EXPECT_EQ(recorder.named(kKTLibraryManagerWillShowGrantAccess).size(), 1);
    const auto did = recorder.named(kKTLibraryManagerDidShowGrantAccess);
    ASSERT_EQ(did.size(), 1);
    EXPECT_EQ(did[0].value(kKTLibraryManagerURLKey).toUrl(), QUrl::fromLocalFile(volume));
    QStringList paths;
    for (const auto &folder : manager->allFolders()) paths.append(folder->folderPath());
    paths.sort();
    EXPECT_EQ(paths, (QStringList{volume, volume + "/2012", volume + "/2012/Trip", volume + "/2013",
                                  volume + "/2013/Home"}));
    const auto tripFolder = manager->folderWithPath(volume + "/2012/Trip");
    const auto homeFolder = manager->folderWithPath(volume + "/2013/Home");
    EXPECT_EQ(trip->folderID(), tripFolder->folderID());
    EXPECT_EQ(trip2->folderID(), tripFolder->folderID());
    EXPECT_EQ(home->folderID(), homeFolder->folderID());
    EXPECT_EQ(inside->folderID(), std::nullopt);
    EXPECT_EQ(manager->folderWithPath(volume)->parentFolderID(), std::nullopt);

    // A second library on the same volume: the root covers it, no request.
    recorder.notifications.clear();
    makeDirectory(QStringLiteral("Volumes/Photos/2014"));
    const auto later = referencedItem(volume + "/2014/d.jpg");
    manager->processReferencedLibraryItems({later});
    EXPECT_TRUE(recorder.named(kKTLibraryManagerWillShowGrantAccess).isEmpty());
    EXPECT_EQ(later->folderID(), manager->folderWithPath(volume + "/2014")->folderID());

    // The grant is a root of the catalog: it comes back with the next start.
    manager->prepareToTerminate();
    manager = startManager();
    EXPECT_EQ(manager->numberOfFolders(), 6);
}

TEST_F(KTLibraryManagerTest, MastersOnTwoVolumesGetOneGrantEach) {
    const QString first = makeDirectory(QStringLiteral("One/Pictures"));
    const QString second = makeDirectory(QStringLiteral("Two/Pictures"));
    auto manager = startManager();
    manager->setVolumeIdentifierForTesting([&](const QString &path) -> std::optional<quint64> {
        if (path.startsWith(first)) return 1;
        if (path.startsWith(second)) return 2;
        return std::nullopt;
    });
    NotificationRecorder recorder(*manager);
    const auto a = referencedItem(first + "/a.jpg");
    const auto b = referencedItem(second + "/b.jpg");
    const auto nowhere = referencedItem(m_dir.filePath("Three/c.jpg"));
    manager->processReferencedLibraryItems({a, b, nowhere});
    EXPECT_EQ(recorder.named(kKTLibraryManagerWillShowGrantAccess).size(), 2);
    EXPECT_EQ(a->folderID(), manager->folderWithPath(first)->folderID());
    EXPECT_EQ(b->folderID(), manager->folderWithPath(second)->folderID());
    EXPECT_EQ(a->folderURL(), QUrl::fromLocalFile(first));
    EXPECT_EQ(nowhere->folderID(), std::nullopt);
}

TEST_F(KTLibraryManagerTest, AccessToAMissingFolderIsNeitherAskedNorGranted) {
    auto manager = startManager();
    NotificationRecorder recorder(*manager);
    EXPECT_TRUE(
        manager->acquireAccessToFolderAtURL(QUrl::fromLocalFile(m_dir.filePath("none"))).isEmpty());
    EXPECT_TRUE(recorder.notifications.isEmpty());
}

// iPhoto and Aperture.

class KTLibraryScriptingTest : public KTLibraryManagerTest {
protected:
    void SetUp() override {
        m_manager = startManager();
        auto library = std::make_shared<KTFakeLibrary>();
        library->id = 1;
        library->url = QUrl::fromLocalFile(QStringLiteral("/P/My \"Best\" \\ Lib.photolibrary"));
        m_library = library;
        m_file = KTImage::imageWithID(5);
        m_file->setFileName(QStringLiteral("IMG_7.JPG"));
        m_item = std::make_shared<KTFakeLibraryItem>();
        m_item->versionIDValue = 1234;
        m_item->versionUUIDText = QStringLiteral("uu\"id\\1");
        m_item->versionNameText = QStringLiteral("IMG_7");
        m_file->setRepresentedLibraryItem(m_item);
        library->addFile(m_file);
    }

    ScopedPlatformFake<KTRecordingAlertPresenter> m_presenter;
    std::unique_ptr<KTLibraryManager> m_manager;
    std::shared_ptr<KTLibraryInterface> m_library;
    std::shared_ptr<KTImage> m_file;
    std::shared_ptr<KTFakeLibraryItem> m_item;
};

TEST_F(KTLibraryScriptingTest, WithoutIPhotoRevealingShowsTheOpenFailureAndSelectsNothing) {
    m_manager->revealItemInIPhoto(*m_file);
    const auto errors = m_presenter->presentedErrors();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].domain(), kKTOSStatusErrorDomain);
    EXPECT_EQ(errors[0].code(), -10814);
    EXPECT_EQ(errors[0].localizedDescription(),
              QStringLiteral("“My \"Best\" \\ Lib” could not be opened in iPhoto."));
    EXPECT_EQ(errors[0].localizedRecoverySuggestion(),
              "iPhoto is not installed. Please close iPhoto, and then try again.");

    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    runner->failing = QStringList{QStringLiteral("open")};
    runner->errorInfo = {{kKTScriptErrorNumberKey, -10814}};
    m_manager->revealItemInIPhoto(*m_file);
    EXPECT_EQ(runner->recordedScripts().size(), 1);
    EXPECT_EQ(m_presenter->presentedErrors().back().localizedRecoverySuggestion(),
              "Please close iPhoto, and then try again.");
}

TEST_F(KTLibraryScriptingTest, ScriptsCarryTheEscapedPathTheUUIDAndThePhotoID) {
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    m_manager->revealItemInIPhoto(*m_file);
    m_manager->revealItemInAperture(*m_file);
    EXPECT_EQ(runner->recordedScripts(),
              (QStringList{
                  " tell application \"iPhoto\" \n   open \"/P/My \\\"Best\\\" \\\\ "
                  "Lib.photolibrary\" \n end tell \n",
                  " tell application \"iPhoto\" \n   activate \n   select photo id 4294968530 in "
                  "photo library album \n end tell \n",
                  " tell application \"Aperture\" \n   open \"/P/My \\\"Best\\\" \\\\ "
                  "Lib.photolibrary\" \n end tell \n",
                  " tell application \"Aperture\" \n   activate \n   reveal (image version id "
                  "\"uu\\\"id\\\\1\") \n end tell \n"}));
    EXPECT_TRUE(m_presenter->presentedErrors().empty());
}

TEST_F(KTLibraryScriptingTest, AFailingRevealShowsTheScriptsMessageBeforeTheSuggestion) {
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    runner->failing = QStringList{QStringLiteral("select photo")};
    runner->errorInfo = {{kKTScriptErrorNumberKey, -1728},
                         {kKTScriptErrorMessageKey, QStringLiteral("Can’t get photo id.")}};
    m_manager->revealItemInIPhoto(*m_file);
    const auto errors = m_presenter->presentedErrors();
    ASSERT_EQ(errors.size(), 1U);
    EXPECT_EQ(errors[0].code(), -1728);
    EXPECT_EQ(
        errors[0].localizedDescription(),
        QStringLiteral("“%1” could not be revealed in iPhoto.").arg(m_file->browserItemTitle()));
    EXPECT_EQ(errors[0].localizedRecoverySuggestion(),
              "Can’t get photo id. Please close iPhoto, and then try again.");
}

TEST_F(KTLibraryScriptingTest, AnItemWithoutALibraryLocationDoesNothing) {
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    const auto orphan = KTImage::imageWithID(9);
    m_manager->revealItemInIPhoto(*orphan);
    m_manager->revealLibraryItemInAperture(*m_item);  // library 1 is not in the catalog
    EXPECT_TRUE(runner->recordedScripts().isEmpty());
    EXPECT_TRUE(m_presenter->presentedErrors().empty());
}

TEST(KTLibraryIconsTest, IconsByTypeAndSelection) {
    using Icon = QImage (*)(qint64, bool);
    const QImage folder = KTLibraryManager::albumImageForType(0, false);
    ASSERT_FALSE(folder.isNull());
    EXPECT_EQ(folder.size(), QSize(16, 16));
    const auto named = [](const char *name) {
        return QImage(QStringLiteral(":/dupehound/icons/%1.png").arg(QLatin1String(name)));
    };
    struct Case {
        Icon icon;
        const char *iPhoto, *iPhotoSelected, *aperture, *apertureSelected, *lightroom;
    };
    const Case cases[] = {
        {&KTLibraryManager::albumImageForType, "sl-icon-small_album", "sl-icon-small_album-sel",
         "SL-album", "SL-album_S", "lr_icon_folder"},
        {&KTLibraryManager::folderImageForType, "sl-icon-small_folder", "sl-icon-small_folder-sel",
         "SL-folder", "SL-folder_S", "lr_icon_folder"},
        {&KTLibraryManager::projectsImageForType, "sl-icon-small_events",
         "sl-icon-small_events-sel", "SL-allProjects", "SL-allProjects_S", nullptr},
        {&KTLibraryManager::projectImageForType, "sl-icon-small_event", "sl-icon-small_event-sel",
         "SL-project", "SL-project_S", nullptr},
        {&KTLibraryManager::libraryImageForType, "iPhotoLibraryIcon16x16", "iPhotoLibraryIcon16x16",
         "ApertureLibraryIcon16x16", "ApertureLibraryIcon16x16", "LightroomLibraryIcon16x16"},
        {&KTLibraryManager::lastImportImageForType, "sl-icon-small_lastImport",
         "sl-icon-small_lastImport-sel", "SL-LastImport", "SL-LastImport_S", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iPhoto);
        EXPECT_FALSE(named(c.iPhoto).isNull());
        EXPECT_EQ(c.icon(1, false), named(c.iPhoto));
        EXPECT_EQ(c.icon(1, true), named(c.iPhotoSelected));
        EXPECT_EQ(c.icon(2, false), named(c.aperture));
        EXPECT_EQ(c.icon(2, true), named(c.apertureSelected));
        for (bool selected : {false, true}) {
            EXPECT_EQ(c.icon(3, selected), c.lightroom ? named(c.lightroom) : folder);
            EXPECT_EQ(c.icon(0, selected), folder);
            EXPECT_EQ(c.icon(4, selected), folder);
        }
    }
    EXPECT_NE(KTLibraryManager::albumImageForType(1, false),
              KTLibraryManager::albumImageForType(1, true));
}

}  // namespace
