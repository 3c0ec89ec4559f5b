#include "libraries/ktimportoperation.h"

#include <memory>
#include <vector>

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "importoperationtest.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "support/testutils.h"

namespace {

using importoperationtests::imageTypes;
using importoperationtests::KTImportOperationTest;
using importoperationtests::pathsOf;

// Paths added together that are one place on disk, however spelled (here through a link to the
// folder above), become one root, spelled as the first of them, and each photo one record: two
// roots of one folder would list every photo twice, each copy with its own lock and mark.
TEST_F(KTImportOperationTest, PathsAddedTogetherThatAreOnePlaceBecomeOneRootSpelledAsTheFirst) {
    makeJPEG(QStringLiteral("D/DCIM/p1.jpg"));
    makeJPEG(QStringLiteral("D/DCIM/p2.jpg"));
    ASSERT_TRUE(QFile::link(path("D"), path("Dlink")));
    const struct {
        const char *name;
        QStringList added;
        QString root;
        QString photos;
    } cases[] = {
        {"the folder, then through the link", {"D/DCIM", "Dlink/DCIM"}, "D/DCIM", "D/DCIM"},
        {"through the link, then the folder", {"Dlink/DCIM", "D/DCIM"}, "Dlink/DCIM", "Dlink/DCIM"},
        {"one spelling twice", {"D/DCIM", "D/DCIM"}, "D/DCIM", "D/DCIM"},
        {"the folder above, then the folder through the link", {"D", "Dlink/DCIM"}, "D", "D/DCIM"},
        {"the folder through the link, then the folder above",
         {"Dlink/DCIM", "D"},
         "Dlink",
         "Dlink/DCIM"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto operation = importOf(c.added);
        run(operation);
        QStringList roots;
        for (const auto &folder : operation->createdFolders()) {
            if (!folder->parentFolder()) roots.append(folder->folderPath());
        }
        EXPECT_EQ(roots, QStringList{path(c.root)});
        EXPECT_EQ(pathsOf(operation->createdFiles()),
                  (QStringList{path(c.photos + "/p1.jpg"), path(c.photos + "/p2.jpg")}));
        for (const auto &file : operation->createdFiles())
            EXPECT_EQ(file->parentFolder()->folderPath(), path(c.photos));
    }
}

TEST_F(KTImportOperationTest, APlainFileMergedWithALibraryItemIsUpdatedNotMadeTwice) {
    // A library in the catalog, and a plain catalog file that is the master of one of its items.
    ASSERT_TRUE(QDir().mkpath(path("Family.photolibrary")));
    const auto library =
        m_manager->createLibraryWithURL(QUrl::fromLocalFile(path("Family.photolibrary")));
    ASSERT_NE(library, nullptr);
    m_manager->addLibraries({library}, true);
    const QString plainPath = makeJPEG(QStringLiteral("Masters/plain.jpg"));
    const QString newPath = makeJPEG(QStringLiteral("Masters/new.jpg"));
    const auto plain = m_manager->createFileWithURL(QUrl::fromLocalFile(plainPath));
    m_manager->addFiles({plain});

    auto itemFor = [&](const QString &master, qint64 versionID) {
        auto item = KTLibraryItem::itemWithLibrary(library.get());
        item->setMasterPath(master);
        item->setVersionID(versionID);
        return item;
    };
    const std::vector<std::shared_ptr<KTLibraryItem>> items = {itemFor(plainPath, 7),
                                                               itemFor(newPath, 8)};
    auto operation = std::make_shared<KTImportOperation>(*m_manager);
    operation->setImportItems(items);
    operation->setAllowedTypes(imageTypes());
    const QList<KTNotification> posted = run(operation);
    store(posted);

    EXPECT_EQ(operation->updatedFiles(), KTImageList{plain});
    EXPECT_EQ(plain->parentLibraryID(), library->libraryID());
    EXPECT_EQ(plain->libraryItemUUID(), items[0]->uuid());
    ASSERT_EQ(operation->createdFiles().size(), 1);
    EXPECT_EQ(operation->createdFiles().first()->libraryItemUUID(), items[1]->uuid());
    EXPECT_TRUE(library->containsFile(operation->createdFiles().first()));
    // The update notification carried the list as it stood when it was posted: the merge came
    // later and is reported by the finish notification only.
    const KTNotification update = posted[1];
    ASSERT_EQ(update.name(), kKTImportOperationDidUpdateFilesNotification);
    EXPECT_TRUE(update.value(kKTImportOperationUpdatedFilesKey).value<KTImageList>().isEmpty());
    EXPECT_EQ(posted.last().value(kKTImportOperationUpdatedFilesKey).value<KTImageList>(),
              KTImageList{plain});

    // The same items again make nothing.
    auto again = std::make_shared<KTImportOperation>(*m_manager);
    again->setImportItems(items);
    run(again);
    EXPECT_TRUE(again->createdFiles().isEmpty());
    EXPECT_TRUE(again->updatedFiles().isEmpty());
}

// Library items whose masters lie in a root folder the catalog holds but did not find at launch
// (the folder is back since): the root is taken back, and the items become its saved records of
// their masters, with the user's lock and mark, however the library spells the folder; a master
// the root has no record of is made in the root's folder.
TEST_F(KTImportOperationTest, LibraryItemsTakeBackTheHeldRootOfTheirMasters) {
    const QString m = path("M");
    makeJPEG(QStringLiteral("M/p0.jpg"));
    makeJPEG(QStringLiteral("M/p1.jpg"));
    {
        auto root = m_manager->createFolderWithURL(QUrl::fromLocalFile(m));
        m_manager->addFolders({root});
        KTImageList files;
        for (const char *name : {"p0.jpg", "p1.jpg"}) {
            auto file = m_manager->createFileWithURL(QUrl::fromLocalFile(m + "/" + name));
            root->addFile(file);
            files.append(file);
        }
        files[0]->setLocked(true);
        files[1]->setMarked(true);
        m_manager->addFiles(files);
        m_manager->prepareToTerminate();
    }
    ASSERT_TRUE(QDir().rename(m, path("M away")));
    m_manager = std::make_unique<KTLibraryManager>(
        QUrl::fromLocalFile(path(QStringLiteral("Catalog/Library.dhlib"))));
    m_manager->prepareToUse();
    m_manager->readDataFromDatabase();
    ASSERT_EQ(m_manager->numberOfFiles(), 0);
    ASSERT_TRUE(QDir().rename(path("M away"), m));
    makeJPEG(QStringLiteral("M/new.jpg"));
    ASSERT_TRUE(QFile::link(m, path("Mlink")));
    ASSERT_TRUE(QDir().mkpath(path("Family.photolibrary")));
    const auto library =
        m_manager->createLibraryWithURL(QUrl::fromLocalFile(path("Family.photolibrary")));
    ASSERT_NE(library, nullptr);
    m_manager->addLibraries({library}, true);

    std::vector<std::shared_ptr<KTLibraryItem>> items;
    for (const QString &master : {m + "/p0.jpg", path("Mlink/p1.jpg"), path("Mlink/new.jpg")}) {
        auto item = KTLibraryItem::itemWithLibrary(library.get());
        item->setMasterPath(master);
        item->setVersionID(qint64(items.size()) + 1);
        items.push_back(item);
    }
    auto operation = std::make_shared<KTImportOperation>(*m_manager);
    operation->setImportItems(items);
    operation->setAllowedTypes(imageTypes());
    const QList<KTNotification> posted = run(operation);
    store(posted);

    ASSERT_GE(posted.size(), 2);
    ASSERT_EQ(posted[1].name(), kKTImportOperationDidTakeBackPlacesNotification);
    const auto taken = posted[1].value(kKTImportOperationTakenBackFilesKey).value<KTImageList>();
    ASSERT_EQ(taken.size(), 2);
    EXPECT_EQ(operation->updatedFiles().size(), 2);
    for (const auto &file : operation->updatedFiles()) {
        EXPECT_TRUE(taken.contains(file));
        EXPECT_EQ(file->parentLibraryID(), library->libraryID());
        EXPECT_EQ(file->isLocked(), file->fileName() == QStringLiteral("p0.jpg"));
        EXPECT_EQ(file->isMarked(), file->fileName() == QStringLiteral("p1.jpg"));
    }
    ASSERT_EQ(operation->createdFiles().size(), 1);
    const auto made = operation->createdFiles().first();
    EXPECT_EQ(made->filePath(), path("Mlink/new.jpg"));
    const auto folder = m_manager->folderWithPath(m);
    ASSERT_TRUE(folder);
    EXPECT_EQ(made->parentFolderID(), folder->folderID());
    EXPECT_EQ(folder->numberOfFiles(), 3);
    EXPECT_TRUE(operation->createdFolders().isEmpty());
    EXPECT_EQ(m_manager->numberOfFiles(), 3);
}

TEST_F(KTImportOperationTest, ADroppedFolderThatIsALinkImportsWhatItPointsTo) {
    const QString photo = makeJPEG(QStringLiteral("Disk/Photos/Trip/a.jpg"));
    makeJPEG(QStringLiteral("Elsewhere/b.jpg"));
    // A link inside the dropped folder is still passed over.
    ASSERT_TRUE(QFile::link(path("Elsewhere"), path("Disk/Photos/Trip/more")));
    ASSERT_TRUE(QFile::link(path("Disk/Photos"), path("Photos")));

    const auto operation = importOf({QStringLiteral("Photos")});
    run(operation);
    EXPECT_EQ(pathsOf(operation->createdFolders()),
              (QStringList{path("Disk/Photos"), path("Disk/Photos/Trip")}));
    EXPECT_EQ(pathsOf(operation->createdFiles()), QStringList{photo});
}

// A bind mount of a listed root's folder, added: it is that folder, spelled as the catalog spells
// it, so its photos are the catalog's records there and a new one joins that folder; no second
// root is made.
TEST_F(KTImportOperationTest, ABindMountOfAListedFolderIsAddedAsThatFolder) {
    const QString listed = makeJPEG(QStringLiteral("D/DCIM/a.jpg"));
    store(run(importOf({QStringLiteral("D")})));
    const auto dcim = m_manager->folderWithPath(path("D/DCIM"));
    ASSERT_TRUE(dcim);
    ASSERT_EQ(dcim->numberOfFiles(), 1);
    const QString added = makeJPEG(QStringLiteral("D/DCIM/b.jpg"));
    const testutils::ScopedBindMount card(path("D/DCIM"), path("Card"));
    if (!card.isMounted()) GTEST_SKIP() << "the system refuses a bind mount here";

    const auto operation = importOf({QStringLiteral("Card")});
    store(run(operation));
    EXPECT_TRUE(operation->createdFolders().isEmpty());
    EXPECT_EQ(pathsOf(operation->createdFiles()), QStringList{added});
    EXPECT_EQ(dcim->numberOfFiles(), 2);
    EXPECT_EQ(m_manager->numberOfFolders(), 2);
    EXPECT_FALSE(m_manager->containsFolderWithPath(path("Card")));
    EXPECT_EQ(pathsOf(m_manager->allFiles()).size(), 2);
    EXPECT_TRUE(pathsOf(m_manager->allFiles()).contains(listed));
}

}  // namespace
