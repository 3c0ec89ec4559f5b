/*
 * Paints the small pictures of the interface in code and hands them out by name. makeArtworks()
 * builds a table from name to size and painting function, and interfaceImage() looks a name up
 * there, has render() draw it at one and at two pixels per point, and keeps the result for later
 * calls. The table and the kept images are static, so the table is built on the first call and a
 * picture is painted once. The cache has no lock, so calls must stay on one thread.
 */
#include "controls/ktinterfaceimages.h"

#include <cmath>
#include <functional>
#include <numbers>

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace {

using Painting = std::function<void(QPainter &)>;

// A picture as a recipe: its size in points and the function that paints it. Nothing is drawn
// until render() runs the function, which may happen several times at different ratios, so a
// painting must not depend on an earlier run.
struct Artwork {
    QSizeF size;
    Painting paint;
};

// Both arguments are fractions from 0 to 1, unlike the 0 to 255 integers of the QColor constructor
// used elsewhere in this code.
QColor grey(qreal white, qreal alpha = 1.0) { return QColor::fromRgbF(white, white, white, alpha); }

// The picture drawn at `ratio` pixels per point; the painting works in points.
QImage render(const Artwork &artwork, qreal ratio) {
    // Rounding up keeps a last partial pixel: 11 points at a ratio of 1.5 would be 16.5 pixels and
    // become 17.
    const QSize pixels(int(std::ceil(artwork.size.width() * ratio)),
                       int(std::ceil(artwork.size.height() * ratio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the paintings cover only part of their area.
    image.fill(Qt::transparent);
    // Has to be set before the painter is opened, since the painter takes its scale from it. At a
    // ratio of 2 a 12 point circle then fills 24 pixels without any change to its coordinates.
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    artwork.paint(painter);
    return image;
}

Artwork circle(const QColor &color) {
    return {{12, 12}, [color](QPainter &p) {
                p.setPen(QPen(grey(1.0, 0.9), 1));
                p.setBrush(color);
                // The pen is centred on the outline, so a 1 point pen on a shape from 0.5 to 11.5
                // covers exactly 0 to 12. The half point insets elsewhere serve the same end: the
                // border stays sharp and is not clipped.
                p.drawEllipse(QRectF(0.5, 0.5, 11, 11));
            }};
}

Artwork roundedBadge(const QColor &color, const Painting &glyph) {
    // Captures by value, because the function is kept in the table long after the arguments are
    // gone.
    return {{18, 18}, [color, glyph](QPainter &p) {
                p.setPen(QPen(grey(1.0, 0.8), 1));
                p.setBrush(color);
                p.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 4, 4);
                // Runs last so that it lies on the plate. It starts with the plate's pen and brush
                // still set, so a glyph has to choose its own.
                glyph(p);
            }};
}

// A pill for the number badge, as wide as `width` points.
Artwork numberPlate(qreal width) {
    return {{width, 22}, [width](QPainter &p) {
                p.setPen(QPen(grey(1.0), 1.5));
                p.setBrush(QColor::fromRgbF(0.85, 0.2, 0.15));
                // The corner radius is half the height of 20, which makes the ends semicircles. At
                // a width of 22 the rectangle is 20 by 20 and the plate is a full circle; wider
                // plates gain a straight middle.
                p.drawRoundedRect(QRectF(1, 1, width - 2, 20), 10, 10);
            }};
}

// Builds a closed outline of five tips and five notches around `centre`, with the first tip
// pointing straight up.
QPainterPath star(const QPointF &centre, qreal outer, qreal inner) {
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal radius = i % 2 ? inner : outer;
        // Steps of 36 degrees from -90, which is up because y grows downwards. For RatingStar,
        // with centre 5.5, 6 and radii 5.5 and 2.3, i = 0 gives the tip 5.5, 0.5 and i = 1 the
        // notch at about 6.85, 4.14.
        const qreal angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF point = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// The keys are the names that interfaceImage() accepts, and inserting a key twice would replace
// the first entry. Coordinates are in points from the top left corner, and later shapes cover
// earlier ones. Each painting gets a fresh painter from render(), so no pen or brush carries over
// from one picture to another.
QHash<QString, Artwork> makeArtworks() {
    QHash<QString, Artwork> art;
    art.insert(QStringLiteral("ProgressBar_Fill"), {{8, 6}, [](QPainter &p) {
                                                        // The gradient runs over the full height of 6
                                                        // points, from the lighter blue at the top to the
                                                        // darker one at the bottom.
                                                        QLinearGradient fill(0, 0, 0, 6);
                                                        fill.setColorAt(0, QColor(120, 180, 245));
                                                        fill.setColorAt(1, QColor(40, 110, 200));
                                                        p.setPen(Qt::NoPen);
                                                        p.setBrush(fill);
                                                        p.drawRoundedRect(QRectF(0, 0, 8, 6), 2, 2);
                                                    }});
    art.insert(QStringLiteral("ProgressBar_Stroke"), {{8, 6}, [](QPainter &p) {
                                                          p.setPen(QPen(grey(0.75), 1));
                                                          p.setBrush(grey(0.2));
                                                          // Inset by half the pen, so its outer edge matches
                                                          // the 8 by 6 points of ProgressBar_Fill.
                                                          p.drawRoundedRect(QRectF(0.5, 0.5, 7, 5),
                                                                            2, 2);
                                                      }});
    // A soft dark rim around the cell; the centre is cut away where it is used.
    art.insert(QStringLiteral("CellBackground"), {{16, 16}, [](QPainter &p) {
                                                      p.setPen(Qt::NoPen);
                                                      p.setBrush(grey(0.0, 0.15));
                                                      p.drawRoundedRect(QRectF(0, 0, 16, 16), 5, 5);
                                                      // Lies over the first shape, so the two alphas add
                                                      // up to 1 - 0.85 * 0.7 = 0.405 here. It spans y from
                                                      // 1 to 13, which leaves a lighter rim of 1 point at
                                                      // the top and sides and 3 at the bottom.
                                                      p.setBrush(grey(0.0, 0.3));
                                                      p.drawRoundedRect(QRectF(1, 1, 14, 12), 4, 4);
                                                  }});
    art.insert(QStringLiteral("EmptyPhoto"), {{64, 48}, [](QPainter &p) {
                                                  p.setPen(QPen(grey(0.6), 2));
                                                  p.setBrush(grey(0.95));
                                                  p.drawRect(QRectF(1, 1, 62, 46));
                                                  p.setPen(Qt::NoPen);
                                                  p.setBrush(grey(0.7));
                                                  // Two peaks, at 24, 20 and 44, 26, with a dip
                                                  // between them; closing the path draws the base
                                                  // along y = 42.
                                                  QPainterPath hills;
                                                  hills.moveTo(6, 42);
                                                  hills.lineTo(24, 20);
                                                  hills.lineTo(36, 34);
                                                  hills.lineTo(44, 26);
                                                  hills.lineTo(58, 42);
                                                  hills.closeSubpath();
                                                  p.drawPath(hills);
                                                  // A disc in the sky above the right peak, in the
                                                  // same grey as the hills.
                                                  p.drawEllipse(QRectF(42, 8, 9, 9));
                                              }});
    art.insert(QStringLiteral("MarkedBadge"),
               {{14, 14}, [](QPainter &p) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(grey(1.0));
                    p.drawEllipse(QRectF(0, 0, 14, 14));
                    // The round caps reach 1 point past the ends of each line, so the strokes are
                    // longer than their coordinates say but stay on the white disc.
                    p.setPen(QPen(QColor(190, 30, 30), 2, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
                    p.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
                }});
    // The Mark button's pictures, light for the dark toolbar: a red cross in a ring to mark a
    // photo for removal, a green tick in a ring to keep it again.
    art.insert(QStringLiteral("TB_Mark"),
               {{16, 16}, [](QPainter &p) {
                    p.setPen(QPen(grey(0.9), 1.5));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(QRectF(1, 1, 14, 14));
                    p.setPen(QPen(QColor(225, 80, 70), 2, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
                    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
                }});
    art.insert(QStringLiteral("TB_Unmark"),
               {{16, 16}, [](QPainter &p) {
                    p.setPen(QPen(grey(0.9), 1.5));
                    p.setBrush(Qt::NoBrush);
                    p.drawEllipse(QRectF(1, 1, 14, 14));
                    p.setPen(QPen(QColor(110, 200, 90), 2, Qt::SolidLine, Qt::RoundCap));
                    // Both strokes of the tick meet at 7, 11, where their round caps merge into a
                    // smooth corner.
                    p.drawLine(QPointF(4.5, 8.5), QPointF(7, 11));
                    p.drawLine(QPointF(7, 11), QPointF(11.5, 5));
                }});
    art.insert(QStringLiteral("LockedBadge"), {{14, 14}, [](QPainter &p) {
                                                   p.setPen(QPen(grey(1.0), 1.5));
                                                   p.setBrush(Qt::NoBrush);
                                                   // The shackle is a whole rounded outline from y =
                                                   // 1.5 to 9.5. The body, painted afterwards from y =
                                                   // 6 down, hides its lower part, so the order
                                                   // matters.
                                                   p.drawRoundedRect(QRectF(4, 1.5, 6, 8), 3, 3);
                                                   p.setPen(Qt::NoPen);
                                                   p.setBrush(grey(1.0));
                                                   p.drawRoundedRect(QRectF(2, 6, 10, 8), 1.5, 1.5);
                                               }});
    art.insert(
        QStringLiteral("Flagged"),
        {{14, 14}, [](QPainter &p) {
             p.setPen(QPen(grey(1.0), 1.5));
             // The pole is 1.5 wide around x = 3 and so ends at 3.75; the flag begins beside it at
             // 3.8.
             p.drawLine(QPointF(3, 1), QPointF(3, 13.5));
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(245, 150, 30));
             p.drawPolygon(QPolygonF({QPointF(3.8, 1.5), QPointF(12.5, 4.5), QPointF(3.8, 8)}));
         }});
    art.insert(QStringLiteral("CircleRed"), circle(QColor(235, 70, 60)));
    art.insert(QStringLiteral("CircleOrange"), circle(QColor(245, 150, 40)));
    art.insert(QStringLiteral("CircleYellow"), circle(QColor(245, 210, 50)));
    art.insert(QStringLiteral("CircleGreen"), circle(QColor(100, 200, 70)));
    art.insert(QStringLiteral("CircleBlue"), circle(QColor(60, 140, 240)));
    art.insert(QStringLiteral("CircleViolet"), circle(QColor(170, 100, 210)));
    art.insert(QStringLiteral("CircleGray"), circle(QColor(150, 150, 150)));
    art.insert(QStringLiteral("iPhotoBadge"), roundedBadge(QColor(70, 140, 220), [](QPainter &p) {
                   p.setPen(Qt::NoPen);
                   p.setBrush(grey(1.0));
                   // The badge plate is 18 points square, so glyphs are centred on 9, 9: this disc
                   // spans 5 to 13.
                   p.drawEllipse(QRectF(5, 5, 8, 8));
               }));
    art.insert(QStringLiteral("ApertureBadge"), roundedBadge(grey(0.25), [](QPainter &p) {
                   p.setPen(QPen(grey(1.0), 1.5));
                   p.setBrush(Qt::NoBrush);
                   // Two rings around the same centre, 10 and 4 points across.
                   p.drawEllipse(QRectF(4, 4, 10, 10));
                   p.drawEllipse(QRectF(7, 7, 4, 4));
               }));
    art.insert(QStringLiteral("LightroomBadge"), roundedBadge(QColor(40, 60, 80), [](QPainter &p) {
                   p.setPen(Qt::NoPen);
                   p.setBrush(QColor(140, 200, 240));
                   // Four bars form two angular shapes: an upright with a foot to the right, and a
                   // shorter upright with an arm at its top. The bars overlap at the corners,
                   // which does not show because the colour is opaque.
                   p.drawRect(QRectF(4, 4, 2, 10));
                   p.drawRect(QRectF(4, 12, 5, 2));
                   p.drawRect(QRectF(11, 8, 2, 6));
                   p.drawRect(QRectF(11, 8, 3, 2));
               }));
    art.insert(QStringLiteral("VideoBadge"),
               {{20, 14}, [](QPainter &p) {
                    p.setPen(Qt::NoPen);
                    p.setBrush(grey(0.0, 0.6));
                    p.drawRoundedRect(QRectF(0, 0, 20, 14), 3, 3);
                    p.setBrush(grey(1.0));
                    // Points to the right and spans y from 3.5 to 10.5, which centres it on the
                    // plate's middle at 7.
                    p.drawPolygon(QPolygonF({QPointF(7, 3.5), QPointF(14.5, 7), QPointF(7, 10.5)}));
                }});
    art.insert(QStringLiteral("BadgeMissing"), {{16, 16}, [](QPainter &p) {
                                                    p.setPen(QPen(grey(1.0), 1));
                                                    p.setBrush(QColor(220, 40, 40));
                                                    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
                                                    p.setPen(Qt::NoPen);
                                                    p.setBrush(grey(1.0));
                                                    // The stroke and dot of an exclamation mark, both
                                                    // from x = 7 to 9 around the disc's centre at 8,
                                                    // with a gap of 1.5 points between them.
                                                    p.drawRect(QRectF(7, 3.5, 2, 6));
                                                    p.drawRect(QRectF(7, 11, 2, 2));
                                                }});
    art.insert(QStringLiteral("Referenced"),
               {{12, 12}, [](QPainter &p) {
                    p.setPen(QPen(grey(1.0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.drawLine(QPointF(2, 10), QPointF(10, 2));
                    // The corner of the arrowhead is the upper end of the shaft, 10, 2, so both
                    // must move together.
                    p.drawPolyline(QPolygonF({QPointF(5, 2), QPointF(10, 2), QPointF(10, 7)}));
                }});
    art.insert(QStringLiteral("Hidden"), {{13, 13}, [](QPainter &p) {
                                              p.setPen(QPen(grey(1.0), 1.2));
                                              p.setBrush(Qt::NoBrush);
                                              QPainterPath eye;
                                              eye.moveTo(1, 6.5);
                                              // A quadratic curve goes only halfway to its control
                                              // point: the upper lid peaks at y = (6.5 + 1) / 2 =
                                              // 3.75 and the lower one reaches (6.5 + 12) / 2 =
                                              // 9.25.
                                              eye.quadTo(6.5, 1, 12, 6.5);
                                              eye.quadTo(6.5, 12, 1, 6.5);
                                              p.drawPath(eye);
                                              p.drawLine(QPointF(2, 11), QPointF(11, 2));
                                          }});
    art.insert(QStringLiteral("Rejected"),
               {{13, 13}, [](QPainter &p) {
                    p.setPen(QPen(grey(1.0), 2, Qt::SolidLine, Qt::RoundCap));
                    p.drawLine(QPointF(3, 3), QPointF(10, 10));
                    p.drawLine(QPointF(10, 3), QPointF(3, 10));
                }});
    art.insert(QStringLiteral("RatingStar"), {{11, 11}, [](QPainter &p) {
                                                  p.setPen(Qt::NoPen);
                                                  p.setBrush(grey(1.0));
                                                  // The centre is half a point below the middle
                                                  // because a five-pointed star reaches further up
                                                  // than down: the top tip is at y = 0.5 and the two
                                                  // lowest at about 10.45, inside the height of 11.
                                                  p.drawPath(star(QPointF(5.5, 6), 5.5, 2.3));
                                              }});
    art.insert(QStringLiteral("BadgeChecked"),
               {{18, 18}, [](QPainter &p) {
                    p.setPen(QPen(grey(1.0), 1));
                    p.setBrush(QColor(60, 170, 60));
                    p.drawEllipse(QRectF(0.5, 0.5, 17, 17));
                    p.setPen(QPen(grey(1.0), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                    p.setBrush(Qt::NoBrush);
                    p.drawPolyline(QPolygonF({QPointF(5, 9.5), QPointF(8, 12.5), QPointF(13, 6)}));
                }});
    // One width for each digit count, read at digits - 1: Badge_3 is 36 points wide. The loop's
    // limit has to match the number of widths, and a name such as Badge_6 finds no artwork.
    const qreal plateWidths[] = {22, 28, 36, 44, 52};
    for (int digits = 1; digits <= 5; ++digits)
        art.insert(QStringLiteral("Badge_%1").arg(digits), numberPlate(plateWidths[digits - 1]));
    return art;
}

}  // namespace

namespace ktcontrols {

KTMultiResolutionImage interfaceImage(const QString &name) {
    // Built on the first call rather than at program start, then never changed.
    static const QHash<QString, Artwork> artworks = makeArtworks();
    static QHash<QString, KTMultiResolutionImage> made;
    const auto found = made.constFind(name);
    if (found != made.constEnd()) return *found;
    const auto artwork = artworks.constFind(name);
    // An unknown name gives a default-constructed image and is not remembered, so it is looked up
    // again on the next call.
    if (artwork == artworks.constEnd()) return {};
    KTMultiResolutionImage image(artwork->size);
    image.addRepresentation(render(*artwork, 1));
    image.addRepresentation(render(*artwork, 2));
    // Stored only after both representations are added, so a cached image is complete.
    made.insert(name, image);
    return image;
}

}  // namespace ktcontrols
