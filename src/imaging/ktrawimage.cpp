#include "imaging/ktrawimage.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <libraw/libraw.h>
#include <exiv2/exiv2.hpp>

#include "imaging/ktexiv2_p.h"
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktrawimage_p.h"

namespace ktimaging {

namespace {

using ktrawimage::DNGStructure;
using ktrawimage::Ifd;

// The previews exiv2 can read, or none when asking fails (logged).
Exiv2::PreviewPropertiesList readablePreviews(const Exiv2::PreviewManager &previews) {
    try {
        return previews.getPreviewProperties();
    } catch (const Exiv2::AnyError &error) {
        ktrawimage::logKitError(error.code());
    } catch (...) {
        ktrawimage::logUnknownException();
    }
    return {};
}

// The preview to decode for a thumbnail of `maximum` pixels: of the reduced-resolution IFDs
// that exiv2 can read, the one with the smallest longer side that still reaches `maximum`
// (lowered to the main image's longer side); at equal sides the later IFD wins.
std::optional<Exiv2::PreviewProperties> findRawPreviewIFD(
    const DNGStructure &structure, const Exiv2::PreviewPropertiesList &readable, quint32 maximum) {
    if (const Ifd *main = structure.main()) maximum = std::min(maximum, main->longerSide());

    std::optional<Exiv2::PreviewProperties> chosen;
    quint32 chosenSide = 0;
    for (std::size_t i = 0; i < structure.ifds.size(); ++i) {
        const Ifd &ifd = structure.ifds[i];
        if (i == structure.mainIfd || ifd.newSubfileType != 1) continue;
        const auto preview =
            std::find_if(readable.begin(), readable.end(), [&](const auto &properties) {
                return properties.width_ == ifd.width && properties.height_ == ifd.height;
            });
        if (preview == readable.end()) continue;
        const quint32 side = ifd.longerSide();
        if (side < maximum) continue;
        if (!chosen || side <= chosenSide) {
            chosen = *preview;
            chosenSide = side;
        }
    }
    return chosen;
}

// The preview's pixels, or a null image when they cannot be read. The preview's IFD may claim
// any size: Qt allocates for it only what the decode budget allows for the DNG's size.
QImage readRawPreviewImage(const Exiv2::PreviewManager &previews,
                           const Exiv2::PreviewProperties &properties, qint64 fileBytes) {
    try {
        const Exiv2::PreviewImage preview = previews.getPreviewImage(properties);
        QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(preview.pData()),
                                                   static_cast<qsizetype>(preview.size()));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize size = reader.size();
        if (size.isValid() &&
            !ktimaging::isWithinDecodeBudget(qint64(size.width()) * size.height() * 4, fileBytes))
            return {};
        // Never above Qt's own default, which these previews always had.
        const qint64 budget = std::max(ktimaging::kDecodeBudgetBytes,
                                       std::min(fileBytes, ktimaging::kMaxEncodedBytes) *
                                           ktimaging::kMaxDecodedBytesPerFileByte);
        reader.setAllocationLimit(int(std::min<qint64>(reader.allocationLimit(), budget >> 20)));
        return reader.read();
    } catch (...) {
        return {};
    }
}

struct ProcessedImageFree {
    void operator()(libraw_processed_image_t *image) const { LibRaw::dcraw_clear_mem(image); }
};

// Reads the raw data. A failure is logged and gives false.
bool developRawNegative(LibRaw &raw) {
    const int status = raw.unpack();
    if (status != LIBRAW_SUCCESS) {
        ktrawimage::logKitError(status);
        return false;
    }
    return true;
}

// Renders the raw data to 8-bit sRGB, unrotated. When the raw image is at least twice the
// `maximum` (not 0) on its longer side, it is rendered at half size, which is much faster.
QImage renderRawNegative(LibRaw &raw, quint32 maximum, qint64 fileBytes) {
    libraw_output_params_t &params = raw.imgdata.params;
    params.output_bps = 8;
    params.output_color = 1;  // sRGB
    params.use_camera_wb = 1;
    params.user_flip = 0;  // the orientation is applied by the caller, as for previews
    const libraw_image_sizes_t &sizes = raw.imgdata.sizes;
    const quint32 longer = std::max(sizes.width, sizes.height);
    params.half_size = maximum != 0 && longer / 2 >= maximum ? 1 : 0;
    // The raw samples as unpacked (up to four 16-bit values a site), the developed image (four
    // 16-bit values a pixel, a quarter of them at half size) and the 8-bit output, refused when
    // the file is too small to hold what its header claims, as a failed unpack would be.
    const qint64 sites = qint64(sizes.raw_width) * sizes.raw_height;
    const qint64 pixels = qint64(sizes.width) * sizes.height / (params.half_size ? 4 : 1);
    if (!ktimaging::isWithinDecodeBudget(sites * 8 + pixels * 11, fileBytes)) {
        ktrawimage::logKitError(LIBRAW_TOO_BIG);
        return {};
    }
    if (!developRawNegative(raw)) return {};
    if (raw.dcraw_process() != LIBRAW_SUCCESS) return {};

    int status = LIBRAW_SUCCESS;
    const std::unique_ptr<libraw_processed_image_t, ProcessedImageFree> processed(
        raw.dcraw_make_mem_image(&status));
    if (!processed || processed->type != LIBRAW_IMAGE_BITMAP || processed->bits != 8) return {};
    const int colours = processed->colors;
    if (colours != 1 && colours != 3) return {};
    const QImage view(processed->data, processed->width, processed->height,
                      processed->width * colours,
                      colours == 1 ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    return view.copy();  // the view does not own LibRaw's buffer
}

int orientationOf(const Exiv2::ExifData &exif) {
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    return it == exif.end() || it->count() == 0 ? 1 : static_cast<int>(it->toLong());
}

// `image` scaled down so that its longer side is `maximum`, or `image` itself when it is no
// larger or `maximum` is 0 (no limit). Neither side goes below one pixel.
QImage downscaled(const QImage &image, quint32 maximum) {
    const auto w = static_cast<quint32>(image.width());
    const auto h = static_cast<quint32>(image.height());
    if (maximum == 0 || (maximum >= w && maximum >= h)) return image;
    const double scale = static_cast<double>(maximum) / std::max(w, h);
    const int width = std::max(1, static_cast<int>(std::trunc(w * scale)));
    const int height = std::max(1, static_cast<int>(std::trunc(h * scale)));
    return smoothlyScaled(image, width, height);
}

// Gray images stay 8-bit gray; everything else becomes 32-bit RGB.
QImage normalized(const QImage &image) {
    if (image.format() == QImage::Format_Grayscale8 || image.format() == QImage::Format_RGB32) {
        return image;
    }
    return image.convertToFormat(image.isGrayscale() && !image.hasAlphaChannel()
                                     ? QImage::Format_Grayscale8
                                     : QImage::Format_RGB32);
}

}  // namespace

QImage createRawThumbnailImage(const QString &path, const KTRawThumbnailOptions &options) {
    if (path.isEmpty()) return {};
    const quint32 maximum = options.thumbnailMaxPixelSize;
    try {
        initializeExiv2();
        const std::unique_ptr<LibRaw> raw = ktrawimage::openDNG(path);
        if (!raw) return {};
        const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        const DNGStructure structure = ktrawimage::readDNGStructure(file->exifData());

        QImage image;
        const qint64 fileBytes = QFileInfo(path).size();
        const Exiv2::PreviewManager previews(*file);
        if (const auto chosen = findRawPreviewIFD(structure, readablePreviews(previews), maximum)) {
            image = readRawPreviewImage(previews, *chosen, fileBytes);
        }
        if (image.isNull()) image = renderRawNegative(*raw, maximum, fileBytes);
        if (image.isNull()) return {};
        if (options.createThumbnailWithTransform) {
            image = ktimaging::orientedImage(image, orientationOf(file->exifData()));
        }
        return normalized(downscaled(image, maximum));
    } catch (const Exiv2::AnyError &error) {
        ktrawimage::logKitError(error.code());
    } catch (...) {
        ktrawimage::logUnknownException();
    }
    return {};
}

}  // namespace ktimaging
