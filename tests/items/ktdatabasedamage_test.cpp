#include "items/ktdatabase.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktobserverregistration.h"
#include "support/catalogpages.h"
#include "support/ktfakelibrarymodel.h"
#include "support/logcapture.h"
#include "support/testutils.h"

// Reading a catalog that SQLite finds damaged keeps every row that SQLite can still read by its
// rowid, wherever the damage lies and whatever bytes it leaves, in each of the four tables, and
// ends within a number of steps bounded by the file's pages.

namespace {

// The catalog's tables, each with the column that holds its records' ids, and what a row of it
// holds that the catalog could have written: a damaged cell may read as a row of NULLs.
struct Table {
    const char *name;
    const char *idColumn;
    const char *possible;
};
constexpr Table kFiles{"DHFile", "fileID", "fileID != 0 AND fileName NOT NULL"};
constexpr Table kFileInfos{"DHFileInfo", "fileID", "fileID != 0"};
constexpr Table kFolders{"DHFolder", "folderID",
                         "folderID != 0 AND folderName NOT NULL AND (parentFolderID NOT NULL OR "
                         "folderBookmark NOT NULL)"};
constexpr Table kLibraries{"DHLibrary", "libraryID",
                           "libraryType NOT NULL OR libraryName NOT NULL OR "
                           "libraryBookmark NOT NULL"};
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

// Damage done to the bytes of a catalog file, page by page (numbered from 1).
class PageDamage {
public:
    PageDamage(QByteArray &file, qint64 pageSize) : m_file(file), m_pageSize(pageSize) {}

    uchar *page(qint64 number) {
        return reinterpret_cast<uchar *>(m_file.data()) + (number - 1) * m_pageSize;
    }
    void zero(qint64 number, qint64 from = 0, qint64 to = -1) {
        std::fill(page(number) + from, page(number) + (to < 0 ? m_pageSize : to), 0);
    }
    void flipBit(qint64 number, qint64 bit) { page(number)[bit / 8] ^= uchar(1 << (bit % 8)); }
    // The cells a b-tree page holds, and where their content begins.
    int cells(qint64 number) { return twoBytes(page(number) + 3); }
    int contentStart(qint64 number) { return twoBytes(page(number) + 5); }
    // The offset of the content of the `cell`th cell of a b-tree page, and a new one.
    int cellPointer(qint64 number, int cell) { return twoBytes(pointerOf(number, cell)); }
    void setCellPointer(qint64 number, int cell, int offset) {
        uchar *pointer = pointerOf(number, cell);
        pointer[0] = uchar(offset >> 8);
        pointer[1] = uchar(offset);
    }
    // The byte that holds the rowid of a leaf's `cell`th cell, for rowids below 128 whose
    // payload is shorter than 128 bytes: one byte each.
    uchar &smallRowID(qint64 number, int cell) {
        return page(number)[cellPointer(number, cell) + 1];
    }
    qint64 pageSize() const { return m_pageSize; }

private:
    static int twoBytes(const uchar *bytes) { return bytes[0] << 8 | bytes[1]; }
    uchar *pointerOf(qint64 number, int cell) {
        // The header of an interior page holds the rightmost child too.
        constexpr uchar kInteriorTablePage = 0x05;
        return page(number) + (page(number)[0] == kInteriorTablePage ? 12 : 8) + 2 * cell;
    }

    QByteArray &m_file;
    const qint64 m_pageSize;
};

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
            ASSERT_GE(m_leaves[table.name].size(), pageSize > catalogpages::kPageSize ? 1 : 8)
                << table.name;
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
                QStringLiteral("INSERT INTO DHFile (fileID, fileName, fileType, fileSize, "
                               "parentFolderID) VALUES (?, ?, 'public.jpeg', ?, ?)"),
                {i, QStringLiteral("photo-%1-%2.jpg").arg(i).arg(padding), i * 1000,
                 1 + (i % 500) * 7919}));
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFileInfo (fileID, width, height, cameraModel) "
                               "VALUES (?, 640, 480, ?)"),
                {i, QStringLiteral("camera %1 %2").arg(i).arg(padding)}));
        }
        for (qint64 i = 0; i < 500; ++i) {
            // One root, which has a bookmark, and the folders in it.
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFolder (folderID, folderName, folderBookmark, "
                               "parentFolderID) VALUES (?, ?, ?, ?)"),
                {1 + i * 7919, QStringLiteral("folder %1 %2").arg(i).arg(padding),
                 i == 0 ? QVariant(QByteArray("bookmark")) : QVariant(),
                 i == 0 ? QVariant() : QVariant(1)}));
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
        damage([&](PageDamage &file) {
            for (const qint64 page : pages) file.zero(page);
        });
    }

    // The sound catalog again, damaged by `harm`.
    void damage(const std::function<void(PageDamage &)> &harm) {
        QByteArray bytes = m_sound;
        PageDamage file(bytes, m_pageSize);
        harm(file);
        writeCatalog(bytes);
    }

    void writeCatalog(const QByteArray &bytes) {
        QFile::remove(catalogPath());
        for (const QString &name : QDir(m_dir.filePath(QStringLiteral("Database")))
                                       .entryList({QStringLiteral("Library.dhlib*")}, QDir::Files))
            QFile::remove(m_dir.filePath(QStringLiteral("Database/")) + name);
        QFile file(catalogPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The ids of the rows that SQLite reads one by one, each by its rowid, from the catalog file.
    // The metadata of a file whose own row is lost is of no use, and is left out; so is a file
    // whose folders, as read, lead to no root folder: no launch could show it.
    Records readableOneByOne() {
        Records records;
        std::map<qint64, std::optional<qint64>> parentOfFile, parentOfFolder;
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(true));
        // A file's metadata is told from none by its width, which damage may change; of two
        // rows of one file (damage to an id), the later one counts, as in a read.
        std::map<qint64, bool> soundWidth;
        for (const Table &table : kTables) {
            for (const qint64 rowID : m_rowIDs[table.name]) {
                auto rows = database->executeQuery(
                    QStringLiteral("SELECT *, %1 FROM %2 WHERE rowid = ? AND (%3)")
                        .arg(table.idColumn, table.name, table.possible),
                    {rowID});
                if (!rows || rows->next() != KTSQLResultSetStatus::Row) continue;
                const qint64 id = rows->longLongForColumnIndex(rows->numberOfColumns() - 1);
                constexpr int kFileFolder = 8, kFolderParent = 3;
                const auto parent = [&](int column) {
                    return rows->isNullForColumnIndex(column)
                               ? std::nullopt
                               : std::optional<qint64>(rows->longLongForColumnIndex(column));
                };
                if (table.name == kFiles.name) parentOfFile[id] = parent(kFileFolder);
                if (table.name == kFolders.name) parentOfFolder[id] = parent(kFolderParent);
                constexpr int kWidth = 1;
                if (table.name == kFileInfos.name)
                    soundWidth[id] = rows->longLongForColumnIndex(kWidth) == 640;
                else
                    records.of(table).insert(id);
            }
        }
        const auto reachesRoot = [&](std::optional<qint64> folderID) {
            for (size_t steps = 0; folderID && steps <= parentOfFolder.size(); ++steps) {
                const auto found = parentOfFolder.find(*folderID);
                if (found == parentOfFolder.end()) return false;
                if (!found->second) return true;
                folderID = found->second;
            }
            return false;
        };
        std::erase_if(records.files, [&](qint64 id) { return !reachesRoot(parentOfFile[id]); });
        for (const auto &[id, sound] : soundWidth)
            if (sound && records.files.contains(id)) records.fileInfos.insert(id);
        return records;
    }

    // The records that a start reads from the catalog file; the damaged catalog is replaced by
    // one that holds them all (and moved aside to `*movedAside`). The read must end by itself,
    // in fewer steps (rows and pages, each of which asks whether the read was dropped) than the
    // file could hold cells: past that it is dropped, and the test fails.
    Records readByStart(QString *movedAside = nullptr) {
        Records records;
        KTDatabase database(catalogURL());
        const qint64 bound = m_sound.size() / 2;
        std::atomic<qint64> steps = 0;
        database.setReadDropped([&] { return ++steps > bound; });
        EXPECT_TRUE(database.openReadOnly(false));
        for (const auto &file : database.allFiles()) {
            records.files.insert(file->fileID());
            if (file->fileInfo()->width() == 640) records.fileInfos.insert(file->fileID());
        }
        for (const auto &folder : database.allFolders()) records.folders.insert(folder->folderID());
        for (const auto &library : database.allLibraries())
            records.libraries.insert(library->libraryID().value_or(0));
        EXPECT_LE(steps, bound) << "the read did not end by itself";
        if (movedAside) *movedAside = database.movedAsidePathWhenRead();
        return records;
    }

    // `read` holds every row of `readable`; beyond them only rows that SQLite reads by the rowid
    // they hold, which the sound catalog did not (a damaged rowid), and their metadata.
    void expectKeepsWhatSQLiteReads(const Records &read, const Records &readable) {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        ASSERT_TRUE(database->openReadOnly(true));
        for (const Table &table : kTables) {
            SCOPED_TRACE(table.name);
            Records copy = read;
            Records wanted = readable;
            Ids &kept = copy.of(table);
            for (const qint64 id : wanted.of(table)) EXPECT_EQ(kept.erase(id), 1u) << "lost " << id;
            for (const qint64 id : kept) {
                if (table.name == kFileInfos.name) {
                    EXPECT_TRUE(read.files.contains(id)) << "metadata of no file " << id;
                    continue;
                }
                EXPECT_FALSE(m_rowIDs[table.name].contains(id)) << "read " << id;
                auto rows = database->executeQuery(
                    QStringLiteral("SELECT rowid FROM %1 WHERE rowid = ?").arg(table.name), {id});
                EXPECT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row)
                    << "kept " << id << ", which SQLite doesn't read";
            }
        }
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

// A zeroed cell reads as a row of rowid 0 whose columns are all NULL; leading its leaf, the
// table's first, it keeps the rowids in order. Such a row is damage wherever it stands: it is
// not kept, SQLite is never asked for its rowid, the catalog is mended and moved aside, and the
// log counts each row left out.
TEST_F(KTDatabaseDamageTest, ARowThatNoCatalogHoldsIsDamageWhereverItStands) {
    struct Layout {
        const char *name;
        std::function<void(PageDamage &, const catalogpages::Page &first)> harm;
        bool pageLost = false;  // the page no longer reads as one of the table's
    };
    const Layout layouts[] = {
        {"30 bytes zeroed over the first cell of the first leaf",
         [](PageDamage &file, const catalogpages::Page &first) {
             const int cell = file.cellPointer(first.number, 0);
             file.zero(first.number, cell, cell + 30);
         }},
        {"the second half of the first leaf zeroed",
         [](PageDamage &file, const catalogpages::Page &first) {
             file.zero(first.number, file.pageSize() / 2);
         }},
        {"the first leaf zeroed",
         [](PageDamage &file, const catalogpages::Page &first) { file.zero(first.number); }, true},
    };
    for (const Table &table : kTables) {
        for (const Layout &layout : layouts) {
            SCOPED_TRACE(testing::Message() << table.name << ": " << layout.name);
            damage([&](PageDamage &file) { layout.harm(file, m_leaves[table.name].front()); });
            ASSERT_FALSE(HasFatalFailure());
            Records readable = readableOneByOne();
            ASSERT_LT(readable.of(table).size(), m_rowIDs[table.name].size());
            LogCapture log("kt.items");
            QString movedAside;
            EXPECT_EQ(readByStart(&movedAside), readable);
            EXPECT_FALSE(movedAside.isEmpty()) << "the damage went untold";
            // The new catalog holds no row that no catalog holds.
            auto rows = raw()->executeQuery(
                QStringLiteral("SELECT COUNT(*) FROM %1 WHERE NOT (%2) OR %3 IS NULL")
                    .arg(table.name, table.possible, table.idColumn));
            ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
            EXPECT_EQ(rows->longLongForColumnIndex(0), 0);
            // Every row lost is counted as left out, or with the page that held it; a file whose
            // folder the damage took is left out after the read, and counted so.
            const QString counted =
                log.warnings()
                    .filter(QStringLiteral("rows of %1 past the damage").arg(table.name))
                    .join(QLatin1Char('\n'));
            qint64 strays = 0;
            for (const QString &line : log.warnings()) {
                static const QRegularExpression leftOut(
                    QStringLiteral("^Left out (\\d+) files that no folder"));
                if (const auto match = leftOut.match(line); match.hasMatch())
                    strays = match.captured(1).toLongLong();
            }
            const qint64 lost = qint64(m_rowIDs[table.name].size()) -
                                qint64(readable.of(table).size()) -
                                (layout.pageLost ? m_leaves[table.name].front().rows : 0) -
                                (table.name == kFiles.name ? strays : 0);
            EXPECT_TRUE(counted.contains(QStringLiteral("; %1 of the").arg(lost)) &&
                        counted.contains(QStringLiteral("the rows of %1 pages that can't be read")
                                             .arg(layout.pageLost ? 1 : 0)))
                << counted.toStdString();
        }
    }
}

// File rows whose folder is none of the catalog's (0, below zero, an id no folder row has) are
// never shown: the mend of a damaged catalog leaves them out of the new one, says how many, and
// counts as written only what it wrote.
TEST_F(KTDatabaseDamageTest, TheMendLeavesOutFilesThatNoFolderHolds) {
    ASSERT_TRUE(raw()->executeUpdate(
        QStringLiteral("UPDATE DHFile SET parentFolderID = CASE fileID % 3 WHEN 0 THEN 0 WHEN 1 "
                       "THEN -5 ELSE 123456 END WHERE fileID > 875")));
    ASSERT_GT(catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile")), 0);
    LogCapture log("kt.items");
    QString movedAside;
    const Records read = readByStart(&movedAside);
    EXPECT_FALSE(movedAside.isEmpty());
    EXPECT_TRUE(std::ranges::none_of(read.files, [](qint64 id) { return id > 875; }));
    EXPECT_TRUE(log.warnings().contains(
        QStringLiteral("Left out 125 files that no folder or library of the catalog holds")))
        << log.warnings().join(QLatin1Char('\n')).toStdString();
    auto rows =
        raw()->executeQuery(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE fileID > 875"));
    ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
    EXPECT_EQ(rows->longLongForColumnIndex(0), 0);
    const qint64 records = count(QStringLiteral("DHFile")) + count(QStringLiteral("DHFolder")) +
                           count(QStringLiteral("DHLibrary"));
    EXPECT_EQ(count(QStringLiteral("DHFile")), qint64(read.files.size()));
    EXPECT_FALSE(log.infos()
                     .filter(QStringLiteral("Wrote %1 records into the new catalog").arg(records))
                     .isEmpty())
        << log.infos().join(QLatin1Char('\n')).toStdString();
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
            const Records readable = readableOneByOne();
            EXPECT_EQ(readByStart(), readable);
        }
    }
}

// Damage within a page that once held the read for ever, or made it skip every row after it:
// each read ends, and keeps every row that SQLite reads by its rowid.
TEST_F(KTDatabaseDamageTest, DamageWithinALeafNeitherHoldsTheReadNorSkipsRows) {
    using Leaves = QList<catalogpages::Page>;
    struct Case {
        const char *name;
        qint64 pageSize;
        std::function<void(PageDamage &, const Leaves &files)> harm;
    };
    const Case cases[] = {
        {"the second half of a leaf zeroed, in pages of 512 bytes", 512,
         [](PageDamage &file, const Leaves &leaves) {
             file.zero(leaves[leaves.size() / 2].number, 256);
         }},
        {"eight bits flipped in a leaf, a cell pointer changed in the next", 4096,
         [](PageDamage &file, const Leaves &leaves) {
             const qint64 flipped = leaves[3].number;
             std::mt19937 random(8);
             std::uniform_int_distribution<qint64> bit(file.contentStart(flipped) * 8,
                                                       file.pageSize() * 8 - 1);
             for (int i = 0; i < 8; ++i) file.flipBit(flipped, bit(random));
             const qint64 next = leaves[4].number;
             file.setCellPointer(next, 5, file.cellPointer(next, 5) + 3);
         }},
        {"the last rowid of a leaf made 10, the next leaf zeroed", 4096,
         [](PageDamage &file, const Leaves &leaves) {
             file.smallRowID(leaves[0].number, int(leaves[0].rows) - 1) = 10;
             file.zero(leaves[1].number);
         }},
        {"the pointer of the cell for rowid 18 changed", 4096,
         [](PageDamage &file, const Leaves &leaves) {
             file.setCellPointer(leaves[0].number, 17, file.cellPointer(leaves[0].number, 17) + 7);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (m_pageSize != c.pageSize) makeCatalog(c.pageSize);
        ASSERT_FALSE(HasFatalFailure());
        damage([&](PageDamage &file) { c.harm(file, m_leaves[kFiles.name]); });
        const Records readable = readableOneByOne();
        // Most rows are sound.
        EXPECT_GT(readable.files.size(), 900u);
        expectKeepsWhatSQLiteReads(readByStart(), readable);
    }
}

// Bytes of every kind in pages of every table, leaves and interior pages: random bytes, half a
// page zeroed, flipped bits, changed cell pointers, whole pages zeroed; in the smallest, the
// usual and the largest pages.
TEST_F(KTDatabaseDamageTest, RandomBytesInAnyPageKeepWhatSQLiteReadsOneByOne) {
    for (const qint64 pageSize : {qint64(512), catalogpages::kPageSize, qint64(65536)}) {
        SCOPED_TRACE(testing::Message() << "pages of " << pageSize << " bytes");
        makeCatalog(pageSize);
        ASSERT_FALSE(HasFatalFailure());
        std::map<QString, std::vector<qint64>> pagesOf;
        for (const Table &table : kTables) {
            auto rows = raw()->executeQuery(
                QStringLiteral(
                    "SELECT pageno FROM dbstat WHERE name = ? AND pagetype != 'overflow'"),
                {QString::fromLatin1(table.name)});
            while (rows && rows->next() == KTSQLResultSetStatus::Row)
                pagesOf[table.name].push_back(rows->longLongForColumnIndex(0));
        }
        for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed);
            std::mt19937 random(seed);
            const auto below = [&](qint64 end) {
                return std::uniform_int_distribution<qint64>(0, end - 1)(random);
            };
            damage([&](PageDamage &file) {
                // One to three pages of each table.
                for (const Table &table : kTables) {
                    const std::vector<qint64> &pages = pagesOf[table.name];
                    for (qint64 count = 1 + below(3); count > 0; --count) {
                        const qint64 page = pages[size_t(below(qint64(pages.size())))];
                        switch (below(5)) {
                            case 0:
                                file.zero(page);
                                break;
                            case 1:
                                if (below(2))
                                    file.zero(page, 0, pageSize / 2);
                                else
                                    file.zero(page, pageSize / 2);
                                break;
                            case 2: {
                                const qint64 from = below(pageSize);
                                for (qint64 at = from + below(pageSize - from); at >= from; --at)
                                    file.page(page)[at] = uchar(below(256));
                                break;
                            }
                            case 3:
                                for (qint64 bits = 1 + below(8); bits > 0; --bits)
                                    file.flipBit(page, below(pageSize * 8));
                                break;
                            default:
                                if (const int cells = file.cells(page); cells > 0)
                                    file.setCellPointer(page, int(below(cells)),
                                                        int(below(pageSize)));
                                break;
                        }
                    }
                }
                // And the first cell of a table, which leads its rowids: zeroed, it keeps them
                // in order.
                const catalogpages::Page &first = m_leaves[kTables[below(4)].name].front();
                const qint64 cell = file.cellPointer(first.number, 0);
                const qint64 end = std::min(cell + 1 + below(40), pageSize);
                if (cell < end) file.zero(first.number, cell, end);
            });
            ASSERT_FALSE(HasFatalFailure());
            const Records readable = readableOneByOne();
            expectKeepsWhatSQLiteReads(readByStart(), readable);
        }
    }
}

// A quit drops the read wherever it is: it ends at its next step, keeps nothing, and leaves the
// damaged catalog as it is for the next start.
TEST_F(KTDatabaseDamageTest, ADroppedReadEndsAtItsNextStepAndLeavesTheCatalog) {
    damage({m_leaves[kFiles.name][2].number, m_leaves[kFolders.name][3].number});
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray damaged = testutils::readAll(catalogPath());
    const auto catalogFiles = [&] {
        return QDir(m_dir.filePath(QStringLiteral("Database"))).entryList(QDir::Files);
    };
    const QStringList files = catalogFiles();
    // Before the read, in the whole-table reads, in the read past the damage.
    for (const qint64 dropAt : {0, 600, 2500}) {
        SCOPED_TRACE(testing::Message() << "dropped at step " << dropAt);
        KTDatabase database(catalogURL());
        std::atomic<qint64> steps = 0;
        std::atomic<qint64> afterDrop = 0;
        database.setReadDropped([&] {
            if (++steps <= dropAt) return false;
            ++afterDrop;
            return true;
        });
        ASSERT_TRUE(database.openReadOnly(false));
        EXPECT_TRUE(database.allFiles().isEmpty());
        // The files and their metadata are read at once: each of the two reads, and each table
        // after them, asks once more at most. A read that went on would ask at every row.
        EXPECT_LE(afterDrop, 6);
        EXPECT_TRUE(database.movedAsidePathWhenRead().isEmpty());
        EXPECT_TRUE(database.replaceFailureWhenRead().isNull());
        database.close();
        EXPECT_EQ(testutils::readAll(catalogPath()), damaged);
        EXPECT_EQ(catalogFiles(), files);
    }
    // As the catalog's manager drops it for a quit during the restore.
    KTLibraryManager manager(catalogURL());
    manager.prepareToUse();
    manager.dropCatalogRead();
    manager.readDataFromDatabase();
    EXPECT_TRUE(manager.allFiles().isEmpty());
    EXPECT_FALSE(manager.catalogOpening().damagedWhenRead);
    manager.prepareToTerminate();
    EXPECT_EQ(testutils::readAll(catalogPath()), damaged);
}

// A quit during the mend (the records read written into a new catalog) drops it as it drops the
// read: the mend ends at its next record, nothing it wrote is left, and the damaged catalog stays
// as it is for the next start, as after a kill.
TEST_F(KTDatabaseDamageTest, ADroppedMendEndsAtItsNextRecordAndLeavesTheCatalog) {
    damage({m_leaves[kFiles.name][2].number, m_leaves[kFolders.name][3].number});
    ASSERT_FALSE(HasFatalFailure());
    const QByteArray damaged = testutils::readAll(catalogPath());
    const auto catalogFiles = [&] {
        return QDir(m_dir.filePath(QStringLiteral("Database"))).entryList(QDir::Files);
    };
    const QStringList files = catalogFiles();
    // The steps of the read alone: a catalog open only for reading is not mended.
    std::atomic<qint64> readSteps = 0;
    {
        KTDatabase database(catalogURL());
        database.setReadDropped([&] { return ++readSteps < 0; });
        ASSERT_TRUE(database.openReadOnly(true));
        ASSERT_FALSE(database.allFiles().isEmpty());
    }
    LogCapture log("kt.items");
    KTDatabase database(catalogURL());
    std::atomic<qint64> steps = 0;
    std::atomic<qint64> afterDrop = 0;
    // Some records into the mend.
    database.setReadDropped([&] {
        if (++steps <= readSteps + 100) return false;
        ++afterDrop;
        return true;
    });
    ASSERT_TRUE(database.openReadOnly(false));
    EXPECT_TRUE(database.allFiles().isEmpty());
    EXPECT_TRUE(log.warnings().contains(
        QStringLiteral("The catalog is damaged; the records in memory are written into a new "
                       "catalog")));
    // Asked once more by the mend, once by the read's end, once by the query above: a mend that
    // went on would ask at every record.
    EXPECT_LE(afterDrop, 3);
    EXPECT_TRUE(database.movedAsidePathWhenRead().isEmpty());
    EXPECT_TRUE(database.replaceFailureWhenRead().isNull());
    database.close();
    EXPECT_EQ(testutils::readAll(catalogPath()), damaged);
    EXPECT_EQ(catalogFiles(), files);
}

// The pages read past the damage are read through the connection's own file: a descriptor of
// their own, closed, would drop every lock SQLite holds on the catalog in this process, so that
// another program could write it under a reader.
TEST_F(KTDatabaseDamageTest, TheReadPastTheDamageKeepsSQLiteLocks) {
    damage({m_leaves[kFiles.name][2].number});
    ASSERT_FALSE(HasFatalFailure());
    const int descriptor = ::open(QFile::encodeName(catalogPath()).constData(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // Whether a read lock of SQLite's (on its shared bytes) is held on the file.
    const auto sharedLockHeld = [&] {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = 0x40000000 + 2;
        lock.l_len = 510;
        return ::fcntl(descriptor, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    };
    auto reader = raw();
    ASSERT_TRUE(reader->executeUpdate(QStringLiteral("BEGIN")));
    {
        auto rows = reader->executeQuery(QStringLiteral("SELECT COUNT(*) FROM DHAdminData"));
        ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
    }
    ASSERT_TRUE(sharedLockHeld());
    {
        KTDatabase database(catalogURL());
        ASSERT_TRUE(database.openReadOnly(true));
        EXPECT_FALSE(database.allFiles().isEmpty());
        EXPECT_TRUE(sharedLockHeld()) << "the read dropped the locks of the reader";
    }
    EXPECT_TRUE(reader->executeUpdate(QStringLiteral("COMMIT")));
    ::close(descriptor);
}

// A zeroed page of the list of free pages holds no rows: the list is rebuilt where the read
// finds it, or a write meets it, and the catalog is neither moved aside nor told as damaged. A
// sound list is left as it is.
TEST_F(KTDatabaseDamageTest, AZeroedFreePageIsRebuiltWithoutAWord) {
    {
        // Rows removed leave their pages free.
        auto database = raw();
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("DELETE FROM DHFileInfo")));
    }
    m_sound = testutils::readAll(catalogPath());
    {
        KTDatabase database(catalogURL());
        ASSERT_TRUE(database.openReadOnly(false));
        EXPECT_EQ(database.allFiles().size(), 1000);
    }
    EXPECT_EQ(testutils::readAll(catalogPath()), m_sound) << "a sound list was written anew";
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes ? "written to" : "only read");
        damage([](PageDamage &file) {
            const uchar *header = file.page(1);
            constexpr int kFirstFreeListPage = 32;
            const qint64 trunk =
                qint64(header[kFirstFreeListPage]) << 24 | header[kFirstFreeListPage + 1] << 16 |
                header[kFirstFreeListPage + 2] << 8 | header[kFirstFreeListPage + 3];
            ASSERT_GT(trunk, 1);
            file.zero(trunk);
        });
        ASSERT_FALSE(HasFatalFailure());
        std::atomic<int> replaced = 0;
        std::atomic<int> failed = 0;
        {
            KTDatabase database(catalogURL());
            ASSERT_TRUE(database.openReadOnly(false));
            KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
            const KTObserverRegistration replacement(
                center, center.addObserver(kKTDatabaseDidReplaceDamagedCatalogNotification,
                                           &database, [&](const KTNotification &) { ++replaced; }));
            const KTObserverRegistration failure(
                center, center.addObserver(kKTDatabaseDidFailWriteNotification, &database,
                                           [&](const KTNotification &) { ++failed; }));
            EXPECT_EQ(database.allFiles().size(), 1000);
            EXPECT_TRUE(database.movedAsidePathWhenRead().isEmpty());
            if (writes) {
                // Enough new rows to take pages from the list.
                KTImageList files;
                for (int i = 0; i < 500; ++i) {
                    auto file = database.createFile();
                    file->setFileName(
                        QStringLiteral("new-%1-%2.jpg").arg(i).arg(QString(80, u'y')));
                    files.append(file);
                }
                database.addFiles(files);
            }
            database.close();
        }
        EXPECT_EQ(replaced, 0);
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(count(QStringLiteral("DHFile")), writes ? 1500 : 1000);
        EXPECT_EQ(count(QStringLiteral("DHFileInfo")), writes ? 500 : 0);
        EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("Database")))
                        .entryList({QStringLiteral("*.broken-*")}, QDir::Files)
                        .isEmpty());
        auto check = raw()->executeQuery(QStringLiteral("PRAGMA quick_check"));
        ASSERT_TRUE(check && check->next() == KTSQLResultSetStatus::Row);
        EXPECT_EQ(check->stringForColumnIndex(0), QStringLiteral("ok"));
    }
}

}  // namespace
