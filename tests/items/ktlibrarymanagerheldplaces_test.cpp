#include "items/ktlibrarymanager.h"

#include <functional>
#include <future>
#include <map>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "librarymanagertest.h"
#include "platform/ktbookmark.h"
#include "support/ktfakelibrary.h"
#include "support/ktfakelibrarymodel.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

using librarymanagertests::KTLibraryManagerTest;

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

}  // namespace
