#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <random>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktdatabasepages.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktobserverregistration.h"
#include "support/ktfakelibrarymodel.h"
#include "support/logcapture.h"
#include "support/testutils.h"

// SQLite reads a database's list of free pages only to take a page from it, and takes what the
// list names: a list that names a page in use hands that page to the next write, which writes
// over the rows it holds. The catalog's read finds such a list, as SQLite's own check would, and
// mends it before anything is written.

namespace {

constexpr int kPhotos = 1000;
constexpr int kPhotosKept = 700;

quint32 numberAt(const uchar *bytes) {
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | bytes[3];
}

void setNumberAt(uchar *bytes, quint32 value) {
    for (int i = 0; i < 4; ++i) bytes[i] = uchar(value >> (24 - 8 * i));
}

// The bytes of a catalog file, with its list of free pages at hand.
class CatalogBytes {
public:
    explicit CatalogBytes(QByteArray &bytes) : m_bytes(bytes) {}

    qint64 pageSize() const {
        const qint64 size = header()[16] << 8 | header()[17];
        return size == 1 ? 65536 : size;
    }
    qint64 pageCount() const { return m_bytes.size() / pageSize(); }
    uchar *page(qint64 number) { return bytes() + (number - 1) * pageSize(); }
    uchar *header() const { return reinterpret_cast<uchar *>(m_bytes.data()); }
    // Where the header keeps the first trunk page of the list, and how many pages it holds.
    uchar *firstTrunk() { return header() + 32; }
    uchar *freePages() { return header() + 36; }
    qint64 trunk() { return numberAt(firstTrunk()); }
    // The leaves the first trunk page lists, and where the `n`th is kept.
    qint64 leaves() { return numberAt(page(trunk()) + 4); }
    uchar *leaf(qint64 n) { return page(trunk()) + 8 + 4 * n; }

private:
    uchar *bytes() { return reinterpret_cast<uchar *>(m_bytes.data()); }
    QByteArray &m_bytes;
};

class KTDatabaseFreeListTest : public ::testing::Test {
protected:
    void SetUp() override { makeCatalog(4096, false); }

    QString catalogPath() const { return m_dir.filePath(QStringLiteral("Database/Library.dhlib")); }
    QUrl catalogURL() const { return QUrl::fromLocalFile(catalogPath()); }

    std::shared_ptr<KTSQLiteDatabase> raw() {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(false));
        return database;
    }

    // A catalog of 1,000 photos whose rows past 700 are removed, so that it has free pages,
    // with rows long enough to go on to overflow pages: a root folder with a bookmark of zeros
    // that takes one overflow page whole, and some files with long names. In pages of
    // `pageSize` bytes, and kept shrinkable (with its map of pages) when `incremental`.
    void makeCatalog(qint64 pageSize, bool incremental) {
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        KTDatabase::updateDatabaseAtURL(catalogURL());
        auto database = raw();
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("PRAGMA page_size = %1").arg(pageSize)));
        ASSERT_TRUE(database->executeUpdate(
            QStringLiteral("PRAGMA auto_vacuum = %1").arg(incremental ? 2 : 0)));
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("VACUUM")));
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("BEGIN")));
        // The zeros of the bookmark past its first page are an overflow page that begins with
        // eight zero bytes: a trunk of the list that ends it and lists nothing.
        const qint64 usable = pageSize;
        const qint64 leastLocal = (usable - 12) * 32 / 255 - 23;
        const qint64 overflowBytes = usable - 4;
        ASSERT_TRUE(database->executeUpdate(
            QStringLiteral("INSERT INTO DHFolder (folderID, folderName, folderBookmark) VALUES "
                           "(1, 'Photos', ?)"),
            {QByteArray(leastLocal + overflowBytes - 12, '\0')}));
        for (qint64 i = 1; i <= kPhotos; ++i) {
            const int length = i % 97 == 0 ? int(pageSize) * 2 : 40;
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFile (fileID, fileName, fileType, parentFolderID) "
                               "VALUES (?, ?, 'public.jpeg', 1)"),
                {i, name(i, length)}));
            ASSERT_TRUE(database->executeUpdate(
                QStringLiteral("INSERT INTO DHFileInfo (fileID, width, cameraModel) "
                               "VALUES (?, 640, ?)"),
                {i, QStringLiteral("camera %1").arg(i)}));
        }
        ASSERT_TRUE(database->executeUpdate(QStringLiteral("COMMIT")));
        ASSERT_TRUE(database->executeUpdate(
            QStringLiteral("DELETE FROM DHFile WHERE fileID > %1").arg(kPhotosKept)));
        ASSERT_TRUE(database->executeUpdate(
            QStringLiteral("DELETE FROM DHFileInfo WHERE fileID > %1").arg(kPhotosKept)));
        database->close();
        m_sound = testutils::readAll(catalogPath());
        CatalogBytes file(m_sound);
        ASSERT_GT(file.trunk(), 1);
        ASSERT_GT(file.leaves(), 2);
        m_names.clear();
        for (qint64 i = 1; i <= kPhotosKept; ++i)
            m_names[i] = name(i, i % 97 == 0 ? pageSize * 2 : 40);
    }

    static QString name(qint64 id, qint64 length) {
        return QStringLiteral("photo-%1-").arg(id).leftJustified(int(length), QLatin1Char('x'));
    }

    // The sound catalog again, damaged by `harm`.
    void damage(const std::function<void(CatalogBytes &)> &harm) {
        QByteArray bytes = m_sound;
        CatalogBytes file(bytes);
        harm(file);
        writeCatalog(bytes);
    }

    // The sound catalog again, the first leaf of its list naming the first leaf page of the files.
    void freeListNamesTheFirstPageOfFiles() {
        const std::vector<qint64> fileLeaves =
            pagesOf(QStringLiteral("DHFile"), QStringLiteral("leaf"));
        ASSERT_FALSE(fileLeaves.empty());
        damage([&](CatalogBytes &file) { setNumberAt(file.leaf(0), quint32(fileLeaves.front())); });
    }

    // Leaves the sound catalog in WAL mode, as another program may, with the pages that `harm`
    // changes in its log only, in one committed transaction: the file itself stays sound.
    void damageInLog(const std::function<void(CatalogBytes &)> &harm) {
        QByteArray sound = m_sound;
        QByteArray damaged = m_sound;
        CatalogBytes damagedFile(damaged);
        harm(damagedFile);
        // Read and written with a log.
        for (QByteArray *bytes : {&sound, &damaged}) (*bytes)[18] = (*bytes)[19] = 2;
        writeCatalog(sound);
        const qint64 pageSize = damagedFile.pageSize();
        std::vector<qint64> changed;
        for (qint64 page = 1; page <= damagedFile.pageCount(); ++page)
            if (sound.mid((page - 1) * pageSize, pageSize) !=
                damaged.mid((page - 1) * pageSize, pageSize))
                changed.push_back(page);
        ASSERT_FALSE(changed.empty());
        // The log's header and each frame's, with their checksums of big-endian words, each
        // going on from the one before.
        quint32 sums[2] = {0, 0};
        const auto checksum = [&](const uchar *bytes, qint64 size) {
            for (qint64 i = 0; i < size; i += 8) {
                sums[0] += numberAt(bytes + i) + sums[1];
                sums[1] += numberAt(bytes + i + 4) + sums[0];
            }
        };
        const quint32 salts[2] = {0x5a17'0001, 0x5a17'0002};
        QByteArray log(32, '\0');
        auto *header = reinterpret_cast<uchar *>(log.data());
        setNumberAt(header, 0x377f0683);
        setNumberAt(header + 4, 3007000);
        setNumberAt(header + 8, quint32(pageSize));
        setNumberAt(header + 16, salts[0]);
        setNumberAt(header + 20, salts[1]);
        checksum(header, 24);
        setNumberAt(header + 24, sums[0]);
        setNumberAt(header + 28, sums[1]);
        for (const qint64 page : changed) {
            QByteArray frame(24, '\0');
            frame += damaged.mid((page - 1) * pageSize, pageSize);
            auto *bytes = reinterpret_cast<uchar *>(frame.data());
            setNumberAt(bytes, quint32(page));
            // The last frame commits the transaction, with the file's size in pages.
            if (page == changed.back()) setNumberAt(bytes + 4, quint32(damagedFile.pageCount()));
            setNumberAt(bytes + 8, salts[0]);
            setNumberAt(bytes + 12, salts[1]);
            checksum(bytes, 8);
            checksum(bytes + 24, pageSize);
            setNumberAt(bytes + 16, sums[0]);
            setNumberAt(bytes + 20, sums[1]);
            log += frame;
        }
        ASSERT_TRUE(testutils::writeFile(catalogPath() + QStringLiteral("-wal"), log));
    }

    void writeCatalog(const QByteArray &bytes) {
        QDir folder(m_dir.filePath(QStringLiteral("Database")));
        for (const QString &entry : folder.entryList(QDir::Files)) folder.remove(entry);
        QFile file(catalogPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // The pages of the sound catalog that a b-tree or `kind` uses, as SQLite's dbstat tells.
    std::vector<qint64> pagesOf(const QString &table, const QString &kind) {
        std::vector<qint64> pages;
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(true));
        auto rows = database->executeQuery(
            QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = ?"),
            {table, kind});
        while (rows && rows->next() == KTSQLResultSetStatus::Row)
            pages.push_back(rows->longLongForColumnIndex(0));
        return pages;
    }

    QStringList quickCheck() {
        QStringList lines;
        auto rows = raw()->executeQuery(QStringLiteral("PRAGMA quick_check"));
        while (rows && rows->next() == KTSQLResultSetStatus::Row)
            lines.append(rows->stringForColumnIndex(0));
        return lines;
    }

    // The names of the files in the catalog file, by id.
    std::map<qint64, QString> namesInFile() {
        std::map<qint64, QString> names;
        auto rows = raw()->executeQuery(QStringLiteral("SELECT fileID, fileName FROM DHFile"));
        while (rows && rows->next() == KTSQLResultSetStatus::Row)
            names[rows->longLongForColumnIndex(0)] = rows->stringForColumnIndex(1);
        return names;
    }

    // Each saved file is in `names` under its own name.
    void expectEverySavedFile(const std::map<qint64, QString> &names) {
        qint64 lost = 0;
        for (const auto &[id, saved] : m_names) {
            const auto found = names.find(id);
            lost += found == names.end() || found->second != saved;
        }
        EXPECT_EQ(lost, 0) << "of " << m_names.size() << " saved files";
    }

    // A start reads the catalog at the place of the sound one, with its free list damaged; then
    // enough photos are added to take every free page and more. Every saved file is kept through
    // both, and the file is sound after each.
    void expectReadAndWriteKeepEverySavedFile(bool expectMovedAside = false,
                                              const std::function<void()> &afterRead = {}) {
        std::atomic<int> failed = 0;
        {
            KTDatabase database(catalogURL());
            ASSERT_TRUE(database.openReadOnly(false));
            KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
            const KTObserverRegistration failure(
                center, center.addObserver(kKTDatabaseDidFailWriteNotification, &database,
                                           [&](const KTNotification &) { ++failed; }));
            std::map<qint64, QString> read;
            for (const auto &file : database.allFiles()) read[file->fileID()] = file->fileName();
            expectEverySavedFile(read);
            EXPECT_EQ(read.size(), m_names.size());
            EXPECT_EQ(database.movedAsidePathWhenRead().isEmpty(), !expectMovedAside);
            if (afterRead) afterRead();
            EXPECT_EQ(quickCheck(), QStringList{QStringLiteral("ok")}) << "after the read";
            KTImageList files;
            for (int i = 0; i < 3000; ++i) {
                auto file = database.createFile();
                file->setFileName(QStringLiteral("new-%1-").arg(i).leftJustified(80, u'y'));
                files.append(file);
            }
            database.addFiles(files);
            database.close();
        }
        EXPECT_EQ(failed, 0);
        const std::map<qint64, QString> names = namesInFile();
        expectEverySavedFile(names);
        EXPECT_EQ(names.size(), m_names.size() + 3000);
        EXPECT_EQ(quickCheck(), QStringList{QStringLiteral("ok")}) << "after the write";
    }

    QTemporaryDir m_dir;
    ScopedFakeLibraryModel m_model;
    QByteArray m_sound;
    std::map<qint64, QString> m_names;
};

// Whatever page a leaf of the list names, the check answers as SQLite's own check of the whole
// file does: damaged for a page of a table or an index, an overflow page, a page of the map of a
// shrinkable file, the list's own trunk or another of its leaves, and sound for the page it
// named. Each page of the file is tried, in pages of three sizes.
TEST_F(KTDatabaseFreeListTest, ALeafNamingAnyPageInUseIsFoundAsSQLitesCheckFindsIt) {
    for (const auto &[pageSize, incremental] : std::initializer_list<std::pair<qint64, bool>>{
             {4096, false}, {512, false}, {1024, true}}) {
        SCOPED_TRACE(testing::Message() << pageSize << (incremental ? " shrinkable" : ""));
        makeCatalog(pageSize, incremental);
        ASSERT_FALSE(HasFatalFailure());
        CatalogBytes sound(m_sound);
        const qint64 pages = sound.pageCount();
        for (qint64 page = 1; page <= pages; ++page) {
            SCOPED_TRACE(page);
            damage([&](CatalogBytes &file) { setNumberAt(file.leaf(1), quint32(page)); });
            ASSERT_FALSE(HasFatalFailure());
            const bool checkFindsDamage = quickCheck() != QStringList{QStringLiteral("ok")};
            auto database = raw();
            EXPECT_EQ(ktitems::freeListLooksDamaged(*database), checkFindsDamage);
        }
    }
}

// The list names a page in use, in a leaf or as a trunk: a page of the files' table (a leaf,
// and its root), of the index of the metadata, an overflow page of a long name or of the
// folder's bookmark. The read rebuilds the list in place, without a word; the photos added
// after take free pages, not saved ones.
TEST_F(KTDatabaseFreeListTest, AFreeListNamingAPageInUseIsMendedAtTheRead) {
    const std::vector<qint64> fileLeaves =
        pagesOf(QStringLiteral("DHFile"), QStringLiteral("leaf"));
    const std::vector<qint64> fileRoot =
        pagesOf(QStringLiteral("DHFile"), QStringLiteral("internal"));
    const std::vector<qint64> indexPages =
        pagesOf(QStringLiteral("DHFileInfoFileID"), QStringLiteral("leaf"));
    const std::vector<qint64> longNames =
        pagesOf(QStringLiteral("DHFile"), QStringLiteral("overflow"));
    const std::vector<qint64> bookmark =
        pagesOf(QStringLiteral("DHFolder"), QStringLiteral("overflow"));
    ASSERT_GE(fileLeaves.size(), 3u);
    ASSERT_FALSE(fileRoot.empty());
    ASSERT_FALSE(indexPages.empty());
    ASSERT_FALSE(longNames.empty());
    ASSERT_EQ(bookmark.size(), 1u);
    const struct {
        const char *what;
        std::function<void(CatalogBytes &)> harm;
    } cases[] = {
        {"a leaf names the files' first leaf",
         [&](CatalogBytes &file) { setNumberAt(file.leaf(0), quint32(fileLeaves.front())); }},
        {"the last leaf names a leaf of the files in the middle",
         [&](CatalogBytes &file) {
             setNumberAt(file.leaf(file.leaves() - 1), quint32(fileLeaves[fileLeaves.size() / 2]));
         }},
        {"a leaf names the files' root",
         [&](CatalogBytes &file) { setNumberAt(file.leaf(1), quint32(fileRoot.front())); }},
        {"a leaf names a page of the metadata's index",
         [&](CatalogBytes &file) { setNumberAt(file.leaf(0), quint32(indexPages.front())); }},
        {"a leaf names an overflow page of a long name",
         [&](CatalogBytes &file) { setNumberAt(file.leaf(0), quint32(longNames.front())); }},
        {"the first trunk is the overflow page of the folder's bookmark, which lists nothing",
         [&](CatalogBytes &file) {
             setNumberAt(file.firstTrunk(), quint32(bookmark.front()));
             setNumberAt(file.freePages(), 1);
         }},
    };
    for (const auto &[what, harm] : cases) {
        SCOPED_TRACE(what);
        damage(harm);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_NE(quickCheck(), QStringList{QStringLiteral("ok")});
        expectReadAndWriteKeepEverySavedFile();
        EXPECT_TRUE(QDir(m_dir.filePath(QStringLiteral("Database")))
                        .entryList({QStringLiteral("*.broken-*")}, QDir::Files)
                        .isEmpty());
    }
}

// When the list can't be rebuilt in place (another program reads the catalog, so the file can't
// be written anew), the catalog is replaced as a damaged one is, before anything is written.
TEST_F(KTDatabaseFreeListTest, AFreeListThatCantBeRebuiltInPlaceHasTheCatalogReplaced) {
    freeListNamesTheFirstPageOfFiles();
    ASSERT_FALSE(HasFatalFailure());
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    const std::shared_ptr<void> restoreTimeout(
        nullptr, [](void *) { KTSQLiteDatabase::setBusyTimeoutForTesting(0); });
    {
        auto reader = raw();
        ASSERT_TRUE(reader->executeUpdate(QStringLiteral("BEGIN")));
        auto rows = reader->executeQuery(QStringLiteral("SELECT COUNT(*) FROM DHAdminData"));
        ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
        KTDatabase database(catalogURL());
        ASSERT_TRUE(database.openReadOnly(false));
        EXPECT_EQ(database.allFiles().size(), kPhotosKept);
        EXPECT_FALSE(database.movedAsidePathWhenRead().isEmpty());
        rows->close();
        EXPECT_TRUE(reader->executeUpdate(QStringLiteral("COMMIT")));
    }
    EXPECT_EQ(quickCheck(), QStringList{QStringLiteral("ok")});
    expectEverySavedFile(namesInFile());
}

// What the pages show is acted on when SQLite's check can't say (another program holds the
// catalog locked as the check runs): the list is rebuilt in place, or, when it can't be written
// either, the catalog is replaced, and the log tells.
TEST_F(KTDatabaseFreeListTest, AFreeListThePagesShowDamagedIsMendedWhenTheCheckCantRun) {
    freeListNamesTheFirstPageOfFiles();
    ASSERT_FALSE(HasFatalFailure());
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    auto other = raw();
    bool locked = false;
    KTDatabase::setFreeListCheckHookForTesting(
        [&] { locked = other->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE")); });
    const std::shared_ptr<void> restore(nullptr, [](void *) {
        KTDatabase::setFreeListCheckHookForTesting({});
        KTSQLiteDatabase::setBusyTimeoutForTesting(0);
    });
    LogCapture log("kt.items");
    expectReadAndWriteKeepEverySavedFile(true, [&] {
        ASSERT_TRUE(locked);
        EXPECT_TRUE(other->executeUpdate(QStringLiteral("ROLLBACK")));
    });
    EXPECT_TRUE(log.warnings().join(u'\n').contains(
        QStringLiteral("list of free pages is damaged, and SQLite's check of the file can't run")));
}

// Another program left the catalog in WAL mode and reads it as it is launched, and a leaf of the
// list names a page of files in the log only: the check sees the pages SQLite reads, whether the
// log can be copied into the file (the program reads the newest of it) or not (it reads an older
// state, and a later change is in the log).
TEST_F(KTDatabaseFreeListTest, AFreeListDamagedInTheLogOfAReadCatalogIsMended) {
    const std::vector<qint64> fileLeaves =
        pagesOf(QStringLiteral("DHFile"), QStringLiteral("leaf"));
    ASSERT_FALSE(fileLeaves.empty());
    for (const bool laterChange : {false, true}) {
        SCOPED_TRACE(laterChange ? "a change after the reader's" : "the reader reads the newest");
        damageInLog([&](CatalogBytes &file) {
            setNumberAt(file.leaf(0), quint32(fileLeaves[fileLeaves.size() / 2]));
        });
        ASSERT_FALSE(HasFatalFailure());
        auto reader = raw();
        ASSERT_TRUE(reader->executeUpdate(QStringLiteral("BEGIN")));
        auto rows = reader->executeQuery(QStringLiteral("SELECT COUNT(*) FROM DHFile"));
        ASSERT_TRUE(rows && rows->next() == KTSQLResultSetStatus::Row);
        ASSERT_EQ(rows->longLongForColumnIndex(0), kPhotosKept);
        // Of the same size: it takes no page.
        if (laterChange) {
            ASSERT_TRUE(raw()->executeUpdate(
                QStringLiteral("UPDATE DHFile SET fileType = 'public.JPEG' WHERE fileID = 1")));
        }
        // SQLite sees the damage, and the file's own pages do not hold it.
        ASSERT_NE(quickCheck(), QStringList{QStringLiteral("ok")});
        ASSERT_FALSE(ktitems::freeListLooksDamaged(*raw()));
        expectReadAndWriteKeepEverySavedFile();
        rows->close();
        EXPECT_TRUE(reader->executeUpdate(QStringLiteral("COMMIT")));
    }
}

// Random bytes over the list's first trunk page, random pages named by its leaves, random bytes
// over the free pages it lists, and a count in the file's header that is off: every saved file
// is read, and kept by the photos added after.
TEST_F(KTDatabaseFreeListTest, RandomDamageToTheFreeListKeepsEverySavedFile) {
    for (unsigned seed = 0; seed < 24; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        damage([&](CatalogBytes &file) {
            const qint64 pages = file.pageCount();
            const qint64 leaves = file.leaves();
            switch (seed % 4) {
                case 0:
                    for (qint64 i = 0; i < file.pageSize(); ++i)
                        file.page(file.trunk())[i] = uchar(random());
                    break;
                case 1:
                    for (unsigned n = 0; n <= seed % 3; ++n)
                        setNumberAt(file.leaf(qint64(random() % quint32(leaves))),
                                    quint32(2 + random() % quint32(pages - 1)));
                    break;
                case 2:
                    for (qint64 n = 0; n < leaves; ++n) {
                        uchar *page = file.page(numberAt(file.leaf(n)));
                        for (qint64 i = 0; i < file.pageSize(); ++i) page[i] = uchar(random());
                    }
                    break;
                default: {
                    const qint64 listed = numberAt(file.freePages());
                    const qint64 deltas[] = {1, -1, 100, -listed, 1 - listed, 5};
                    setNumberAt(file.freePages(), quint32(listed + deltas[(seed / 4) % 6]));
                    break;
                }
            }
        });
        ASSERT_FALSE(HasFatalFailure());
        expectReadAndWriteKeepEverySavedFile();
    }
}

}  // namespace
