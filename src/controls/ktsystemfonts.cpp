#include "controls/ktsystemfonts.h"

#include <cmath>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace ktcontrols {

QFont systemFontOfSize(qreal pointSize) {
    QFont font = QGuiApplication::font();
    // A font given in pixels has its size in points only once resolved.
    qreal ordinary = font.pointSizeF();
    if (!(ordinary > 0)) ordinary = QFontInfo(font).pointSizeF();
    if (ordinary > 0 && pointSize > 0) font.setPointSizeF(ordinary * pointSize / kSystemFontSize);
    return font;
}

qreal lineHeight(const QFont &font) {
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading() + 1);
}

}  // namespace ktcontrols
