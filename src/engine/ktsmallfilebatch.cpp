#include "engine/ktsmallfilebatch.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <liburing.h>
#include <sys/uio.h>

namespace {

// Each file takes three requests: open, read, close.
constexpr unsigned kRequestsPerFile = 3;

enum Step : unsigned { kOpen = 0, kRead = 1, kClose = 2 };

// Submission errors that pass: the kernel was short of room or was interrupted.
bool isPassingError(int error) { return error == -EINTR || error == -EAGAIN || error == -EBUSY; }

}  // namespace

struct KTSmallFileBatch::Ring {
    io_uring ring{};
};

KTSmallFileBatch::KTSmallFileBatch(int capacity) : m_capacity(std::max(0, capacity)) {
    if (m_capacity == 0) return;
    auto ring = std::make_unique<Ring>();
    const unsigned entries = unsigned(m_capacity) * kRequestsPerFile;
    // No flags that tie the ring to the thread that made it: a batch may be read on any thread.
    if (io_uring_queue_init(entries, &ring->ring, 0) < 0) return;
    // A table of the batch's own descriptors, one slot a file, all empty. Kernels that cannot
    // make one empty (before 5.19) are not used: those before 5.15 would also open the files
    // into the process's table, where nothing would close them.
    if (io_uring_register_files_sparse(&ring->ring, unsigned(m_capacity)) < 0) {
        io_uring_queue_exit(&ring->ring);
        return;
    }
    m_files.reserve(size_t(m_capacity));
    m_ring = std::move(ring);
}

KTSmallFileBatch::~KTSmallFileBatch() {
    if (m_ring) io_uring_queue_exit(&m_ring->ring);
}

void KTSmallFileBatch::add(int folder, QByteArray name, char *buffer, qint64 length) {
    m_files.push_back({folder, std::move(name), buffer, length});
}

std::vector<qint64> KTSmallFileBatch::read() {
    std::vector<File> files = std::exchange(m_files, {});
    m_files.reserve(size_t(m_capacity));
    if (!m_ring || files.empty()) return {};
    io_uring *ring = &m_ring->ring;
    std::vector<qint64> opened(files.size(), -ECANCELED);
    std::vector<qint64> result(files.size(), -ECANCELED);

    // The batch is read in rounds of at most `capacity` files, one descriptor slot a file. The
    // steps of a file are hard-linked: each starts when the one before it ended, whatever it
    // answered, so that a file that failed to open, or read short, still has its slot emptied.
    for (size_t first = 0; first < files.size(); first += size_t(m_capacity)) {
        const size_t end = std::min(files.size(), first + size_t(m_capacity));
        for (size_t i = first; i < end; ++i) {
            const File &file = files[i];
            const unsigned slot = unsigned(i - first);
            const __u64 tag = __u64(i) * kRequestsPerFile;
            io_uring_sqe *open = io_uring_get_sqe(ring);
            io_uring_prep_openat_direct(open, file.folder, file.name.constData(),
                                        O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, slot);
            open->flags |= IOSQE_IO_HARDLINK;
            io_uring_sqe_set_data64(open, tag + kOpen);
            io_uring_sqe *read = io_uring_get_sqe(ring);
            io_uring_prep_read(read, int(slot), file.buffer, unsigned(file.length), 0);
            read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
            if (m_onlyCached) read->rw_flags = RWF_NOWAIT;
            io_uring_sqe_set_data64(read, tag + kRead);
            io_uring_sqe *close = io_uring_get_sqe(ring);
            io_uring_prep_close_direct(close, slot);
            io_uring_sqe_set_data64(close, tag + kClose);
        }
        const unsigned expected = unsigned(end - first) * kRequestsPerFile;
        unsigned submitted = 0;
        unsigned completed = 0;
        while (completed < expected) {
            const unsigned waiting = io_uring_sq_ready(ring);
            if (waiting == 0 && completed == submitted) break;
            const int status = io_uring_submit_and_wait(ring, submitted + waiting - completed);
            if (status > 0) submitted += unsigned(status);
            if (status < 0 && !isPassingError(status) && completed == submitted) break;
            io_uring_cqe *cqe = nullptr;
            unsigned head = 0;
            unsigned seen = 0;
            io_uring_for_each_cqe(ring, head, cqe) {
                const __u64 tag = io_uring_cqe_get_data64(cqe);
                const size_t index = size_t(tag / kRequestsPerFile);
                if (tag % kRequestsPerFile == kOpen) opened[index] = cqe->res;
                if (tag % kRequestsPerFile == kRead) result[index] = cqe->res;
                ++seen;
            }
            io_uring_cq_advance(ring, seen);
            completed += seen;
        }
        // Requests the kernel never took are dropped, so that the next round starts empty.
        if (io_uring_sq_ready(ring) > 0) {
            io_uring_queue_exit(ring);
            m_ring.reset();
            break;
        }
    }
    for (size_t i = 0; i < files.size(); ++i)
        if (opened[i] < 0) result[i] = opened[i];
    return result;
}
