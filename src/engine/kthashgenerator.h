#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include "imaging/ktmedia.h"
#include "imaging/ktthumbnailcache.h"

class KTImage;
class KTSmallFileBatch;
class KTThumbnailCacheListing;
class KTThumbnailCacheWriter;

// Turns an item into the value its comparator compares: a 16-byte MD5 digest of the file
// (duplicates, movies), or for photos a small rendering of the picture, either as raw bitmap
// bytes or as a colour histogram. Every comparator owns one generator, sets it up before it
// preloads its items and asks it for one hash per item.
//
// Photo hashes are computed from the photo's thumbnail, made by the application's one thumbnail
// cache (KTThumbnailCache, which holds the rules: size, sources, cache path, freshness). With
// shouldCacheThumbnails set and a cache folder given, the first hash of a photo stores that
// thumbnail as a JPEG file in the cache, and later hashes decode that file instead of the photo,
// as long as the file is not older than the photo. A fresh hash is computed from the decoded JPEG
// bytes, so it equals the hash computed later from the cache file. The cache folder is given by
// the comparator (from its setup); the generator reads no settings.
//
// Hash formats:
//   file digest       16 bytes
//   bitmap, gray      width × height bytes, one luminance byte a pixel, top row first
//   bitmap, colour    width × height × 3 bytes, R, G, B a pixel, top row first
//   histogram, gray   (256 >> truncateBits) floats in machine byte order; bin i is the share of
//                     pixels whose level lies in [i << truncateBits, (i + 1) << truncateBits)
//   histogram, colour the red bins, then the green, then the blue; each channel sums to 1
// Width and height are bitmapSize truncated to whole pixels. Every hash is a freshly allocated
// QByteArray whose data is 16-byte aligned, as the distance functions expect.
//
// Threads: one thread at a time. The scratch buffer and lastThumbnail are unguarded; several
// generators may run at once and share nothing but the cache files, which are written
// atomically.
class KTHashGenerator {
public:
    // What the generator needs to know of an item, taken from a KTImage once per hash: its
    // media type and what its thumbnail is made from (the item's own thumbnail sources, so the
    // generator and the item's thumbnail use the same files). filePath is also the file digested.
    struct Source : KTThumbnailSources {
        KTMediaType mediaType = KTMediaType::NotDetermined;

        static Source fromImage(const KTImage &image);
    };

    // A generator with every flag off, every number 0 and an empty scratch buffer.
    KTHashGenerator();
    ~KTHashGenerator();
    KTHashGenerator(const KTHashGenerator &) = delete;
    KTHashGenerator &operator=(const KTHashGenerator &) = delete;

    // The thumbnail of the last photo hashed; kept when a photo gives no thumbnail.
    QImage lastThumbnail() const { return m_lastThumbnail; }

    // Read and write the JPEG thumbnail cache (when thumbnailCache() has a folder).
    bool shouldCacheThumbnails() const { return m_shouldCacheThumbnails; }
    void setShouldCacheThumbnails(bool value) { m_shouldCacheThumbnails = value; }
    // The thumbnail cache; off (no folder) until set.
    const KTThumbnailCache &thumbnailCache() const { return m_thumbnailCache; }
    void setThumbnailCache(const KTThumbnailCache &cache) { m_thumbnailCache = cache; }
    // Hands the cache files to be written to this writer (not owned; null: written before each
    // hash returns). The files are there once the writer's waitUntilDone() returned.
    KTThumbnailCacheWriter *thumbnailCacheWriter() const { return m_thumbnailCacheWriter; }
    void setThumbnailCacheWriter(KTThumbnailCacheWriter *writer) {
        m_thumbnailCacheWriter = writer;
    }
    // Takes the cache files this listing did not find as absent, without looking them up (not
    // owned; null: every cache file is looked up).
    KTThumbnailCacheListing *thumbnailCacheListing() const { return m_thumbnailCacheListing; }
    void setThumbnailCacheListing(KTThumbnailCacheListing *listing) {
        m_thumbnailCacheListing = listing;
    }
    // Prefer the thumbnail stored inside an image file to rendering the picture.
    bool shouldCreateFastThumbnails() const { return m_shouldCreateFastThumbnails; }
    void setShouldCreateFastThumbnails(bool value) { m_shouldCreateFastThumbnails = value; }
    // Photos get a histogram hash instead of a bitmap hash.
    bool shouldCreateHistogramHash() const { return m_shouldCreateHistogramHash; }
    void setShouldCreateHistogramHash(bool value) { m_shouldCreateHistogramHash = value; }
    // The bitmap the thumbnail is drawn into, width × height.
    QSizeF bitmapSize() const { return m_bitmapSize; }
    void setBitmapSize(const QSizeF &size) { m_bitmapSize = size; }
    // Edge of the blur kernel in pixels; must be odd, or the blur is skipped.
    unsigned blurSize() const { return m_blurSize; }
    void setBlurSize(unsigned size) { m_blurSize = size; }
    bool isBlurred() const { return m_blurred; }
    void setBlurred(bool value) { m_blurred = value; }
    bool isEqualized() const { return m_equalized; }
    void setEqualized(bool value) { m_equalized = value; }
    // Draw in 8-bit gray instead of colour.
    bool isGrayscaled() const { return m_grayscaled; }
    void setGrayscaled(bool value) { m_grayscaled = value; }
    // Each histogram bin folds 2^truncateBits levels.
    unsigned truncateBits() const { return m_truncateBits; }
    void setTruncateBits(unsigned bits) { m_truncateBits = bits; }

    // The hash the item's comparator compares: a fast file digest for a movie or any other
    // non-image, else the histogram hash or the bitmap hash as shouldCreateHistogramHash says.
    // None for a null item or when the hash cannot be made.
    std::optional<QByteArray> generateItemHash(const KTImage *item);
    std::optional<QByteArray> generateItemHash(const Source &source);

    // The MD5 digest of the item's file. With `fast`, a file of at least 196,608 bytes is
    // digested over three 65,536-byte slices: at the start, at (size − 65,536) / 2 and at the
    // end; smaller files, and every file without `fast`, are digested whole. Files whose digests
    // agree are then proven identical by comparing their bytes (KTContentProof). None when the file
    // cannot be opened, is not a regular file, fails to read, or yields fewer or more bytes than
    // its size said (it changed while being read): a digest of part of the data is never handed
    // out.
    std::optional<QByteArray> generateFileHash(const KTImage *item, bool fast);
    std::optional<QByteArray> generateFileHash(const QString &path, bool fast);

    // A file for generateFastFileHashes: the caller's number for it, its path and, when the
    // caller knows it (a folder walk that just listed the file), its size. A file of a known size
    // (above zero) is not asked for its size and type again: its reads must prove the size
    // instead, and a path that no longer names a regular file of that size gets no digest.
    struct FileToDigest {
        qsizetype number = -1;
        QString path;
        std::optional<qint64> knownSize;
    };
    // The fast digests (generateFileHash with `fast`) of the files `next` hands out until it
    // answers none, several files digested at once in the lanes of the processor's vectors
    // (KTMD5Lanes): each digest is the same, at a fraction of the processor time. `done` gets
    // every file's number with its digest, or none where generateFileHash gives none, in the
    // order the digests finish.
    void generateFastFileHashes(
        const std::function<std::optional<FileToDigest>()> &next,
        const std::function<void(qsizetype number, std::optional<QByteArray> digest)> &done);

    // The bitmap hash of a photo. Sets lastThumbnail whenever a thumbnail was made, even when
    // drawing it into the bitmap fails. A blur, equalization or colour conversion that fails is
    // skipped. None when there is no thumbnail or no bitmap.
    std::optional<QByteArray> generateBitmapHash(const KTImage *item);
    std::optional<QByteArray> generateBitmapHash(const Source &source);

    // The histogram hash of a photo, over the bitmap the bitmap hash would blur and equalize.
    // Sets lastThumbnail as generateBitmapHash does.
    std::optional<QByteArray> generateHistogramHash(const KTImage *item);
    std::optional<QByteArray> generateHistogramHash(const Source &source);

    // The photo's thumbnail (KTThumbnailCache::thumbnail), or a null image. With `cache`, through
    // thumbnailCache(): a cache file that is not older than the photo (or the library thumbnail
    // or preview it would be made from) is decoded instead, and a freshly made thumbnail is
    // written there and handed out as decoded from its JPEG bytes; without, made from the
    // sources alone. `fast` prefers thumbnails stored in the files.
    QImage newThumbnailForImage(const KTImage *item, bool fast, bool cache);
    QImage newThumbnailForImage(const Source &source, bool fast, bool cache);

    // ---- Test hooks --------------------------------------------------------------------------

    // Called with the file path after a file digest has queried the file's size and before it
    // reads (for a file read in a batch, before the batch opens it); lets a test change the file
    // under the reader.
    void setFileOpenedHookForTesting(std::function<void(const QString &path)> hook) {
        m_fileOpenedHook = std::move(hook);
    }
    // Small files of known sizes are read in batches (KTSmallFileBatch) where the kernel allows;
    // off, every file is read on its own, as without that.
    void setReadsSmallFilesInBatchesForTesting(bool value) { m_readsSmallFilesInBatches = value; }
    // Whether the last generateFastFileHashes found its files coming from the disk while reading
    // them in batches, and read the rest one by one.
    bool handedFilesToDiskReadingForTesting() const { return m_handedFilesToDiskReading; }
    // Replaces the last thumbnail, so a test can tell whether a hash replaced it.
    void setLastThumbnailForTesting(const QImage &thumbnail) { m_lastThumbnail = thumbnail; }

private:
    struct DigestState;

    // Feeds the file's bytes into the MD5 context; false on any failure.
    bool readHashOfFile(const QString &path, bool fast);
    // Reads the bytes the fast digest covers (the three slices, or the whole of a smaller file)
    // into `buffer`, which holds kFastDigestInputRoom bytes. Answers their number, or -1 where
    // readHashOfFile fails.
    struct OpenFolder;
    struct OpenedFile;
    // Opens the file for readFastDigestInput; false when it cannot be opened.
    bool openFastDigestInput(FileToDigest file, OpenFolder &folder, OpenedFile *opened);
    // `*uncached` is set when the file's bytes were not in the page cache.
    qint64 readFastDigestInput(const OpenedFile &opened, char *buffer, bool *uncached);
    // generateFastFileHashes with the small files read by `batch`, until they come from the
    // disk: answers true when it stopped there, with files left for `next` to hand out.
    bool generateFastFileHashesInBatches(
        const std::function<std::optional<FileToDigest>()> &next,
        const std::function<void(qsizetype number, std::optional<QByteArray> digest)> &done,
        KTSmallFileBatch &batch);
    // Makes the thumbnail (setting lastThumbnail) and hands out in `*bitmap` its bitmap after
    // blur and equalization; false when there is no thumbnail or no bitmap.
    bool renderWorkingBitmap(const Source &source, QByteArray *bitmap);

    // Fields.
    QByteArray m_buffer;  // Scratch: second bitmap buffer and the digest's read buffer.
    QImage m_lastThumbnail;
    bool m_shouldCacheThumbnails = false;
    KTThumbnailCache m_thumbnailCache;
    KTThumbnailCacheWriter *m_thumbnailCacheWriter = nullptr;
    KTThumbnailCacheListing *m_thumbnailCacheListing = nullptr;
    bool m_shouldCreateFastThumbnails = false;
    bool m_shouldCreateHistogramHash = false;
    QSizeF m_bitmapSize{0, 0};
    unsigned m_blurSize = 0;
    bool m_blurred = false;
    bool m_equalized = false;
    bool m_grayscaled = false;
    unsigned m_truncateBits = 0;

    std::unique_ptr<DigestState> m_digest;  // Made on the first digest and kept.
    std::function<void(const QString &)> m_fileOpenedHook;
    bool m_readsSmallFilesInBatches = true;
    bool m_handedFilesToDiskReading = false;
};
