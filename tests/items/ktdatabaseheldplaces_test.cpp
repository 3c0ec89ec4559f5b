#include <functional>
#include <memory>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "support/catalogpages.h"
#include "support/ktfakelibrarymodel.h"
#include "support/testutils.h"

// A place that can't be found (a folder renamed away, a disk not connected) has no path, and
// nothing a bookmark could be made of: only the bookmark its row holds leads a later launch back
// to it. Every catalog written in the place of a damaged one keeps that row's bytes.

namespace {

constexpr int kFolderPhotos = 300;
constexpr int kLibraryPhotos = 5;
// Added and removed again, so that the catalog has free pages.
constexpr int kRemovedPhotos = 600;

quint32 bigEndianAt(const char *bytes) {
    const auto *b = reinterpret_cast<const uchar *>(bytes);
    return quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
}

class KTDatabaseHeldPlacesTest : public ::testing::Test {
protected:
    QString catalogPath() const { return m_dir.filePath(QStringLiteral("Database/Library.dhlib")); }
    QUrl catalogURL() const { return QUrl::fromLocalFile(catalogPath()); }
    QString folderPath() const { return m_dir.filePath(QStringLiteral("Photos")); }
    QString libraryPath() const { return m_dir.filePath(QStringLiteral("Family.photolibrary")); }

    std::shared_ptr<KTSQLiteDatabase> raw() {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(false));
        return database;
    }

    QByteArray bookmarkIn(const QString &query) {
        auto rows = raw()->executeQuery(query);
        if (!rows || rows->next() != KTSQLResultSetStatus::Row) return {};
        return rows->dataForColumnIndex(0);
    }
    QByteArray rootBookmark() {
        return bookmarkIn(QStringLiteral(
            "SELECT folderBookmark FROM DHFolder WHERE parentFolderID IS NULL AND folderName = "
            "'Photos'"));
    }
    QByteArray libraryBookmark() {
        return bookmarkIn(QStringLiteral("SELECT libraryBookmark FROM DHLibrary"));
    }

    QStringList brokenCatalogs() const {
        return QDir(m_dir.filePath(QStringLiteral("Database")))
            .entryList({QStringLiteral("Library.dhlib.broken-*")}, QDir::Files);
    }

    std::shared_ptr<KTImage> makeFile(KTDatabase &database, const QString &name) {
        auto file = database.createFile();
        file->setFileName(name);
        file->setFileType(QStringLiteral("public.jpeg"));
        file->updateFileInfo([](KTFileInfo &info) { info.setWidth(640); });
        return file;
    }

    std::shared_ptr<KTFolder> makeRoot(KTDatabase &database, const QString &path) {
        auto folder = database.createFolder();
        folder->setFolderName(QFileInfo(path).fileName());
        folder->setFolderPath(path);
        folder->setFolderURL(QUrl::fromLocalFile(path));
        folder->setSecurityScopedURL(QUrl::fromLocalFile(path));
        return folder;
    }

    // A saved catalog of a root folder and an iPhoto library, both there when they were added,
    // with free pages left by photos removed.
    void writeCatalog() {
        const QDir dir(m_dir.path());
        for (const QString &entry : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
            QDir(dir.filePath(entry)).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folderPath()));
        ASSERT_TRUE(QDir().mkpath(libraryPath()));
        KTDatabase::updateDatabaseAtURL(catalogURL());
        KTDatabase database(catalogURL());
        ASSERT_TRUE(database.openReadOnly(false));
        ASSERT_TRUE(database.allFiles().isEmpty());
        auto root = makeRoot(database, folderPath());
        database.addFolders({root});
        auto library = database.createLibrary();
        ASSERT_NE(library, nullptr);
        library->setLibraryName(QStringLiteral("Family.photolibrary"));
        library->setLibraryType(1);
        library->setLibraryPath(libraryPath());
        library->setSecurityScopedURL(QUrl::fromLocalFile(libraryPath()));
        database.addLibraries({library}, true);
        KTImageList files, removed;
        for (int i = 0; i < kFolderPhotos + kRemovedPhotos; ++i) {
            auto file = makeFile(database, QStringLiteral("IMG_%1.JPG").arg(i));
            root->addFile(file);
            (i < kFolderPhotos ? files : removed).append(file);
        }
        for (int i = 0; i < kLibraryPhotos; ++i) {
            auto file = makeFile(database, QStringLiteral("Family %1.jpg").arg(i));
            library->addFile(file);
            files.append(file);
        }
        database.addFiles(files + removed);
        database.removeFiles(removed);
        database.close();
        ASSERT_EQ(files.size(), kFolderPhotos + kLibraryPhotos);
    }

    // Names a page of saved photos in the catalog's list of free pages, at its first leaf.
    void freeListNamesAPageOfPhotos() {
        const QList<catalogpages::Page> leaves =
            catalogpages::leafPages(catalogPath(), QStringLiteral("DHFile"));
        ASSERT_GT(leaves.size(), 2);
        QByteArray bytes = testutils::readAll(catalogPath());
        constexpr qint64 kPageSize = catalogpages::kPageSize;
        const qint64 trunk = bigEndianAt(bytes.constData() + 32);
        ASSERT_GT(trunk, 1);
        char *leafCount = bytes.data() + (trunk - 1) * kPageSize + 4;
        ASSERT_GE(bigEndianAt(leafCount), 1u);
        const quint32 page = quint32(leaves[leaves.size() / 2].number);
        for (int i = 0; i < 4; ++i) leafCount[4 + i] = char(page >> (24 - 8 * i));
        ASSERT_TRUE(testutils::writeFile(catalogPath(), bytes));
    }

    QTemporaryDir m_dir;
    ScopedFakeLibraryModel m_model;
};

// The catalog is replaced while the folder and the library are away: at the read, since its list
// of free pages names a page of saved photos and can't be rebuilt in place while another program
// reads it, and at a write that meets damage the read did not. The new catalog holds the rows'
// bookmarks as they were, so with the folder and the library back every photo is listed again.
TEST_F(KTDatabaseHeldPlacesTest, AReplacementKeepsTheBookmarksOfPlacesThatCantBeFound) {
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    const std::shared_ptr<void> restoreTimeout(
        nullptr, [](void *) { KTSQLiteDatabase::setBusyTimeoutForTesting(0); });
    const struct {
        const char *what;
        std::function<void()> damage;
        // Replaces the catalog while the places are away.
        std::function<void(KTDatabase &)> replace;
    } cases[] = {
        {"replaced at the read", [&] { freeListNamesAPageOfPhotos(); },
         [&](KTDatabase &database) {
             auto reader = raw();
             ASSERT_TRUE(reader->executeUpdate(QStringLiteral("BEGIN")));
             auto rows = reader->executeQuery(QStringLiteral("SELECT COUNT(*) FROM DHFile"));
             ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
             database.allFiles();
             EXPECT_FALSE(database.movedAsidePathWhenRead().isEmpty());
             rows->close();
             EXPECT_TRUE(reader->executeUpdate(QStringLiteral("COMMIT")));
         }},
        {"replaced at a write",
         [&] {
             // The metadata's index, which only writes use.
             ASSERT_TRUE(catalogpages::zeroPage(
                 catalogPath(),
                 catalogpages::rootPage(catalogPath(), QStringLiteral("DHFileInfoFileID"))));
         },
         [&](KTDatabase &database) {
             database.allFiles();
             const QString otherPath = m_dir.filePath(QStringLiteral("Other"));
             ASSERT_TRUE(QDir().mkpath(otherPath));
             auto other = makeRoot(database, otherPath);
             database.addFolders({other});
             auto file = makeFile(database, QStringLiteral("new.jpg"));
             other->addFile(file);
             database.addFiles({file});
         }},
    };
    for (const auto &[what, damage, replace] : cases) {
        SCOPED_TRACE(what);
        writeCatalog();
        ASSERT_FALSE(HasFatalFailure());
        const QByteArray savedRoot = rootBookmark();
        const QByteArray savedLibrary = libraryBookmark();
        ASSERT_FALSE(savedRoot.isEmpty());
        ASSERT_FALSE(savedLibrary.isEmpty());
        const QString folderAway = m_dir.filePath(QStringLiteral("Photos away"));
        const QString libraryAway = m_dir.filePath(QStringLiteral("Away.photolibrary"));
        ASSERT_TRUE(QDir().rename(folderPath(), folderAway));
        ASSERT_TRUE(QDir().rename(libraryPath(), libraryAway));
        damage();
        ASSERT_FALSE(HasFatalFailure());
        {
            KTDatabase database(catalogURL());
            ASSERT_TRUE(database.openReadOnly(false));
            replace(database);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(database.unplacedPlaces().size(), 2);
            database.close();
        }
        ASSERT_EQ(brokenCatalogs().size(), 1);
        EXPECT_EQ(rootBookmark(), savedRoot);
        EXPECT_EQ(libraryBookmark(), savedLibrary);

        ASSERT_TRUE(QDir().rename(folderAway, folderPath()));
        ASSERT_TRUE(QDir().rename(libraryAway, libraryPath()));
        KTDatabase database(catalogURL());
        ASSERT_TRUE(database.openReadOnly(false));
        qint64 inFolder = 0;
        for (const auto &file : database.allFiles())
            inFolder += file->filePath().startsWith(folderPath() + QLatin1Char('/'));
        EXPECT_EQ(inFolder, kFolderPhotos);
        EXPECT_TRUE(database.unplacedPlaces().isEmpty());
        const KTLibraryList libraries = database.allLibraries();
        ASSERT_EQ(libraries.size(), 1);
        EXPECT_EQ(libraries.front()->libraryPath(), libraryPath());
        EXPECT_EQ(libraries.front()->allFiles().size(), kLibraryPhotos);
    }
}

}  // namespace
