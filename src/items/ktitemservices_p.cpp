/*
 * Forwards type identification, image loading and user-default reads to the engine and platform
 * code, keeping no state of its own. The two image functions answer for local files alone: any
 * other URL gives a null image.
 */
#include "items/ktitemservices_p.h"

#include "engine/ktimageloading.h"
#include "foundation/ktuttype.h"
#include "platform/ktuserdefaults.h"

namespace ktitems {

QString typeIdentifierOfFile(const QString &path) {
    return KTUTType::identifierForPath(path);
}

bool isSupportedImageType(const QString &typeIdentifier) {
    // The leading :: picks the global function of the same name rather than this one;
    // mediaTypeOfTypeIdentifier below does likewise.
    return ::isSupportedImageType(typeIdentifier);
}

qint32 mediaTypeOfTypeIdentifier(const QString &typeIdentifier) {
    return ::mediaTypeOfTypeIdentifier(typeIdentifier);
}

QImage imageFromURL(const QUrl &url) {
    return url.isLocalFile() ? createImageFromURL(url.toLocalFile()) : QImage();
}

QImage thumbnailForURL(const QUrl &url, uint maximumPixelSize, bool preferEmbedded,
                       const QSizeF &imageSize) {
    if (!url.isLocalFile()) return {};
    return createThumbnailForURL(url.toLocalFile(), maximumPixelSize, preferEmbedded,
                                 imageSize.width(), imageSize.height());
}

QString stringDefault(const QString &key) {
    return KTUserDefaults::standardUserDefaults().stringForKey(key);
}

bool boolDefault(const QString &key) {
    return KTUserDefaults::standardUserDefaults().boolForKey(key);
}

}  // namespace ktitems
