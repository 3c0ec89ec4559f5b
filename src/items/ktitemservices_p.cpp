#include "items/ktitemservices_p.h"

#include <QImageReader>

#include "platform/ktuserdefaults.h"

namespace ktitems {

QString typeIdentifierOfFile(const QString &) {
    return {};
}

bool isSupportedImageType(const QString &) {
    return false;
}

qint32 mediaTypeOfTypeIdentifier(const QString &) {
    return -1;
}

QImage imageFromURL(const QUrl &url) {
    return QImage(url.toLocalFile());
}

QImage thumbnailForURL(const QUrl &url, uint maximumPixelSize, bool, const QSizeF &) {
    QImageReader reader(url.toLocalFile());
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull()) return image;
    return image.scaled(int(maximumPixelSize), int(maximumPixelSize), Qt::KeepAspectRatio);
}

QString stringDefault(const QString &key) {
    return KTUserDefaults::standardUserDefaults().stringForKey(key);
}

bool boolDefault(const QString &key) {
    return KTUserDefaults::standardUserDefaults().boolForKey(key);
}

}  // namespace ktitems
