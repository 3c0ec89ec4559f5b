#include "items/ktdatabasepages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>

#include <QByteArray>

#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitemainfile.h"

namespace {

constexpr qint64 kHeaderSize = 100;
constexpr quint8 kInteriorTablePage = 0x05;
constexpr quint8 kLeafTablePage = 0x0d;
constexpr qint64 kInteriorHeaderSize = 12;
constexpr qint64 kLeafHeaderSize = 8;
// Far deeper than a table of 2^63 rows in the smallest pages reaches: a deeper walk is a loop
// in a damaged file.
constexpr int kDeepestLevel = 64;

quint32 bigEndian(const uchar *bytes, int size) {
    quint32 value = 0;
    for (int i = 0; i < size; ++i) value = (value << 8) | bytes[i];
    return value;
}

// SQLite's variable-length integer at `bytes`, which must end before `end`.
std::optional<qint64> varint(const uchar *bytes, const uchar *end) {
    quint64 value = 0;
    for (int i = 0; i < 9; ++i) {
        if (bytes + i >= end) return std::nullopt;
        if (i == 8) return qint64((value << 8) | bytes[i]);
        value = (value << 7) | (bytes[i] & 0x7f);
        if (!(bytes[i] & 0x80)) return qint64(value);
    }
    return std::nullopt;
}

// The variable-length integer at offset `at` of the `size` bytes at `bytes`; `at` moves past it.
std::optional<qint64> varintAt(const uchar *bytes, qint64 size, qint64 &at) {
    quint64 value = 0;
    for (int i = 0; i < 9 && at >= 0 && at < size; ++i) {
        const uchar byte = bytes[at++];
        if (i == 8) return qint64((value << 8) | byte);
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80)) return qint64(value);
    }
    return std::nullopt;
}

// The pages of the connection's database file.
class PageFile {
public:
    explicit PageFile(const KTSQLiteDatabase &database) : m_file(database) {
        const qint64 fileSize = m_file.size();
        uchar header[kHeaderSize];
        if (fileSize < kHeaderSize || !m_file.read(header, kHeaderSize, 0) ||
            std::memcmp(header, "SQLite format 3", 16) != 0)
            return;
        const quint32 size = bigEndian(header + 16, 2);
        m_pageSize = size == 1 ? 65536 : size;
        if (m_pageSize < 512 || (m_pageSize & (m_pageSize - 1)) != 0) m_pageSize = 0;
        m_pageCount = m_pageSize ? fileSize / m_pageSize : 0;
        std::memcpy(m_header, header, kHeaderSize);
    }

    bool isReadable() const { return m_pageCount > 0; }
    qint64 pageSize() const { return m_pageSize; }
    qint64 pageCount() const { return m_pageCount; }
    // The file's header, once it is readable.
    const uchar *header() const { return m_header; }

    // The bytes of each page that SQLite uses: those before the bytes reserved at its end.
    qint64 usableSize() const {
        constexpr int kReservedBytesOffset = 20;
        return m_pageSize - m_header[kReservedBytesOffset];
    }

    // The page numbered `page` (from 1), or an empty array.
    QByteArray page(qint64 page) const {
        QByteArray bytes;
        readPage(page, bytes);
        return bytes;
    }

    // Reads the page numbered `page` into `bytes`, reusing its buffer; false, with `bytes`
    // empty, when it can't be read.
    bool readPage(qint64 page, QByteArray &bytes) const {
        bytes.resize(m_pageSize);
        if (page >= 1 && page <= m_pageCount &&
            m_file.read(bytes.data(), m_pageSize, (page - 1) * m_pageSize))
            return true;
        bytes.clear();
        return false;
    }

    // The four-byte number at `offset` on the page numbered `page`.
    std::optional<qint64> number(qint64 page, qint64 offset) const {
        uchar bytes[4];
        if (page < 1 || page > m_pageCount ||
            !m_file.read(bytes, 4, (page - 1) * m_pageSize + offset))
            return std::nullopt;
        return bigEndian(bytes, 4);
    }

private:
    const KTSQLiteMainFile m_file;
    qint64 m_pageSize = 0;
    qint64 m_pageCount = 0;
    uchar m_header[kHeaderSize] = {};
};

// Offsets on a page are taken modulo its size, as SQLite takes them.
qint64 cellOffset(const uchar *pointers, quint32 cell, qint64 pageSize) {
    return bigEndian(pointers + 2 * cell, 2) & (pageSize - 1);
}

struct Walk {
    const PageFile &file;
    const std::function<bool(const ktitems::KTTableLeaf &)> &visit;
    std::unordered_set<qint64> visited;
    bool ended = false;
    // Pages of the tree that hold no cells a seek could reach.
    qint64 unreadable = 0;
};

// Hands on the leaves beneath page `pageNumber`, which SQLite's seek enters for the rowids from
// `low` to `high`; `ordered` while every page above lists its keys in rising order.
void walkPage(Walk &walk, qint64 pageNumber, qint64 low, qint64 high, bool ordered, int level) {
    if (walk.ended || level > kDeepestLevel || !walk.visited.insert(pageNumber).second) return;
    const QByteArray page = walk.file.page(pageNumber);
    const auto *bytes = reinterpret_cast<const uchar *>(page.constData());
    const qint64 size = page.size();
    const uchar *end = bytes + size;
    // Page 1 begins with the file's header; its b-tree page header follows.
    const qint64 headerOffset = pageNumber == 1 ? kHeaderSize : 0;
    if (size < headerOffset + kInteriorHeaderSize) {
        ++walk.unreadable;
        return;
    }
    const uchar *header = bytes + headerOffset;
    const bool interior = header[0] == kInteriorTablePage;
    // Any other page holds no rows of a table: SQLite refuses to read one.
    if (!interior && header[0] != kLeafTablePage) {
        ++walk.unreadable;
        return;
    }
    const quint32 cells = bigEndian(header + 3, 2);
    // SQLite refuses a page that claims more cells than fit on it.
    if (cells > (size - 8) / 6) {
        ++walk.unreadable;
        return;
    }
    const uchar *pointers = header + (interior ? kInteriorHeaderSize : kLeafHeaderSize);

    if (!interior) {
        ktitems::KTTableLeaf leaf{pageNumber, {}, cells, ordered};
        leaf.rowIDs.reserve(cells);
        for (quint32 cell = 0; cell < cells; ++cell) {
            // The payload's size, then the rowid.
            const uchar *content = bytes + cellOffset(pointers, cell, size);
            const std::optional<qint64> payload = varint(content, end);
            while (content < end && (*content & 0x80)) ++content;
            const std::optional<qint64> rowID =
                content < end ? varint(content + 1, end) : std::nullopt;
            if (!rowID || !payload || *payload == 0) {
                leaf.ordered = false;
                continue;
            }
            if (*rowID < low || *rowID > high ||
                (!leaf.rowIDs.empty() && *rowID <= leaf.rowIDs.back()))
                leaf.ordered = false;
            leaf.rowIDs.push_back(*rowID);
        }
        if (!walk.visit(leaf)) walk.ended = true;
        return;
    }

    // Each cell: the child page, then the highest rowid of the child (and the lowest of the
    // next one, less one). SQLite chooses a child by a binary search of the keys: the bounds
    // of a child hold only while they rise.
    struct Child {
        qint64 page;
        std::optional<qint64> key;
    };
    std::vector<Child> children;
    children.reserve(cells + 1);
    for (quint32 cell = 0; cell < cells; ++cell) {
        const uchar *content = bytes + cellOffset(pointers, cell, size);
        if (content + 4 > end) {
            ordered = false;
            continue;
        }
        const std::optional<qint64> key = varint(content + 4, end);
        if (!key || (!children.empty() && children.back().key && *key <= *children.back().key))
            ordered = false;
        children.push_back({qint64(bigEndian(content, 4)), key});
    }
    children.push_back({qint64(bigEndian(header + 8, 4)), std::nullopt});
    qint64 from = low;
    bool fromAfterEnd = false;  // the keys so far reach the highest rowid: no child is left
    for (const Child &child : children) {
        const qint64 to = child.key ? std::min(high, *child.key) : high;
        walkPage(walk, child.page, from, to, ordered && !fromAfterEnd && from <= to, level + 1);
        if (child.key) {
            fromAfterEnd = fromAfterEnd || *child.key == std::numeric_limits<qint64>::max();
            if (!fromAfterEnd) from = std::max(from, *child.key + 1);
        }
    }
}

// The list of free pages as its trunk pages give it.
struct FreeList {
    // The trunk pages and the leaves they list, in the list's order, as far as it could be
    // followed.
    std::vector<qint64> pages;
    // Its pages lie outside the file or repeat, a trunk lists more than fits on it, or the
    // pages it holds are not as many as the file's header says.
    bool damaged = false;
    // A trunk page could not be read: the disk, not the list.
    bool unread = false;
};

FreeList readFreeList(const PageFile &file) {
    constexpr int kFirstTrunkOffset = 32;
    constexpr int kFreePagesOffset = 36;
    FreeList list;
    const qint64 listed = bigEndian(file.header() + kFreePagesOffset, 4);
    // Each trunk page: the next trunk, how many leaves it lists, then their numbers.
    const qint64 mostLeaves = file.usableSize() / 4 - 2;
    const auto outside = [&](qint64 page) { return page < 2 || page > file.pageCount(); };
    std::unordered_set<qint64> seen;
    const auto take = [&](qint64 page) {
        if (outside(page) || !seen.insert(page).second) return false;
        list.pages.push_back(page);
        return true;
    };
    QByteArray page;
    for (qint64 trunk = bigEndian(file.header() + kFirstTrunkOffset, 4); trunk != 0;) {
        if (qint64(list.pages.size()) >= listed || !take(trunk)) {
            list.damaged = true;
            return list;
        }
        if (!file.readPage(trunk, page)) {
            list.unread = true;
            return list;
        }
        const auto *bytes = reinterpret_cast<const uchar *>(page.constData());
        const qint64 leaves = bigEndian(bytes + 4, 4);
        if (leaves > mostLeaves) {
            list.damaged = true;
            return list;
        }
        for (qint64 leaf = 0; leaf < leaves; ++leaf) {
            if (!take(bigEndian(bytes + 8 + 4 * leaf, 4))) {
                list.damaged = true;
                return list;
            }
        }
        trunk = bigEndian(bytes, 4);
    }
    list.damaged = qint64(list.pages.size()) != listed;
    return list;
}

constexpr quint8 kInteriorIndexPage = 0x02;
constexpr quint8 kLeafIndexPage = 0x0a;

// Marks in `inUse` (one flag a page, from page 0) each page of the b-tree rooted at `root` and
// each overflow page its cells' payloads go on to, as SQLite's own check follows them. A page
// met a second time is not followed again, so a damaged tree ends the walk as well.
void markTreePages(const PageFile &file, qint64 root, std::vector<bool> &inUse) {
    const qint64 usable = file.usableSize();
    // How much of a payload a cell holds on its page, as SQLite reckons it.
    const qint64 leastLocal = (usable - 12) * 32 / 255 - 23;
    const qint64 mostLocalInTable = usable - 35;
    const qint64 mostLocalInIndex = (usable - 12) * 64 / 255 - 23;
    const qint64 overflowBytes = usable - 4;
    const auto mark = [&](qint64 page) {
        if (page < 1 || page > file.pageCount() || inUse[page]) return false;
        inUse[page] = true;
        return true;
    };
    std::vector<qint64> pending;
    if (mark(root)) pending.push_back(root);
    QByteArray page;
    while (!pending.empty()) {
        const qint64 number = pending.back();
        pending.pop_back();
        if (!file.readPage(number, page)) continue;
        const auto *bytes = reinterpret_cast<const uchar *>(page.constData());
        const qint64 size = page.size();
        const uchar *header = bytes + (number == 1 ? kHeaderSize : 0);
        const quint8 kind = header[0];
        const bool interior = kind == kInteriorTablePage || kind == kInteriorIndexPage;
        // Any other page is no page of a b-tree, and leads nowhere.
        if (!interior && kind != kLeafTablePage && kind != kLeafIndexPage) continue;
        const quint32 cells = bigEndian(header + 3, 2);
        if (cells > (size - 8) / 6) continue;
        const uchar *pointers = header + (interior ? kInteriorHeaderSize : kLeafHeaderSize);
        if (interior) {
            const qint64 rightmost = bigEndian(header + 8, 4);
            if (mark(rightmost)) pending.push_back(rightmost);
        }
        for (quint32 cell = 0; cell < cells; ++cell) {
            qint64 at = cellOffset(pointers, cell, size);
            if (interior) {
                if (at + 4 > size) continue;
                const qint64 child = bigEndian(bytes + at, 4);
                if (mark(child)) pending.push_back(child);
                // The cells of an interior page of a table hold only a key.
                if (kind == kInteriorTablePage) continue;
                at += 4;
            }
            const std::optional<qint64> payload = varintAt(bytes, size, at);
            // A leaf of a table gives the row's rowid next.
            if (!payload || (kind == kLeafTablePage && !varintAt(bytes, size, at))) continue;
            const qint64 mostLocal = kind == kLeafTablePage ? mostLocalInTable : mostLocalInIndex;
            if (*payload <= mostLocal || overflowBytes <= 0) continue;
            const qint64 spill = leastLocal + (*payload - leastLocal) % overflowBytes;
            const qint64 local = spill <= mostLocal ? spill : leastLocal;
            if (at + local + 4 > size) continue;
            qint64 overflow = bigEndian(bytes + at + local, 4);
            // The chain holds the rest of the payload, and no more pages than that.
            const qint64 rest = *payload - local;
            for (qint64 left = rest / overflowBytes + (rest % overflowBytes != 0);
                 left > 0 && mark(overflow); --left)
                overflow = file.number(overflow, 0).value_or(0);
        }
    }
}

// Marks in `inUse` the pages that SQLite keeps for itself: the map of pointers to pages in a
// file that is vacuumed as it shrinks, and the page under the bytes it locks.
void markReservedPages(const PageFile &file, std::vector<bool> &inUse) {
    constexpr qint64 kLockBytes = 0x40000000;
    const qint64 lockPage = kLockBytes / file.pageSize() + 1;
    if (lockPage <= file.pageCount()) inUse[lockPage] = true;
    constexpr int kLargestRootOffset = 52;
    if (bigEndian(file.header() + kLargestRootOffset, 4) == 0) return;
    // Each page of the map tells of the pages after it, five bytes a page.
    const qint64 mapped = file.usableSize() / 5 + 1;
    for (qint64 map = 2; map <= file.pageCount(); map += mapped) {
        const qint64 page = map == lockPage ? map + 1 : map;
        if (page <= file.pageCount()) inUse[page] = true;
    }
}

// The root page of each b-tree of the file, the schema's (page 1) first; empty when SQLite
// can't tell.
std::vector<qint64> rootPages(KTSQLiteDatabase &database) {
    std::vector<qint64> roots{1};
    std::optional<KTSQLiteResultSet> rows = database.executeQuery(
        QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE rootpage > 0"));
    if (!rows) return {};
    KTSQLResultSetStatus status;
    while ((status = rows->next()) == KTSQLResultSetStatus::Row)
        roots.push_back(rows->longLongForColumnIndex(0));
    rows->close();
    if (status != KTSQLResultSetStatus::Done) return {};
    return roots;
}

}  // namespace

namespace ktitems {

bool forEachTableLeaf(const KTSQLiteDatabase &database, qint64 rootPage,
                      const std::function<bool(const KTTableLeaf &)> &visit,
                      qint64 *unreadablePages) {
    const PageFile file(database);
    if (!file.isReadable()) return false;
    Walk walk{file, visit, {}};
    walkPage(walk, rootPage, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
             true, 0);
    if (unreadablePages) *unreadablePages = walk.unreadable;
    return true;
}

bool freeListLooksDamaged(KTSQLiteDatabase &database) {
    // Asked first: SQLite opens the file at the first statement that reads.
    const std::vector<qint64> roots = rootPages(database);
    const PageFile file(database);
    if (roots.empty() || !file.isReadable()) return false;
    const FreeList list = readFreeList(file);
    if (list.unread) return false;
    if (list.damaged) return true;
    // An empty list hands out no page: nothing more to read.
    if (list.pages.empty()) return false;
    // A list that names a page in use hands it to the next write that needs a page, which
    // writes over what the page holds; SQLite looks at no more than the list's bounds as it
    // takes a page. So every page in use is found, when there is a list to check against.
    std::vector<bool> inUse(size_t(file.pageCount()) + 1, false);
    markReservedPages(file, inUse);
    for (const qint64 root : roots) markTreePages(file, root, inUse);
    return std::ranges::any_of(list.pages, [&](qint64 page) { return inUse[size_t(page)]; });
}

bool checkpointLogIntoFile(KTSQLiteDatabase &database) {
    // One row: whether the checkpoint was blocked, the frames in the log, and those copied into
    // the file; the two counts are -1 for a file not in WAL mode.
    std::optional<KTSQLiteResultSet> rows =
        database.executeQuery(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    if (!rows) return false;
    bool copied = false;
    if (rows->next() == KTSQLResultSetStatus::Row)
        copied = rows->longLongForColumnIndex(0) == 0 &&
                 rows->longLongForColumnIndex(1) == rows->longLongForColumnIndex(2);
    rows->close();
    return copied;
}

std::unordered_set<qint64> pagesOnFreeList(const KTSQLiteDatabase &database) {
    const PageFile file(database);
    if (!file.isReadable()) return {};
    const std::vector<qint64> pages = readFreeList(file).pages;
    return {pages.begin(), pages.end()};
}

}  // namespace ktitems
