/*
 * Paints the tips illustrations from plain QPainter shapes and hands them out by name.
 * tipsPageImage looks in its cache first, then finds the drawing function for the name and runs it
 * through paint, which sets up the image and the painter. The drawing functions compose shared
 * helpers such as drawPhoto and drawArrow, with coordinates on a canvas of 400 by 150 units. The
 * helpers save and restore the painter, so the pen, brush or clip of one shape does not leak into
 * the next, and later shapes cover earlier ones.
 */
#include "views/tipspalette/kttipspageimages.h"

#include <functional>

#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace ktviews {

namespace {

// Pixels per unit in each direction: the 400 by 150 canvas becomes an image of 800 by 300 pixels.
constexpr int kScale = 2;

const QColor kPaper(235, 235, 235);
const QColor kLine(200, 200, 200);
const QColor kBlue(64, 140, 230);
const QColor kRed(220, 60, 50);

// A framed photo: sky, a sun and a hill, tinted by `hue`.
void drawPhoto(QPainter &p, const QRectF &rect, int hue) {
    p.save();
    p.setPen(QPen(kPaper, 3));
    p.setBrush(QColor::fromHsv(hue, 90, 230));
    p.drawRect(rect);
    // The frame's pen is 3 wide and centred on the edge, so it reaches 1.5 inward. Clipping at 2
    // keeps the sun and the hill off the frame.
    p.setClipRect(rect.adjusted(2, 2, -2, -2));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 220, 90));
    const qreal sun = rect.height() * 0.18;
    p.drawEllipse(QPointF(rect.right() - rect.width() * 0.28, rect.top() + rect.height() * 0.3),
                  sun, sun);
    // The hill's hue lies 100 degrees on from the sky's, wrapped because fromHsv takes hues up to
    // 359: a sky of 280 gives a hill of 20.
    p.setBrush(QColor::fromHsv((hue + 100) % 360, 150, 150));
    QPainterPath hill;
    hill.moveTo(rect.bottomLeft());
    // The first point is the control point, which bends the curve upwards without lying on it.
    hill.quadTo(QPointF(rect.left() + rect.width() * 0.35, rect.top() + rect.height() * 0.35),
                QPointF(rect.right(), rect.bottom() - rect.height() * 0.15));
    hill.lineTo(rect.bottomRight());
    hill.closeSubpath();
    p.drawPath(hill);
    p.restore();
}

void drawArrow(QPainter &p, QPointF from, QPointF to) {
    p.save();
    p.setPen(QPen(kLine, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    // Runs from the tip backwards, because setLength and setAngle keep a line's first point: both
    // wings therefore start at the tip. An arrow to (225, 75) from the left has a back angle of
    // 180, so its wings point at 215 and 145 degrees and end near x 213.5.
    const QLineF back(to, from);
    QLineF wing = back;
    wing.setLength(14);
    wing.setAngle(back.angle() + 35);
    p.drawLine(wing);
    wing.setAngle(back.angle() - 35);
    p.drawLine(wing);
    p.restore();
}

void drawFolder(QPainter &p, const QRectF &rect) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue.darker(130));
    p.drawRoundedRect(QRectF(rect.left(), rect.top(), rect.width() * 0.45, rect.height() * 0.3), 4,
                      4);
    p.setBrush(kBlue);
    // The front starts at 15% of the height while the tab reaches down to 30%, so drawing it
    // second hides the tab's lower half and its rounded bottom corners.
    p.drawRoundedRect(rect.adjusted(0, rect.height() * 0.15, 0, 0), 6, 6);
    p.restore();
}

// A window with rows of thumbnails: the Photo List.
void drawListWindow(QPainter &p, const QRectF &rect, int columns, int rows) {
    p.save();
    p.setPen(QPen(kLine, 2));
    p.setBrush(QColor(50, 50, 50));
    p.drawRoundedRect(rect, 6, 6);
    p.setBrush(QColor(80, 80, 80));
    p.drawRect(QRectF(rect.left(), rect.top(), rect.width(), 14));
    const qreal gap = 8;
    // There is a gap before each column and one after the last, hence columns + 1. With a width of
    // 130 and 3 columns a cell is (130 - 32) / 3, about 32.7 wide; with a height of 110 and 2 rows
    // it is (110 - 14 - 24) / 2 = 36 high, the 14 being the title strip. Both counts must be above
    // zero.
    const qreal cellWidth = (rect.width() - gap * (columns + 1)) / columns;
    const qreal cellHeight = (rect.height() - 14 - gap * (rows + 1)) / rows;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QRectF cell(rect.left() + gap + column * (cellWidth + gap),
                              rect.top() + 14 + gap + row * (cellHeight + gap), cellWidth,
                              cellHeight);
            // The hue comes from the cell's running index, so neighbours differ in colour: the six
            // cells of a 3 by 2 grid get 0, 47, 94, 141, 188 and 235.
            drawPhoto(p, cell, (row * columns + column) * 47 % 360);
        }
    }
    p.restore();
}

void drawTrashBin(QPainter &p, const QRectF &rect) {
    p.save();
    p.setPen(QPen(kLine, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(70, 70, 70));
    const QRectF lid(rect.left() - 6, rect.top(), rect.width() + 12, 8);
    p.drawRoundedRect(lid, 3, 3);
    QPolygonF body;
    body << QPointF(rect.left(), rect.top() + 14) << QPointF(rect.right(), rect.top() + 14)
         << QPointF(rect.right() - 8, rect.bottom()) << QPointF(rect.left() + 8, rect.bottom());
    p.drawPolygon(body);
    for (int i = 1; i < 4; ++i) {
        // The product is taken in floating point before the division, so i / 4 is not cut to zero.
        // A bin from 250 to 330 gets its ribs at 270, 290 and 310.
        const qreal x = rect.left() + rect.width() * i / 4;
        p.drawLine(QPointF(x, rect.top() + 26), QPointF(x, rect.bottom() - 12));
    }
    p.restore();
}

void drawMarkedBadge(QPainter &p, const QRectF &photo) {
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawRect(QRectF(photo.left(), photo.bottom() - 8, photo.width(), 8));
    // The badge ends 10 above the photo's bottom edge, which leaves 2 between it and the strip of
    // 8. This has to be drawn after the photo it marks.
    const QRectF badge(photo.right() - 24, photo.bottom() - 30, 20, 20);
    p.drawEllipse(badge);
    p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(badge.center() + QPointF(-5, -5), badge.center() + QPointF(5, 5));
    p.drawLine(badge.center() + QPointF(5, -5), badge.center() + QPointF(-5, 5));
    p.restore();
}

void drawMagnifier(QPainter &p, QPointF centre, qreal radius) {
    p.save();
    p.setPen(QPen(kPaper, 6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(255, 255, 255, 40));
    p.drawEllipse(centre, radius, radius);
    // 0.72 is slightly more than the sine of 45 degrees, so the handle starts just outside the rim
    // at the lower right.
    const QPointF handle = centre + QPointF(radius * 0.72, radius * 0.72);
    p.drawLine(handle, handle + QPointF(radius * 0.7, radius * 0.7));
    p.restore();
}

// Welcome: a photo found twice, and the hound's magnifier over the copy.
void drawWelcome(QPainter &p) {
    // Both photos share the hue 200, which makes them look like copies; the second overlaps the
    // first by 10.
    drawPhoto(p, QRectF(90, 25, 120, 90), 200);
    drawPhoto(p, QRectF(200, 40, 120, 90), 200);
    drawMagnifier(p, QPointF(265, 80), 34);
}

// Folders from the file manager go into the Photo List.
void drawAddingFolders(QPainter &p) {
    drawFolder(p, QRectF(40, 35, 90, 70));
    drawFolder(p, QRectF(60, 55, 90, 70));
    drawArrow(p, QPointF(165, 75), QPointF(225, 75));
    drawListWindow(p, QRectF(240, 20, 130, 110), 3, 2);
}

// A library added with "+" in the Media Browser, then its photos dragged to the list.
void drawAddingLibrary(QPainter &p) {
    p.save();
    p.setPen(QPen(kLine, 2));
    p.setBrush(QColor(60, 60, 60));
    const QRectF palette(30, 15, 110, 120);
    p.drawRoundedRect(palette, 6, 6);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        p.setBrush(i == 0 ? kBlue : QColor(90, 90, 90));
        p.drawRoundedRect(QRectF(40, 28 + i * 24, 90, 16), 3, 3);
    }
    p.setPen(QPen(kPaper, 3, Qt::SolidLine, Qt::RoundCap));
    const QPointF plus(48, 118);
    p.drawLine(plus + QPointF(-7, 0), plus + QPointF(7, 0));
    p.drawLine(plus + QPointF(0, -7), plus + QPointF(0, 7));
    p.restore();
    drawArrow(p, QPointF(160, 75), QPointF(225, 75));
    drawListWindow(p, QRectF(240, 20, 130, 110), 3, 2);
}

// Two photos side by side, weighed against each other.
void drawComparing(QPainter &p) {
    drawPhoto(p, QRectF(50, 30, 120, 90), 30);
    drawPhoto(p, QRectF(230, 30, 120, 90), 40);
    p.save();
    p.setPen(QPen(kPaper, 5, Qt::SolidLine, Qt::RoundCap));
    // The two bars form an equals sign, centred in the gap from 170 to 230 between the photos.
    p.drawLine(QPointF(188, 65), QPointF(212, 65));
    p.drawLine(QPointF(188, 85), QPointF(212, 85));
    p.restore();
}

// A group with its surplus copy marked: the red strip and the badge.
void drawMarking(QPainter &p) {
    const QRectF kept(70, 30, 120, 90);
    const QRectF marked(210, 30, 120, 90);
    drawPhoto(p, kept, 120);
    drawPhoto(p, marked, 120);
    drawMarkedBadge(p, marked);
}

// Marked photos on their way to the trash.
void drawTrashing(QPainter &p) {
    const QRectF first(40, 30, 90, 68);
    drawPhoto(p, first, 280);
    drawMarkedBadge(p, first);
    drawArrow(p, QPointF(150, 70), QPointF(220, 70));
    drawTrashBin(p, QRectF(250, 25, 80, 105));
}

QImage paint(const std::function<void(QPainter &)> &draw) {
    QImage image(kTipsPageImageWidth * kScale, kTipsPageImageHeight * kScale,
                 QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be cleared before anything is painted.
    image.fill(Qt::transparent);
    // Set before the painter is opened, so that the painter scales the canvas units to the larger
    // image.
    image.setDevicePixelRatio(kScale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

}  // namespace

QImage tipsPageImage(const QString &name) {
    static QHash<QString, QImage> cache;
    if (const auto found = cache.constFind(name); found != cache.constEnd()) return *found;
    // The keys must match the names in kImageNames of the tips palette controller; a page name
    // without an entry here gets no picture.
    static const QHash<QString, void (*)(QPainter &)> drawings{
        {QStringLiteral("TipsPage1"), drawWelcome},
        {QStringLiteral("TipsPage2"), drawAddingFolders},
        {QStringLiteral("TipsPage3"), drawAddingLibrary},
        {QStringLiteral("TipsPage4"), drawComparing},
        {QStringLiteral("TipsPage5"), drawMarking},
        {QStringLiteral("TipsPage6"), drawTrashing},
    };
    const auto drawing = drawings.constFind(name);
    // Returns before the insert, so unknown names do not fill the cache.
    if (drawing == drawings.constEnd()) return QImage();
    const QImage image = paint(*drawing);
    cache.insert(name, image);
    return image;
}

}  // namespace ktviews
