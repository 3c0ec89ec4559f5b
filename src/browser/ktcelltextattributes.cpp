#include "browser/ktcelltextattributes.h"

#include <memory>
#include <vector>

#include <QCache>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHashFunctions>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include "controls/ktsystemfonts.h"

namespace {

// The flags every cell text is drawn with.
constexpr int kLineFlags = Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;

struct TextKey {
    QString text;
    QFont font;
    qreal width;
    Qt::TextElideMode mode;

    bool operator==(const TextKey &other) const {
        return width == other.width && mode == other.mode && text == other.text &&
               font == other.font;
    }
};

size_t qHash(const TextKey &key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.font, key.width, int(key.mode));
}

// How one painter draws text: its font resolved for its device, the device's resolution (which
// the font's equality leaves out) and the direction it lays text out in.
struct Destination {
    QFont font;
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    const QPaintDevice *device = nullptr;
};

// A text cut to its width and laid out as QPainter::drawText() lays out a single line, for one
// destination. Cutting and shaping cost several times more than drawing the glyphs, and a
// browser draws the same few hundred texts paint after paint; a laid-out line draws the same
// pixels as drawText() because drawText() itself lays out a line the same way and draws it.
struct LaidOutText {
    QString shown;
    QFont font;
    int dpi = 0;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    // Whether the direction changes the layout: only text with right-to-left characters.
    bool bidirectional = false;
    // Null where drawText() would do more than this copy of it: several lines or length
    // variants.
    std::unique_ptr<QTextLayout> layout;

    bool suits(const Destination &destination) const {
        return dpi == destination.dpi && font == destination.font &&
               (!bidirectional || direction == destination.direction);
    }
};

bool hasRightToLeftCharacters(const QString &text) {
    for (const QChar c : text) {
        switch (c.direction()) {
            case QChar::DirR:
            case QChar::DirAL:
            case QChar::DirRLE:
            case QChar::DirRLO:
            case QChar::DirRLI:
                return true;
            default:
                break;
        }
    }
    return false;
}

void layOut(LaidOutText &laidOut, const QString &text, qreal width, Qt::TextElideMode mode,
            const Destination &destination) {
    // Cut with the metrics the line is drawn with, so that it is cut only when it does not fit.
    laidOut.shown =
        QFontMetricsF(destination.font, destination.device).elidedText(text, mode, width);
    laidOut.font = destination.font;
    laidOut.dpi = destination.dpi;
    laidOut.direction = destination.direction;
    laidOut.bidirectional = hasRightToLeftCharacters(laidOut.shown);
    laidOut.layout.reset();
    // drawText() only ever shows the first of several length variants.
    if (laidOut.shown.contains(QChar(0x9c))) return;
    // What drawText() does to a single line without expanded tabs before laying it out.
    QString line = laidOut.shown;
    for (QChar &c : line) {
        if (c == u'\r' || c == u'\n' || c == u'\t') c = u' ';
    }
    auto layout = std::make_unique<QTextLayout>(line, destination.font, destination.device);
    QTextOption option;
    option.setTextDirection(destination.direction);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine first = layout->createLine();
    if (first.isValid()) {
        first.setLineWidth(0x01000000);
        first.setPosition(QPointF(0, 0));
    }
    const bool more = layout->createLine().isValid();
    layout->endLayout();
    if (first.isValid() && !more) laidOut.layout = std::move(layout);
}

// A few screens' worth of texts is kept. Never destroyed: fonts must not outlive the
// application, and the cache would outlive it.
QCache<TextKey, LaidOutText> &laidOutTexts() {
    static auto *const cache = new QCache<TextKey, LaidOutText>(4096);
    return *cache;
}

const LaidOutText &laidOutText(const QString &text, const KTCellTextAttributes &attributes,
                               qreal width, const Destination &destination) {
    QCache<TextKey, LaidOutText> &cache = laidOutTexts();
    TextKey key{text, attributes.text.font, width, attributes.truncation};
    LaidOutText *laidOut = cache.object(key);
    if (!laidOut) {
        laidOut = new LaidOutText;
        layOut(*laidOut, text, width, attributes.truncation, destination);
        cache.insert(std::move(key), laidOut);
    } else if (!laidOut->suits(destination)) {
        layOut(*laidOut, text, width, attributes.truncation, destination);
    }
    return *laidOut;
}

// Whether drawText() would only move the laid-out line across by what its alignment leaves
// over. It also aligns vertically, mirrors the alignment for a right-to-left painter, and
// shifts a right-aligned right-to-left line by its trailing spaces.
bool drawsLikeALaidOutLine(const LaidOutText &laidOut, const KTCellTextAttributes &attributes,
                           const QPainter &painter) {
    return laidOut.layout &&
           !(attributes.alignment & (Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignJustify)) &&
           painter.layoutDirection() != Qt::RightToLeft &&
           !((attributes.alignment & Qt::AlignRight) && laidOut.bidirectional);
}

// Where a painter draws, with the font it has been given.
Destination destinationOf(const QPainter &painter) {
    const QPaintDevice *device = painter.device();
    return {painter.font(), device ? device->logicalDpiY() : 0, painter.layoutDirection(), device};
}

qreal alignedOffset(const QTextLine &line, qreal width, Qt::Alignment alignment) {
    if (alignment & Qt::AlignRight) return width - line.horizontalAdvance();
    if (alignment & Qt::AlignHCenter) return (width - line.horizontalAdvance()) / 2;
    return 0;
}

}  // namespace

namespace ktbrowser {

qreal systemFontLineHeight(qreal pointSize) {
    struct Measure {
        QFont applicationFont;
        qreal pointSize;
        qreal height;
    };
    // Never destroyed, like the laid-out texts above. Fonts that the application no longer uses
    // are dropped once a few have gathered.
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
                     const KTCellTextAttributes &attributes, const QWidget *widget) {
    if (text.isEmpty() || !(rect.width() > 0) || !widget) return;
    // As a painter on the widget resolves the font.
    const Destination destination{QFont(attributes.text.font.resolve(widget->font()), widget),
                                  widget->logicalDpiY(), widget->layoutDirection(), widget};
    laidOutText(text, attributes, rect.width(), destination);
}

QString shownCellText(QPainter &painter, const QString &text, const QRectF &rect,
                      const KTCellTextAttributes &attributes) {
    if (text.isEmpty() || !(rect.width() > 0)) return {};
    painter.save();
    painter.setFont(attributes.text.font);
    const QString shown = laidOutText(text, attributes, rect.width(), destinationOf(painter)).shown;
    painter.restore();
    return shown;
}

void drawCellText(QPainter &painter, const QString &text, const QRectF &rect,
                  const KTCellTextAttributes &attributes) {
    if (text.isEmpty() || !(rect.width() > 0)) return;
    painter.save();
    painter.setFont(attributes.text.font);
    painter.setPen(attributes.text.foregroundColor);
    const LaidOutText &laidOut =
        laidOutText(text, attributes, rect.width(), destinationOf(painter));
    const QRectF line = rect.translated(0, -attributes.text.baselineOffset);
    if (drawsLikeALaidOutLine(laidOut, attributes, painter)) {
        const QTextLine laidOutLine = laidOut.layout->lineAt(0);
        laidOutLine.draw(&painter, QPointF(line.x() + alignedOffset(laidOutLine, line.width(),
                                                                    attributes.alignment),
                                           line.y()));
    } else {
        painter.drawText(line, int(attributes.alignment | kLineFlags), laidOut.shown);
    }
    painter.restore();
}

}  // namespace ktbrowser
