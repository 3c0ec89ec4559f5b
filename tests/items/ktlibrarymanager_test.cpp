/*
 * Runs a KTLibraryManager against a catalog file and folders on disk, and checks what it
 * announces, what survives a restart and what cleaning leaves behind. Files and folders are first
 * created by the manager, then attached to their parent folder, and only then added to its lists.
 * Managers in one test share the catalog path, so an inner scope ends the first one before the
 * next one starts. Rows are counted in the catalog itself, which shows what was written and not
 * just what is held in memory.
 */
#include "items/ktlibrarymanager.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "librarymanagertest.h"
#include "support/ktfakelibrarymodel.h"

namespace {

using librarymanagertests::KTLibraryManagerTest;
using librarymanagertests::NotificationRecorder;

TEST_F(KTLibraryManagerTest, PreparingTwiceOpensTheCatalogOnce) {
    // Built directly and not with startManager(), so that both calls of prepareToUse() are made
    // here.
    KTLibraryManager manager(catalogURL());
    manager.prepareToUse();
    const auto first = manager.databaseForTesting();
    ASSERT_NE(first, nullptr);
    manager.prepareToUse();
    // The same handle as before shows that the second call kept the open catalog. After
    // terminating, the manager holds none.
    EXPECT_EQ(manager.databaseForTesting(), first);
    manager.prepareToTerminate();
    EXPECT_EQ(manager.databaseForTesting(), nullptr);
}

TEST_F(KTLibraryManagerTest, ChangesPostOnceWithTheBatchWithoutDuplicates) {
    auto manager = startManager();
    NotificationRecorder recorder(*manager);
    // Creating a file only makes the object, with name and path taken from the URL. It posts
    // nothing and does not list the file: the first notification comes from addFiles.
    const auto a = manager->createFileWithURL(QUrl::fromLocalFile("/p/a.jpg"));
    const auto b = manager->createFileWithURL(QUrl::fromLocalFile("/p/b.jpg"));
    EXPECT_EQ(a->fileName(), "a.jpg");
    EXPECT_EQ(a->filePath(), "/p/a.jpg");
    EXPECT_EQ(a->mediaSource(), KTMediaSource::FileSystem);

    manager->addFiles({a, b, a});
    // An empty list posts nothing, which is why a single notification is expected after the two
    // calls.
    manager->addFiles({});
    ASSERT_EQ(recorder.notifications.size(), 1);
    EXPECT_EQ(recorder.notifications[0].name(), kKTLibraryManagerDidAddFiles);
    EXPECT_EQ(recorder.notifications[0].value(kKTLibraryManagerFilesKey).value<KTImageList>(),
              (KTImageList{a, b}));
    EXPECT_EQ(manager->numberOfFiles(), 2);

    manager->removeAllFiles();
    ASSERT_EQ(recorder.notifications.size(), 2);
    EXPECT_EQ(recorder.notifications[1].name(), kKTLibraryManagerDidRemoveFiles);
    // Clearing the list sends no files along, so a listener can't learn from the notification
    // which ones went.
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
        // Appended last, so it becomes file 301. The lookup by kFiles + 1 after the restart
        // depends on this order.
        files.append(lost);
        manager->addFiles(files);
        // Has to come before the rows are counted: writes are queued, and the counts are sure only
        // once terminating has waited for them.
        manager->prepareToTerminate();
        // Every queued write is in the file when terminating returns.
        EXPECT_EQ(rowCount(QStringLiteral("DHFile")), kFiles + 1);
        EXPECT_EQ(rowCount(QStringLiteral("DHFileInfo")), kFiles + 1);
    }
    // Done between the two runs, so the next start finds a saved root whose folder no longer
    // exists and lists one folder instead of two.
    ASSERT_TRUE(QDir(gonePath).removeRecursively());

    auto manager = startManager();
    EXPECT_EQ(manager->numberOfFiles(), kFiles);
    EXPECT_EQ(manager->numberOfFolders(), 1);
    EXPECT_TRUE(manager->containsFolderWithPath(rootPath));
    // Ids start at 1 in a new catalog and follow the order of adding, so 1 is 0.jpg.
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
        // The plain case first: a usable catalog is writable and nothing is moved. This manager is
        // gone before the file is overwritten below.
        auto manager = startManager();
        const KTCatalogOpening opening = manager->catalogOpening();
        EXPECT_TRUE(opening.writable);
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
    }
    {
        QFile catalog(catalogURL().toLocalFile());
        // Replaces the catalog with 4096 bytes that are no database. The inner scope closes the
        // file, so the bytes are on disk before the next manager opens it.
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
        // The unusable file is kept byte for byte under its new name, while a fresh catalog takes
        // its place and can be written.
        EXPECT_EQ(moved.readAll(), QByteArray(4096, 'x'));
    }
    {
        // The catalog's folder can't be made: a file stands in its way.
        QFile blocker(m_dir.filePath(QStringLiteral("Blocked")));
        // Opening for writing creates a plain file named Blocked, so no directory of that name can
        // be made for the catalog path below it.
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
        KTLibraryManager manager(
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Blocked/Library.dhlib"))));
        manager.prepareToUse();
        const KTCatalogOpening opening = manager.catalogOpening();
        EXPECT_FALSE(opening.writable);
        // No catalog existed at that path, so there was nothing to move aside, and the manager
        // reports only that it can't write.
        EXPECT_TRUE(opening.movedAsidePath.isEmpty());
    }
}

TEST_F(KTLibraryManagerTest, CleaningEmptiesThePhotoListButKeepsRootsAndLibraries) {
    // Declared before the manager, so the fake model is still in place while the manager is
    // destroyed.
    ScopedFakeLibraryModel model;
    const QString rootPath = makeDirectory(QStringLiteral("R"));
    const QString libraryPath = makeDirectory(QStringLiteral("Family.photolibrary"));
    auto manager = startManager();
    auto root = manager->createFolderWithURL(QUrl::fromLocalFile(rootPath));
    KTFolderList created;
    manager->addFolders({root});
    // Sub is not known yet, so it is made below the root and handed back through created. The
    // caller still has to add it to the manager's list.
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
    // The one row left is the root's: the row for Sub went with the files, although the folder
    // list in memory is empty.
    EXPECT_EQ(rowCount(QStringLiteral("DHFolder")), 1);
    // Reading again brings the root back from its remaining row, so cleaning forgets what was
    // found below a root but not the root itself.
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
    // A second folder object with the same path, added while old is still listed, so the path now
    // leads to fresh.
    auto fresh = manager->createFolderWithURL(QUrl::fromLocalFile(QStringLiteral("/R/S")));
    root->addFolder(fresh);
    manager->addFolders({fresh});

    // Removing old must take away the path entry only if it still points to old. Dropping it by
    // path alone would make fresh impossible to find though it is still listed.
    manager->removeFolders({old});
    EXPECT_EQ(manager->folderWithPath(QStringLiteral("/R/S")), fresh);
    // The root and fresh are left.
    EXPECT_EQ(manager->numberOfFolders(), 2);
    // Now the folder that holds the path goes, and the path goes with it.
    manager->removeFolders({fresh});
    EXPECT_FALSE(manager->containsFolderWithPath(QStringLiteral("/R/S")));
}

}  // namespace
