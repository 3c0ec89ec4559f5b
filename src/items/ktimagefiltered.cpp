// KTImage's answers to the filter and lock rules (KTFilteredItem, KTAutoLockItem).

#include "items/ktimage.h"

#include <algorithm>
#include <cmath>

#include <QLocale>

#include "imaging/ktimageloading.h"
#include "items/ktfileinfo.h"
#include "items/ktlibraryinterface.h"
#include "items/ktlibrarymodel.h"
#include "platform/ktdate.h"

namespace {

// An invalid date is swapped for the platform's distant-past date. The capture, creation and
// modification getters all go through here, so an item without a date is ordered as a very old
// one.
QDateTime orDistantPast(const QDateTime &date) {
    return date.isValid() ? date : ktplatform::distantPast();
}

// The last path component: "Albums/Trip/" gives "Trip", "/" itself.
QString trimmedLastPathComponent(const QString &path) {
    // The size test stops the trimming at one character, so a path made only of slashes ends as
    // "/" and not as an empty string.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    // Without this case the cut below would take what follows the slash and return an empty name
    // for the root.
    if (trimmed == QLatin1String("/")) return trimmed;
    // With no slash, lastIndexOf() gives -1 and the cut starts at 0, so a bare name comes back
    // whole and an empty path stays empty.
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// Drops the fraction (3000.9 gives 3000) and clamps negatives to 0, because converting an
// out-of-range double to an unsigned integer is undefined in C++.
quint64 truncatedSide(double side) {
    // Also maps NaN to 0: std::max keeps its first argument unless the second is larger.
    return quint64(std::max(0.0, side));
}

// Rounds to one decimal with halves away from zero, as the value reads in decimal. A double holds
// most decimal fractions only approximately (1.15 is 1.1499999999999999…, 2.85 is
// 2.8500000000000000…), so the halves are found in the shortest text that reads back as the same
// double, the decimal the camera wrote, rather than in the binary value.
double roundedToOneDecimal(double value) {
    // Infinities and NaN have no digits to parse. The upper bound keeps the tenths, about ten
    // times the value, well inside qint64.
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return value;
    // The 'f' format rules out an exponent and QString::number() ignores the user's locale, so the
    // separator searched for is a point. The sign is left out here and put back at the end.
    const QString text = QString::number(std::fabs(value), 'f', QLocale::FloatingPointShortest);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    // No point means a whole number, which needs no rounding.
    if (point < 0) return value;
    qint64 tenths = text.left(point).toLongLong() * 10 + text.at(point + 1).digitValue();
    // The second decimal alone decides: 2.85 gives 28 tenths, then 29, so 2.9. Counting in integer
    // tenths also carries correctly: 4.96 gives 49, then 50, so 5.0.
    if (point + 2 < text.size() && text.at(point + 2).digitValue() >= 5) ++tenths;
    const double rounded = double(tenths) / 10.0;
    return value < 0 ? -rounded : rounded;
}

}  // namespace

QString KTImage::filteredFileName() const { return fileName(); }

// An absent library value and a stored false look the same to the rules.
bool KTImage::filterIsFlagged() const { return libraryItemIsFlagged().value_or(false); }

bool KTImage::filterIsRejected() const { return libraryItemIsRejected().value_or(false); }

bool KTImage::filterIsMarked() const { return isMarked(); }

bool KTImage::filterIsLocked() const { return isLocked(); }

bool KTImage::filterIsMissing() const { return isMissing(); }

bool KTImage::filterIsReferenced() const { return libraryItemIsReferenced().value_or(false); }

QDateTime KTImage::filteredCaptureDate() const { return orDistantPast(imageDate()); }

// An unrated item cannot be told from one rated 0.
qint64 KTImage::filteredRating() const { return imageRating().value_or(0); }

qint64 KTImage::filteredFileLabel() const { return imageLabel().value_or(0); }

QStringList KTImage::filteredKeywords() const { return imageKeywords(); }

// This and the next three tests go by fileType(), not by the stored mediaType().
bool KTImage::filteredIsJPEGFile() const { return ktimaging::isJPEGImageType(fileType()); }

bool KTImage::filteredIsRAWFile() const { return ktimaging::isRawImageType(fileType()); }

bool KTImage::filteredIsImageFile() const { return ktimaging::isSupportedImageType(fileType()); }

bool KTImage::filteredIsVideoFile() const { return ktimaging::isSupportedMovieType(fileType()); }

quint64 KTImage::filteredFileSize() const { return fileSize().value_or(0); }

QDateTime KTImage::filteredFileCreationDate() const { return orDistantPast(fileCreationDate()); }

QDateTime KTImage::filteredFileModificationDate() const {
    return orDistantPast(fileModificationDate());
}

QString KTImage::filteredFolderName() const {
    // The name of the folder that holds the file: the path's last component but one. A filter
    // asks this of every item on every edit, so it is cut out of the path directly.
    const QString path = filePath();
    // Needed before the slash search, which would otherwise answer "." for an item without a path.
    if (path.isEmpty()) return {};
    // The view only borrows the characters of the local path, which must therefore live until
    // toString() copies the result.
    const QStringView view(path);
    const qsizetype slash = view.lastIndexOf(u'/');
    if (slash < 0) return QStringLiteral(".");
    // "/Photos/Trip/a.jpg" is cut to "/Photos/Trip" and then to "Trip". A file directly under the
    // root, "/a.jpg", leaves an empty folder name.
    const QStringView folder = view.left(slash);
    return folder.mid(folder.lastIndexOf(u'/') + 1).toString();
}

QString KTImage::filteredAlbumName() const { return trimmedLastPathComponent(libraryAlbumPath()); }

QString KTImage::filteredProjectName() const {
    return trimmedLastPathComponent(libraryProjectPath());
}

QString KTImage::filteredLibraryName() const {
    const auto library = parentLibrary();
    if (!library) return {};
    // A URL that ends in a slash has an empty fileName(), so the slash is stripped first.
    const QString name = library->securityScopedURL().adjusted(QUrl::StripTrailingSlash).fileName();
    return name.isEmpty() ? QString() : ktitems::libraryTitleForName(name);
}

quint64 KTImage::filteredImageWidth() const { return truncatedSide(imageSizeRotated().width()); }

quint64 KTImage::filteredImageHeight() const { return truncatedSide(imageSizeRotated().height()); }

// Returns 0 for landscape, 1 for portrait, 2 for square and -1 when there is no image or no usable
// size. The rotated size is used, so a 4000x3000 picture whose metadata orientation swaps the
// sides counts as portrait.
qint64 KTImage::filteredCanvasFormat() const {
    if (mediaType() != KTMediaType::Image) return -1;
    const QSizeF size = imageSizeRotated();
    // Written as a negated test so that a NaN side is turned away too.
    if (!(size.width() > 0 && size.height() > 0)) return -1;
    // Equality first: a square is neither portrait nor landscape.
    if (size.width() == size.height()) return 2;
    return size.height() > size.width() ? 1 : 0;
}

// The unrotated resolution is enough, as swapping the sides does not change the smaller one:
// 300x240 gives 240 either way.
quint64 KTImage::filteredImageResolution() const {
    const QSizeF dpi = imageDPI();
    return truncatedSide(std::min(dpi.width(), dpi.height()));
}

QString KTImage::filteredProfileName() const {
    const auto info = fileInfo();
    return info ? info->profileName().value_or(QString()) : QString();
}

// Left unrounded, unlike the f-number and focal length: 1/250 s is 0.004 and would become 0 at one
// decimal.
double KTImage::filteredExposureTime() const {
    const auto info = fileInfo();
    return info ? info->exposureTime().value_or(0.0) : 0.0;
}

double KTImage::filteredFNumber() const {
    const auto info = fileInfo();
    return info ? roundedToOneDecimal(info->FNumber().value_or(0.0)) : 0.0;
}

double KTImage::filteredFocalLength() const {
    const auto info = fileInfo();
    return info ? roundedToOneDecimal(info->focalLength().value_or(0.0)) : 0.0;
}

double KTImage::filteredISOSpeedRating() const {
    const auto info = fileInfo();
    const auto ratings = info ? info->ISOSpeedRatings() : std::nullopt;
    // Metadata may hold several ratings; the first one counts. The emptiness test must come before
    // constFirst(), which requires an element.
    return ratings && !ratings->isEmpty() ? ratings->constFirst() : 0.0;
}

bool KTImage::filteredIsFlashFired() const {
    const auto info = fileInfo();
    // Bit 0 of the EXIF flash value tells whether the flash fired; the higher bits carry other
    // details. So 25 counts as fired, and 24 does not.
    return info && (info->flash().value_or(0) & 1) != 0;
}

QString KTImage::filteredCameraMaker() const {
    const auto info = fileInfo();
    return info ? info->cameraMaker().value_or(QString()) : QString();
}

QString KTImage::filteredCameraModel() const {
    const auto info = fileInfo();
    return info ? info->cameraModel().value_or(QString()) : QString();
}

QString KTImage::filteredCameraLensModel() const {
    const auto info = fileInfo();
    return info ? info->cameraLensModel().value_or(QString()) : QString();
}

QString KTImage::filteredEditingSoftware() const {
    const auto info = fileInfo();
    return info ? info->editingSoftware().value_or(QString()) : QString();
}

// The lock answers from here on forward to the filter getters, so a change to one of those also
// changes which items the lock rules match.
QString KTImage::autoLockFileName() const { return filteredFileName(); }

qint64 KTImage::autoLockFileLabel() const { return filteredFileLabel(); }

qint64 KTImage::autoLockRating() const { return filteredRating(); }

QStringList KTImage::autoLockKeywords() const { return filteredKeywords(); }

bool KTImage::autoLockIsJPEGFile() const { return filteredIsJPEGFile(); }

bool KTImage::autoLockIsRAWFile() const { return filteredIsRAWFile(); }

bool KTImage::autoLockIsVideoFile() const { return filteredIsVideoFile(); }

QString KTImage::autoLockFolderName() const { return filteredFolderName(); }

QString KTImage::autoLockAlbumName() const { return filteredAlbumName(); }

QString KTImage::autoLockProjectName() const { return filteredProjectName(); }

QString KTImage::autoLockLibraryName() const { return filteredLibraryName(); }
