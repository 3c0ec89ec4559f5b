#include "items/ktlibrarymanager.h"

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "librarymanagertest.h"
#include "support/logcapture.h"

namespace {

using librarymanagertests::KTLibraryManagerTest;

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

}  // namespace
