#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include "app/heldplacetest.h"
#include "app/ktmainwindowcontroller.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"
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
class KTHeldPlaceAddedAgainTest : public KTHeldPlaceTest {
protected:
    // Saves a catalog of `count` photos photo-0.jpg… in the root folder `root`, each with the
    // saved label.
    void saveFolder(const QString &root, int count) {
        KTHeldPlaceTest::saveFolder(root, count,
                                    [](KTImage &file, int) { file.setFileLabel(kSavedLabel); });
    }

    // An iPhoto 8 library of five photos inside it, named `name` in the scratch folder.
    QString writeLibrary(const QString &name) {
        const QString path = m_folder.filePath(name);
        KTHeldPlaceTest::writeLibrary(path, 5);
        return path;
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
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            launchWithPlaceAway(run, dcim);
            if (HasFatalFailure()) return;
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
        if (HasFatalFailure()) return;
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
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            launchWithPlaceAway(run, path);
            if (HasFatalFailure()) return;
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
    if (HasFatalFailure()) return;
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

namespace {

// A library the catalog holds but did not find at launch that holds no saved photo there: it has
// none, or its photos stand in a listed folder and are listed. Add Library of its path finds it
// again all the same, as its own: the catalog never gets a second row of it, with which the next
// launch would list its photos twice until it merged the rows.
TEST_F(KTHeldPlaceAddedAgainTest, AHeldLibraryHoldingNoPhotosAddedAgainIsTheSameLibrary) {
    const QString photos = m_folder.filePath(QStringLiteral("M"));
    const QString catalog = writeCatalogOfMasters(photos);
    ASSERT_FALSE(catalog.isEmpty());
    for (const bool withPhotos : {false, true}) {
        SCOPED_TRACE(withPhotos ? "its photos listed in their folder" : "without photos");
        QFile::remove(catalogPath());
        KTHeldPlaceTest::saveFolder(photos, 4, {}, {catalog});
        if (HasFatalFailure()) return;
        // The saved photos of the folder are listed either way.
        const qsizetype listed = 4;
        if (withPhotos) {
            // The library's photos: the saved records of its masters, now the library's.
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            ASSERT_TRUE(addPhotosFromTheMediaBrowser(run));
            quitSaving(run);
            if (HasFatalFailure()) return;
            ASSERT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE "
                                                  "parentLibraryID IS NOT NULL")),
                      4);
        }
        const QString away = catalog + QStringLiteral(" away");
        ASSERT_TRUE(QFile::rename(catalog, away));
        {
            KTAppRun run(m_folder.path(), *m_defaults);
            ASSERT_TRUE(run.launch());
            ASSERT_TRUE(QFile::rename(away, catalog));
            EXPECT_EQ(run.listCount(), listed);
            ASSERT_TRUE(run.controller().sendCommand("toggleMediaPalette:", nullptr));
            KTMediaPaletteController *palette = run.controller().mediaPaletteIfExists();
            ASSERT_TRUE(palette);
            palette->addLibrariesWithURLs({QUrl::fromLocalFile(catalog)});
            ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
            EXPECT_EQ(run.manager().allLibraries().size(), 1);
            EXPECT_EQ(run.listCount(), listed);
            quitSaving(run);
            if (HasFatalFailure()) return;
        }
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHLibrary")), 1);
        EXPECT_EQ(catalogValue(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 4);
    }
}

}  // namespace
