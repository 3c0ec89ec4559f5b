#include "engine/ktimagesource.h"

#include <QFile>
#include <QFileInfo>

#include "engine/ktimagedecoders_p.h"
#include "foundation/ktuttype.h"

namespace {

// Enough for every signature sniffKind() looks at.
constexpr qint64 kHeadSize = 64;
// Where a JPEG's frame header is looked for first: after the EXIF block (at most 64 KiB) and
// a colour profile in nearly every file. Files whose header lies further in are read whole.
constexpr qint64 kJPEGHeaderSearchSize = 256 * 1024;

QByteArray readWholeFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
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
    return KTUTType::identifierConformsTo(typeIdentifier, QStringLiteral("public.camera-raw-image"));
}

}  // namespace

KTImageSource::~KTImageSource() = default;

std::unique_ptr<KTImageSource> KTImageSource::createWithURL(const QString &path,
                                                            const QString &typeIdentifierHint) {
    if (path.isEmpty()) return nullptr;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return nullptr;

    std::unique_ptr<KTImageSource> source(new KTImageSource);
    source->m_path = path;
    source->m_typeIdentifier = typeIdentifierHint.isEmpty()
                                   ? KTUTType::identifierForExtension(QFileInfo(path).suffix())
                                   : typeIdentifierHint;
    const QByteArray head = file.read(kHeadSize);
    if (ktimaging::sniffKind(head) == KTImageSourceKind::JPEG) {
        source->m_kind = KTImageSourceKind::JPEG;
        if (file.size() > ktimaging::kMaxEncodedBytes) {
            source->m_status = KTImageSourceStatus::InvalidData;
            source->m_failureReason = QStringLiteral("file of %1 bytes is too large").arg(file.size());
            return source;
        }
        // The frame header from the first part of the file; the whole file only if needed.
        QByteArray start = head + file.read(kJPEGHeaderSearchSize - head.size());
        ktimaging::Probe result = ktimaging::probeJpeg(start);
        if (result.status != KTImageSourceStatus::Complete && file.size() > start.size())
            result = ktimaging::probeJpeg(source->data());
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
    case KTImageSourceKind::JPEG: result = probeJpeg(m_data); break;
    case KTImageSourceKind::Raw: result = probeRaw(*this); break;
    case KTImageSourceKind::HEIF: result = probeHeif(*this); break;
    case KTImageSourceKind::PDF: result = probePdf(*this); break;
    case KTImageSourceKind::Qt: result = probeQt(*this); break;
    case KTImageSourceKind::Unknown: break;
    }
    applyProbe(result);
}
