// Camera raw files with LibRaw: the stored preview, or a rendering of the raw data.
#include <exception>
#include <memory>

#include <QFile>

#include <libraw/libraw.h>

#include "foundation/ktregularfile.h"
#include "imaging/ktimagedecoders_p.h"

namespace ktimaging {
namespace {

struct ProcessedImageDeleter {
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageDeleter>;

QString librawError(int code) { return QString::fromLatin1(libraw_strerror(code)); }

// A LibRaw processor opened on the source. LibRaw's object is large, so it lives on the heap.
std::unique_ptr<LibRaw> openRaw(const KTImageSource &source, QString *failure) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    int result = LIBRAW_SUCCESS;
    if (source.isInMemory()) {
        // LibRaw only reads the buffer, despite the pointer type.
        result = raw->open_buffer(const_cast<char *>(source.data().constData()),
                                  size_t(source.data().size()));
    } else {
        // LibRaw opens by path; the file may have been swapped for a FIFO since the source was
        // made.
        if (!ktfoundation::isRegularFile(source.path())) {
            if (failure) *failure = QStringLiteral("not a regular file");
            return nullptr;
        }
        result = raw->open_file(QFile::encodeName(source.path()).constData());
    }
    if (result != LIBRAW_SUCCESS) {
        if (failure) *failure = librawError(result);
        return nullptr;
    }
    return raw;
}

int exifOrientationFromFlip(int flip) {
    switch (flip) {
        case 3:
            return 3;
        case 5:
            return 8;
        case 6:
            return 6;
        default:
            return 1;
    }
}

// What LibRaw allocates to render the raw data, in bytes: the raw samples as unpacked (up to four
// 16-bit values a site for files that are not a Bayer mosaic), the image it develops (four
// 16-bit values a pixel, a quarter of the pixels at half size), and the 8-bit output.
qint64 renderingBytes(const libraw_image_sizes_t &sizes, bool halfSize) {
    const qint64 sites = qint64(sizes.raw_width) * sizes.raw_height;
    const qint64 pixels = qint64(sizes.width) * sizes.height / (halfSize ? 4 : 1);
    return sites * 8 + pixels * (8 + 3);
}

QImage imageFromBitmap(const libraw_processed_image_t &bitmap) {
    if (bitmap.bits != 8 || (bitmap.colors != 1 && bitmap.colors != 3)) return {};
    const qint64 rowBytes = qint64(bitmap.width) * bitmap.colors;
    if (qint64(bitmap.data_size) < rowBytes * bitmap.height) return {};
    const QImage::Format format =
        bitmap.colors == 3 ? QImage::Format_RGB888 : QImage::Format_Grayscale8;
    // The wrapper does not own the bytes; the copy does.
    const QImage view(bitmap.data, bitmap.width, bitmap.height, rowBytes, format);
    return view.convertToFormat(bitmap.colors == 3 ? QImage::Format_RGB32
                                                   : QImage::Format_Grayscale8);
}

}  // namespace

Probe probeRaw(const KTImageSource &source) {
    Probe probe;
    try {
        std::unique_ptr<LibRaw> raw = openRaw(source, &probe.failure);
        if (!raw) {
            probe.status = KTImageSourceStatus::InvalidData;
            return probe;
        }
        const libraw_image_sizes_t &sizes = raw->imgdata.sizes;
        probe.status = KTImageSourceStatus::Complete;
        probe.count = 1;
        probe.pixelSize = QSize(sizes.width, sizes.height);
    } catch (const std::exception &e) {
        probe.status = KTImageSourceStatus::InvalidData;
        probe.failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        probe.status = KTImageSourceStatus::InvalidData;
        probe.failure = QStringLiteral("LibRaw failed");
    }
    return probe;
}

StoredImage decodeRawPreview(const KTImageSource &source, quint32 maxPixelSize, QString *failure) {
    try {
        std::unique_ptr<LibRaw> raw = openRaw(source, failure);
        if (!raw) return {};
        const libraw_thumbnail_t &thumbnail = raw->imgdata.thumbnail;
        // The format is only known after unpack_thumb(); the length is known after opening.
        if (thumbnail.tlength == 0) {
            if (failure) *failure = QStringLiteral("no stored preview");
            return {};
        }
        if (thumbnail.twidth > 0 && !isAcceptablePixelSize(thumbnail.twidth, thumbnail.theight)) {
            if (failure) *failure = tooLargeReason(thumbnail.twidth, thumbnail.theight);
            return {};
        }
        // A bitmap preview is unpacked at its stored size (3 bytes a pixel, then our copy of 4);
        // a JPEG preview is judged by the JPEG decoder against its own bytes.
        if (!isWithinDecodeBudget(qint64(thumbnail.twidth) * thumbnail.theight * 7,
                                  source.byteCount())) {
            if (failure)
                *failure =
                    beyondBudgetReason(thumbnail.twidth, thumbnail.theight, source.byteCount());
            return {};
        }
        int result = raw->unpack_thumb();
        if (result != LIBRAW_SUCCESS) {
            if (failure) *failure = librawError(result);
            return {};
        }
        ProcessedImage processed(raw->dcraw_make_mem_thumb(&result));
        if (!processed) {
            if (failure) *failure = librawError(result);
            return {};
        }
        StoredImage stored;
        stored.orientation = exifOrientationFromFlip(raw->imgdata.sizes.flip);
        if (processed->type == LIBRAW_IMAGE_JPEG) {
            const QByteArray jpeg = QByteArray::fromRawData(
                reinterpret_cast<const char *>(processed->data), qsizetype(processed->data_size));
            stored.image = decodeJPEG(jpeg, maxPixelSize, failure);
        } else {
            stored.image = imageFromBitmap(*processed);
            if (stored.image.isNull() && failure) *failure = QStringLiteral("unsupported preview");
        }
        return stored;
    } catch (const std::exception &e) {
        if (failure) *failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        if (failure) *failure = QStringLiteral("LibRaw failed");
    }
    return {};
}

QImage renderRaw(const KTImageSource &source, quint32 maxPixelSize, bool applyTransform,
                 QString *failure) {
    try {
        std::unique_ptr<LibRaw> raw = openRaw(source, failure);
        if (!raw) return {};
        const libraw_image_sizes_t &sizes = raw->imgdata.sizes;
        if (!isAcceptablePixelSize(sizes.raw_width, sizes.raw_height)) {
            if (failure) *failure = tooLargeReason(sizes.raw_width, sizes.raw_height);
            return {};
        }
        libraw_output_params_t &params = raw->imgdata.params;
        // Half size skips demosaicing (four sensor sites make one pixel): four times fewer
        // pixels and much less work, enough for any thumbnail up to half the sensor size.
        const quint32 halfLonger = quint32(std::max(sizes.width, sizes.height)) / 2;
        params.half_size = maxPixelSize > 0 && maxPixelSize <= halfLonger ? 1 : 0;
        if (!isWithinDecodeBudget(renderingBytes(sizes, params.half_size), source.byteCount())) {
            if (failure)
                *failure =
                    beyondBudgetReason(sizes.raw_width, sizes.raw_height, source.byteCount());
            return {};
        }
        params.use_camera_wb = 1;
        params.output_bps = 8;
        if (!applyTransform) params.user_flip = 0;  // LibRaw turns renderings upright itself
        int result = raw->unpack();
        if (result == LIBRAW_SUCCESS) result = raw->dcraw_process();
        if (result != LIBRAW_SUCCESS) {
            if (failure) *failure = librawError(result);
            return {};
        }
        ProcessedImage processed(raw->dcraw_make_mem_image(&result));
        if (!processed) {
            if (failure) *failure = librawError(result);
            return {};
        }
        QImage image = imageFromBitmap(*processed);
        if (image.isNull() && failure) *failure = QStringLiteral("unsupported rendering");
        return image;
    } catch (const std::exception &e) {
        if (failure) *failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        if (failure) *failure = QStringLiteral("LibRaw failed");
    }
    return {};
}

}  // namespace ktimaging
