#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "app/ktapprun.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "support/albumdatafixture.h"
#include "support/testutils.h"
#include "views/dialogs/ktfoundlibrariesdialog.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"

namespace {

using testutils::waitUntil;

// The label the saved photos carry, which records made anew would not.
constexpr int kSavedLabel = 4;

// A folder or photo library that the catalog holds but that was not there at launch (the user
// kept its photos) is found again and added once more: the catalog's own records of it are
// listed again, with what was saved of them, and the catalog never gets a second root folder
// or library for it, so that no later launch lists a photo twice (which the comparisons would
// pair with itself, and Trash Marked would trash as its own copy).
class KTHeldPlaceAddedAgainTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
        m_defaults->setBool(kKTShowMediaBrowserOnLaunchKey, false);
        m_defaults->setBool(kKTLoadDefaultLibrariesOnLaunchKey, false);
        m_defaults->setBool(kKTFoundLibrariesShouldImportItemsKey, true);
        m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 1);
    }

    QString catalogPath() const { return m_folder.filePath(QStringLiteral("Library.dhlib")); }

    // Saves a catalog of `count` photos (small JPEGs) in the root folder `root`, each with the
    // saved label.
    void saveFolder(const QString &root, int count) {
        ASSERT_TRUE(QDir().mkpath(root));
        KTLibraryManager manager(QUrl::fromLocalFile(catalogPath()));
        manager.prepareToUse();
        manager.readDataFromDatabase();
        auto folder = manager.createFolderWithURL(QUrl::fromLocalFile(root));
        manager.addFolders({folder});
        KTImageList files;
        for (int i = 0; i < count; ++i) {
            const QString path = root + QStringLiteral("/photo-%1.jpg").arg(i);
            QImage image(32, 24, QImage::Format_RGB32);
            image.fill(QColor::fromHsv(i * 50, 200, 200));
            ASSERT_TRUE(image.save(path, "JPEG"));
            auto file = manager.createFileWithURL(QUrl::fromLocalFile(path));
            file->setFileType(QStringLiteral("public.jpeg"));
            file->setFileLabel(kSavedLabel);
            folder->addFile(file);
            files.append(file);
        }
        manager.addFiles(files);
        manager.prepareToTerminate();
    }

    // An iPhoto 8 library of five photos inside it.
    QString writeLibrary(const QString &name) {
        const QString path = m_folder.filePath(name);
        albumdatafixture::Library library;
        library.archivePath = path;
        EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/Originals")));
        for (int i = 0; i < 5; ++i) {
            albumdatafixture::Image image;
            image.key = QString::number(i + 1);
            image.guid = QStringLiteral("image-%1").arg(i);
            image.caption = QStringLiteral("Photo %1").arg(i);
            image.originalPath = QStringLiteral("%1/Originals/%2.jpg").arg(path).arg(i);
            QImage photo(32, 24, QImage::Format_RGB32);
            photo.fill(QColor::fromHsv(i * 60, 200, 200));
            EXPECT_TRUE(photo.save(image.originalPath, "JPEG"));
            library.images.append(image);
        }
        EXPECT_TRUE(testutils::writeFile(
            path + QStringLiteral("/AlbumData.xml"),
            albumdatafixture::propertyListData(albumdatafixture::albumData(library), true)));
        return path;
    }

    // The found-libraries question on the main window, answered: the library's photos taken.
    static bool takeFoundLibraries(KTAppRun &run) {
        KTFoundLibrariesDialog *dialog = nullptr;
        if (!waitUntil([&] {
                dialog = qobject_cast<KTFoundLibrariesDialog *>(
                    ktcontrols::attachedSheet(run.controller().window()));
                return dialog != nullptr;
            }))
            return false;
        dialog->defaultButtonClick();
        return true;
    }

    // Launches `run`, which finds a saved place missing, and keeps its photos.
    static void launchKeepingHeldPhotos(KTAppRun &run) {
        ASSERT_TRUE(run.launch());
        auto *notice =
            qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(run.controller().window()));
        ASSERT_TRUE(notice);
        EXPECT_EQ(notice->text(), "Some saved photos are not in the Photo List.");
        for (QAbstractButton *button : notice->buttons()) {
            if (button->text() == QStringLiteral("Keep")) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no Keep button";
    }

    // Quits once the loading has ended, as the user would, the Photo List saved.
    static void quitSaving(KTAppRun &run) {
        ASSERT_TRUE(
            waitUntil([&] { return !run.controller().setupViewController()->isLoading(); }));
        run.delegate().requestQuit();
        ASSERT_TRUE(waitUntil([&] { return run.quitRequested(); }));
    }

    // The first column of the first row of `query` in the catalog.
    qint64 catalogValue(const QString &query) {
        auto catalog = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
        EXPECT_TRUE(catalog->openReadOnly(true));
        auto rows = catalog->executeQuery(query);
        const qint64 value = rows && rows->next() == KTSQLResultSetStatus::Row
                                 ? rows->longLongForColumnIndex(0)
                                 : -1;
        if (rows) rows->close();
        catalog->close();
        return value;
    }
};

TEST_F(KTHeldPlaceAddedAgainTest, AHeldFolderAddedAgainIsListedOnceWithItsSavedRecords) {
    const QString disk = m_folder.filePath(QStringLiteral("Disk"));
    const QString dcim = disk + QStringLiteral("/DCIM");
    const struct {
        const char *name;
        std::function<void(KTAppRun &)> add;
        // The folder added is the parent folder of the saved one.
        bool parent = false;
    } cases[] = {
        {"Add Folder",
         [&](KTAppRun &run) {
             EXPECT_TRUE(run.controller().setupViewController()->importItemsAtURLs(
                 {QUrl::fromLocalFile(dcim)}));
         }},
        {"a path handed to the running program",
         [&](KTAppRun &run) { run.delegate().openFiles({dcim}); }},
        {"the parent folder, handed to the running program",
         [&](KTAppRun &run) { run.delegate().openFiles({disk}); }, true},
        {"the parent folder, by Add Folder",
         [&](KTAppRun &run) {
             EXPECT_TRUE(run.controller().setupViewController()->importItemsAtURLs(
                 {QUrl::fromLocalFile(disk)}));
         },
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(catalogPath());
        QDir(disk).removeRecursively();
        saveFolder(dcim, 3);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(QDir().rename(dcim, dcim + QStringLiteral(" away")));
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            launchKeepingHeldPhotos(run);
            if (HasFatalFailure()) return;
            EXPECT_EQ(run.listCount(), 0);
            ASSERT_TRUE(QDir().rename(dcim + QStringLiteral(" away"), dcim));
            c.add(run);
            ASSERT_TRUE(waitUntil([&] { return run.listCount() == 3; })) << run.listCount();
            // Listed as the restore lists them, as the records that were saved.
            for (const auto &file : run.manager().allFiles())
                EXPECT_EQ(file->fileLabel(), kSavedLabel) << file->filePath().toStdString();
            quitSaving(run);
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 3);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE fileLabel = %1")
                                   .arg(kSavedLabel)),
                  3);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFolder WHERE folderName = "
                                              "'DCIM'")),
                  1);
        // The saved root, under the folder added when that is its parent.
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFolder WHERE "
                                              "parentFolderID IS NULL")),
                  1);
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.listCount(), 3);
        QStringList paths;
        for (const auto &file : run.manager().allFiles()) paths.append(file->filePath());
        paths.removeDuplicates();
        EXPECT_EQ(paths.size(), 3);
        EXPECT_EQ(run.manager().containsFolderWithPath(disk), c.parent);
    }
}

TEST_F(KTHeldPlaceAddedAgainTest, AHeldLibraryAddedAgainIsListedOnceAsTheSameLibrary) {
    const struct {
        const char *name;
        bool palette;  // the Media Browser's Add Library, else the path handed to the program
    } cases[] = {{"Add Library", true}, {"a path handed to the running program", false}};
    int index = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(catalogPath());
        const QString path = writeLibrary(QStringLiteral("Family %1.photolibrary").arg(index++));
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            run.delegate().openFiles({path});
            ASSERT_TRUE(takeFoundLibraries(run));
            ASSERT_TRUE(waitUntil([&] { return run.listCount() == 5; })) << run.listCount();
            quitSaving(run);
            if (HasFatalFailure()) return;
        }
        ASSERT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHLibrary")), 1);
        ASSERT_TRUE(QDir().rename(path, path + QStringLiteral(" away")));
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            launchKeepingHeldPhotos(run);
            if (HasFatalFailure()) return;
            EXPECT_EQ(run.listCount(), 0);
            ASSERT_TRUE(QDir().rename(path + QStringLiteral(" away"), path));
            if (c.palette) {
                ASSERT_TRUE(run.controller().sendCommand("toggleMediaPalette:", nullptr));
                KTMediaPaletteController *palette = run.controller().mediaPaletteIfExists();
                ASSERT_TRUE(palette);
                EXPECT_TRUE(palette->addLibrariesWithURLs({QUrl::fromLocalFile(path)}));
            } else {
                run.delegate().openFiles({path});
                ASSERT_TRUE(takeFoundLibraries(run));
            }
            ASSERT_TRUE(waitUntil([&] { return run.listCount() == 5; })) << run.listCount();
            quitSaving(run);
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHLibrary")), 1);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 5);
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.listCount(), 5);
        EXPECT_EQ(run.manager().allLibraries().size(), 1);
    }
}

// A catalog that an earlier build left with a second row of a library, and a second record of
// each of its photos, lists each photo once, in one library, and keeps one row of each.
TEST_F(KTHeldPlaceAddedAgainTest, ACatalogHoldingALibraryTwiceListsEachPhotoOnce) {
    const QString path = writeLibrary(QStringLiteral("Family.photolibrary"));
    {
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        run.delegate().openFiles({path});
        ASSERT_TRUE(takeFoundLibraries(run));
        ASSERT_TRUE(waitUntil([&] { return run.listCount() == 5; })) << run.listCount();
        quitSaving(run);
        if (HasFatalFailure()) return;
    }
    {
        // The library's row again, and each photo's, as the second library's.
        auto catalog = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(catalogPath()));
        ASSERT_TRUE(catalog->openReadOnly(false));
        EXPECT_TRUE(catalog->executeUpdate(
            QStringLiteral("INSERT INTO DHLibrary SELECT libraryID + 100, libraryName, "
                           "libraryType, libraryBookmark FROM DHLibrary")));
        EXPECT_TRUE(catalog->executeUpdate(QStringLiteral(
            "INSERT INTO DHFile SELECT fileID + 100, fileName, fileType, fileSize, fileLabel, "
            "fileCreationDate, fileModificationDate, fileFlags, parentFolderID, "
            "parentLibraryID + 100, parentLibraryItemID FROM DHFile")));
        catalog->close();
    }
    ASSERT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 10);
    for (int launch = 0; launch < 2; ++launch) {
        SCOPED_TRACE(launch == 0 ? "the launch that merges" : "the next launch");
        KTAppRun run(m_folder.path(), *m_defaults);
        ASSERT_TRUE(run.launch());
        EXPECT_EQ(run.listCount(), 5);
        EXPECT_EQ(run.manager().allLibraries().size(), 1);
        quitSaving(run);
        if (HasFatalFailure()) return;
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHLibrary")), 1);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 5);
    }
}

}  // namespace
