#pragma once

#include <QImage>
#include <QList>
#include <QPainter>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// A picture of a size in points held at one or more resolutions: each representation is a
// QImage of the whole picture whose device pixel ratio says how many pixels it has per point,
// so a 10 × 10 point image may hold a 10 × 10 pixel bitmap at ratio 1 and a 20 × 20 one at
// ratio 2. Drawing picks the representation that suits the painter's device and stretches it
// over the picture's point size.
//
// Flipping: a QPainter whose y axis points down (Qt's own) is a flipped context. Drawing with
// `respectFlipped` shows the picture upright there; without it the picture comes out upside
// down, as if the destination's y axis pointed up. In a painter whose transform turns y up, the
// picture is upright either way.
//
// A value type: copies share the pixels until one is changed (QImage's implicit sharing).
// Subclasses that draw differently override the two virtual entry points. One thread at a
// time; drawing follows the painter's own rules (QImage targets on any thread).
class KTMultiResolutionImage {
public:
    KTMultiResolutionImage() = default;
    explicit KTMultiResolutionImage(const QSizeF &size) : m_size(size) {}
    virtual ~KTMultiResolutionImage() = default;
    KTMultiResolutionImage(const KTMultiResolutionImage &) = default;
    KTMultiResolutionImage &operator=(const KTMultiResolutionImage &) = default;

    // The size in points.
    QSizeF size() const { return m_size; }

    // The bitmaps, in the order they were added.
    const QList<QImage> &representations() const { return m_representations; }
    // Adds a bitmap of the whole picture; a null image is not added.
    void addRepresentation(const QImage &representation);

    // The representation that best suits a device of `devicePixelRatio`: the least dense one
    // at least that dense, else the densest; a null image when there is none.
    QImage bestRepresentation(qreal devicePixelRatio) const;

    // Draws the part `fromRect` of the picture (in points from its top-left corner; a null
    // rectangle for all of it) into `rect`, with `operation` and at `fraction` opacity.
    virtual void drawInRect(QPainter &painter, const QRectF &rect, const QRectF &fromRect,
                            QPainter::CompositionMode operation, qreal fraction,
                            bool respectFlipped) const;
    // Draws the part `fromRect` (all of it when null) at its own size with its top-left corner
    // at `point`, without respecting flipping.
    virtual void drawAtPoint(QPainter &painter, const QPointF &point, const QRectF &fromRect,
                             QPainter::CompositionMode operation, qreal fraction) const;

    // All of the picture into `rect`.
    void drawInRect(QPainter &painter, const QRectF &rect, QPainter::CompositionMode operation,
                    qreal fraction, bool respectFlipped) const {
        drawInRect(painter, rect, QRectF(), operation, fraction, respectFlipped);
    }
    // As above without respecting flipping.
    void drawInRect(QPainter &painter, const QRectF &rect, const QRectF &fromRect,
                    QPainter::CompositionMode operation, qreal fraction) const {
        drawInRect(painter, rect, fromRect, operation, fraction, false);
    }

    // Draws the part `fromRect` (all when null) of the best representation into `rect` as Qt
    // draws images, row 0 towards the painter's smaller y, without any mirroring.
    void drawRepresentation(QPainter &painter, const QRectF &rect, const QRectF &fromRect,
                            QPainter::CompositionMode operation, qreal fraction) const;

protected:
    // True when what is drawn into `painter` with `respectFlipped` must be mirrored top to
    // bottom (see the class comment).
    static bool drawsMirrored(const QPainter &painter, bool respectFlipped);

private:
    QSizeF m_size;
    QList<QImage> m_representations;
};
