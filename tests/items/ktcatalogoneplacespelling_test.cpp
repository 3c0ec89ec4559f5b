#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "items/ktcatalogoneplace.h"
#include "items/ktdatabase_p.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "support/ktfakelibrary.h"
#include "support/testutils.h"

namespace {

std::shared_ptr<KTFolder> folderAt(qint64 id, const QString &path, const QStringList &files) {
    auto folder = std::make_shared<KTFolder>(id);
    folder->setFolderName(QFileInfo(path).fileName());
    folder->setFolderPath(path);
    for (const QString &name : files) {
        auto file = std::make_shared<KTImage>(id * 100 + folder->numberOfFiles());
        file->setFileName(name);
        folder->addFile(file);
    }
    return folder;
}

// Roots and libraries that a catalog of an earlier build holds twice, once spelled through a link
// to the folder that holds them: read, they are one place, merged into the tree spelled first,
// and what moves in takes that tree's paths. A folder of the same name elsewhere is another place.
TEST(KTCatalogOnePlaceSpelling, RootsAndLibrariesOfOnePlaceAreMergedHoweverSpelled) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString base = scratch.path();
    ASSERT_TRUE(QDir().mkpath(base + "/D/DCIM/Sub"));
    ASSERT_TRUE(QDir().mkpath(base + "/DCIM"));
    ASSERT_TRUE(QFile::link(base + "/D", base + "/Dlink"));

    auto kept = folderAt(1, base + "/D/DCIM", {"a.jpg"});
    auto sub = folderAt(2, base + "/D/DCIM/Sub", {"b.jpg"});
    kept->addFolder(sub);
    auto linked = folderAt(3, base + "/Dlink/DCIM", {"c.jpg"});
    auto linkedSub = folderAt(4, base + "/Dlink/DCIM/Sub", {"d.jpg"});
    auto elsewhere = folderAt(5, base + "/DCIM", {"e.jpg"});
    const KTFolderList roots{kept, linkedSub, linked, elsewhere};
    for (const auto &root : roots) ktitems::buildURLsInFolder(*root);

    const KTCatalogMerge merge = ktitems::mergeRootsOfOnePlace(roots);
    EXPECT_EQ(merge.droppedFolders, (KTFolderList{linked, linkedSub}));
    QStringList paths;
    for (const auto &root : {kept, elsewhere}) {
        for (const auto &file : root->allFiles()) paths.append(file->filePath());
        for (const auto &child : root->allFolders())
            for (const auto &file : child->allFiles()) paths.append(file->filePath());
    }
    paths.sort();
    // Joined, so that a failure shows the paths.
    EXPECT_EQ(paths.join(QLatin1Char('\n')).toStdString(),
              QStringList({base + "/D/DCIM/Sub/b.jpg", base + "/D/DCIM/Sub/d.jpg",
                           base + "/D/DCIM/a.jpg", base + "/D/DCIM/c.jpg", base + "/DCIM/e.jpg"})
                  .join(QLatin1Char('\n'))
                  .toStdString());

    ASSERT_TRUE(QDir().mkpath(base + "/L"));
    ASSERT_TRUE(QFile(base + "/L/Cat.lrcat").open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(base + "/L", base + "/Llink"));
    KTLibraryList libraries;
    for (const QString &path :
         {base + "/L/Cat.lrcat", base + "/Llink/Cat.lrcat", base + "/L/Gone.lrcat",
          base + "/Llink/Gone.lrcat", base + "/Llink/Other.lrcat"}) {
        auto library = std::make_shared<KTFakeLibrary>();
        library->id = libraries.size() + 1;
        library->path = path;
        libraries.append(library);
    }
    // The second spelling of a library that exists, and of one that doesn't.
    EXPECT_EQ(ktitems::mergeLibrariesOfOnePlace(libraries).droppedLibraries,
              (KTLibraryList{libraries.at(1), libraries.at(3)}));
}

}  // namespace

namespace {

// A root added at a bind mount of another root's folder (a build that did not see the mount lies
// inside that root made a root of its own for it): read, it is that folder, merged into its
// tree, whichever root comes first.
TEST(KTCatalogOnePlaceSpelling, ARootOnABindMountOfAnotherRootsFolderIsMergedIntoThatFolder) {
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString base = scratch.path();
    ASSERT_TRUE(QDir().mkpath(base + "/D/DCIM"));
    const testutils::ScopedBindMount card(base + "/D/DCIM", base + "/Card");
    if (!card.isMounted()) GTEST_SKIP() << "the system refuses a bind mount here";
    for (const bool cardFirst : {true, false}) {
        SCOPED_TRACE(cardFirst ? "the mount's root first" : "the disk's root first");
        auto disk = folderAt(1, base + "/D", {});
        auto dcim = folderAt(2, base + "/D/DCIM", {"a.jpg"});
        disk->addFolder(dcim);
        auto bound = folderAt(3, base + "/Card", {"a.jpg", "b.jpg"});
        const KTFolderList roots =
            cardFirst ? KTFolderList{bound, disk} : KTFolderList{disk, bound};
        for (const auto &root : roots) ktitems::buildURLsInFolder(*root);

        const KTCatalogMerge merge = ktitems::mergeRootsOfOnePlace(roots);
        EXPECT_EQ(merge.droppedFolders, KTFolderList{bound});
        QStringList paths;
        for (const auto &file : dcim->allFiles()) paths.append(file->filePath());
        paths.sort();
        EXPECT_EQ(paths, (QStringList{base + "/D/DCIM/a.jpg", base + "/D/DCIM/b.jpg"}));
        EXPECT_EQ(merge.droppedFiles.size(), 1);
    }
}

}  // namespace
