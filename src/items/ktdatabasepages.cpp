#include "items/ktdatabasepages.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>

#include <QByteArray>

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

    // The page numbered `page` (from 1), or an empty array.
    QByteArray page(qint64 page) const {
        if (page < 1 || page > m_pageCount) return {};
        QByteArray bytes(m_pageSize, Qt::Uninitialized);
        if (!m_file.read(bytes.data(), m_pageSize, (page - 1) * m_pageSize)) return {};
        return bytes;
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

bool freeListLooksDamaged(const KTSQLiteDatabase &database) {
    const PageFile file(database);
    if (!file.isReadable()) return false;
    constexpr int kFirstTrunkOffset = 32;
    constexpr int kFreePagesOffset = 36;
    const qint64 listed = bigEndian(file.header() + kFreePagesOffset, 4);
    constexpr int kReservedBytesOffset = 20;
    // Each trunk page: the next trunk, how many leaves it lists, then their numbers, in the
    // page's usable bytes (those before the bytes reserved at its end).
    const qint64 mostLeaves = (file.pageSize() - file.header()[kReservedBytesOffset]) / 4 - 2;
    const auto outside = [&](qint64 page) { return page < 2 || page > file.pageCount(); };
    std::unordered_set<qint64> seen;
    qint64 found = 0;
    for (qint64 trunk = bigEndian(file.header() + kFirstTrunkOffset, 4); trunk != 0;) {
        if (outside(trunk) || !seen.insert(trunk).second || found >= listed) return true;
        const QByteArray page = file.page(trunk);
        if (page.isEmpty()) return false;  // the disk, not the list
        const auto *bytes = reinterpret_cast<const uchar *>(page.constData());
        const qint64 leaves = bigEndian(bytes + 4, 4);
        if (leaves > mostLeaves) return true;
        for (qint64 leaf = 0; leaf < leaves; ++leaf) {
            const qint64 number = bigEndian(bytes + 8 + 4 * leaf, 4);
            if (outside(number) || !seen.insert(number).second) return true;
        }
        found += 1 + leaves;
        trunk = bigEndian(bytes, 4);
    }
    return found != listed;
}

}  // namespace ktitems
