#include "imaging/ktimagesource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include <QFileInfo>

#include "foundation/ktregularfile.h"
#include "foundation/ktuttype.h"
#include "imaging/ktfilehead_p.h"
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktjpegsegments_p.h"

namespace {

// Enough for every signature sniffKind() looks at.
constexpr qint64 kHeadSize = 64;
// The segments a JPEG header probe needs: the walk reads the file's head up to the start of
// scan (the EXIF block, the colour profile and the embedded previews before the frame header
// can be hundreds of kilobytes, and the metadata reader wants them too).
constexpr int kMaxHeaderSegments = 256;

bool isSkippableJPEGSegment(unsigned char marker) {
    // APP1 to APP13 and APP15 (EXIF, XMP, ICC, MPF previews, ...) and comments say nothing the
    // decoder's header reader needs. APP0 (JFIF) and APP14 (Adobe) decide the colour space.
    return (marker >= 0xE1 && marker <= 0xED) || marker == 0xEF || marker == 0xFE;
}

// SOI followed by every header segment up to and including the start of scan, with the
// skippable segments left out. Empty when the layout is anything but plain (a missing length,
// a segment running past the end, too many segments); the caller then falls back to reading.
QByteArray readJPEGHeaderSegments(ktimaging::KTFileHead &head) {
    using ktimaging::JPEGSegment;
    using ktimaging::JPEGWalkStep;
    QByteArray header("\xFF\xD8", 2);
    bool complete = false;
    const auto keep = [&](const JPEGSegment &segment) {
        if (isSkippableJPEGSegment(segment.marker)) return JPEGWalkStep::Next;
        const qint64 length = segment.payloadLength + 2;
        header += char(0xFF);
        header += char(segment.marker);
        header += char(length >> 8);
        header += char(length & 0xFF);
        header.append(head.bytes().constData() + segment.payloadOffset,
                      qsizetype(segment.payloadLength));
        complete = segment.marker == ktimaging::kJPEGStartOfScan;
        return complete ? JPEGWalkStep::Stop : JPEGWalkStep::Next;
    };
    if (!ktimaging::walkJPEGSegments(head, keep, kMaxHeaderSegments) || !complete) return {};
    return header;
}

bool isCameraRawHint(const QString &typeIdentifier) {
    return KTUTType::identifierConformsTo(typeIdentifier,
                                          QStringLiteral("public.camera-raw-image"));
}

}  // namespace

KTImageSource::~KTImageSource() {
    if (m_descriptor >= 0) ::close(m_descriptor);
}

std::unique_ptr<KTImageSource> KTImageSource::createWithURL(const QUrl &url,
                                                            const QString &typeIdentifierHint) {
    const QString path = url.toLocalFile();
    if (path.isEmpty()) return nullptr;
    qint64 size = 0;
    const int descriptor = ktfoundation::openRegularFile(path, &size);
    if (descriptor < 0) return nullptr;

    std::unique_ptr<KTImageSource> source(new KTImageSource);
    source->m_descriptor = descriptor;
    source->m_path = path;
    source->m_byteCount = size;
    source->m_typeIdentifier = typeIdentifierHint.isEmpty()
                                   ? KTUTType::identifierForExtension(QFileInfo(path).suffix())
                                   : typeIdentifierHint;
    // One read (of KTFileHead::kFirstReadSize bytes) serves the signature, and for a JPEG file
    // most often its whole header.
    ktimaging::KTFileHead head(descriptor, size);
    head.ensure(kHeadSize);
    const QByteArray signature = head.bytes().left(kHeadSize);
    if (ktimaging::sniffKind(signature) == KTImageSourceKind::JPEG) {
        source->m_kind = KTImageSourceKind::JPEG;
        if (size > ktimaging::kMaxEncodedBytes) {
            source->m_status = KTImageSourceStatus::InvalidData;
            source->m_failureReason = QStringLiteral("file of %1 bytes is too large").arg(size);
            return source;
        }
        // The header segments alone; the whole file only when they cannot be walked or do not
        // make a readable header.
        ktimaging::Probe result;
        const QByteArray header = readJPEGHeaderSegments(head);
        if (!header.isEmpty()) {
            source->m_header = head.takeBytes();
            result = ktimaging::probeJPEG(header);
        } else {
            // Let go of what the walk read before the whole file is read.
            head.takeBytes();
        }
        if (header.isEmpty() || result.status != KTImageSourceStatus::Complete)
            result = ktimaging::probeJPEG(source->data());
        source->applyProbe(result);
        return source;
    }
    // Other decoders open the file themselves.
    ::close(source->m_descriptor);
    source->m_descriptor = -1;
    source->probe(signature);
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
    if (!m_path.isEmpty() && m_kind == KTImageSourceKind::JPEG) {
        std::call_once(m_dataOnce, [this] {
            // The size was checked against kMaxEncodedBytes when the file was opened. One buffer
            // of the right size: no growing, no second copy.
            if (m_byteCount <= 0 || m_descriptor < 0) return;
            QByteArray bytes(qsizetype(m_byteCount), Qt::Uninitialized);
            const qint64 read = readFileBytes(0, bytes.data(), m_byteCount);
            if (read < 0) return;
            bytes.truncate(qsizetype(read));
            m_data = std::move(bytes);
        });
    }
    return m_data;
}

qint64 KTImageSource::readFileBytes(qint64 offset, char *buffer, qint64 length) const {
    if (m_descriptor < 0 || offset < 0 || length < 0) return -1;
    qint64 done = 0;
    if (offset < m_header.size()) {
        done = std::min(length, qint64(m_header.size()) - offset);
        std::memcpy(buffer, m_header.constData() + offset, size_t(done));
    }
    if (done == length) return done;
    const qint64 rest =
        ktfoundation::readAt(m_descriptor, buffer + done, length - done, offset + done);
    return rest < 0 ? -1 : done + rest;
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
