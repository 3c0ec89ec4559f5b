#include "engine/kthashgenerator.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <openssl/evp.h>

namespace {

// Fast digests read three slices of this size; smaller files are read whole in chunks of it.
constexpr qsizetype kSliceLength = 65536;
constexpr qint64 kFastDigestMinimumSize = 3 * kSliceLength;
constexpr int kMD5Length = 16;

// Closes a file descriptor on every path out of a scope.
class ScopedFile {
public:
    explicit ScopedFile(int descriptor) : m_descriptor(descriptor) {}
    ~ScopedFile() {
        if (m_descriptor >= 0) ::close(m_descriptor);
    }
    ScopedFile(const ScopedFile &) = delete;
    ScopedFile &operator=(const ScopedFile &) = delete;
    int get() const { return m_descriptor; }

private:
    int m_descriptor;
};

// Reads up to `length` bytes at `offset`, retrying interrupted and partial reads. Answers the
// number of bytes read (fewer only at the end of the file), or -1 on an error.
qint64 readAt(int descriptor, char *buffer, qsizetype length, qint64 offset) {
    qsizetype done = 0;
    while (done < length) {
        const ssize_t count = ::pread(descriptor, buffer + done, size_t(length - done),
                                      off_t(offset + done));
        if (count < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (count == 0) break;
        done += count;
    }
    return done;
}

}  // namespace

// The MD5 algorithm is fetched once and its context reused, so a digest allocates nothing.
struct KTHashGenerator::DigestState {
    EVP_MD *md5 = nullptr;
    EVP_MD_CTX *context = nullptr;

    DigestState() : md5(EVP_MD_fetch(nullptr, "MD5", nullptr)), context(EVP_MD_CTX_new()) {}
    ~DigestState() {
        EVP_MD_CTX_free(context);
        EVP_MD_free(md5);
    }
    DigestState(const DigestState &) = delete;
    DigestState &operator=(const DigestState &) = delete;

    bool isValid() const { return md5 && context; }
};

KTHashGenerator::KTHashGenerator() = default;
KTHashGenerator::~KTHashGenerator() = default;

void KTHashGenerator::ensureScratchLength(qsizetype length) {
    if (m_buffer.size() < length) m_buffer.resize(length);
}

std::optional<QByteArray> KTHashGenerator::generateFileHash(const QString &path, bool fast) {
    if (!m_digest) m_digest = std::make_unique<DigestState>();
    if (!m_digest->isValid()) return std::nullopt;
    if (EVP_DigestInit_ex(m_digest->context, m_digest->md5, nullptr) != 1) return std::nullopt;
    if (!readHashOfFile(path, fast)) return std::nullopt;

    QByteArray digest(kMD5Length, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_digest->context, reinterpret_cast<unsigned char *>(digest.data()),
                           &length) != 1 ||
        length != kMD5Length) {
        return std::nullopt;
    }
    return digest;
}

bool KTHashGenerator::readHashOfFile(const QString &path, bool fast) {
    if (path.isEmpty()) return false;
    // O_NONBLOCK keeps a FIFO at that path from stalling the comparison; only regular files are
    // digested, and the flag does nothing to their reads.
    const ScopedFile file(::open(QFile::encodeName(path).constData(),
                                 O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0) return false;
    struct stat status;
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const qint64 size = status.st_size;
    if (m_fileOpenedHook) m_fileOpenedHook(path);

    if (m_buffer.size() < kSliceLength) m_buffer.resize(kSliceLength);
    char *buffer = m_buffer.data();
    EVP_MD_CTX *context = m_digest->context;

    if (fast && size >= kFastDigestMinimumSize) {
        // Every slice lies inside the size the file had when opened, so each read must come back
        // full; a short one means the file shrank and the digest would mix old and new bytes.
        const qint64 offsets[] = {0, (size - kSliceLength) / 2, size - kSliceLength};
        for (const qint64 offset : offsets) {
            if (readAt(file.get(), buffer, kSliceLength, offset) != kSliceLength) return false;
            if (EVP_DigestUpdate(context, buffer, kSliceLength) != 1) return false;
        }
        return true;
    }

    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    qint64 total = 0;
    for (;;) {
        const qint64 count = readAt(file.get(), buffer, kSliceLength, total);
        if (count < 0) return false;
        if (count == 0) break;
        if (EVP_DigestUpdate(context, buffer, size_t(count)) != 1) return false;
        total += count;
        if (total > size) return false;  // grew while being read
    }
    return total == size;
}
