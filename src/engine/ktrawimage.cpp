#include "engine/ktrawimage.h"

#include "engine/ktimagedecoders_p.h"
#include "engine/ktimagesource.h"
#include "platform/ktlogging.h"

// A first version on LibRaw: the preview LibRaw picks from the file, else a rendering of the
// raw data. The choice among several stored previews and the full property mapping come later.

QImage createRawThumbnailImage(const QString &path, const KTRawThumbnailOptions &options) {
    if (path.isEmpty()) return {};
    const std::unique_ptr<KTImageSource> source =
        KTImageSource::createWithURL(path, QStringLiteral("com.adobe.raw-image"));
    if (!source) return {};
    if (source->status() != KTImageSourceStatus::Complete) {
        qCWarning(lcImaging).noquote() << QStringLiteral("Cannot read DNG file %1: %2")
                                              .arg(path, source->failureReason());
        return {};
    }

    QString failure;
    ktimaging::StoredImage preview =
        ktimaging::decodeRawPreview(*source, options.thumbnailMaxPixelSize, &failure);
    QImage image = preview.image;
    if (!image.isNull() && options.createThumbnailWithTransform)
        image = ktimaging::orientedImage(image, preview.orientation);
    if (image.isNull())  // LibRaw's rendering always comes out upright
        image = ktimaging::renderRaw(*source, options.thumbnailMaxPixelSize, &failure);
    if (image.isNull()) {
        qCWarning(lcImaging).noquote()
            << QStringLiteral("Cannot make a thumbnail of DNG file %1: %2").arg(path, failure);
        return {};
    }
    return ktimaging::scaledToFit(image, options.thumbnailMaxPixelSize);
}

QVariantMap copyRawImageProperties(const QString &path) {
    Q_UNUSED(path);
    // Nothing yet: the general properties reader (exiv2) reads DNG metadata meanwhile.
    return {};
}
