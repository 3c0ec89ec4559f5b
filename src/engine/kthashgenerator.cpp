#include "engine/kthashgenerator.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <QFile>

#include "engine/ktmd5lanes.h"
#include "engine/ktsmallfilebatch.h"
#include "foundation/ktregularfile.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktimagemath.h"
#include "items/ktimage.h"
#include "platform/ktopenfilelimit.h"
#include "platform/ktworkerpool.h"

namespace {

// Fast digests read three slices of this size; smaller files are read whole in chunks of it.
constexpr qsizetype kSliceLength = 65536;
constexpr qint64 kFastDigestMinimumSize = 3 * kSliceLength;
constexpr int kMD5Length = 16;
// Small files a digest worker reads ahead of its lanes, a batch at a time, while they are in
// memory.
constexpr int kFilesInBatch = 32;

// Files a digest worker opens ahead of its lanes once they come from the disk, the reading of
// the small ones started at once. The more requests are in flight, the less often a read finds
// its bytes still on the way, and each such wait costs two task switches: over 100,000 small
// files, 128 took a tenth less CPU than 32, and more gained nothing. The workers hold these open
// together, so they take at most a quarter of the descriptors the process may have.
size_t filesOpenedAheadFromDisk() {
    const qint64 workers = std::max(1, KTWorkerPool::sharedInstance().maxThreadCount());
    return size_t(std::clamp<qint64>(ktplatform::openFileLimit() / 4 / workers, 8, 128));
}

// What a fast digest covers, at most, and room behind it for the padding the digest lanes write.
constexpr qsizetype kFastDigestInputRoom = kFastDigestMinimumSize + 128;
static_assert(kFastDigestInputRoom >= kFastDigestMinimumSize + qsizetype(KTMD5Lanes::kPaddingRoom));
// Files a digest worker reads in batches (KTSmallFileBatch): those of known sizes below this. A
// batch's buffers then take a third of the room a lane's does, and larger files, few in most
// trees, are read on their own.
constexpr qint64 kBatchedSizeLimit = kSliceLength;
// A batched file, the byte that asks it to end, and room for the padding the digest lanes write.
constexpr qsizetype kBatchedInputRoom = kBatchedSizeLimit + 128;
static_assert(kBatchedInputRoom >= kBatchedSizeLimit + qsizetype(KTMD5Lanes::kPaddingRoom));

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

// Memory of its own mapping, given back to the kernel whole when destroyed: the digest lanes'
// buffers are a few megabytes a worker for one stage, which a heap would keep after it.
class ScopedMapping {
public:
    explicit ScopedMapping(size_t length)
        : m_length(length),
          m_address(::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                           0)) {}
    ~ScopedMapping() {
        if (m_address != MAP_FAILED) ::munmap(m_address, m_length);
    }
    ScopedMapping(const ScopedMapping &) = delete;
    ScopedMapping &operator=(const ScopedMapping &) = delete;
    // Null when the memory could not be mapped.
    unsigned char *data() const {
        return m_address == MAP_FAILED ? nullptr : static_cast<unsigned char *>(m_address);
    }

private:
    size_t m_length;
    void *m_address;
};

// A hash the caller keeps: exactly as long as its bytes (a scratch allocation may be larger) and
// 16-byte aligned for the distance functions. Copies only when one of the two does not hold.
QByteArray keptHash(QByteArray hash) {
    if (hash.capacity() > hash.size()) hash.squeeze();
    if (reinterpret_cast<quintptr>(hash.constData()) % 16 != 0) {
        QByteArray aligned(hash.size(), Qt::Uninitialized);
        std::memcpy(aligned.data(), hash.constData(), size_t(hash.size()));
        hash = aligned;
    }
    return hash;
}

// Runs the started lanes until one or more finish, and hands each digest finished to `done` with
// the number of its lane's file; `finished`, when given, then hears of the lane.
void runLanes(KTMD5Lanes &lanes, const std::vector<qsizetype> &numberOfLane,
              const std::function<void(qsizetype, std::optional<QByteArray>)> &done,
              const std::function<void(int lane)> &finished = {}) {
    lanes.run();
    for (int lane = 0; lane < lanes.laneCount(); ++lane) {
        if (!lanes.isFinished(lane)) continue;
        const KTMD5Lanes::Digest digest = lanes.finish(lane);
        done(numberOfLane[size_t(lane)],
             QByteArray(reinterpret_cast<const char *>(digest.data()), kMD5Length));
        if (finished) finished(lane);
    }
}

}  // namespace

// The MD5 algorithm is fetched once and its context reused between files; the read loop works in
// the scratch buffer and allocates nothing.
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

KTHashGenerator::Source KTHashGenerator::Source::fromImage(const KTImage &image) {
    Source source;
    static_cast<KTThumbnailSources &>(source) = image.thumbnailSources();
    source.mediaType = image.mediaType();
    return source;
}

KTHashGenerator::KTHashGenerator() = default;
KTHashGenerator::~KTHashGenerator() = default;

std::optional<QByteArray> KTHashGenerator::generateFileHash(const KTImage *item, bool fast) {
    if (!item) return std::nullopt;
    return generateFileHash(item->filePath(), fast);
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
    qint64 size = 0;
    const ScopedFile file(ktfoundation::openRegularFile(path, &size));
    if (file.get() < 0) return false;
    if (m_fileOpenedHook) m_fileOpenedHook(path);

    if (m_buffer.size() < kSliceLength) m_buffer.resize(kSliceLength);
    char *buffer = m_buffer.data();
    EVP_MD_CTX *context = m_digest->context;

    if (fast && size >= kFastDigestMinimumSize) {
        // Every slice lies inside the size the file had when opened, so each read must come back
        // full; a short one means the file shrank and the digest would mix old and new bytes.
        const qint64 offsets[] = {0, (size - kSliceLength) / 2, size - kSliceLength};
        for (const qint64 offset : offsets) {
            if (ktfoundation::readAt(file.get(), buffer, kSliceLength, offset) != kSliceLength)
                return false;
            if (EVP_DigestUpdate(context, buffer, kSliceLength) != 1) return false;
        }
        return true;
    }

    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    qint64 total = 0;
    for (;;) {
        const qint64 count = ktfoundation::readAt(file.get(), buffer, kSliceLength, total);
        if (count < 0) return false;
        if (count == 0) break;
        if (EVP_DigestUpdate(context, buffer, size_t(count)) != 1) return false;
        total += count;
        if (total > size) return false;  // grew while being read
    }
    return total == size;
}

// The folder of the files digested last. Once two files in a row lie in one folder, the folder is
// kept open and its next files are opened relative to it: the kernel then looks up one name
// instead of every folder of the path again.
struct KTHashGenerator::OpenFolder {
    QByteArray path;
    int descriptor = -1;
    bool triedToOpen = false;  // A folder that cannot be opened is not tried again.

    OpenFolder() = default;
    ~OpenFolder() { close(); }
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    void close() {
        if (descriptor >= 0) ::close(descriptor);
        descriptor = -1;
    }

    // Whether the folder kept open would be closed for the file at `encodedPath`, by locate()
    // or openRegularFile(): the file lies in another folder.
    bool wouldChangeFor(const QByteArray &encodedPath) const {
        const qsizetype slash = encodedPath.lastIndexOf('/');
        return slash > 0 && descriptor >= 0 &&
               QByteArrayView(encodedPath.constData(), slash) != path;
    }

    // The folder descriptor (or AT_FDCWD) and the name to open the file at `encodedPath` by,
    // keeping its folder as openRegularFile does.
    std::pair<int, QByteArray> locate(QByteArray encodedPath) {
        const qsizetype slash = encodedPath.lastIndexOf('/');
        if (slash <= 0) return {AT_FDCWD, std::move(encodedPath)};
        const int at = keepFolder(QByteArrayView(encodedPath.constData(), slash));
        if (at == AT_FDCWD) return {AT_FDCWD, std::move(encodedPath)};
        // The path is the caller's own: cut down in place, it needs no copy of the name.
        encodedPath.remove(0, slash + 1);
        return {at, std::move(encodedPath)};
    }

    // Keeps `folder` as the folder of the files digested last; answers its descriptor once two
    // files in a row lay in it, else AT_FDCWD.
    int keepFolder(QByteArrayView folder) {
        if (folder != path) {
            close();
            path = folder.toByteArray();
            triedToOpen = false;
        } else if (!triedToOpen) {
            // O_PATH: a folder that may be searched but not listed serves as well.
            triedToOpen = true;
            descriptor = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        return descriptor >= 0 ? descriptor : AT_FDCWD;
    }

    // Opens the regular file at `filePath` (see ktfoundation::openRegularFile) and puts its size in
    // `*size`. With `sizeKnown`, the file is opened as openRegularFile opens it but not asked for
    // its type and size: the caller's reads must prove both.
    int openRegularFile(const QString &filePath, qint64 *size, bool sizeKnown) {
        if (filePath.isEmpty()) return -1;
        const QByteArray encoded = QFile::encodeName(filePath);
        const qsizetype slash = encoded.lastIndexOf('/');
        const auto openAt = [&](int at, const char *name) {
            return sizeKnown ? openUncheckedAt(at, name)
                             : ktfoundation::openRegularFileAt(at, name, size);
        };
        if (slash <= 0) return openAt(AT_FDCWD, encoded.constData());
        const int at = keepFolder(QByteArrayView(encoded.constData(), slash));
        if (at == AT_FDCWD) return openAt(AT_FDCWD, encoded.constData());
        return openAt(at, encoded.constData() + slash + 1);
    }

    // With the flags of ktfoundation::openRegularFileAt, so that nothing opened here blocks: a FIFO
    // or a terminal that took the file's place fails the first positioned read (ESPIPE), a folder
    // fails it too (EISDIR), and an endless device reads more than the size.
    static int openUncheckedAt(int at, const char *name) {
        return ::openat(at, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    }
};

// A file opened for its fast digest, waiting for its lane.
struct KTHashGenerator::OpenedFile {
    FileToDigest file;
    int descriptor = -1;
    qint64 size = 0;
    bool sizeKnown = false;
};

bool KTHashGenerator::openFastDigestInput(FileToDigest toDigest, OpenFolder &folder,
                                          OpenedFile *opened) {
    // A size the caller knows saves asking the file for it, one call of every file of a
    // small-file tree; readFastDigestInput then proves it. An empty file is still asked: nothing
    // read from it proves it is one, as /dev/null reads empty too.
    opened->sizeKnown = toDigest.knownSize && *toDigest.knownSize > 0;
    opened->size = opened->sizeKnown ? *toDigest.knownSize : 0;
    opened->descriptor = folder.openRegularFile(toDigest.path, &opened->size, opened->sizeKnown);
    opened->file = std::move(toDigest);
    if (opened->descriptor < 0) return false;
    if (m_fileOpenedHook) m_fileOpenedHook(opened->file.path);
    return true;
}

qint64 KTHashGenerator::readFastDigestInput(const OpenedFile &opened, char *buffer,
                                            bool *uncached) {
    const int descriptor = opened.descriptor;
    const qint64 size = opened.size;
    if (size >= kFastDigestMinimumSize) {
        // Only the slices are wanted: read ahead of each, the kernel would read and cache
        // much of a large file that nothing reads.
        if (size > 2 * kFastDigestMinimumSize) ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_RANDOM);
        // As in readHashOfFile: a short slice means the file shrank. A size the file was not
        // asked for must also be where it ends: the last slice asks for one byte more, which
        // the buffer has room for, and must not get it.
        const qint64 offsets[] = {0, (size - kSliceLength) / 2, size - kSliceLength};
        for (int slice = 0; slice < 3; ++slice) {
            const qint64 asked = kSliceLength + (opened.sizeKnown && slice == 2 ? 1 : 0);
            if (ktfoundation::readAt(descriptor, buffer, asked, offsets[slice]) != kSliceLength)
                return -1;
            buffer += kSliceLength;
        }
        return kFastDigestMinimumSize;
    }
    // One byte more than the size asks the file to end there: a single read that comes back with
    // exactly the size has read it all, while one byte more means it grew since it was opened.
    // A read cut short otherwise is finished as readAt does. The first read takes only what the
    // page cache holds, which tells the caller whether the files come from the disk.
    iovec span{buffer, size_t(size + 1)};
    ssize_t first = ::preadv2(descriptor, &span, 1, 0, RWF_NOWAIT);
    if (first < 0 && errno == EAGAIN) {
        *uncached = true;
        first = ::pread(descriptor, buffer, size_t(size + 1), 0);
    }
    if (first == size) return size;
    const qint64 done = first < 0 ? 0 : qint64(first);
    if (done > size) return -1;
    const qint64 rest = ktfoundation::readAt(descriptor, buffer + done, size + 1 - done, done);
    return rest >= 0 && done + rest == size ? size : -1;
}

void KTHashGenerator::generateFastFileHashes(
    const std::function<std::optional<FileToDigest>()> &next,
    const std::function<void(qsizetype, std::optional<QByteArray>)> &done) {
    // Files come from the disk once the batches find enough of them outside the page cache.
    bool fromDisk = false;
    m_handedFilesToDiskReading = false;
    if (m_readsSmallFilesInBatches) {
        KTSmallFileBatch batch{kFilesInBatch};
        if (batch.isAvailable()) {
            // Batches read what is in memory; files from the disk are read as below.
            if (!generateFastFileHashesInBatches(next, done, batch)) return;
            fromDisk = true;
            m_handedFilesToDiskReading = true;
        }
    }
    // Each lane reads its file whole into a buffer of its own and digests it with the other
    // lanes; a lane whose file is digested takes the next, so that lanes of short files do not
    // wait for the longest. The buffers are given back when the last digest is done.
    KTMD5Lanes lanes;
    const int laneCount = lanes.laneCount();
    // A small file touches only the first pages of its lane's buffer.
    const ScopedMapping mapping(size_t(laneCount) * size_t(kFastDigestInputRoom));
    unsigned char *const buffers = mapping.data();
    std::vector<qsizetype> numberOfLane(static_cast<size_t>(laneCount), -1);
    if (!buffers) {
        // No memory for the lanes: each file is digested on its own.
        while (const std::optional<FileToDigest> file = next())
            done(file->number, generateFileHash(file->path, true));
        return;
    }
    OpenFolder folder;
    // Once files come from the disk, the next small files are opened ahead and their reading
    // started at once, so that the disk gets many requests together and the reads below seldom
    // wait, each on its own request.
    std::deque<OpenedFile> ahead;
    const size_t filesAhead = filesOpenedAheadFromDisk();
    // A file put off while the process had no descriptor to spare: the files held open ahead
    // are read first.
    std::optional<FileToDigest> unopened;
    bool handedOutAll = false;
    const auto takeOpened = [&](OpenedFile *opened) -> bool {
        while (ahead.size() < (fromDisk ? filesAhead : size_t(1))) {
            std::optional<FileToDigest> file = std::exchange(unopened, std::nullopt);
            if (!file && !handedOutAll) file = next();
            if (!file) {
                handedOutAll = true;
                break;
            }
            OpenedFile candidate;
            if (!openFastDigestInput(std::move(*file), folder, &candidate)) {
                if ((errno == EMFILE || errno == ENFILE) && !ahead.empty()) {
                    unopened = std::move(candidate.file);
                    break;
                }
                done(candidate.file.number, std::nullopt);
                continue;
            }
            if (fromDisk && candidate.size < kFastDigestMinimumSize)
                ::posix_fadvise(candidate.descriptor, 0, candidate.size + 1, POSIX_FADV_WILLNEED);
            ahead.push_back(std::move(candidate));
        }
        if (ahead.empty()) return false;
        *opened = std::move(ahead.front());
        ahead.pop_front();
        return true;
    };
    bool itemsLeft = true;
    for (;;) {
        for (int lane = 0; lane < laneCount && itemsLeft; ++lane) {
            while (!lanes.isBusy(lane)) {
                OpenedFile opened;
                if (!takeOpened(&opened)) {
                    itemsLeft = false;
                    break;
                }
                const ScopedFile file(opened.descriptor);
                unsigned char *buffer = buffers + size_t(lane) * size_t(kFastDigestInputRoom);
                const qint64 length =
                    readFastDigestInput(opened, reinterpret_cast<char *>(buffer), &fromDisk);
                if (length < 0) {
                    done(opened.file.number, std::nullopt);
                    continue;
                }
                lanes.start(lane, buffer, size_t(length));
                numberOfLane[size_t(lane)] = opened.file.number;
            }
        }
        if (!lanes.isRunning()) break;
        runLanes(lanes, numberOfLane, done);
    }
}

bool KTHashGenerator::generateFastFileHashesInBatches(
    const std::function<std::optional<FileToDigest>()> &next,
    const std::function<void(qsizetype, std::optional<QByteArray>)> &done,
    KTSmallFileBatch &batch) {
    // Small files are read ahead of the lanes, a batch at a time, into small buffers of their
    // own: enough for a batch and for a file in every lane, so that a batch is read whenever no
    // file is left waiting for a lane. A lane digests its file where it was read, and the buffer
    // goes back to the free ones when the digest is done. Any other file is read into a large
    // buffer, one for each lane, when a lane takes it, so that its slices are digested while the
    // processor's caches still hold them.
    KTMD5Lanes lanes;
    const int laneCount = lanes.laneCount();
    const int smallCount = laneCount + batch.capacity();
    const size_t largeRoom = size_t(laneCount) * size_t(kFastDigestInputRoom);
    const ScopedMapping mapping(largeRoom + size_t(smallCount) * size_t(kBatchedInputRoom));
    if (!mapping.data()) {
        while (const std::optional<FileToDigest> file = next())
            done(file->number, generateFileHash(file->path, true));
        return false;
    }
    // Buffers 0 to laneCount - 1 are the large ones.
    const auto buffer = [&](int index) {
        if (index < laneCount) return mapping.data() + size_t(index) * size_t(kFastDigestInputRoom);
        return mapping.data() + largeRoom + size_t(index - laneCount) * size_t(kBatchedInputRoom);
    };
    std::vector<int> freeLarge;
    std::vector<int> freeSmall;
    for (int index = laneCount - 1; index >= 0; --index) freeLarge.push_back(index);
    for (int index = laneCount + smallCount - 1; index >= laneCount; --index)
        freeSmall.push_back(index);
    const auto release = [&](int index) {
        (index < laneCount ? freeLarge : freeSmall).push_back(index);
    };

    // Files waiting for a lane, in the order they were handed out: read into a buffer, or still
    // to be read on their own.
    struct WaitingFile {
        std::optional<FileToDigest> unread;
        qsizetype number = -1;
        int buffer = -1;
        qint64 length = 0;
    };
    std::deque<WaitingFile> waiting;
    OpenFolder folder;
    // A batch reads only what the page cache holds; a file it could not read is read on its own.
    // Once a quarter of the recent files came from the disk, the files come from the disk: the
    // reading of every file after them is left to the caller, which reads ahead for the disk. A
    // file now and then that the cache no longer holds, in a tree it otherwise holds, leaves the
    // batches going.
    batch.setReadsOnlyCachedBytes(true);
    bool fromDisk = false;
    constexpr int kRecentFiles = 32;
    int recentFiles = 0;
    int recentFromDisk = 0;
    const auto noteRead = [&](bool cameFromDisk) {
        if (cameFromDisk && ++recentFromDisk * 4 >= kRecentFiles) fromDisk = true;
        if (++recentFiles == kRecentFiles) recentFiles = recentFromDisk = 0;
    };
    // Reads a file on its own into the buffer: a file the batch does not take, or one it did
    // not read at its size, which then gives its own answer. `fromDiskInBatch` tells that the
    // batch found the file outside the page cache: its reading has begun since, so this read may
    // well find it there. Answers the bytes read, or -1 once `done` has heard there is no digest
    // and the buffer is free again.
    const auto readAlone = [&](FileToDigest file, int index, bool fromDiskInBatch) -> qint64 {
        OpenedFile opened;
        qint64 length = -1;
        bool cameFromDisk = false;
        if (openFastDigestInput(std::move(file), folder, &opened)) {
            const ScopedFile closing(opened.descriptor);
            length =
                readFastDigestInput(opened, reinterpret_cast<char *>(buffer(index)), &cameFromDisk);
        }
        noteRead(fromDiskInBatch || cameFromDisk);
        if (length < 0) {
            done(opened.file.number, std::nullopt);
            release(index);
        }
        return length;
    };
    struct Batched {
        FileToDigest file;
        int buffer;
    };
    std::vector<Batched> batched;
    batched.reserve(size_t(batch.capacity()));
    const auto readBatch = [&] {
        const std::vector<qint64> results = batch.read();
        for (size_t i = 0; i < batched.size(); ++i) {
            Batched &entry = batched[i];
            const qsizetype number = entry.file.number;
            qint64 length = i < results.size() ? results[i] : -1;
            if (length == *entry.file.knownSize)
                noteRead(false);
            else
                length = readAlone(std::move(entry.file), entry.buffer, length == -EAGAIN);
            if (length >= 0) waiting.push_back({std::nullopt, number, entry.buffer, length});
        }
        batched.clear();
    };
    bool handedOutAll = false;
    // Takes up to a batch of the next files, and reads the small ones.
    const auto readAhead = [&] {
        for (int taken = 0; taken < batch.capacity() && !handedOutAll && !fromDisk; ++taken) {
            std::optional<FileToDigest> file = next();
            if (!file) {
                handedOutAll = true;
                break;
            }
            if (!file->knownSize || *file->knownSize <= 0 ||
                *file->knownSize >= kBatchedSizeLimit) {
                const qsizetype number = file->number;
                waiting.push_back({std::move(file), number});
                continue;
            }
            // The batch opens its files in the folder kept open, which must stay open until
            // the batch is read.
            QByteArray encoded = QFile::encodeName(file->path);
            if (batch.count() > 0 && folder.wouldChangeFor(encoded)) readBatch();
            auto [at, name] = folder.locate(std::move(encoded));
            if (m_fileOpenedHook) m_fileOpenedHook(file->path);
            const int index = freeSmall.back();
            freeSmall.pop_back();
            // One byte more than the size asks the file to end there.
            batch.add(at, std::move(name), reinterpret_cast<char *>(buffer(index)),
                      *file->knownSize + 1);
            batched.push_back({std::move(*file), index});
        }
        if (batch.count() > 0) readBatch();
    };

    std::vector<qsizetype> numberOfLane(size_t(laneCount), -1);
    std::vector<int> bufferOfLane(size_t(laneCount), -1);
    for (;;) {
        for (int lane = 0; lane < laneCount; ++lane) {
            while (!lanes.isBusy(lane)) {
                while (waiting.empty() && !handedOutAll && !fromDisk) readAhead();
                if (waiting.empty()) break;
                WaitingFile file = std::move(waiting.front());
                waiting.pop_front();
                if (file.unread) {
                    // No batch is waiting to be read here, so the folder may change.
                    file.buffer = freeLarge.back();
                    freeLarge.pop_back();
                    file.length = readAlone(std::move(*file.unread), file.buffer, false);
                    if (file.length < 0) continue;
                }
                lanes.start(lane, buffer(file.buffer), size_t(file.length));
                numberOfLane[size_t(lane)] = file.number;
                bufferOfLane[size_t(lane)] = file.buffer;
            }
        }
        if (!lanes.isRunning()) break;
        runLanes(lanes, numberOfLane, done, [&](int lane) { release(bufferOfLane[size_t(lane)]); });
    }
    return fromDisk && !handedOutAll;
}

// ---- Photo hashes ----

QImage KTHashGenerator::newThumbnailForImage(const Source &source, bool fast, bool cache) {
    // A cache that is off makes the thumbnail from the sources and writes nothing.
    if (!cache) return KTThumbnailCache().thumbnail(source, fast);
    return m_thumbnailCache.thumbnail(source, fast, m_thumbnailCacheWriter,
                                      m_thumbnailCacheListing);
}

bool KTHashGenerator::renderWorkingBitmap(const Source &source, QByteArray *bitmap) {
    const QImage thumbnail =
        newThumbnailForImage(source, m_shouldCreateFastThumbnails, m_shouldCacheThumbnails);
    if (thumbnail.isNull()) return false;
    m_lastThumbnail = thumbnail;

    const double width = m_bitmapSize.width();
    const double height = m_bitmapSize.height();
    // Hash bitmaps are a few dozen pixels a side; the bound keeps the byte counts exact.
    if (!(width >= 1 && width <= 65536 && height >= 1 && height <= 65536)) return false;
    const qsizetype length = qsizetype(width) * qsizetype(height) * (m_grayscaled ? 1 : 4);
    *bitmap = ktimaging::createImageBitmapData(thumbnail, m_grayscaled, width, height);
    if (bitmap->size() != length) return false;

    // Blur and equalization ping-pong between the bitmap and the scratch buffer, so a hash costs
    // no allocation beyond the bitmap itself. A step that fails leaves the pixels as they were.
    if (m_blurred || m_equalized) {
        m_buffer.resize(bitmap->size());
        if (m_blurred && ktimaging::blurImageBitmap(bitmap->constData(), m_buffer.data(),
                                                    m_grayscaled, m_blurSize, width, height))
            std::swap(*bitmap, m_buffer);
        if (m_equalized && ktimaging::equalizeImageBitmap(bitmap->constData(), m_buffer.data(),
                                                          m_grayscaled, width, height))
            std::swap(*bitmap, m_buffer);
    }
    return true;
}

std::optional<QByteArray> KTHashGenerator::generateBitmapHash(const Source &source) {
    QByteArray bitmap;
    if (!renderWorkingBitmap(source, &bitmap)) return std::nullopt;
    if (m_grayscaled) return keptHash(std::move(bitmap));

    const qsizetype pixels = bitmap.size() / 4;
    QByteArray rgb(pixels * 3, Qt::Uninitialized);
    if (!ktimaging::convertXRGBToRGBBitmap(bitmap.constData(), rgb.data(), m_bitmapSize.width(),
                                           m_bitmapSize.height()))
        return keptHash(std::move(bitmap));
    return keptHash(std::move(rgb));
}

std::optional<QByteArray> KTHashGenerator::generateHistogramHash(const Source &source) {
    QByteArray bitmap;
    if (!renderWorkingBitmap(source, &bitmap)) return std::nullopt;
    QByteArray hash;
    if (!ktimaging::createHistogramHash(bitmap.constData(), m_grayscaled, m_truncateBits, &hash,
                                        m_bitmapSize.width(), m_bitmapSize.height()))
        return std::nullopt;
    return keptHash(std::move(hash));
}

std::optional<QByteArray> KTHashGenerator::generateItemHash(const Source &source) {
    if (source.mediaType != KTMediaType::Image) return generateFileHash(source.filePath, true);
    return m_shouldCreateHistogramHash ? generateHistogramHash(source) : generateBitmapHash(source);
}

// ---- Items ----

std::optional<QByteArray> KTHashGenerator::generateItemHash(const KTImage *item) {
    if (!item) return std::nullopt;
    return generateItemHash(Source::fromImage(*item));
}

std::optional<QByteArray> KTHashGenerator::generateBitmapHash(const KTImage *item) {
    if (!item) return std::nullopt;
    return generateBitmapHash(Source::fromImage(*item));
}

std::optional<QByteArray> KTHashGenerator::generateHistogramHash(const KTImage *item) {
    if (!item) return std::nullopt;
    return generateHistogramHash(Source::fromImage(*item));
}

QImage KTHashGenerator::newThumbnailForImage(const KTImage *item, bool fast, bool cache) {
    if (!item) return {};
    return newThumbnailForImage(Source::fromImage(*item), fast, cache);
}
