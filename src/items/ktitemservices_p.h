#pragma once

#include <QImage>
#include <QSizeF>
#include <QString>
#include <QUrl>

// What the item records use of type identification, image loading and the user defaults, in one
// place so that the records stay small.
namespace ktitems {

// The type identifier of the file at `path`; empty when it cannot be told.
QString typeIdentifierOfFile(const QString &path);
bool isSupportedImageType(const QString &typeIdentifier);
// 0 image, 1 movie, -1 other or empty.
qint32 mediaTypeOfTypeIdentifier(const QString &typeIdentifier);
// The decoded image at `url`; null on failure.
QImage imageFromURL(const QUrl &url);
// A thumbnail whose longer side is at most `maximumPixelSize`; null on failure.
QImage thumbnailForURL(const QUrl &url, uint maximumPixelSize, bool preferEmbedded,
                       const QSizeF &imageSize);
QString stringDefault(const QString &key);
bool boolDefault(const QString &key);

}  // namespace ktitems
