#include "controls/ktsystemfonts.h"

#include <cmath>

#include <QFontMetricsF>
#include <QGuiApplication>

namespace ktcontrols {

QFont systemFontOfSize(qreal pointSize) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize);
    return font;
}

qreal lineHeight(const QFont &font) {
    const QFontMetricsF metrics(font);
    return std::ceil(metrics.ascent() + metrics.descent() + metrics.leading() + 1);
}

}  // namespace ktcontrols
