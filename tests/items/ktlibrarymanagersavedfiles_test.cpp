#include "items/ktlibrarymanager.h"

#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "librarymanagertest.h"
#include "support/testutils.h"

// A saved record meets its file again: a saved mark stays only on the file it was made on. A
// file that no longer has the saved size and modification date was edited or replaced (a new
// folder or memory card at the saved folder's path brings other photos under the saved names):
// its record takes the file's size and dates, and is unmarked, told and written so; a lock and a
// label stay.

// Named: the tests of this folder are compiled together, and their helpers share names.
namespace savedfiles {

using librarymanagertests::KTLibraryManagerTest;
using librarymanagertests::NotificationRecorder;

constexpr int kLabel = 5;

// One saved photo of the catalog and what becomes of its file before it is met again.
struct Photo {
    const char *name;
    bool marked = false;
    bool locked = false;
    // The record holds the size and dates the file had when saved; without, it holds none.
    bool savedAsOnDisk = true;
    // Done to the file (its path) while the program does not look.
    std::function<void(const QString &)> change = {};
    // After the check.
    bool markedAfter = false;
    bool changed = false;
    bool missing = false;
};

void rewrite(const QString &path) { ASSERT_TRUE(testutils::writeFile(path, "another photo")); }

void touchAnHourLater(const QString &path) {
    ASSERT_TRUE(testutils::setModificationTime(path, QFileInfo(path).lastModified().addSecs(3600)));
}

class KTLibraryManagerSavedFilesTest : public KTLibraryManagerTest {
protected:
    // Saves a catalog of the root folder `root` holding `photos` (a file each, its name's bytes),
    // each record as the photo says, its label set.
    void savePhotos(const QString &root, const std::vector<Photo> &photos) {
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(root));
        auto manager = startManager();
        auto folder = manager->createFolderWithURL(QUrl::fromLocalFile(root));
        manager->addFolders({folder});
        KTImageList files;
        for (const Photo &photo : photos) {
            const QString path = root + QLatin1Char('/') + QLatin1String(photo.name);
            ASSERT_TRUE(testutils::writeFile(path, QByteArray(photo.name)));
            auto file = manager->createFileWithURL(QUrl::fromLocalFile(path));
            if (photo.savedAsOnDisk) file->reloadFileAttributes();
            file->setFileLabel(kLabel);
            file->setMarked(photo.marked);
            file->setLocked(photo.locked);
            folder->addFile(file);
            files.append(file);
        }
        manager->addFiles(files);
        manager->prepareToTerminate();
    }

    std::shared_ptr<KTImage> fileNamed(KTLibraryManager &manager, const QString &name) {
        for (const auto &file : manager.allFiles())
            if (file->fileName() == name) return file;
        return nullptr;
    }

    // Each photo's lock, label and mark, as the check leaves them.
    void expectChoices(KTLibraryManager &manager, const std::vector<Photo> &photos) {
        for (const Photo &photo : photos) {
            SCOPED_TRACE(photo.name);
            const auto file = fileNamed(manager, QLatin1String(photo.name));
            ASSERT_TRUE(file);
            EXPECT_EQ(file->isMarked(), photo.markedAfter);
            EXPECT_EQ(file->isLocked(), photo.locked);
            EXPECT_EQ(file->fileLabel(), kLabel);
        }
    }
};

TEST_F(KTLibraryManagerSavedFilesTest, AMarkStaysOnlyOnAFileThatIsAsSaved) {
    const std::vector<Photo> photos = {
        {.name = "as-saved.jpg", .marked = true, .markedAfter = true},
        {.name = "rewritten.jpg", .marked = true, .change = rewrite, .changed = true},
        {.name = "touched.jpg", .marked = true, .change = touchAnHourLater, .changed = true},
        {.name = "now-a-folder.jpg",
         .marked = true,
         .change =
             [](const QString &path) {
                 ASSERT_TRUE(QFile::remove(path));
                 ASSERT_TRUE(QDir().mkdir(path));
             },
         .changed = true},
        {.name = "locked.jpg", .locked = true, .change = rewrite, .changed = true},
        {.name = "plain.jpg", .change = rewrite, .changed = true},
        // Nothing to tell it by: the file is not known to have changed.
        {.name = "unknown.jpg",
         .marked = true,
         .savedAsOnDisk = false,
         .change = rewrite,
         .markedAfter = true},
        // Its place is held as missing; what comes there later is met by the next check.
        {.name = "gone.jpg",
         .marked = true,
         .change = [](const QString &path) { ASSERT_TRUE(QFile::remove(path)); },
         .markedAfter = true,
         .missing = true},
    };
    const QString root = makeDirectory(QStringLiteral("Card/DCIM"));
    savePhotos(root, photos);
    if (HasFatalFailure()) return;
    for (const Photo &photo : photos) {
        if (photo.change) photo.change(root + QLatin1Char('/') + QLatin1String(photo.name));
        if (HasFatalFailure()) return;
    }

    auto manager = startManager();
    ASSERT_EQ(manager->numberOfFiles(), qsizetype(photos.size()));
    NotificationRecorder recorder(*manager);
    manager->checkSavedFilesOnDisk(manager->allFiles());

    expectChoices(*manager, photos);
    QList<qint64> unmarked;
    KTImageList changed;
    for (const Photo &photo : photos) {
        SCOPED_TRACE(photo.name);
        const auto file = fileNamed(*manager, QLatin1String(photo.name));
        ASSERT_TRUE(file);
        EXPECT_EQ(file->isMissing(), photo.missing);
        if (photo.changed) {
            changed.append(file);
            const QFileInfo now(file->filePath());
            EXPECT_EQ(file->fileSize(),
                      now.isFile() ? std::optional<quint64>(now.size()) : std::nullopt);
            EXPECT_EQ(file->fileModificationDate(), now.lastModified());
        }
        if (photo.marked && !photo.markedAfter) unmarked.append(file->fileID());
    }
    // Told before they are written, with the ids of the photos unmarked.
    ASSERT_EQ(recorder.notifications.size(), 2);
    EXPECT_EQ(recorder.notifications[0].name(), kKTLibraryManagerDidUnmarkChangedFiles);
    QList<qint64> told;
    for (const QVariant &id : recorder.notifications[0].value(kKTLibraryManagerFileIDsKey).toList())
        told.append(id.toLongLong());
    std::sort(told.begin(), told.end());
    std::sort(unmarked.begin(), unmarked.end());
    EXPECT_EQ(told, unmarked);
    EXPECT_EQ(recorder.notifications[1].name(), kKTLibraryManagerDidUpdateFiles);
    KTImageList written =
        recorder.notifications[1].value(kKTLibraryManagerFilesKey).value<KTImageList>();
    EXPECT_EQ(QSet<std::shared_ptr<KTImage>>(written.begin(), written.end()),
              QSet<std::shared_ptr<KTImage>>(changed.begin(), changed.end()));
    manager->prepareToTerminate();

    // The catalog holds them so: the next launch marks nothing again, and finds nothing changed.
    manager = startManager();
    expectChoices(*manager, photos);
    NotificationRecorder again(*manager);
    manager->checkSavedFilesOnDisk(manager->allFiles());
    EXPECT_TRUE(again.named(kKTLibraryManagerDidUnmarkChangedFiles).isEmpty());
    EXPECT_TRUE(again.named(kKTLibraryManagerDidUpdateFiles).isEmpty());
    manager->prepareToTerminate();
}

// Issue 88: a new folder at a held folder's path, added, took the saved photos' marks, and Trash
// Marked trashed a photo the user never marked.
TEST_F(KTLibraryManagerSavedFilesTest, ANewFolderAtAHeldFolderPathTakesNoSavedMark) {
    const QString root = makeDirectory(QStringLiteral("Card/DCIM"));
    savePhotos(root, {{.name = "p1.jpg", .locked = true},
                      {.name = "p2.jpg", .marked = true},
                      {.name = "p3.jpg", .marked = true}});
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QDir().rename(root, root + QStringLiteral(".old")));
    auto manager = startManager();
    ASSERT_EQ(manager->numberOfFiles(), 0);
    // A second card under the same mount point: other photos under the saved names, but for p3,
    // a copy of the saved one that kept its date.
    ASSERT_TRUE(QDir().mkpath(root));
    for (const char *name : {"p1.jpg", "p2.jpg"})
        ASSERT_TRUE(testutils::writeFile(root + "/" + name, "a photo of the second card"));
    ASSERT_TRUE(QFile::copy(root + ".old/p3.jpg", root + "/p3.jpg"));
    ASSERT_TRUE(testutils::setModificationTime(root + "/p3.jpg",
                                               QFileInfo(root + ".old/p3.jpg").lastModified()));

    NotificationRecorder recorder(*manager);
    const KTTakeBackListing taken = manager->takeBackHeldPlaces({root});
    ASSERT_EQ(taken.files.size(), 3);
    const auto p1 = fileNamed(*manager, "p1.jpg");
    const auto p2 = fileNamed(*manager, "p2.jpg");
    const auto p3 = fileNamed(*manager, "p3.jpg");
    ASSERT_TRUE(p1 && p2 && p3);
    EXPECT_TRUE(p1->isLocked());
    EXPECT_EQ(p1->fileLabel(), kLabel);
    EXPECT_FALSE(p2->isMarked());
    EXPECT_EQ(p2->fileSize(), quint64(QFileInfo(p2->filePath()).size()));
    EXPECT_TRUE(p3->isMarked());
    ASSERT_EQ(recorder.named(kKTLibraryManagerDidUnmarkChangedFiles).size(), 1);
    EXPECT_EQ(recorder.named(kKTLibraryManagerDidUnmarkChangedFiles)
                  .front()
                  .value(kKTLibraryManagerFileIDsKey)
                  .toList(),
              QVariantList{p2->fileID()});
    manager->prepareToTerminate();

    manager = startManager();
    ASSERT_EQ(manager->numberOfFiles(), 3);
    EXPECT_FALSE(fileNamed(*manager, "p2.jpg")->isMarked());
    EXPECT_TRUE(fileNamed(*manager, "p3.jpg")->isMarked());
    manager->prepareToTerminate();
}

}  // namespace savedfiles
