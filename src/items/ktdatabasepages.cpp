#include "items/ktdatabasepages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>

#include <QByteArray>
#include <QFile>

namespace {

constexpr qint64 kHeaderSize = 100;
// Page 1 begins with the file's header; its b-tree page header follows.
constexpr quint8 kInteriorTablePage = 0x05;
constexpr qint64 kInteriorHeaderSize = 12;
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

class PageFile {
public:
    explicit PageFile(const QString &path) {
        // Non-blocking: nothing but a regular file is read, and a FIFO put in its place must not
        // hold the open.
        m_descriptor =
            ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        struct stat status {};
        if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0 || !S_ISREG(status.st_mode))
            return;
        uchar header[kHeaderSize];
        if (!readAt(header, kHeaderSize, 0) || std::memcmp(header, "SQLite format 3", 16) != 0)
            return;
        const quint32 size = bigEndian(header + 16, 2);
        m_pageSize = size == 1 ? 65536 : size;
        if (m_pageSize < 512 || (m_pageSize & (m_pageSize - 1)) != 0) m_pageSize = 0;
        m_pageCount = m_pageSize ? status.st_size / m_pageSize : 0;
    }
    ~PageFile() {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }
    PageFile(const PageFile &) = delete;
    PageFile &operator=(const PageFile &) = delete;

    bool isReadable() const { return m_pageCount > 0; }

    // The page numbered `page` (from 1), or an empty array.
    QByteArray page(qint64 page) const {
        if (page < 1 || page > m_pageCount) return {};
        QByteArray bytes(m_pageSize, Qt::Uninitialized);
        if (!readAt(reinterpret_cast<uchar *>(bytes.data()), m_pageSize, (page - 1) * m_pageSize))
            return {};
        return bytes;
    }

private:
    bool readAt(uchar *bytes, qint64 size, qint64 offset) const {
        while (size > 0) {
            const ssize_t count = ::pread(m_descriptor, bytes, size_t(size), off_t(offset));
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) return false;
            bytes += count;
            size -= count;
            offset += count;
        }
        return true;
    }

    int m_descriptor = -1;
    qint64 m_pageSize = 0;
    qint64 m_pageCount = 0;
};

struct Walk {
    const PageFile &file;
    std::vector<qint64> starts;
    std::unordered_set<qint64> visited;
};

// Adds the starts of the leaves beneath `pageNumber`, whose rowids begin at `first`.
void addLeafStarts(Walk &walk, qint64 pageNumber, qint64 first, int level) {
    const QByteArray page = level <= kDeepestLevel && walk.visited.insert(pageNumber).second
                                ? walk.file.page(pageNumber)
                                : QByteArray();
    const auto *bytes = reinterpret_cast<const uchar *>(page.constData());
    const uchar *end = bytes + page.size();
    const qint64 headerOffset = pageNumber == 1 ? kHeaderSize : 0;
    if (page.size() < headerOffset + kInteriorHeaderSize ||
        bytes[headerOffset] != kInteriorTablePage) {
        // A leaf, or a page whose range SQLite can't read beneath.
        walk.starts.push_back(first);
        return;
    }
    const uchar *header = bytes + headerOffset;
    const quint32 cells = bigEndian(header + 3, 2);
    const uchar *pointers = header + kInteriorHeaderSize;
    if (pointers + 2 * qint64(cells) > end) {
        walk.starts.push_back(first);
        return;
    }
    qint64 start = first;
    for (quint32 cell = 0; cell < cells; ++cell) {
        // Offsets count from the start of the page, page 1's header included.
        const qint64 offset = bigEndian(pointers + 2 * cell, 2);
        const uchar *content = bytes + offset;
        const std::optional<qint64> key =
            offset + 4 < page.size() ? varint(content + 4, end) : std::nullopt;
        if (!key) {
            walk.starts.push_back(start);
            return;
        }
        addLeafStarts(walk, bigEndian(content, 4), start, level + 1);
        // The key is the highest rowid of the child on its left.
        if (*key == std::numeric_limits<qint64>::max()) return;
        start = *key + 1;
    }
    addLeafStarts(walk, bigEndian(header + 8, 4), start, level + 1);
}

}  // namespace

namespace ktitems {

std::vector<qint64> tableLeafStarts(const QString &path, qint64 rootPage) {
    const PageFile file(path);
    if (!file.isReadable()) return {};
    Walk walk{file, {}, {}};
    addLeafStarts(walk, rootPage, std::numeric_limits<qint64>::min(), 0);
    // Keys out of order in a damaged page must not end the walk early.
    std::sort(walk.starts.begin(), walk.starts.end());
    walk.starts.erase(std::unique(walk.starts.begin(), walk.starts.end()), walk.starts.end());
    return walk.starts;
}

}  // namespace ktitems
