#include "engine/ktcontentproof.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include "engine/ktsmallfilebatch.h"
#include "foundation/ktregularfile.h"

namespace {

// A block is at most this long: past it, larger reads save no more system calls worth having.
constexpr qint64 kMaxBlockLength = qint64(1) << 20;
// At least this long, however many members a set has: shorter reads would cost more in calls
// than in copying.
constexpr qint64 kMinBlockLength = qint64(64) << 10;
// What the blocks of one set may take together, so that a set of thousands of copies does not
// take thousands of megabytes.
constexpr qint64 kSetBudget = qint64(16) << 20;
// The members of a set of files longer than one block keep their files open from block to
// block, up to this many; the members of a larger set open theirs again for every block, so that
// a set of thousands of copies cannot run the process out of descriptors.
constexpr qsizetype kMaxOpenMembers = 64;
// Members of a set of small files read in one batch, and the size up to which files are read
// so: a batch then takes 2 MB at most, and a larger file costs more in copying than in calls.
constexpr int kBatchMembers = 32;
constexpr qint64 kMaxBatchedSize = kMinBlockLength;

// One member of a set: its file, open while it is being read, and the identity of the file it
// was first opened as, which a later opening must find again.
class Member {
public:
    explicit Member(QString path) : m_path(std::move(path)) {}
    ~Member() { close(); }
    Member(Member &&other) noexcept
        : m_path(std::move(other.m_path)),
          m_descriptor(std::exchange(other.m_descriptor, -1)),
          m_device(other.m_device),
          m_inode(other.m_inode),
          m_wasOpened(other.m_wasOpened) {}
    Member(const Member &) = delete;
    Member &operator=(const Member &) = delete;
    Member &operator=(Member &&) = delete;

    const QString &path() const { return m_path; }
    bool isOpen() const { return m_descriptor >= 0; }

    // Opens the file unless it is open; false when it is no longer the regular file of `size`
    // bytes it was when first opened.
    bool open(qint64 size, bool sequential) {
        if (m_descriptor >= 0) return true;
        struct stat status {};
        m_descriptor = ktfoundation::openRegularFile(m_path, &status);
        if (m_descriptor < 0) return false;
        if (qint64(status.st_size) != size ||
            (m_wasOpened && (status.st_dev != m_device || status.st_ino != m_inode))) {
            close();
            return false;
        }
        m_device = status.st_dev;
        m_inode = status.st_ino;
        m_wasOpened = true;
        if (sequential) ::posix_fadvise(m_descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
        return true;
    }

    // Reads `length` bytes at `offset`; the last block also checks that the file ends there.
    // The buffer has room for one byte more.
    bool read(char *buffer, qint64 offset, qint64 length, bool last) const {
        if (!last) return ktfoundation::readAt(m_descriptor, buffer, length, offset) == length;
        // One byte more than is left asks the file to end there: a single read that comes back
        // with exactly what is left has read it all, while one byte more means it grew. A read
        // cut short otherwise is finished as readAt does.
        const ssize_t first = ::pread(m_descriptor, buffer, size_t(length + 1), off_t(offset));
        if (first == length) return true;
        const qint64 done = first < 0 ? 0 : qint64(first);
        if (done > length) return false;
        const qint64 rest =
            ktfoundation::readAt(m_descriptor, buffer + done, length + 1 - done, offset + done);
        return rest >= 0 && done + rest == length;
    }

    void close() {
        if (m_descriptor >= 0) ::close(m_descriptor);
        m_descriptor = -1;
    }

private:
    QString m_path;
    int m_descriptor = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    bool m_wasOpened = false;
};

// A buffer's room for a whole file of `size` bytes and the byte more that asks it to end there,
// rounded up to whole cache lines, which copying and comparing run fastest on.
size_t strideFor(qint64 size) { return (size_t(size) + 1 + 63) & ~size_t(63); }

}  // namespace

KTContentProof::KTContentProof() = default;
KTContentProof::~KTContentProof() = default;

qint64 KTContentProof::blockLength(qsizetype members, qint64 size) {
    // One block for every member that may start a class of its own, and one to read into.
    const qint64 fair = kSetBudget / (qint64(members) + 1);
    const qint64 length = std::clamp(fair & ~qint64(4095), kMinBlockLength, kMaxBlockLength);
    return std::max<qint64>(1, std::min(length, size));
}

std::vector<int> KTContentProof::classify(const QStringList &paths, qint64 size,
                                          const std::function<bool()> &cancelled) {
    const qsizetype count = paths.size();
    std::vector<int> result(size_t(count), kUnreadable);
    if (count == 0 || size < 0) return result;
    // Small files are read whole, a batch at a time; the members below read the others block by
    // block.
    const bool wholeFiles = size > 0 && size <= kMaxBatchedSize && batchIsAvailable();
    std::vector<Member> members;
    if (!wholeFiles) {
        members.reserve(size_t(count));
        for (const QString &path : paths) members.emplace_back(path);
    }

    const qint64 block = blockLength(count, size);
    // Each block's buffer has a byte more, which the last block's read asks for.
    const size_t stride = strideFor(block);
    const bool severalBlocks = size > block;
    const bool keepOpen = severalBlocks && count <= kMaxOpenMembers;
    const auto open = [&](qsizetype index) {
        Member &member = members[size_t(index)];
        if (m_fileOpenedHook && !member.isOpen()) m_fileOpenedHook(member.path());
        return member.open(size, severalBlocks);
    };

    std::vector<std::vector<qsizetype>> classes;
    std::vector<qsizetype> alone;
    if (wholeFiles && !classifyWholeFiles(paths, size, cancelled, &classes, &alone))
        return std::vector<int>(size_t(count), kUnreadable);
    if (!wholeFiles) {
        classes.emplace_back();
        for (qsizetype i = 0; i < count; ++i) {
            // Empty files have no blocks: being empty regular files proves them equal.
            if (size == 0) {
                if (!open(i)) continue;
                members[size_t(i)].close();
            }
            classes.front().push_back(i);
        }
    }

    for (qint64 offset = 0; !wholeFiles && offset < size && !classes.empty(); offset += block) {
        const qint64 length = std::min(block, size - offset);
        const bool last = offset + length >= size;
        std::vector<std::vector<qsizetype>> next;
        for (const std::vector<qsizetype> &sameSoFar : classes) {
            if (cancelled && cancelled()) return std::vector<int>(size_t(count), kUnreadable);
            // The members of this class split by the bytes of this block; each part's first
            // member keeps its block in a buffer for the others to be compared with.
            std::vector<std::vector<qsizetype>> parts;
            for (const qsizetype index : sameSoFar) {
                Member &member = members[size_t(index)];
                const size_t needed = (parts.size() + 1) * stride;
                if (m_buffers.size() < needed) m_buffers.resize(needed);
                char *bytes = m_buffers.data() + parts.size() * stride;
                const bool read = open(index) && member.read(bytes, offset, length, last);
                if (!keepOpen || last || !read) member.close();
                if (!read) continue;
                size_t part = 0;
                while (part < parts.size() &&
                       std::memcmp(m_buffers.data() + part * stride, bytes, size_t(length)) != 0)
                    ++part;
                if (part == parts.size()) parts.emplace_back();
                parts[part].push_back(index);
            }
            for (std::vector<qsizetype> &part : parts) {
                if (part.size() > 1) {
                    next.push_back(std::move(part));
                } else {
                    // Different from every other member: read no further.
                    members[size_t(part.front())].close();
                    alone.push_back(part.front());
                }
            }
        }
        classes = std::move(next);
    }
    // A large set's buffers are not kept for the next one.
    if (m_buffers.size() > size_t(4 * kMaxBlockLength)) std::vector<char>().swap(m_buffers);

    // Empty files never leave their first class; one of them alone is a class of one.
    std::erase_if(classes, [&](const std::vector<qsizetype> &equal) {
        if (equal.size() == 1) alone.push_back(equal.front());
        return equal.size() < 2;
    });
    std::sort(classes.begin(), classes.end());
    std::sort(alone.begin(), alone.end());
    int number = 0;
    for (const std::vector<qsizetype> &equal : classes) {
        for (const qsizetype index : equal) result[size_t(index)] = number;
        ++number;
    }
    for (const qsizetype index : alone) result[size_t(index)] = number++;
    return result;
}

bool KTContentProof::batchIsAvailable() {
    if (!m_triedBatch) {
        m_triedBatch = true;
        m_batch = std::make_unique<KTSmallFileBatch>(kBatchMembers);
        if (!m_batch->isAvailable()) m_batch.reset();
    }
    return m_batch != nullptr;
}

bool KTContentProof::classifyWholeFiles(const QStringList &paths, qint64 size,
                                        const std::function<bool()> &cancelled,
                                        std::vector<std::vector<qsizetype>> *classes,
                                        std::vector<qsizetype> *alone) {
    const qsizetype count = paths.size();
    const size_t stride = strideFor(size);
    if (m_batchBuffers.size() < size_t(kBatchMembers) * stride)
        m_batchBuffers.resize(size_t(kBatchMembers) * stride);
    // The members of each class so far; its first member's bytes stay in m_buffers.
    std::vector<std::vector<qsizetype>> parts;
    for (qsizetype first = 0; first < count; first += kBatchMembers) {
        if (cancelled && cancelled()) return false;
        const qsizetype end = std::min(count, first + qsizetype(kBatchMembers));
        for (qsizetype i = first; i < end; ++i) {
            if (m_fileOpenedHook) m_fileOpenedHook(paths[i]);
            // One byte more than the size asks the file to end there.
            m_batch->add(AT_FDCWD, QFile::encodeName(paths[i]),
                         m_batchBuffers.data() + size_t(i - first) * stride, size + 1);
        }
        const std::vector<qint64> results = m_batch->read();
        for (qsizetype i = first; i < end; ++i) {
            char *bytes = m_batchBuffers.data() + size_t(i - first) * stride;
            const size_t at = size_t(i - first);
            // A file the batch could not read whole at its size is read the plain way, which
            // also tells a regular file of that size from anything else at its path.
            bool read = at < results.size() && results[at] == size;
            if (!read) {
                Member member(paths[i]);
                read = member.open(size, false) && member.read(bytes, 0, size, true);
            }
            if (!read) continue;
            size_t part = 0;
            while (part < parts.size() &&
                   std::memcmp(m_buffers.data() + part * stride, bytes, size_t(size)) != 0)
                ++part;
            if (part == parts.size()) {
                if (m_buffers.size() < (part + 1) * stride) m_buffers.resize((part + 1) * stride);
                std::memcpy(m_buffers.data() + part * stride, bytes, size_t(size));
                parts.emplace_back();
            }
            parts[part].push_back(i);
        }
    }
    for (std::vector<qsizetype> &part : parts) {
        if (part.size() > 1)
            classes->push_back(std::move(part));
        else
            alone->push_back(part.front());
    }
    return true;
}
