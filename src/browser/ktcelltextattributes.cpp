#include "browser/ktcelltextattributes.h"

#include <QCache>
#include <vector>

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QPainter>

#include "controls/ktsystemfonts.h"

namespace {

struct ElisionKey {
    QString text;
    QFont font;
    qreal width;
    Qt::TextElideMode mode;

    bool operator==(const ElisionKey &other) const {
        return width == other.width && mode == other.mode && text == other.text &&
               font == other.font;
    }
};

size_t qHash(const ElisionKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width, int(key.mode));
}

// Cutting a text to a width lays it out, which costs more than drawing it, and a browser draws
// the same few hundred texts at the same widths paint after paint; a few screens' worth is kept.
// Never destroyed: fonts must not outlive the application, and the cache would outlive it.
QString elidedText(const QString &text, const QFont &font, qreal width, Qt::TextElideMode mode) {
    static auto *const cache = new QCache<ElisionKey, QString>(4096);
    ElisionKey key{text, font, width, mode};
    if (const QString *kept = cache->object(key)) return *kept;
    const QString shown = QFontMetricsF(font).elidedText(text, mode, width);
    cache->insert(std::move(key), new QString(shown));
    return shown;
}

}  // namespace

namespace ktbrowser {

qreal systemFontLineHeight(qreal pointSize) {
    struct Measure {
        QFont applicationFont;
        qreal pointSize;
        qreal height;
    };
    // Never destroyed, like the elisions above. Fonts that the application no longer uses are
    // dropped once a few have gathered.
    static auto *const measures = new std::vector<Measure>;
    const QFont applicationFont = QGuiApplication::font();
    for (const Measure &measure : *measures) {
        if (measure.pointSize == pointSize && measure.applicationFont == applicationFont)
            return measure.height;
    }
    if (measures->size() >= 8) measures->clear();
    const qreal height = ktcontrols::lineHeight(ktcontrols::systemFontOfSize(pointSize));
    measures->push_back({applicationFont, pointSize, height});
    return height;
}

KTCellTextAttributes cellTextAttributes(qreal pointSize, const QColor &color,
                                        Qt::Alignment alignment, Qt::TextElideMode truncation) {
    KTCellTextAttributes attributes;
    attributes.text.font = ktcontrols::systemFontOfSize(pointSize);
    attributes.text.foregroundColor = color;
    attributes.alignment = alignment;
    attributes.truncation = truncation;
    return attributes;
}

void prepareCellText(const QString &text, const QRectF &rect,
                     const KTCellTextAttributes &attributes) {
    if (text.isEmpty() || !(rect.width() > 0)) return;
    elidedText(text, attributes.text.font, rect.width(), attributes.truncation);
}

void drawCellText(QPainter &painter, const QString &text, const QRectF &rect,
                  const KTCellTextAttributes &attributes) {
    if (text.isEmpty() || !(rect.width() > 0)) return;
    const QString shown =
        elidedText(text, attributes.text.font, rect.width(), attributes.truncation);
    painter.save();
    painter.setFont(attributes.text.font);
    painter.setPen(attributes.text.foregroundColor);
    painter.drawText(
        rect.translated(0, -attributes.text.baselineOffset),
        int(attributes.alignment | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip), shown);
    painter.restore();
}

}  // namespace ktbrowser
