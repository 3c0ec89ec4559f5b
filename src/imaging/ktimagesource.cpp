#include "imaging/ktimagesource.h"

#include <QFile>
#include <QFileInfo>

#include "foundation/ktuttype.h"
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktjpegsegments_p.h"
#include "imaging/ktregularfile.h"

namespace {

// Enough for every signature sniffKind() looks at.
constexpr qint64 kHeadSize = 64;
// The segments a JPEG header probe needs, gathered with seeks over the rest: the EXIF block,
// the colour profile and the embedded previews before the frame header can be hundreds of
// kilobytes, and reading them for every file of a large comparison costs more than the probe.
constexpr int kMaxHeaderSegments = 256;

bool isSkippableJPEGSegment(unsigned char marker) {
    // APP1 to APP13 and APP15 (EXIF, XMP, ICC, MPF previews, ...) and comments say nothing the
    // decoder's header reader needs. APP0 (JFIF) and APP14 (Adobe) decide the colour space.
    return (marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE;
}

// SOI followed by every header segment up to and including the start of scan, with the
// skippable segments left out. Empty when the layout is anything but plain (a missing length,
// a segment running past the end, too many segments); the caller then falls back to reading.
QByteArray readJPEGHeaderSegments(QFile &file) {
    using ktimaging::JPEGSegment;
    using ktimaging::JPEGWalkStep;
    QByteArray header("\xFF\xD8", 2);
    bool complete = false;
    const auto keep = [&](const JPEGSegment &segment, QFile &payload) {
        if (isSkippableJPEGSegment(segment.marker)) return JPEGWalkStep::Next;
        const QByteArray body = payload.read(segment.payloadLength);
        if (body.size() != segment.payloadLength) return JPEGWalkStep::Stop;
        const qint64 length = segment.payloadLength + 2;
        header += char(0xFF);
        header += char(segment.marker);
        header += char(length >> 8);
        header += char(length & 0xFF);
        header += body;
        complete = segment.marker == ktimaging::kJPEGStartOfScan;
        return complete ? JPEGWalkStep::Stop : JPEGWalkStep::Next;
    };
    if (!ktimaging::walkJPEGSegments(file, keep, kMaxHeaderSegments) || !complete) return {};
    return header;
}

QByteArray readWholeFile(const QString &path) {
    QFile file;
    if (!ktimaging::openRegularFile(path, file)) return {};
    const qint64 size = file.size();
    if (size <= 0 || size > ktimaging::kMaxEncodedBytes) return {};
    // One read into a buffer of the right size: no growing, no second copy.
    QByteArray bytes(qsizetype(size), Qt::Uninitialized);
    const qint64 read = file.read(bytes.data(), size);
    if (read < 0) return {};
    bytes.truncate(qsizetype(read));
    return bytes;
}

bool isCameraRawHint(const QString &typeIdentifier) {
    return KTUTType::identifierConformsTo(typeIdentifier,
                                          QStringLiteral("public.camera-raw-image"));
}

}  // namespace

KTImageSource::~KTImageSource() = default;

std::unique_ptr<KTImageSource> KTImageSource::createWithURL(const QUrl &url,
                                                            const QString &typeIdentifierHint) {
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return nullptr;
    QFile file;
    if (!ktimaging::openRegularFile(path, file)) return nullptr;

    std::unique_ptr<KTImageSource> source(new KTImageSource);
    source->m_path = path;
    source->m_byteCount = file.size();
    source->m_typeIdentifier = typeIdentifierHint.isEmpty()
                                   ? KTUTType::identifierForExtension(QFileInfo(path).suffix())
                                   : typeIdentifierHint;
    const QByteArray head = file.read(kHeadSize);
    if (ktimaging::sniffKind(head) == KTImageSourceKind::JPEG) {
        source->m_kind = KTImageSourceKind::JPEG;
        if (file.size() > ktimaging::kMaxEncodedBytes) {
            source->m_status = KTImageSourceStatus::InvalidData;
            source->m_failureReason =
                QStringLiteral("file of %1 bytes is too large").arg(file.size());
            return source;
        }
        // The header segments alone; the whole file only when they cannot be walked or do not
        // make a readable header.
        ktimaging::Probe result;
        const QByteArray header = readJPEGHeaderSegments(file);
        if (!header.isEmpty()) result = ktimaging::probeJPEG(header);
        if (header.isEmpty() || result.status != KTImageSourceStatus::Complete)
            result = ktimaging::probeJPEG(source->data());
        source->applyProbe(result);
        return source;
    }
    source->probe(head);
    return source;
}

std::unique_ptr<KTImageSource> KTImageSource::createWithData(const QByteArray &data,
                                                             const QString &typeIdentifierHint) {
    if (data.isNull()) return nullptr;
    std::unique_ptr<KTImageSource> source(new KTImageSource);
    source->m_data = data;
    source->m_byteCount = data.size();
    source->m_typeIdentifier = typeIdentifierHint;
    source->probe(data.left(kHeadSize));
    return source;
}

const QByteArray &KTImageSource::data() const {
    if (!m_path.isEmpty() && m_kind == KTImageSourceKind::JPEG)
        std::call_once(m_dataOnce, [this] { m_data = readWholeFile(m_path); });
    return m_data;
}

void KTImageSource::applyProbe(const ktimaging::Probe &result) {
    if (result.status == KTImageSourceStatus::UnknownType) m_kind = KTImageSourceKind::Unknown;
    m_status = result.status;
    m_count = result.status == KTImageSourceStatus::Complete ? result.count : 0;
    m_pixelSize = result.pixelSize;
    m_failureReason = result.failure;
}

void KTImageSource::probe(const QByteArray &head) {
    using namespace ktimaging;
    if (head.isEmpty()) {
        m_status = KTImageSourceStatus::UnexpectedEOF;
        m_failureReason = QStringLiteral("empty file");
        return;
    }
    KTImageSourceKind kind = sniffKind(head);
    // TIFF-based camera formats (CR2, NEF, ARW, DNG, …) and raw formats without a signature
    // of their own are recognised by their type.
    if ((kind == KTImageSourceKind::Qt || kind == KTImageSourceKind::Unknown) &&
        isCameraRawHint(m_typeIdentifier)) {
        const bool tiffBased = head.startsWith("II") || head.startsWith("MM");
        if (kind == KTImageSourceKind::Unknown || tiffBased) kind = KTImageSourceKind::Raw;
    }
    // Formats without a signature (TGA, for one) are left to Qt's own detection.
    if (kind == KTImageSourceKind::Unknown) kind = KTImageSourceKind::Qt;
    m_kind = kind;

    Probe result;
    switch (kind) {
        case KTImageSourceKind::JPEG:
            result = probeJPEG(m_data);
            break;
        case KTImageSourceKind::Raw:
            result = probeRaw(*this);
            break;
        case KTImageSourceKind::HEIF:
            result = probeHEIF(*this);
            break;
        case KTImageSourceKind::PDF:
            result = probePDF(*this);
            break;
        case KTImageSourceKind::Qt:
            result = probeQt(*this);
            break;
        case KTImageSourceKind::Unknown:
            break;
    }
    applyProbe(result);
}
