#include "browser/ktcelltextattributes.h"

#include <QFontMetricsF>
#include <QPainter>

#include "controls/ktsystemfonts.h"

namespace ktbrowser {

KTCellTextAttributes cellTextAttributes(qreal pointSize, const QColor &color,
                                        Qt::Alignment alignment, Qt::TextElideMode truncation) {
    KTCellTextAttributes attributes;
    attributes.text.font = ktcontrols::systemFontOfSize(pointSize);
    attributes.text.foregroundColor = color;
    attributes.alignment = alignment;
    attributes.truncation = truncation;
    return attributes;
}

void drawCellText(QPainter &painter, const QString &text, const QRectF &rect,
                  const KTCellTextAttributes &attributes) {
    if (text.isEmpty() || !(rect.width() > 0)) return;
    const QFontMetricsF metrics(attributes.text.font);
    const QString shown = metrics.elidedText(text, attributes.truncation, rect.width());
    painter.save();
    painter.setFont(attributes.text.font);
    painter.setPen(attributes.text.foregroundColor);
    painter.drawText(
        rect.translated(0, -attributes.text.baselineOffset),
        int(attributes.alignment | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip), shown);
    painter.restore();
}

}  // namespace ktbrowser
