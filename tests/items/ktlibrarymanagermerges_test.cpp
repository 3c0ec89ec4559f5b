#include "items/ktlibrarymanager.h"

#include <map>
#include <memory>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "librarymanagertest.h"

namespace {

using librarymanagertests::KTLibraryManagerTest;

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

}  // namespace
