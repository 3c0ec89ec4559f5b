/*
 * Paints two placeholder pictures, one for movies and one for every other media type, with
 * QPainter calls. Both begin as the same grey framed plate and get their own drawing on top. The
 * public function keeps the finished images in local statics and hands out shared copies.
 */
#include "browser/ktthumbnailplaceholder.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

// Big enough to stay sharp in the largest cell at two pixels per point, small enough to cost
// little in the image cache.
constexpr int kWidth = 360;
constexpr int kHeight = 240;

QImage blankPlate() {
    QImage image(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(58, 58, 58));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(96, 96, 96), 4));
    // The pen is 4 wide and straddles the path, so the inset of 2 keeps the whole stroke inside
    // the image.
    painter.drawRect(QRectF(2, 2, kWidth - 4, kHeight - 4));
    return image;
}

// "UnknownVideoLandscape": a strip of film with a play triangle.
QImage unknownVideoLandscape() {
    QImage image = blankPlate();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(110, 110, 110));
    // Holes start at x = 20, 52, … 308, ten to a row, and both rows lie 16 pixels from their edge.
    for (int x = 20; x < kWidth - 20; x += 32) {
        painter.drawRect(QRectF(x, 16, 18, 14));
        painter.drawRect(QRectF(x, kHeight - 30, 18, 14));
    }
    QPainterPath play;
    play.moveTo(kWidth / 2.0 - 30, kHeight / 2.0 - 40);
    play.lineTo(kWidth / 2.0 + 40, kHeight / 2.0);
    play.lineTo(kWidth / 2.0 - 30, kHeight / 2.0 + 40);
    play.closeSubpath();
    painter.setBrush(QColor(150, 150, 150));
    painter.drawPath(play);
    return image;
}

// "MissingFileLandscape": a landscape outline struck through.
QImage missingFileLandscape() {
    QImage image = blankPlate();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(110, 110, 110));
    QPainterPath hills;
    hills.moveTo(40, kHeight - 40);
    hills.lineTo(140, 90);
    hills.lineTo(200, 160);
    hills.lineTo(250, 120);
    hills.lineTo(kWidth - 40, kHeight - 40);
    hills.closeSubpath();
    painter.drawPath(hills);
    painter.drawEllipse(QRectF(250, 40, 40, 40));
    painter.setPen(QPen(QColor(170, 60, 50), 10, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(60, 40), QPointF(kWidth - 60, kHeight - 40));
    return image;
}

}  // namespace

namespace ktbrowser {

QImage thumbnailPlaceholder(KTMediaType mediaType) {
    // The first call paints both images, whichever type it asks for; C++ runs this initialisation
    // once even when threads race here.
    static const QImage video = unknownVideoLandscape();
    static const QImage missing = missingFileLandscape();
    return mediaType == KTMediaType::Movie ? video : missing;
}

}  // namespace ktbrowser
