#pragma once

#include <QRectF>
#include <QString>

#include "foundation/kttextattributes.h"

class QPainter;
class QWidget;

// How a cell draws one of its texts: font and colour, where the line sits in its rectangle, and
// where an overlong text is cut.
struct KTCellTextAttributes {
    KTTextAttributes text;
    Qt::Alignment alignment = Qt::AlignLeft;
    Qt::TextElideMode truncation = Qt::ElideRight;

    bool operator==(const KTCellTextAttributes &other) const = default;
};

namespace ktbrowser {

// Attributes in the application's font at `pointSize` and in `color`.
KTCellTextAttributes cellTextAttributes(qreal pointSize, const QColor &color,
                                        Qt::Alignment alignment, Qt::TextElideMode truncation);

// The height of one line of the application's font at `pointSize` (ktcontrols::lineHeight).
// Measuring loads the font, which costs more than drawing a cell's texts, and cells ask for their
// line heights several times per item drawn: each is measured once per application font. GUI
// thread only.
qreal systemFontLineHeight(qreal pointSize);

// Cuts `text` to the width of `rect` and lays it out as drawCellText() would for a painter on
// `widget`, and keeps the result for it: a view that knows what it will draw next can do the
// costly part while it is idle. Without a widget nothing is prepared. GUI thread only.
void prepareCellText(const QString &text, const QRectF &rect,
                     const KTCellTextAttributes &attributes, const QWidget *widget);

// The text drawCellText() shows in `rect` on `painter`: the whole text when it fits, else the
// text cut with an ellipsis where the attributes say. Empty for a null or empty text. GUI thread
// only.
QString shownCellText(QPainter &painter, const QString &text, const QRectF &rect,
                      const KTCellTextAttributes &attributes);

// Draws `text` as one line from the top of `rect`, cut with an ellipsis to the rectangle's
// width as measured on the painter's device, with the same pixels as QPainter::drawText(). The cut
// and laid-out line is kept for the next paint, for as long as the painter's font, resolution and
// direction lay it out the same way. A null or empty text draws nothing. GUI thread only.
void drawCellText(QPainter &painter, const QString &text, const QRectF &rect,
                  const KTCellTextAttributes &attributes);

}  // namespace ktbrowser
