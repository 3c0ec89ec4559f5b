#include "items/ktlibrarymanager.h"

#include <functional>

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "librarymanagertest.h"

namespace {

using librarymanagertests::KTLibraryManagerTest;
using librarymanagertests::NotificationRecorder;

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

        const KTTakeBackListing taken = manager->takeBackHeldPlaces({c.added(awayRoot)});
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

}  // namespace
