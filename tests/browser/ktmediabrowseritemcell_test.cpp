#include "browser/ktmediabrowseritemcell.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include "browser/ktcelltextattributes.h"
#include "controls/ktinterfaceimages.h"

namespace {

const QRectF kMediaFrame(0, 0, 200, 240);

QImage renderMedia(const KTBrowserItemCell &cell) {
    QImage image(220, 260, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    cell.drawWithFrame(painter, kMediaFrame);
    return image;
}

QImage mediaPicture(int width, int height, const QColor &color = Qt::red) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

bool isWhite(const QColor &color) {
    return color.red() > 250 && color.green() > 250 && color.blue() > 250;
}

}  // namespace

TEST(KTMediaBrowserItemCell, PictureHugsItsFrameAndSitsOnTheTitle) {
    struct Case {
        const char *name;
        QSize picture;
        bool onBottom;  // else centred across
    } cases[] = {{"wide", {400, 100}, true},
                 {"tall", {100, 400}, false},
                 // The box is taller than wide, so a square is the wider one.
                 {"square", {50, 50}, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTMediaBrowserItemCell cell;
        cell.setTitle(QStringLiteral("IMG_0001.JPG"));
        cell.setImage(mediaPicture(c.picture.width(), c.picture.height()));
        EXPECT_FALSE(cell.shouldShowSubtitle());
        const QRectF title = cell.titlePartRectForBounds(kMediaFrame);
        const QRectF part = cell.imagePartRectForBounds(kMediaFrame);
        const QRectF box = cell.KTBrowserItemCell::imagePartRectForBounds(kMediaFrame);
        const QRectF image = cell.imageRectForBounds(kMediaFrame);
        // The part is the picture plus its shadow frame, and keeps the picture's shape.
        EXPECT_EQ(image, QRectF(part.x() + 5, part.y() + 5, part.width() - 10, part.height() - 12));
        EXPECT_NEAR(image.width() / image.height(), qreal(c.picture.width()) / c.picture.height(),
                    0.05);
        if (c.onBottom) {
            EXPECT_EQ(part.bottom(), box.bottom());
            EXPECT_EQ(part.bottom(), title.top());
        } else {
            EXPECT_NEAR(part.center().x(), box.center().x(), 1);
            EXPECT_EQ(part.top(), box.top());
        }
        // The highlight covers frame and title with 5 points to spare on every side.
        EXPECT_EQ(cell.selectionRectForBounds(kMediaFrame),
                  title.united(part).adjusted(-5, -5, 5, 5));
        EXPECT_TRUE(cell.hitTestAtPoint(image.center(), kMediaFrame) ==
                    KTBrowserItemCell::HitPart::Image);
    }
}

TEST(KTMediaBrowserItemCell, DrawsHighlightFrameTickAndNoBackground) {
    KTMediaBrowserItemCell cell;
    cell.setTitle(QStringLiteral("IMG_0001.JPG"));
    cell.setImage(mediaPicture(300, 200, Qt::blue));
    const QRectF part = cell.imagePartRectForBounds(kMediaFrame);
    const QRectF image = cell.imageRectForBounds(kMediaFrame);
    const QRectF selection = cell.selectionRectForBounds(kMediaFrame);
    const QPoint besideFrame(int(selection.left()) + 2, int(selection.center().y()));

    const QImage plain = renderMedia(cell);
    EXPECT_TRUE(isWhite(plain.pixelColor(besideFrame)));  // no cell background
    EXPECT_EQ(plain.pixelColor(image.center().toPoint()), QColor(Qt::blue));
    // The shadow darkens the bottom margin of the part, below the picture.
    const QColor shadow = plain.pixelColor(int(part.center().x()), int(image.bottom()) + 2);
    EXPECT_LT(shadow.red(), 250);

    cell.setSelected(true);
    const QColor highlighted = renderMedia(cell).pixelColor(besideFrame);
    EXPECT_NEAR(highlighted.red(), 255 * 0.79, 3);  // black at 0.21 over white

    cell.setSelected(false);
    cell.setShouldFrameImage(false);
    EXPECT_TRUE(
        isWhite(renderMedia(cell).pixelColor(int(part.center().x()), int(image.bottom()) + 2)));
}

TEST(KTMediaBrowserItemCell, ImportedMovieShowsTheTickNotTheMovieBadge) {
    struct Case {
        bool imported, movie, tick, movieBadge;
    } cases[] = {{true, false, true, false},
                 {true, true, true, false},
                 {false, true, false, true},
                 {false, false, false, false}};
    const QSizeF tick = ktcontrols::interfaceImage(QStringLiteral("BadgeChecked")).size();
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "imported " << c.imported << " movie " << c.movie);
        KTMediaBrowserItemCell cell;
        cell.setImage(mediaPicture(200, 200, Qt::white));
        cell.setImported(c.imported);
        cell.setMovie(c.movie);
        const QRectF image = cell.imageRectForBounds(kMediaFrame);
        const QImage drawn = renderMedia(cell);
        // The tick's rectangle lies at the picture's bottom right, inside the movie badge's.
        const QRectF tickRect = cell.badgeImportedRectForImageRect(image);
        EXPECT_EQ(tickRect.right(), image.right() - 4);
        EXPECT_EQ(tickRect.size(), tick);
        // Below the tick: only the movie badge reaches there.
        const QRectF movie = cell.badgeMovieRectForImageRect(image);
        const QPoint movieCorner(int(movie.left()) + 2, int(movie.bottom()) - 2);
        EXPECT_EQ(!isWhite(drawn.pixelColor(movieCorner)), c.movieBadge);
        if (!c.movieBadge) {
            EXPECT_EQ(!isWhite(drawn.pixelColor(tickRect.center().toPoint())), c.tick);
        }
    }
}

// A camera's file name shows whole under its picture at the Media Browser's first zoom; drawn
// larger than the rest of the interface's text it read "IMG_….jpg".
TEST(KTMediaBrowserItemCell, CameraNamesShowWholeAtTheFirstZoom) {
    KTMediaBrowserItemCell cell;
    const QRectF frame(QPointF(0, 0), cell.cellSizeForBounds(QRectF(0, 0, 320, 500), 0.3));
    QImage image(frame.size().toSize(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    const QRectF title = cell.titleRectForBounds(frame);
    for (const char *text : {"IMG_1234.jpg", "IMG_0001.JPG", "DSC_4711.JPG"}) {
        const QString name = QString::fromUtf8(text);
        EXPECT_EQ(ktbrowser::shownCellText(painter, name, title, cell.actualTitleAttributes()),
                  name);
    }
}
