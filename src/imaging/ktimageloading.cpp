/*
 * Decodes images from files or memory, finds or makes thumbnails, draws packed bitmaps and writes
 * JPEGs. The decoding entry points check their source, pick a decoder by its kind, then orient and
 * scale the result; a thumbnail may instead come from a preview stored in the file, with a full
 * decode as the fallback. Failures are logged and come back as null images or empty data, and
 * exceptions are stopped before they reach the caller. The type sets are the only shared state;
 * they are built once and not changed afterwards.
 */
#include "imaging/ktimageloading.h"

#include <cmath>
#include <cstring>

#include <QImageReader>

#include "foundation/ktuttype.h"
#include "imaging/ktexifreader_p.h"
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktimagesource.h"
#include "imaging/ktrawimage.h"
#include "platform/ktatomicfile.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"

namespace ktimaging {

namespace {

const QString kDNGTypeIdentifier = QStringLiteral("com.adobe.raw-image");
const QString kCameraRawTypeIdentifier = QStringLiteral("public.camera-raw-image");

// The quality libjpeg uses when none is asked for.
constexpr int kJPEGQuality = 75;

// ---- Type sets -----------------------------------------------------------------------------

// Whether one of our decoders reads `identifier`.
bool decoderReads(const QString &identifier, const QList<QByteArray> &qtMimeTypes) {
    // Tested first because raw types count as readable whatever Qt's plugins support.
    if (KTUTType::identifierConformsTo(identifier, kCameraRawTypeIdentifier)) return true;
    // AVIF is taken as readable without asking libheif for an AV1 decoder: asking would load the
    // HEIF module in every process that lists the types, and the libheif we build on always has
    // one (Debian's depends on dav1d and aom). Without one, an AVIF fails as undecodable data.
    if (identifier == QLatin1String("public.jpeg") || identifier == QLatin1String("public.heic") ||
        identifier == QLatin1String("public.heics") || identifier == QLatin1String("public.heif") ||
        identifier == QLatin1String("public.avif"))
        return true;
    // A MIME type known to Qt is not enough by itself: the identifier must also be an image type.
    if (!KTUTType::identifierConformsTo(identifier, QStringLiteral("public.image"))) return false;
    for (const QString &mimeType : KTUTType::mimeTypesForIdentifier(identifier))
        if (qtMimeTypes.contains(mimeType.toLatin1())) return true;
    return false;
}

// Sorts the registered type identifiers into sets on first use. The instance is const from then
// on, which is why the public functions can hand out references to its sets without a lock.
struct TypeSets {
    QSet<QString> supportedImages;
    QSet<QString> rawImages;
    QSet<QString> jpegImages;
    QSet<QString> movies;

    static const TypeSets &instance() {
        static const TypeSets sets;  // a one-time guard: safe from any thread
        return sets;
    }

private:
    TypeSets() {
        const QList<QByteArray> qtMimeTypes = QImageReader::supportedMimeTypes();
        for (const QString &identifier : KTUTType::registeredIdentifiers()) {
            // Abstract types (public.image, public.movie, …) have no extension: no file is of
            // such a type, so none goes into a set.
            if (KTUTType(identifier).typeExtensions().isEmpty()) continue;
            if (decoderReads(identifier, qtMimeTypes)) {
                supportedImages.insert(identifier);
                // Nested in the readable branch, so the raw set is a subset of the supported
                // images.
                if (KTUTType::identifierConformsTo(identifier, kCameraRawTypeIdentifier))
                    rawImages.insert(identifier);
            }
            // Outside the decoder test: movies are listed although nothing here decodes them.
            if (KTUTType::identifierConformsTo(identifier, QStringLiteral("public.movie")))
                movies.insert(identifier);
        }
        // Added by hand, since PDF pages go to renderPDF and decoderReads has no case for them.
        supportedImages.insert(QStringLiteral("com.adobe.pdf"));
        // A fixed list that is not matched against the decoders, so a type can be in this set
        // without being in supportedImages.
        jpegImages = {QStringLiteral("public.jpeg"), QStringLiteral("public.jpeg-2000"),
                      QStringLiteral("com.apple.rjpeg")};
    }
};

// ---- Messages ------------------------------------------------------------------------------

// Checks a source as every entry point does; logs one line and answers false when it cannot
// be used. Sources in memory get the messages without a URL.
bool checkSource(const KTImageSource *source, const QString &path) {
    // The order matters: null has to be ruled out before the status is read, and the count is
    // looked at only once the status is Complete.
    if (!source) {
        qCWarning(lcImaging).noquote() << "KTImageSource: source cannot be NULL.";
        return false;
    }
    if (source->status() != KTImageSourceStatus::Complete) {
        // The decoder's own reason goes to the debug log; the warning keeps our own fixed text.
        qCDebug(lcImaging).noquote() << "Image source failure:" << source->failureReason();
        if (source->isInMemory()) {
            qCWarning(lcImaging).noquote()
                << QStringLiteral("KTImageSource: bad status %1.").arg(int(source->status()));
        } else {
            // The path is put in last, so a "%1" that happens to be part of a file name is not
            // taken for a placeholder.
            qCWarning(lcImaging).noquote()
                << QStringLiteral("KTImageSource: bad status %1 at URL: %2")
                       .arg(int(source->status()))
                       .arg(path);
        }
        return false;
    }
    if (source->count() == 0) {
        if (source->isInMemory())
            qCWarning(lcImaging).noquote() << "KTImageSource: zero count.";
        else
            qCWarning(lcImaging).noquote()
                << QStringLiteral("KTImageSource: zero count at URL: %1").arg(path);
        return false;
    }
    return true;
}

void logDecodeFailure(const QString &path, const QString &failure) {
    // The two-argument arg() fills both places in one pass, so a path containing "%2" is kept as
    // it is.
    qCWarning(lcImaging).noquote()
        << QStringLiteral("KTImageSource: cannot decode image at URL: %1 (%2)")
               .arg(path.isEmpty() ? QStringLiteral("<data>") : path, failure);
}

// The last line of defence: our decoder wrappers catch their libraries' exceptions, but an
// allocation failure (std::bad_alloc from Qt's containers) can come from anywhere.
template <typename Body>
auto guarded(const QString &path, Body body) -> decltype(body()) {
    // Runs `body` and turns an exception into a log line and a default-constructed result, which
    // for QImage is a null image. The public functions therefore nest without trouble: an
    // exception in an inner one is already a null result for the outer one.
    try {
        return body();
    } catch (const std::exception &e) {
        logDecodeFailure(path, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        logDecodeFailure(path, QStringLiteral("unknown exception"));
    }
    return {};
}

// ---- Decoding ------------------------------------------------------------------------------

// The EXIF orientation of a source whose decoder does not apply it itself.
int storedOrientation(const KTImageSource &source) {
    // Answers 1, meaning upright, when there is nothing to correct. A JPEG whose EXIF data cannot
    // be opened is treated the same way.
    switch (source.kind()) {
        case KTImageSourceKind::JPEG: {
            const std::unique_ptr<KTExifReader> reader = KTExifReader::open(source);
            return reader ? reader->orientation() : 1;
        }
        default:
            return 1;  // raw renderings, HEIF, PDF and Qt's plugins come out upright
    }
}

// Decodes the first image at (about) `maxPixelSize`, upright when asked. Not resampled to the
// exact size: callers that need at most `maxPixelSize` call scaledToFit().
QImage decodeSource(const KTImageSource &source, quint32 maxPixelSize, bool applyTransform,
                    QString *failure) {
    // Checked before any decoder runs, so that an oversized image is refused without allocating
    // its pixels. A source that does not know its size goes on to its decoder.
    const QSize stored = source.pixelSize();
    if (stored.isValid() && !isAcceptablePixelSize(stored.width(), stored.height())) {
        *failure = tooLargeReason(stored.width(), stored.height());
        return {};
    }
    switch (source.kind()) {
        case KTImageSourceKind::JPEG: {
            QImage image = decodeJPEG(source.data(), maxPixelSize, failure);
            // The orientation is read only when it will be used, after a successful decode.
            if (image.isNull() || !applyTransform) return image;
            return orientedImage(image, storedOrientation(source));
        }
        case KTImageSourceKind::Raw:
            return renderRaw(source, maxPixelSize, applyTransform, failure);
        // HEIF is not given the size limit, so the result may be far larger than asked;
        // createImage and `finish` scale it afterwards.
        case KTImageSourceKind::HEIF:
            return decodeHEIF(source, applyTransform, failure);
        case KTImageSourceKind::PDF:
            return renderPDF(source, maxPixelSize, failure);
        case KTImageSourceKind::Qt:
            return decodeWithQt(source, maxPixelSize, applyTransform, failure);
        case KTImageSourceKind::Unknown:
            break;
    }
    *failure = QStringLiteral("unknown image format");
    return {};
}

QImage createImage(const KTImageSource &source, const QString &path,
                   const KTImageDecodingOptions &options) {
    QString failure;
    // The decoder may use the limit to do less work but need not meet it exactly; scaledToFit
    // below enforces it.
    QImage image = decodeSource(source, options.thumbnailMaxPixelSize,
                                options.createThumbnailWithTransform, &failure);
    if (image.isNull()) {
        logDecodeFailure(path, failure);
        return {};
    }
    return scaledToFit(image, options.thumbnailMaxPixelSize);
}

// The stored thumbnails of a source as candidates, each decoded, scaled to at most
// `maxPixelSize` and upright; `accept` picks one. Candidates are tried from the smallest that
// covers the asked size upwards, then the smaller ones from the largest down.
template <typename Accept>
QImage firstAcceptableStoredThumbnail(const KTImageSource &source, quint32 maxPixelSize,
                                      Accept accept) {
    // Turns before it scales and asks `accept` last, so the candidate is judged by its upright
    // size. A 160 × 120 preview with orientation 6 is compared as 120 × 160. A null result means
    // "try the next one".
    auto finish = [&](QImage image, int orientation) -> QImage {
        if (image.isNull()) return image;
        image = scaledToFit(orientedImage(image, orientation), maxPixelSize);
        return accept(image) ? image : QImage();
    };

    // HEIF offers a single candidate. Its decoder already delivers it upright, hence orientation
    // 1.
    if (source.kind() == KTImageSourceKind::HEIF) {
        QString failure;
        return finish(decodeHEIFThumbnail(source, &failure), 1);
    }
    if (source.kind() == KTImageSourceKind::PDF) return {};

    if (const std::unique_ptr<KTExifReader> reader = KTExifReader::open(source)) {
        QList<KTExifReader::Preview> ordered;
        QList<KTExifReader::Preview> smaller;
        for (const KTExifReader::Preview &preview : reader->previews()) {
            const int longer = std::max(preview.pixelSize.width(), preview.pixelSize.height());
            // Relies on previews() going from small to large. For sides 160, 570, 1620 and 4000
            // and a limit of 1000, `ordered` receives 1620 and 4000, while prepending makes
            // `smaller` 570, 160. The order tried is 1620, 4000, 570, 160. A limit of 0 puts all
            // of them in `ordered`.
            if (maxPixelSize == 0 || quint32(longer) >= maxPixelSize)
                ordered.append(preview);
            else
                smaller.prepend(preview);
        }
        ordered.append(smaller);
        for (const KTExifReader::Preview &preview : std::as_const(ordered)) {
            const QSize size = preview.pixelSize;
            // Skips a preview by its declared size before its bytes are fetched. One without a
            // declared size is checked in decodeSource, against the size its own source reports.
            if (size.isValid() && !isAcceptablePixelSize(size.width(), size.height())) continue;
            const QByteArray bytes = reader->previewData(preview);
            if (bytes.isEmpty()) continue;
            const std::unique_ptr<KTImageSource> previewSource =
                KTImageSource::createWithData(bytes);
            // A preview that cannot be opened is passed over without a log line, because another
            // candidate may still do.
            if (!previewSource || previewSource->status() != KTImageSourceStatus::Complete)
                continue;
            // The reason is dropped: a failed preview is not a failure of the image.
            QString failure;
            // The preview's own orientation tag (if any) is ignored: the image's tag applies.
            QImage image = decodeSource(*previewSource, maxPixelSize, false, &failure);
            if (QImage accepted = finish(image, reader->orientation()); !accepted.isNull())
                return accepted;
        }
    }
    // Reached for raw files when the EXIF reader could not be opened or none of its previews was
    // accepted. This preview brings its own orientation.
    if (source.kind() == KTImageSourceKind::Raw) {
        QString failure;
        StoredImage stored = decodeRawPreview(source, maxPixelSize, &failure);
        return finish(stored.image, stored.orientation);
    }
    return {};
}

// ---- Writing -------------------------------------------------------------------------------

// `encoded` with a COM segment holding `comment` after its start-of-image marker.
QByteArray withComment(const QByteArray &encoded, const QByteArray &comment) {
    // The segment's length field counts its own two bytes but not the marker. The comment "Hi"
    // gives FF FE 00 04 48 69.
    const qsizetype length = comment.size() + 2;
    // The field has 16 bits, so the longest comment is 65533 bytes. A longer one is left out
    // whole, not cut, and the JPEG is returned without it.
    if (comment.isEmpty() || length > 0xFFFF || !encoded.startsWith("\xFF\xD8")) return encoded;
    QByteArray result;
    result.reserve(encoded.size() + length + 2);
    result.append(encoded.constData(), 2);
    result.append(char(0xFF)).append(char(0xFE));
    result.append(char(length >> 8)).append(char(length & 0xFF));
    result.append(comment);
    result.append(encoded.constData() + 2, encoded.size() - 2);
    return result;
}

// The grey level of a colour pixel: the luma of its stored (gamma-encoded) values, as an editor
// makes a greyscale copy and as a device grey space renders colour. Qt's own conversion to grey
// weighs the colours in linear light instead, which makes saturated colours lighter than any
// greyscale copy of the photo has them.
uchar lumaOf(QRgb pixel) {
    // The weights add up to 1000 and 500 rounds to nearest, so white gives 255500 / 1000 = 255 and
    // the result fits a byte. Pure red gives 76745 / 1000 = 76. Equal channels keep their value.
    return uchar((299 * qRed(pixel) + 587 * qGreen(pixel) + 114 * qBlue(pixel) + 500) / 1000);
}

// The image drawn into a packed bitmap (see createImageBitmapData).
QByteArray drawBitmap(const QImage &image, bool grayscale, int w, int h) {
    // Scaled first, then made opaque, so the loops below can ignore alpha.
    const QImage scaled = opaqueImage(smoothlyScaled(image, w, h));
    if (scaled.isNull()) return {};

    // Grey pixels are copied as they are, which matches what lumaOf would give for them. The copy
    // goes row by row because QImage pads its lines to four bytes and the bitmap has no padding.
    if (grayscale && scaled.format() == QImage::Format_Grayscale8) {
        QByteArray bitmap(qsizetype(w) * h, Qt::Uninitialized);
        for (int y = 0; y < h; ++y)
            std::memcpy(bitmap.data() + qsizetype(y) * w, scaled.constScanLine(y), size_t(w));
        return bitmap;
    }

    // The loop below reads each line as QRgb values, which needs a 32-bit format.
    const QImage rgb = scaled.format() == QImage::Format_RGB32
                           ? scaled
                           : scaled.convertToFormat(QImage::Format_RGB32);
    // The cast comes first so that the product is computed in qsizetype and not in int. The buffer
    // is uninitialized; the loop writes every byte of it.
    QByteArray bitmap(qsizetype(w) * h * (grayscale ? 1 : 4), Qt::Uninitialized);
    auto *out = reinterpret_cast<uchar *>(bitmap.data());
    for (int y = 0; y < h; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            if (grayscale) {
                *out++ = lumaOf(line[x]);
                continue;
            }
            *out++ = 0xFF;
            *out++ = uchar(qRed(line[x]));
            *out++ = uchar(qGreen(line[x]));
            *out++ = uchar(qBlue(line[x]));
        }
    }
    return bitmap;
}

}  // namespace

// ---- Type tests ----------------------------------------------------------------------------

const QSet<QString> &supportedImageTypeIdentifiers() {
    return TypeSets::instance().supportedImages;
}
const QSet<QString> &rawImageTypeIdentifiers() { return TypeSets::instance().rawImages; }
const QSet<QString> &jpegImageTypeIdentifiers() { return TypeSets::instance().jpegImages; }
const QSet<QString> &supportedMovieTypeIdentifiers() { return TypeSets::instance().movies; }

bool isSupportedImageType(const QString &typeIdentifier) {
    return supportedImageTypeIdentifiers().contains(typeIdentifier);
}

bool isRawImageType(const QString &typeIdentifier) {
    return rawImageTypeIdentifiers().contains(typeIdentifier);
}

bool isJPEGImageType(const QString &typeIdentifier) {
    return jpegImageTypeIdentifiers().contains(typeIdentifier);
}

bool isSupportedMovieType(const QString &typeIdentifier) {
    return supportedMovieTypeIdentifiers().contains(typeIdentifier);
}

KTMediaType mediaTypeOfTypeIdentifier(const QString &typeIdentifier) {
    // Images are tested before movies, so a type found in both sets counts as an image.
    if (typeIdentifier.isEmpty()) return KTMediaType::NotDetermined;
    if (isSupportedImageType(typeIdentifier)) return KTMediaType::Image;
    if (isSupportedMovieType(typeIdentifier)) return KTMediaType::Movie;
    return KTMediaType::NotDetermined;
}

// ---- Decoding ------------------------------------------------------------------------------

QImage createImageFromURL(const QUrl &url, const KTImageDecodingOptions &options) {
    // toLocalFile() gives an empty string for a URL that is not a local file, so such URLs end in
    // the empty-path branch.
    const QString path = url.toLocalFile();
    return guarded(path, [&]() -> QImage {
        if (path.isEmpty()) {
            qCWarning(lcImaging).noquote() << "KTImageSource: URL cannot be nil";
            return {};
        }
        const std::unique_ptr<KTImageSource> source = KTImageSource::createWithURL(url);
        if (!source) return {};
        if (!checkSource(source.get(), path)) return {};
        return createImage(*source, path, options);
    });
}

QImage createImageFromData(const QByteArray &data, const KTImageDecodingOptions &options) {
    return guarded(QString(), [&]() -> QImage {
        // Only a null array is refused here; an empty but non-null one goes on to createWithData.
        if (data.isNull()) {
            qCWarning(lcImaging).noquote() << "KTImageSource: data cannot be nil";
            return {};
        }
        const std::unique_ptr<KTImageSource> source = KTImageSource::createWithData(data);
        if (!source) return {};
        if (!checkSource(source.get(), QString())) return {};
        return createImage(*source, QString(), options);
    });
}

// Returns the pixels as stored, without applying the EXIF orientation. Data that starts like a
// JPEG goes straight to the decoder without a KTImageSource; anything else takes the general path
// with the transform switched off.
QImage createImageFromJPEGData(const QByteArray &data) {
    KTImageDecodingOptions asStored;
    asStored.createThumbnailWithTransform = false;
    if (sniffKind(data.left(3)) != KTImageSourceKind::JPEG)
        return createImageFromData(data, asStored);
    return guarded(QString(), [&]() -> QImage {
        QString failure;
        // 0 asks for the full size, with no limit.
        QImage image = decodeJPEG(data, 0, &failure);
        if (image.isNull()) logDecodeFailure(QString(), failure);
        return image;
    });
}

QByteArray copyImagePixelData(const QImage &image) {
    if (image.isNull()) return {};
    // Copies whole scan lines, padding included: a grey image 3 pixels wide and 2 high normally
    // gives 8 bytes, not 6. To find a pixel, the caller needs the image's bytesPerLine() and
    // format.
    return QByteArray(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
}

QByteArray createImageBitmapData(const QImage &image, bool grayscale, double width, double height) {
    // Written as negated comparisons so that NaN, for which every comparison is false, is refused
    // as well.
    if (image.isNull() || !(width >= 1) || !(height >= 1)) return {};
    // Must come before the casts below: converting a double that does not fit into an int is
    // undefined behaviour. Infinity is stopped here too.
    if (!(width <= double(kMaxPixelSide)) || !(height <= double(kMaxPixelSide))) return {};
    const int w = int(width);  // truncation, as the bitmap sizes are given
    const int h = int(height);
    if (!isAcceptablePixelSize(w, h)) return {};
    try {
        return drawBitmap(image, grayscale, w, h);
    } catch (const std::exception &e) {
        qCWarning(lcImaging).noquote() << "Cannot draw a bitmap:" << e.what();
        return {};
    }
}

// ---- Thumbnails ----------------------------------------------------------------------------

bool isAcceptableEmbeddedThumbnail(const QSize &thumbnailSize, quint32 maxPixelSize,
                                   double imageWidth, double imageHeight) {
    // Without a limit or known image dimensions there is nothing to compare with, so any thumbnail
    // passes, and its own size is not looked at.
    if (maxPixelSize == 0 || !(imageWidth > 0) || !(imageHeight > 0)) return true;
    const int w = thumbnailSize.width();
    const int h = thumbnailSize.height();
    if (w <= 0 || h <= 0) return false;
    // Too small on both sides is acceptable only if the image itself is no larger than asked. For
    // a limit of 256, a 160 × 120 thumbnail is refused for a 4000 × 3000 image but accepted for a
    // 200 × 150 one.
    if (quint32(w) < maxPixelSize && quint32(h) < maxPixelSize)
        return std::max(imageWidth, imageHeight) <= double(maxPixelSize);
    const double a = imageWidth / imageHeight;
    const double t = double(w) / double(h);
    // Compares the aspect ratios, which weeds out cropped or padded previews. For a 4000 × 3000
    // image a = 1.333: a 320 × 240 thumbnail differs by 0 and passes, while 1620 × 1080 has t =
    // 1.5 and gives 0.167 / 2.833 = 0.059, which is refused.
    return std::fabs(a - t) / (a + t) <= 0.01;
}

QImage createEmbeddedThumbnailFromSource(const QString &path, const KTImageSource *source,
                                         quint32 maxPixelSize, double imageWidth,
                                         double imageHeight) {
    return guarded(path, [&]() -> QImage {
        if (!checkSource(source, path)) return {};
        // The thumbnail is upright by the time it is judged, so imageWidth and imageHeight must be
        // the upright dimensions too. With the sides swapped, a matching preview would fail the
        // aspect test.
        return firstAcceptableStoredThumbnail(*source, maxPixelSize, [&](const QImage &thumbnail) {
            return isAcceptableEmbeddedThumbnail(thumbnail.size(), maxPixelSize, imageWidth,
                                                 imageHeight);
        });
    });
}

QImage createThumbnailFromSource(const QString &path, const KTImageSource *source,
                                 quint32 maxPixelSize) {
    return guarded(path, [&]() -> QImage {
        if (!checkSource(source, path)) return {};
        KTImageDecodingOptions options;
        options.thumbnailMaxPixelSize = maxPixelSize;
        options.createThumbnailWithTransform = true;
        return createImage(*source, path, options);
    });
}

QImage createThumbnailForURL(const QUrl &url, quint32 maxPixelSize, bool preferEmbedded,
                             double imageWidth, double imageHeight) {
    const QString path = url.toLocalFile();
    return guarded(path, [&]() -> QImage {
        if (path.isEmpty()) return {};
        const QString typeIdentifier = KTUTType::identifierForPath(path);
        if (typeIdentifier.isEmpty()) return {};

        // DNG files leave the common path here: preferEmbedded and the image dimensions play no
        // part for them.
        if (KTUTType::identifiersAreEqual(typeIdentifier, kDNGTypeIdentifier)) {
            KTRawThumbnailOptions options;
            options.createThumbnailWithTransform = true;
            options.thumbnailMaxPixelSize = maxPixelSize;
            return createRawThumbnailImage(path, options);
        }

        const std::unique_ptr<KTImageSource> source =
            KTImageSource::createWithURL(url, typeIdentifier);
        if (!source) return {};
        // Checked once here, so that a bad file is logged once and not by both attempts below.
        if (!checkSource(source.get(), path)) return {};

        // Raw files try their stored preview even when the caller did not ask for it; rendering
        // the raw data is the fallback.
        if (preferEmbedded || isRawImageType(typeIdentifier)) {
            QImage thumbnail = createEmbeddedThumbnailFromSource(path, source.get(), maxPixelSize,
                                                                 imageWidth, imageHeight);
            // Null covers a missing preview, an unsuitable one and an exception caught inside the
            // call; all three lead to the full decode below.
            if (!thumbnail.isNull()) return thumbnail;
        }
        return createThumbnailFromSource(path, source.get(), maxPixelSize);
    });
}

// ---- Writing -------------------------------------------------------------------------------

QByteArray createJPEGDataFromImage(const QImage &image, const QByteArray &comment, KTError *error) {
    // A null image gives empty data without setting `error`; only a failed encoding sets it.
    if (image.isNull()) return {};
    QString failure;
    QByteArray encoded;
    try {
        encoded = encodeJPEG(image, kJPEGQuality, &failure);
    } catch (const std::exception &e) {
        // The exception's text becomes the failure reason, so that both kinds of failure are
        // reported by the one branch below.
        failure = QString::fromLocal8Bit(e.what());
    }
    if (encoded.isEmpty()) {
        ktplatform::setError(
            error, KTError::withDescription(
                       kKTErrorDomain, 1,
                       QStringLiteral("The image could not be encoded as JPEG: %1").arg(failure)));
        return {};
    }
    return withComment(encoded, comment);
}

bool writeJPEGImageToPath(const QImage &image, const QString &path, QByteArray *outData,
                          KTError *error, const QByteArray &comment) {
    // As with a null image in createJPEGDataFromImage, false is returned here with `error`
    // untouched.
    if (image.isNull() || path.isEmpty()) return false;
    const QByteArray encoded = createJPEGDataFromImage(image, comment, error);
    if (encoded.isEmpty()) return false;
    // Handed out before the write, so the caller has the encoded bytes even if the file cannot be
    // written. When encoding fails, `outData` keeps its old content.
    if (outData) *outData = encoded;
    return ktplatform::writeFileAtomically(
        path, encoded, error, {.durable = false, .makeFolders = true, .followLinks = false});
}

}  // namespace ktimaging
