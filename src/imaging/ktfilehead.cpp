#include "imaging/ktfilehead_p.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace ktimaging {

namespace {

// Read past the end that was asked for, for the short segments that follow a long one.
constexpr qint64 kReadAhead = 4 * 1024;

}  // namespace

bool KTFileHead::ensure(qint64 end) {
    const qint64 have = m_bytes.size();
    if (end <= have) return true;
    if (m_failed || have >= m_fileSize || end > kMaxSize) return false;
    // At least double what is held, so that a long header takes a few reads, not one a segment.
    const qint64 target =
        std::min({m_fileSize, kMaxSize, std::max({end + kReadAhead, 2 * have, kFirstReadSize})});
    m_bytes.resize(qsizetype(target));
    qint64 done = have;
    while (done < target) {
        const ssize_t count =
            ::pread(m_descriptor, m_bytes.data() + done, size_t(target - done), off_t(done));
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // The file shrank, or cannot be read: what was read stays, nothing more is tried.
            m_failed = true;
            break;
        }
        done += count;
    }
    m_bytes.truncate(qsizetype(done));
    return end <= done;
}

}  // namespace ktimaging
