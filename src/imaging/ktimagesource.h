#pragma once

#include <memory>
#include <mutex>

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QUrl>

namespace ktimaging {
struct Probe;
}

// How far an image source could be read. The numbers are the ones our log lines give.
enum class KTImageSourceStatus : int {
    UnexpectedEOF = -5,  // the file ends before its header does (an empty file)
    InvalidData = -4,    // the content is of a known kind but its header is damaged
    UnknownType = -3,    // no decoder recognises the content
    ReadingHeader = -2,
    Incomplete = -1,
    Complete = 0,
};

// The decoder family that reads a source.
enum class KTImageSourceKind : int {
    Unknown,
    JPEG,  // TurboJPEG
    Raw,   // LibRaw (camera raw files, also DNG)
    HEIF,  // libheif (HEIC, HEIF, AVIF)
    PDF,   // poppler, first page
    Qt,    // Qt's image plugins (PNG, TIFF, GIF, BMP, WebP, …)
};

// An image file (or an encoded image in memory) opened for decoding: what kind of content it
// holds, whether its header could be read, how many images it holds and the pixel size of the
// first one as stored (before any orientation). Opening reads the header only; decoding is
// left to the functions of imaging/ktimageloading.h.
//
// The kind is chosen from the content (a .jpg that holds a PNG is read as PNG); the type
// identifier hint only decides between a camera-raw reader and a TIFF reader for TIFF-based
// files, and lets raw formats without a magic number reach the raw decoder.
//
// A JPEG file is opened once: the source keeps the descriptor (until it is destroyed) and the
// file's first bytes, from which the header probe and the metadata reader read the header
// segments, and from which data() reads the rest of the file. Other kinds are closed after the
// probe; their decoders open their own handles.
//
// Immutable after construction; share freely.
class KTImageSource {
public:
    // Opens the file at the file URL `url`. nullptr when the URL names no local file or the file
    // cannot be opened for
    // reading (missing, a folder, no permission). `typeIdentifierHint` may be empty; then the
    // file's extension gives the hint.
    static std::unique_ptr<KTImageSource> createWithURL(const QUrl &url,
                                                        const QString &typeIdentifierHint = {});
    // Opens an encoded image in memory. nullptr for a null byte array.
    static std::unique_ptr<KTImageSource> createWithData(const QByteArray &data,
                                                         const QString &typeIdentifierHint = {});

    ~KTImageSource();
    KTImageSource(const KTImageSource &) = delete;
    KTImageSource &operator=(const KTImageSource &) = delete;

    KTImageSourceStatus status() const { return m_status; }
    // Number of images in the source; 0 unless the status is Complete.
    int count() const { return m_count; }
    KTImageSourceKind kind() const { return m_kind; }
    // The pixel size of the first image as stored; invalid when the header does not say.
    QSize pixelSize() const { return m_pixelSize; }
    // The type identifier the source was opened with (the hint, or the one of the file's
    // extension); may be empty.
    const QString &typeIdentifier() const { return m_typeIdentifier; }

    // The file path; empty for a source in memory.
    const QString &path() const { return m_path; }
    // True for a source made from bytes in memory; decoders then read data(), else the file.
    bool isInMemory() const { return m_path.isEmpty(); }
    // The encoded bytes: the caller's bytes for a source in memory; for a JPEG file the whole
    // file, read on the first call (TurboJPEG decodes from memory; a stored thumbnail does not
    // need it), read through the descriptor opened with the source; empty for other files and
    // when the file can no longer be read. Thread-safe.
    const QByteArray &data() const;
    // For a JPEG file whose header segments could be walked, the file's first bytes, at least
    // through the start-of-scan segment (so every metadata segment of the header is there);
    // empty otherwise, and for a source in memory.
    const QByteArray &headerBytes() const { return m_header; }
    // Reads up to `length` bytes of the JPEG file at `offset` into `buffer`, from headerBytes()
    // where they lie there and from the open file beyond: the number of bytes read (fewer at the
    // end of the file), or -1 when the file cannot be read or the source has none. Thread-safe.
    qint64 readFileBytes(qint64 offset, char *buffer, qint64 length) const;
    // A short reason when the status is not Complete, for the log.
    const QString &failureReason() const { return m_failureReason; }
    // The size of the encoded image: the file's size when it was opened, or the bytes in memory.
    // Decoders believe a header's pixel size only as far as this many bytes can hold it.
    qint64 byteCount() const { return m_byteCount; }

private:
    KTImageSource() = default;
    void probe(const QByteArray &head);
    void applyProbe(const ktimaging::Probe &result);

    QString m_path;
    // The open JPEG file, or -1; closed by the destructor.
    int m_descriptor = -1;
    QByteArray m_header;
    // Read lazily for JPEG files (see data()).
    mutable std::once_flag m_dataOnce;
    mutable QByteArray m_data;
    QString m_typeIdentifier;
    KTImageSourceStatus m_status = KTImageSourceStatus::UnknownType;
    KTImageSourceKind m_kind = KTImageSourceKind::Unknown;
    int m_count = 0;
    QSize m_pixelSize;
    QString m_failureReason;
    qint64 m_byteCount = 0;
};
