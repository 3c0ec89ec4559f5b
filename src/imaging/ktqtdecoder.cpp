// PNG, TIFF, GIF, BMP, WebP and the other formats of Qt's image plugins.
#include <algorithm>
#include <memory>

#include <QBuffer>
#include <QFile>
#include <QImageReader>

#include "foundation/ktregularfile.h"
#include "imaging/ktimagedecoders_p.h"

namespace ktimaging {
namespace {

// Qt refuses to allocate more than this for one image (in megabytes); our own pixel limit is
// checked first, so this only backs it up for formats whose header does not give a size.
constexpr int kAllocationLimitMB = int(kMaxPixelCount * 4 / (1024 * 1024)) + 1;

// Qt's limit for one image of the source: what the decode budget allows for its size. Qt's
// plugins (but JPEG and SVG) decode at the stored size even for a thumbnail, so that is the
// allocation to bound.
int allocationLimitMB(const KTImageSource &source) {
    const qint64 budget =
        std::max(kDecodeBudgetBytes,
                 std::min(source.byteCount(), kMaxEncodedBytes) * kMaxDecodedBytesPerFileByte);
    return int(std::min<qint64>(kAllocationLimitMB, budget >> 20));
}

// A reader on the source's file or bytes. The buffer or file, when used, lives as long as the
// reader.
struct Reader {
    std::unique_ptr<QBuffer> buffer;
    std::unique_ptr<QFile> file;
    std::unique_ptr<QImageReader> reader;
};

Reader openReader(const KTImageSource &source) {
    Reader result;
    if (source.isInMemory()) {
        result.buffer = std::make_unique<QBuffer>();
        result.buffer->setData(source.data());
        result.buffer->open(QIODevice::ReadOnly);
        result.reader = std::make_unique<QImageReader>(result.buffer.get());
    } else {
        // Opened here rather than by Qt: the file may have been swapped for a FIFO since the
        // source was made. A reader without a device reads nothing.
        result.file = std::make_unique<QFile>();
        result.reader = ktfoundation::openRegularFile(source.path(), *result.file)
                            ? std::make_unique<QImageReader>(result.file.get())
                            : std::make_unique<QImageReader>();
    }
    // The content decides, not the extension: a mislabelled file still reads.
    result.reader->setDecideFormatFromContent(true);
    result.reader->setAllocationLimit(allocationLimitMB(source));
    return result;
}

}  // namespace

Probe probeQt(const KTImageSource &source) {
    Probe probe;
    Reader reader = openReader(source);
    if (!reader.reader->canRead()) {
        probe.status = KTImageSourceStatus::UnknownType;
        probe.failure = reader.reader->errorString();
        return probe;
    }
    probe.status = KTImageSourceStatus::Complete;
    probe.count = std::max(1, reader.reader->imageCount());
    probe.pixelSize = reader.reader->size();
    return probe;
}

QImage decodeWithQt(const KTImageSource &source, quint32 maxPixelSize, bool applyTransform,
                    QString *failure) {
    Reader reader = openReader(source);
    reader.reader->setAutoTransform(applyTransform);
    const QSize size = reader.reader->size();
    if (size.isValid() && !isAcceptablePixelSize(size.width(), size.height())) {
        if (failure) *failure = tooLargeReason(size.width(), size.height());
        return {};
    }
    // The plugins allocate 4 bytes a pixel at most (a few formats 8, which Qt's own limit
    // catches); refused here, the file is logged once with our reason.
    if (size.isValid() &&
        !isWithinDecodeBudget(qint64(size.width()) * size.height() * 4, source.byteCount())) {
        if (failure) *failure = beyondBudgetReason(size.width(), size.height(), source.byteCount());
        return {};
    }
    if (size.isValid() && maxPixelSize > 0 &&
        quint32(std::max(size.width(), size.height())) > maxPixelSize) {
        // Plugins that can (JPEG, SVG) decode at the smaller size directly; the others scale
        // after decoding. The size is the stored one, before the orientation is applied.
        reader.reader->setScaledSize(
            size.scaled(int(maxPixelSize), int(maxPixelSize), Qt::KeepAspectRatio));
    }
    QImage image = reader.reader->read();
    if (image.isNull() && failure) *failure = reader.reader->errorString();
    return image;
}

}  // namespace ktimaging
