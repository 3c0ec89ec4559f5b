// What KTImage shows to the user: the info panels' property rows, the display texts of its
// attributes, the browser subtitle and status-bar line, the export dictionary and the pictures
// of its comparison fingerprint.

#include "items/ktimage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

#include <QByteArrayView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPathStroker>

#include "foundation/ktfilesize.h"
#include "foundation/ktuttype.h"
#include "items/ktfileinfo.h"

namespace {

// Looks the text up in the "KTImage" translation context; a text without a translation comes back
// as it is. The argument is a variable here, so callers that pass labels through a variable mark
// the literals with QT_TRANSLATE_NOOP for the translation tools to find.
QString trImage(const char *text) { return QCoreApplication::translate("KTImage", text); }

// The dashes are themselves translatable, so code that looks for an absent value has to compare
// with this result as well as with the plain "---".
QString placeholder() { return trImage("---"); }

// The last path component: "Albums/Trip/" gives "Trip"; empty for an empty path.
QString lastPathComponent(const QString &path) {
    // The loop stops at one character, so "/" or "//" ends as "/" and is returned whole below. A
    // path without any slash also works: lastIndexOf() gives -1, and mid(0) is the complete text.
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    if (trimmed == QLatin1String("/")) return trimmed;
    return trimmed.mid(trimmed.lastIndexOf(QLatin1Char('/')) + 1);
}

// The day is taken after conversion to local time, so a UTC time near midnight can show the
// neighbouring date. An invalid date gives a null string.
QString shortDateText(const QDateTime &date) {
    if (!date.isValid()) return {};
    return QLocale().toString(date.toLocalTime().date(), QLocale::ShortFormat);
}

// One star per point: 3 gives three stars. The caller rules out zero and negative ratings.
QString starsText(qint64 stars) { return QString(qsizetype(stars), QChar(0x2605)); }

// Adds `part` to `text` behind `separator`, or alone while `text` is empty.
void appendPart(QString &text, const QString &separator, const QString &part) {
    // An empty part would still add its separator, so callers test a part before passing it unless
    // it comes first.
    if (!text.isEmpty()) text += separator;
    text += part;
}

// The metadata to show: the record's own, or an empty one (all "---") when there is none.
std::shared_ptr<const KTFileInfo> shownFileInfo(const std::shared_ptr<const KTFileInfo> &info,
                                                qint64 fileID) {
    // The fallback object is built for this one call and is never stored in the image; callers can
    // then read every field without a null test.
    return info ? info : std::make_shared<const KTFileInfo>(fileID);
}

// Both spellings of the dashes are tested, since the text comes from KTFileInfo and need not have
// passed through placeholder().
bool isShownMetadataText(const QString &text) {
    return !text.isEmpty() && text != QStringLiteral("---") && text != placeholder();
}

// Side of the histogram picture in pixels, and also the number of steps its bar positions and
// heights are rounded to. Sharing one constant keeps each bar on a pixel column.
constexpr int kHistogramSide = 128;

}  // namespace

// Builds the rows in three stages: file facts for every item, container names that depend on the
// media source, then camera and picture data for images only. "Folder name" is used by two
// branches, but they exclude each other, so one item never sets it twice.
KTMutableCollection<QString, QString> KTImage::properties() const {
    KTMutableCollection<QString, QString> rows;
    const auto add = [&rows](const char *label, const QString &text) {
        // Only a null text drops the row. A missing value normally arrives as the placeholder and
        // keeps its row, whereas fileNameString() returns null on purpose to leave the row out.
        if (!text.isNull()) rows.setObject(text, trImage(label));
    };

    // QT_TRANSLATE_NOOP leaves the literal unchanged; the translation happens in the lambda, when
    // the row is added.
    add(QT_TRANSLATE_NOOP("KTImage", "File name"), fileNameString());
    add(QT_TRANSLATE_NOOP("KTImage", "File type"), fileTypeString());
    add(QT_TRANSLATE_NOOP("KTImage", "File size"), fileSizeString());
    add(QT_TRANSLATE_NOOP("KTImage", "File label"), imageLabelString());
    add(QT_TRANSLATE_NOOP("KTImage", "File created"), creationDateString());
    add(QT_TRANSLATE_NOOP("KTImage", "File modified"), modificationDateString());

    const KTMediaSource source = mediaSource();
    if (source == KTMediaSource::FileSystem) {
        add(QT_TRANSLATE_NOOP("KTImage", "Folder name"), folderNameString());
    } else {
        add(QT_TRANSLATE_NOOP("KTImage", "Album name"), albumNameString());
        const QString event = eventNameString();
        // Each application names the container of its photos in its own way.
        if (source == KTMediaSource::Lightroom)
            add(QT_TRANSLATE_NOOP("KTImage", "Folder name"), event);
        else if (source == KTMediaSource::Aperture)
            add(QT_TRANSLATE_NOOP("KTImage", "Project name"), event);
        else if (source == KTMediaSource::IPhoto)
            add(QT_TRANSLATE_NOOP("KTImage", "Event name"), event);
    }

    add(QT_TRANSLATE_NOOP("KTImage", "Rating"), imageRatingString());
    add(QT_TRANSLATE_NOOP("KTImage", "Keywords"), imageKeywordsString());
    // Movies and other media end here, as the rows below describe pictures only.
    if (mediaType() != KTMediaType::Image) return rows;

    // Fetched once, so the metadata rows read through it come from the same record even if the
    // image gets a new one meanwhile.
    const auto info = shownFileInfo(fileInfo(), fileID());
    add(QT_TRANSLATE_NOOP("KTImage", "Image size"), imageSizeString());
    add(QT_TRANSLATE_NOOP("KTImage", "Image DPI"), imageDPIString());
    add(QT_TRANSLATE_NOOP("KTImage", "Orientation"), info->orientationString());
    add(QT_TRANSLATE_NOOP("KTImage", "Capture date"), imageDateString());
    add(QT_TRANSLATE_NOOP("KTImage", "Digital zoom ratio"), info->digitalZoomRatioString());
    add(QT_TRANSLATE_NOOP("KTImage", "Editing software"), info->editingSoftwareString());
    add(QT_TRANSLATE_NOOP("KTImage", "Exposure"), info->exposureString());
    add(QT_TRANSLATE_NOOP("KTImage", "Focal length"), info->focalLengthString());
    add(QT_TRANSLATE_NOOP("KTImage", "Exposure bias"), info->exposureBiasString());
    add(QT_TRANSLATE_NOOP("KTImage", "ISO speed rating"), info->ISOSpeedRatingString());
    add(QT_TRANSLATE_NOOP("KTImage", "Flash fired"), info->flashFiredString());
    add(QT_TRANSLATE_NOOP("KTImage", "Exposure mode"), info->exposureModeString());
    add(QT_TRANSLATE_NOOP("KTImage", "Exposure program"), info->exposureProgramString());
    add(QT_TRANSLATE_NOOP("KTImage", "Metering mode"), info->meteringModeString());
    add(QT_TRANSLATE_NOOP("KTImage", "Light source"), info->lightSourceString());
    add(QT_TRANSLATE_NOOP("KTImage", "Sensing method"), info->sensingMethodString());
    add(QT_TRANSLATE_NOOP("KTImage", "Scene capture type"), info->sceneCaptureTypeString());
    add(QT_TRANSLATE_NOOP("KTImage", "Camera maker"), info->cameraMakerString());
    add(QT_TRANSLATE_NOOP("KTImage", "Camera model"), info->cameraModelString());
    add(QT_TRANSLATE_NOOP("KTImage", "Camera lens model"), info->cameraLensModelString());
    add(QT_TRANSLATE_NOOP("KTImage", "Camera firmware"), info->cameraFirmwareString());
    add(QT_TRANSLATE_NOOP("KTImage", "Color model"), info->colorModelString());
    add(QT_TRANSLATE_NOOP("KTImage", "Color space"), info->colorSpaceString());
    add(QT_TRANSLATE_NOOP("KTImage", "Profile name"), info->profileNameString());
    add(QT_TRANSLATE_NOOP("KTImage", "GPS Altitude"), info->GPSAltitudeString());
    add(QT_TRANSLATE_NOOP("KTImage", "GPS Latitude"), info->GPSLatitudeString());
    add(QT_TRANSLATE_NOOP("KTImage", "GPS Longitude"), info->GPSLongitudeString());
    return rows;
}

// Null stands for "no date"; the date methods below turn it into the placeholder.
QString KTImage::stringFromDate(const QDateTime &date) {
    if (!date.isValid()) return {};
    return KTFileInfo::stringFromDate(date);
}

// An empty name becomes null, which is what properties() tests for when it skips a row.
QString KTImage::fileNameString() const {
    const QString name = fileName();
    return name.isEmpty() ? QString() : name;
}

// Falls back in steps: no identifier gives the dashes, an identifier without a known type gives
// "Unknown", and a type without a description shows the raw identifier.
QString KTImage::fileTypeString() const {
    const QString identifier = fileType();
    if (identifier.isEmpty()) return placeholder();
    const KTUTType *type = KTUTType::typeWithIdentifier(identifier);
    if (!type) return trImage("Unknown");
    const QString description = type->typeDescription();
    return description.isEmpty() ? identifier : description;
}

QString KTImage::fileSizeString() const {
    const auto size = fileSize();
    // Only an absent size gives the dashes; a known size of 0 bytes is formatted like any other.
    return size ? ktfoundation::fileSizeString(*size) : placeholder();
}

QString KTImage::creationDateString() const {
    const QString text = stringFromDate(fileCreationDate());
    return text.isNull() ? placeholder() : text;
}

QString KTImage::modificationDateString() const {
    const QString text = stringFromDate(fileModificationDate());
    return text.isNull() ? placeholder() : text;
}

QString KTImage::folderNameString() const {
    const QString path = filePath();
    if (path.isEmpty()) return placeholder();
    // For "/photos/trip/a.jpg" the folder is "/photos/trip" and its name "trip". For "/a.jpg" the
    // folder is "/" and the name is empty, so "/" itself is shown.
    const QString folder = QFileInfo(path).path();
    const QString name = QFileInfo(folder).fileName();
    // The root folder has no name of its own.
    return name.isEmpty() ? folder : name;
}

QString KTImage::albumNameString() const {
    const QString name = lastPathComponent(libraryAlbumPath());
    return name.isEmpty() ? placeholder() : name;
}

QString KTImage::eventNameString() const {
    const QString name = lastPathComponent(libraryProjectPath());
    return name.isEmpty() ? placeholder() : name;
}

QString KTImage::imageSizeString() const {
    const QSizeF size = imageSizeRotated();
    // Only a size with both sides 0 counts as unknown here. The subtitle and the status line are
    // stricter and want both sides above 0.
    if (size.width() == 0 && size.height() == 0) return placeholder();
    return trImage("%1x%2").arg(ktitems::fixedPointText(size.width(), 0),
                                ktitems::fixedPointText(size.height(), 0));
}

QString KTImage::imageDPIString() const {
    const QSizeF dpi = imageDPIRotated();
    if (dpi.width() == 0 && dpi.height() == 0) return placeholder();
    return trImage("%1x%2").arg(ktitems::fixedPointText(dpi.width(), 1),
                                ktitems::fixedPointText(dpi.height(), 1));
}

QString KTImage::imageDateString() const {
    const QString text = stringFromDate(imageDate());
    return text.isNull() ? placeholder() : text;
}

QString KTImage::imageKeywordsString() const {
    const QStringList keywords = imageKeywords();
    return keywords.isEmpty() ? placeholder() : keywords.join(QStringLiteral(", "));
}

QString KTImage::imageLabelString() const {
    // The keys carry U+201D on both sides, as the translation table has them.
    static const char *const kLabels[] = {
        nullptr,
        QT_TRANSLATE_NOOP("KTImage", "\u201DRed\u201D"),
        QT_TRANSLATE_NOOP("KTImage", "\u201DOrange\u201D"),
        QT_TRANSLATE_NOOP("KTImage", "\u201DYellow\u201D"),
        QT_TRANSLATE_NOOP("KTImage", "\u201DGreen\u201D"),
        QT_TRANSLATE_NOOP("KTImage", "\u201DBlue\u201D"),
        QT_TRANSLATE_NOOP("KTImage", "\u201DPurple\u201D"),
        QT_TRANSLATE_NOOP("KTImage", "\u201DGray\u201D"),
    };
    // Entry 0 of the table is a null pointer and the last valid index is 7, so this range test
    // must come before the look-up. A missing label, 0 and 8 all show the dashes.
    const auto label = imageLabel();
    if (!label || *label < 1 || *label > 7) return placeholder();
    return trImage(kLabels[*label]);
}

QString KTImage::imageRatingString() const {
    const auto rating = imageRating();
    if (!rating || *rating <= 0) return placeholder();
    return starsText(*rating);
}

// Each bit of the mask switches on one part: 8 the date, 2 the pixel size, 4 the DPI behind that
// size, 32 the file size and 16 the rating. The order of the parts is fixed by the code, not by
// the bit values. Mask 18 (2 + 16) gives "4000x3000", two spaces and "3★". infoStringWithMask()
// gives the same bits other meanings, so masks cannot be exchanged between the two.
QString KTImage::browserItemSubtitleWithMask(qint32 mask) const {
    const QString separator = QStringLiteral("  ");
    QString text;
    if (mask & 8) {
        const QString date = KTFileInfo::mediumDateStringFromDate(browserItemDate());
        if (!date.isNull()) text += date;
    }
    if (mask & 2) {
        const QSizeF size = imageSizeRotated();
        if (size.width() > 0 && size.height() > 0)
            appendPart(text, separator,
                       trImage("%1x%2").arg(ktitems::fixedPointText(size.width(), 0),
                                            ktitems::fixedPointText(size.height(), 0)));
        // Nested in the size branch, so bit 4 without bit 2 shows nothing.
        if ((mask & 4) && mediaType() != KTMediaType::Movie) {
            // The smaller resolution is shown: 300 by 240 reads 240. A minimum is the same
            // whichever axis comes first, so the unrotated value is enough.
            const QSizeF dpi = imageDPI();
            // Joined to the size without a separator: "4000x3000@240 DPI".
            if (dpi.width() > 0 && dpi.height() > 0)
                text += trImage("@%1 DPI").arg(
                    ktitems::fixedPointText(std::min(dpi.width(), dpi.height()), 0));
        }
    }
    // An unknown size is shown as 0 bytes, so this part appears whenever its bit is set.
    if (mask & 32)
        appendPart(text, separator, ktfoundation::fileSizeString(fileSize().value_or(0)));
    // The number is written in front of a single star, unlike the repeated stars of
    // imageRatingString().
    if (mask & 16) {
        const auto rating = browserItemRating();
        if (rating && *rating > 0)
            appendPart(text, separator, trImage("%1\u2605").arg(QString::number(*rating)));
    }
    return text;
}

// Bits here: 2 title, 4 file size, 8 pixel size, 16 date, 32 ISO, 64 focal length, 128 exposure.
// Mask 10 (2 + 8) gives "title | 4000 x 3000".
QString KTImage::infoStringWithMask(qint32 mask) const {
    const QString separator = QStringLiteral(" | ");
    QString text;
    // The title comes first, so an empty one leaves the text empty and the next part starts
    // without a separator.
    if (mask & 2) appendPart(text, separator, browserItemTitle());
    if (mask & 4) appendPart(text, separator, ktfoundation::fileSizeString(fileSize().value_or(0)));
    if (mask & 8) {
        const QSizeF size = imageSizeRotated();
        if (size.width() > 0 && size.height() > 0)
            appendPart(text, separator,
                       trImage("%1 x %2").arg(ktitems::fixedPointText(size.width(), 0),
                                              ktitems::fixedPointText(size.height(), 0)));
    }
    if (mask & 16) {
        const QString date = shortDateText(browserItemDate());
        if (!date.isEmpty()) appendPart(text, separator, date);
    }
    // The metadata is fetched only when one of its three bits is set, which spares the fallback
    // object otherwise.
    if (mask & (32 | 64 | 128)) {
        const auto info = shownFileInfo(fileInfo(), fileID());
        // Absent values are skipped here, so the line has no dashes between its separators, while
        // the property rows do show them.
        const auto addMetadata = [&](qint32 bit, const QString &part) {
            if ((mask & bit) && isShownMetadataText(part)) appendPart(text, separator, part);
        };
        addMetadata(32, info->ISOSpeedRatingString());
        addMetadata(64, info->focalLengthString());
        addMetadata(128, info->exposureString());
    }
    return text;
}

// "isMarked" is written only when true, so a reader must take a missing key as unmarked. An item
// without a path gives an empty map.
QVariantMap KTImage::dictionaryRepresentationForExport() const {
    const QString path = filePath();
    if (path.isEmpty()) return {};
    QVariantMap dictionary{{QStringLiteral("path"), path}};
    if (isMarked()) dictionary.insert(QStringLiteral("isMarked"), true);
    return dictionary;
}

// Reads the fingerprint as a square picture with one byte per pixel in gray or three in RGB. A
// null image is the answer whenever the data cannot be such a square.
QImage KTImage::bitmapDataThumbnail() const {
    if (mediaType() != KTMediaType::Image) return {};
    const QByteArray data = hashData();
    const quint64 side = bitmapSize();
    const bool gray = isGrayscale();
    // The limit keeps both the side and three times the side within int, so the casts and the
    // product below cannot overflow.
    if (data.isEmpty() || side == 0 || side > quint64(std::numeric_limits<int>::max() / 3))
        return {};
    // For side 16 a row takes 16 bytes in gray and 48 in RGB. The length test divides instead of
    // multiplying, so a huge side cannot wrap round: 768 RGB bytes give 768 / 48 = 16 rows and
    // pass, 767 give 15 and fail.
    const quint64 bytesPerRow = gray ? side : 3 * side;
    // The fingerprint of another comparator (a digest, histogram floats) is shorter than the
    // square it would have to fill; reading it as pixels would run past its end.
    if (quint64(data.size()) / bytesPerRow < side) return {};
    // The row length has to be given because the rows are packed; QImage would otherwise assume
    // rows padded to four bytes, 8 instead of 5 for a gray side of 5.
    const QImage view(reinterpret_cast<const uchar *>(data.constData()), int(side), int(side),
                      qsizetype(bytesPerRow),
                      gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    // The view only borrows the bytes of the local array, so a deep copy is needed for the picture
    // to outlive this call.
    return view.copy();
}

// Reads the fingerprint as floats and draws one vertical line per bin, in coordinates where the
// full width and height are 1. Bin 0 gets no line but still takes part in the search for the
// largest value. The path is empty for fewer than two bins.
QPainterPath KTImage::bezierPathHistogram() const {
    QPainterPath path;
    const QByteArray data = hashData();
    // Whole floats only: up to three trailing bytes are ignored.
    const qsizetype count = data.size() / qsizetype(sizeof(float));
    if (count < 2) return path;
    std::vector<float> bins(static_cast<size_t>(count));
    // Read through a view: from constData(), which may point at Qt's one-byte empty sentinel,
    // GCC's optimised builds warn of a read past it that two floats of data rule out.
    std::memcpy(bins.data(), QByteArrayView(data).data(), size_t(count) * sizeof(float));
    const float largest = *std::max_element(bins.begin(), bins.end());
    // Prevents a division by zero; written as a negation so that a NaN maximum also ends here.
    if (!(largest > 0)) return path;
    for (qsizetype i = 1; i < count; ++i) {
        // Rounds down to a column and adds half a pixel to reach its centre. With 256 bins, bins 2
        // and 3 give 1.0 and 1.5, both become column 1, and x is 1.5 / 128.
        const double x =
            (std::trunc(double(kHistogramSide) * double(i) / double(count)) + 0.5) / kHistogramSide;
        // Heights are relative to the largest bin: half of it gives 64.5 / 128. The largest gives
        // 128.5 / 128, half a pixel above the square, which the picture's edge cuts off. An empty
        // bin still stands half a pixel high.
        const double y =
            (std::trunc(double(kHistogramSide) * double(bins[size_t(i)]) / double(largest)) + 0.5) /
            kHistogramSide;
        path.moveTo(x, 0);
        path.lineTo(x, y);
        path.closeSubpath();
    }
    return path;
}

// Paints the bars first and the dashed grid over them on a transparent square. With no usable
// histogram data only the grid is drawn.
QImage KTImage::histogramsThumbnail() const {
    if (mediaType() != KTMediaType::Image) return {};
    QImage image(kHistogramSide, kHistogramSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn with y upward from the bottom edge, so the bars stand on the bottom and the grid
    // lines fall where a bottom-left origin puts them.
    painter.translate(0, kHistogramSide);
    // Together with the translation this maps y to 128 - y. The order matters: flipping first
    // would give -y - 128 and put everything outside the picture.
    painter.scale(1, -1);

    // Each path is stroked as one shape: a bar retraced by its closing line, bars that share a
    // column and crossing grid lines cover their pixels once instead of darkening them.
    const auto strokeAsOneShape = [&painter](const QPainterPath &path, const QColor &colour,
                                             const QList<qreal> &dashes, qreal dashOffset) {
        QPainterPathStroker stroker;
        stroker.setWidth(1);
        // Flat caps end a line exactly at its end point; square or round ones would lengthen it by
        // half its width.
        stroker.setCapStyle(Qt::FlatCap);
        if (!dashes.isEmpty()) {
            // Dash lengths count in stroke widths, which equal pixels here because the width is 1.
            stroker.setDashPattern(dashes);
            stroker.setDashOffset(dashOffset);
        }
        QPainterPath outline = stroker.createStroke(path).simplified();
        painter.fillPath(outline, colour);
    };

    // The path is enlarged rather than the painter, so the stroke keeps its width of one pixel
    // instead of growing to 128. An x of 1.5 / 128 becomes 1.5, and its stroke covers column 1
    // exactly.
    QTransform toPixels;
    toPixels.scale(kHistogramSide, kHistogramSide);
    strokeAsOneShape(toPixels.map(bezierPathHistogram()), QColor::fromRgbF(1, 1, 1, 0.3), {}, 0);

    QPainterPath grid;
    // The quarter positions plus half a pixel, so each line fills one pixel column instead of
    // being smeared over two by antialiasing.
    for (const double at : {32.5, 64.5, 96.5}) {
        grid.moveTo(at, 0);
        grid.lineTo(at, kHistogramSide);
    }
    // The flip keeps these on pixel centres too: 32.5 becomes 95.5.
    for (const double at : {32.5, 64.5, 96.5}) {
        grid.moveTo(0, at);
        grid.lineTo(kHistogramSide, at);
    }
    // Two pixels on, two off; the offset of 1 starts in the middle of a dash, so a line opens with
    // one drawn pixel.
    strokeAsOneShape(grid, QColor::fromRgbF(1, 1, 1, 0.14), {2, 2}, 1);
    // The painter must let go before the return, which may move the image away while the painter
    // still refers to it.
    painter.end();
    return image;
}
