#include "items/ktdatabase.h"

#include <map>
#include <random>
#include <set>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "support/catalogpages.h"
#include "support/ktfakelibrarymodel.h"
#include "support/testutils.h"

// Reading a catalog that SQLite finds damaged keeps every row that SQLite can still read by its
// rowid, wherever the damaged pages lie, in each of the four tables.

namespace {

// The catalog's tables, each with the column that holds its records' ids.
struct Table {
    const char *name;
    const char *idColumn;
};
constexpr Table kFiles{"DHFile", "fileID"};
constexpr Table kFileInfos{"DHFileInfo", "fileID"};
constexpr Table kFolders{"DHFolder", "folderID"};
constexpr Table kLibraries{"DHLibrary", "libraryID"};
constexpr Table kTables[] = {kFiles, kFileInfos, kFolders, kLibraries};

using Ids = std::set<qint64>;

// The ids of each table's records.
struct Records {
    Ids files, fileInfos, folders, libraries;
    Ids &of(const Table &table) {
        if (table.name == kFiles.name) return files;
        if (table.name == kFileInfos.name) return fileInfos;
        if (table.name == kFolders.name) return folders;
        return libraries;
    }
    bool operator==(const Records &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Ids &ids) {
    out << ids.size() << " {";
    for (const qint64 id : ids) out << ' ' << id;
    return out << " }";
}

std::ostream &operator<<(std::ostream &out, const Records &records) {
    return out << "files " << records.files << "\nmetadata " << records.fileInfos << "\nfolders "
               << records.folders << "\nlibraries " << records.libraries;
}

class KTDatabaseDamageTest : public ::testing::Test {
protected:
    void SetUp() override { makeCatalog(catalogpages::kPageSize); }

    // The sound catalog, in pages of `pageSize` bytes.
    void makeCatalog(qint64 pageSize) {
        m_pageSize = pageSize;
        m_leaves.clear();
        m_rowIDs.clear();
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        KTDatabase::updateDatabaseAtURL(catalogURL());
        writeRows();
        if (pageSize != catalogpages::kPageSize) {
            auto database = raw();
            ASSERT_TRUE(
                database->executeUpdate(QStringLiteral("PRAGMA page_size = %1").arg(pageSize)));
            ASSERT_TRUE(database->executeUpdate(QStringLiteral("VACUUM")));
        }
        m_sound = testutils::readAll(catalogPath());
        for (const Table &table : kTables) {
            m_leaves[table.name] = catalogpages::leafPages(catalogPath(), table.name);
            ASSERT_GE(m_leaves[table.name].size(), 8) << table.name;
            auto rows = raw()->executeQuery(QStringLiteral("SELECT rowid FROM %1").arg(table.name));
            while (rows && rows->next() == KTSQLResultSetStatus::Row)
                m_rowIDs[table.name].push_back(rows->longLongForColumnIndex(0));
        }
    }

    QString catalogPath() const { return m_dir.filePath(QStringLiteral("Database/Library.dhlib")); }
    QUrl catalogURL() const { return QUrl::fromLocalFile(catalogPath()); }

    std::shared_ptr<KTSQLiteDatabase> raw() {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(false));
        return database;
    }

    // Rows enough for some ten leaf pages a table. The ids of files run from 1 on, as the
    // catalog hands them out; those of folders and libraries are far apart, the libraries'
    // below zero too, as a catalog written elsewhere may hold them.
    void writeRows() {
        auto database = raw();
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("BEGIN")));
        const QString padding(40, QLatin1Char('x'));
        for (qint64 i = 1; i <= 1000; ++i) {
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFile (fileID, fileName, fileType, fileSize) "
                               "VALUES (?, ?, 'public.jpeg', ?)"),
                {i, QStringLiteral("photo-%1-%2.jpg").arg(i).arg(padding), i * 1000}));
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFileInfo (fileID, width, height, cameraModel) "
                               "VALUES (?, 640, 480, ?)"),
                {i, QStringLiteral("camera %1 %2").arg(i).arg(padding)}));
        }
        for (qint64 i = 0; i < 500; ++i) {
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFolder (folderID, folderName) VALUES (?, ?)"),
                {1 + i * 7919, QStringLiteral("folder %1 %2").arg(i).arg(padding)}));
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHLibrary (libraryID, libraryName, libraryType) "
                               "VALUES (?, ?, 1)"),
                {(i - 250) * 1'000'000'007LL,
                 QStringLiteral("library %1 %2").arg(i).arg(padding)}));
        }
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("COMMIT")));
    }

    // The sound catalog again, with the pages numbered `pages` zeroed.
    void damage(const std::set<qint64> &pages) {
        QFile::remove(catalogPath());
        for (const QString &name : QDir(m_dir.filePath(QStringLiteral("Database")))
                                       .entryList({QStringLiteral("Library.dhlib*")}, QDir::Files))
            QFile::remove(m_dir.filePath(QStringLiteral("Database/")) + name);
        QFile file(catalogPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(m_sound), m_sound.size());
        file.close();
        for (const qint64 page : pages)
            ASSERT_TRUE(catalogpages::zeroPage(catalogPath(), page, m_pageSize));
    }

    // The ids of the rows that SQLite reads one by one, each by its rowid, from the catalog file.
    // The metadata of a file whose own row is lost is of no use, and is left out.
    Records readableOneByOne() {
        Records records;
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(true));
        for (const Table &table : kTables) {
            for (const qint64 rowID : m_rowIDs[table.name]) {
                auto rows =
                    database->executeQuery(QStringLiteral("SELECT *, %1 FROM %2 WHERE rowid = ?")
                                               .arg(table.idColumn, table.name),
                                           {rowID});
                if (!rows) continue;
                if (rows->next() == KTSQLResultSetStatus::Row)
                    records.of(table).insert(
                        rows->longLongForColumnIndex(rows->numberOfColumns() - 1));
            }
        }
        std::erase_if(records.fileInfos, [&](qint64 id) { return !records.files.contains(id); });
        return records;
    }

    // The records that a start reads from the catalog file; the damaged catalog is replaced by
    // one that holds them all.
    Records readByStart() {
        Records records;
        KTDatabase database(catalogURL());
        EXPECT_TRUE(database.openReadOnly(false));
        for (const auto &file : database.allFiles()) {
            records.files.insert(file->fileID());
            if (file->fileInfo()->width() == 640) records.fileInfos.insert(file->fileID());
        }
        for (const auto &folder : database.allFolders()) records.folders.insert(folder->folderID());
        for (const auto &library : database.allLibraries())
            records.libraries.insert(library->libraryID().value_or(0));
        return records;
    }

    qint64 count(const QString &table) {
        auto rows = raw()->executeQuery(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table));
        if (!rows || rows->next() != KTSQLResultSetStatus::Row) return -1;
        return rows->longLongForColumnIndex(0);
    }

    QTemporaryDir m_dir;
    ScopedFakeLibraryModel m_model;
    qint64 m_pageSize = catalogpages::kPageSize;
    QByteArray m_sound;
    std::map<QString, QList<catalogpages::Page>> m_leaves;
    std::map<QString, QList<qint64>> m_rowIDs;
};

TEST_F(KTDatabaseDamageTest, EveryRowThatSQLiteReadsByItsRowIDIsKept) {
    struct Layout {
        const char *name;
        QList<int> zeroed;  // leaf pages in rowid order; from the end when below zero
        int keptOnly = -1;  // or every leaf page but this one
    };
    const Layout layouts[] = {
        {"the first", {0}},
        {"the last", {-1}},
        {"the first and the last", {0, -1}},
        {"two side by side", {3, 4}},
        {"two with a sound page between", {3, 5}},
        {"the first and one further on", {0, 5}},
        {"every other", {1, 3, 5, 7}},
        {"all but one", {}, 4},
    };
    for (const Table &table : kTables) {
        for (const Layout &layout : layouts) {
            SCOPED_TRACE(testing::Message() << table.name << ": " << layout.name);
            const QList<catalogpages::Page> &leaves = m_leaves[table.name];
            std::set<qint64> pages;
            for (const int index : layout.zeroed)
                pages.insert(leaves[index < 0 ? leaves.size() + index : index].number);
            for (qsizetype i = 0; layout.keptOnly >= 0 && i < leaves.size(); ++i)
                if (i != layout.keptOnly) pages.insert(leaves[i].number);
            damage(pages);
            ASSERT_FALSE(HasFatalFailure());
            const Records readable = readableOneByOne();
            Records read = readByStart();
            EXPECT_EQ(read, readable);
            EXPECT_LT(read.of(table).size(), m_rowIDs[table.name].size());
            // The new catalog holds them all.
            EXPECT_EQ(count(QStringLiteral("DHFile")), qint64(readable.files.size()));
            EXPECT_EQ(count(QStringLiteral("DHFolder")), qint64(readable.folders.size()));
            EXPECT_EQ(count(QStringLiteral("DHLibrary")), qint64(readable.libraries.size()));
        }
    }
}

// Damage in every table at once, on leaves and interior pages drawn at random; in small pages
// too, where the tables' trees are three levels deep and an interior page under the root may be
// lost with the leaves beneath it.
TEST_F(KTDatabaseDamageTest, RandomDamageKeepsWhatSQLiteReadsOneByOne) {
    for (const qint64 pageSize : {catalogpages::kPageSize, qint64(512)}) {
        SCOPED_TRACE(testing::Message() << "pages of " << pageSize << " bytes");
        makeCatalog(pageSize);
        ASSERT_FALSE(HasFatalFailure());
        std::vector<qint64> interior;
        {
            auto rows = raw()->executeQuery(
                QStringLiteral("SELECT pageno FROM dbstat WHERE pagetype = 'internal' AND name IN "
                               "('DHFile', 'DHFileInfo', 'DHFolder', 'DHLibrary')"));
            while (rows && rows->next() == KTSQLResultSetStatus::Row)
                interior.push_back(rows->longLongForColumnIndex(0));
        }
        if (pageSize < catalogpages::kPageSize) {
            ASSERT_GT(interior.size(), 8u);
        }
        for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 11u, 12u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            std::mt19937 random(seed);
            // About as many pages each time, whatever their size.
            std::bernoulli_distribution zeroLeaf(0.25 * double(pageSize) / catalogpages::kPageSize);
            std::bernoulli_distribution zeroInterior(pageSize < catalogpages::kPageSize ? 0.1
                                                                                        : 0.03);
            std::set<qint64> pages;
            for (const Table &table : kTables)
                for (const catalogpages::Page &leaf : m_leaves[table.name])
                    if (zeroLeaf(random)) pages.insert(leaf.number);
            for (const qint64 page : interior)
                if (zeroInterior(random)) pages.insert(page);
            damage(pages);
            ASSERT_FALSE(HasFatalFailure());
            EXPECT_EQ(readByStart(), readableOneByOne());
        }
    }
}

}  // namespace
