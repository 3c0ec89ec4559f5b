/*
 * Paints a group's band and up to three lines of small grey text in it. drawWithFrame turns the
 * frame into one rectangle for the background and one for each text that is switched on, then
 * hands them to the drawing methods; prepareTextsForFrame goes through the same text rectangles
 * and attributes ahead of time. The texts have to be loaded for the group before either call,
 * because the cell holds one set at a time. The rectangles depend on the switches and the line
 * height, not on the loaded texts.
 */
#include "browser/ktbrowserheadercell.h"

#include <cmath>
#include <optional>
#include <utility>

#include <QPainter>
#include <QPen>

#include "controls/ktcolors.h"
#include "controls/ktsystemfonts.h"

namespace {

constexpr qreal kHeaderHeight = 28;

KTCellTextAttributes headerTextAttributes(Qt::Alignment alignment) {
    return ktbrowser::cellTextAttributes(ktcontrols::kSmallSystemFontSize, KTColors::white(0.5),
                                         alignment, Qt::ElideRight);
}

qreal smallLineHeight() {
    return ktbrowser::systemFontLineHeight(ktcontrols::kSmallSystemFontSize);
}

// The left and right edges of the whole device pixel columns that lie within `rect`, in the
// painter's coordinates; nothing when the painter does more than scale and move, or when no
// whole column lies within.
std::optional<std::pair<qreal, qreal>> wholePixelColumnsWithin(const QPainter &painter,
                                                               const QRectF &rect) {
    const QTransform &transform = painter.deviceTransform();
    // The negated test on the horizontal scale turns away a NaN as well as a mirrored painter, so
    // the divisions below are by a positive number.
    if (transform.type() > QTransform::TxScale || !(transform.m11() > 0)) return std::nullopt;
    // The edges are rounded inwards in device pixels and then mapped back. With a scale of 1.5 and
    // no offset, a rectangle from 1 to 101 covers 1.5 to 151.5, so the whole columns run from 2 to
    // 151, or about 1.33 to 100.67 in painter coordinates.
    const qreal left = std::ceil(transform.m11() * rect.left() + transform.dx());
    const qreal right = std::floor(transform.m11() * rect.right() + transform.dx());
    if (!(right > left)) return std::nullopt;
    return std::pair((left - transform.dx()) / transform.m11(),
                     (right - transform.dx()) / transform.m11());
}

}  // namespace

KTBrowserHeaderCell::KTBrowserHeaderCell(QWidget *controlView)
    : m_controlView(controlView),
      m_backgroundFillColor(KTColors::browserHeaderCellFillColor()),
      m_backgroundStrokeColor(KTColors::browserHeaderCellStrokeColor()),
      m_defaultTitleAttributes(headerTextAttributes(Qt::AlignLeft)),
      m_defaultSubtitleAttributes(headerTextAttributes(Qt::AlignRight)),
      m_defaultMiddleTitleAttributes(headerTextAttributes(Qt::AlignHCenter)),
      m_alternateTitleAttributes(headerTextAttributes(Qt::AlignLeft)),
      m_alternateSubtitleAttributes(headerTextAttributes(Qt::AlignRight)),
      m_alternateMiddleTitleAttributes(headerTextAttributes(Qt::AlignRight)) {}

QSizeF KTBrowserHeaderCell::cellSizeForBounds(const QRectF &bounds, qreal) const {
    return {bounds.width(), kHeaderHeight};
}

qreal KTBrowserHeaderCell::defaultTitleHeight() const { return smallLineHeight(); }

qreal KTBrowserHeaderCell::defaultSubtitleHeight() const { return smallLineHeight(); }

qreal KTBrowserHeaderCell::defaultMiddleTitleHeight() const { return smallLineHeight(); }

QRectF KTBrowserHeaderCell::backgroundRectForBounds(const QRectF &bounds) const { return bounds; }

// Cuts the top to a whole point: a 14-point line in a 28-point band at 100 starts at 100 + 14 - 7
// = 107. `dw` changes the band's own width and takes no account of `dx`, so a caller that wants a
// right margin has to subtract the left shift as well.
QRectF KTBrowserHeaderCell::textRectForBounds(const QRectF &bounds, qreal height, qreal dx,
                                              qreal dw) const {
    const QRectF b = backgroundRectForBounds(bounds);
    const qreal top = std::trunc(b.top() + b.height() / 2 - height / 2);
    const qreal left = dx == 0 ? b.left() : std::trunc(b.left() + dx);
    return {left, top, b.width() + dw, std::ceil(height)};
}

QRectF KTBrowserHeaderCell::titleRectForBounds(const QRectF &bounds) const {
    if (!m_shouldShowTitle) return {};
    return textRectForBounds(bounds, defaultTitleHeight(), 10, 0);
}

QRectF KTBrowserHeaderCell::subtitleRectForBounds(const QRectF &bounds) const {
    if (!m_shouldShowSubtitle) return {};
    return textRectForBounds(bounds, defaultSubtitleHeight(), 0, -10);
}

QRectF KTBrowserHeaderCell::middleTitleRectForBounds(const QRectF &bounds) const {
    if (!m_shouldShowMiddleTitle) return {};
    // Shifted by 10 and narrowed by 20, so in a band 300 wide the text runs from 10 to 290 and
    // stays centred on the band.
    return textRectForBounds(bounds, defaultMiddleTitleHeight(), 10, -20);
}

void KTBrowserHeaderCell::prepareTextsForFrame(const QRectF &frame) const {
    if (m_shouldShowTitle)
        ktbrowser::prepareCellText(m_title, titleRectForBounds(frame), actualTitleAttributes(),
                                   m_controlView);
    if (m_shouldShowSubtitle)
        ktbrowser::prepareCellText(m_subtitle, subtitleRectForBounds(frame),
                                   actualSubtitleAttributes(), m_controlView);
    if (m_shouldShowMiddleTitle)
        ktbrowser::prepareCellText(m_middleTitle, middleTitleRectForBounds(frame),
                                   actualMiddleTitleAttributes(), m_controlView);
}

void KTBrowserHeaderCell::drawWithFrame(QPainter &painter, const QRectF &frame) const {
    // The background goes first because its fill would cover the texts.
    drawBackgroundInRect(painter, backgroundRectForBounds(frame));
    if (m_shouldShowTitle) drawTitleInRect(painter, titleRectForBounds(frame));
    if (m_shouldShowSubtitle) drawSubtitleInRect(painter, subtitleRectForBounds(frame));
    if (m_shouldShowMiddleTitle) drawMiddleTitleInRect(painter, middleTitleRectForBounds(frame));
}

void KTBrowserHeaderCell::drawBackgroundInRect(QPainter &painter, const QRectF &rect) const {
    // The half-point shift centres the pen on the rows it should cover: for a band from 100 to 128
    // the lines run at 100.5 and 127.5 and fill 100 to 101 and 127 to 128.
    const QRectF band = rect.adjusted(-0.5, 0.5, 0.5, -0.5);
    painter.save();
    painter.fillRect(band, m_backgroundFillColor);
    painter.setPen(QPen(m_backgroundStrokeColor, 1));
    painter.setBrush(Qt::NoBrush);
    const auto columns = wholePixelColumnsWithin(painter, rect);
    // With antialiasing, or where no whole columns were found, the fills below could not be relied
    // on to match the stroke, so the full outline is drawn.
    if (!columns || painter.testRenderHint(QPainter::Antialiasing)) {
        painter.drawRect(band);
    } else {
        // Stroking a line as long as the view costs more than everything else of a header, and
        // between the ends of the band the outline covers the same pixels as a fill of its top
        // and bottom rows. Only the ends, where the line turns the corners, are stroked.
        const auto [left, right] = *columns;
        painter.fillRect(QRectF(left, band.top() - 0.5, right - left, 1), m_backgroundStrokeColor);
        painter.fillRect(QRectF(left, band.bottom() - 0.5, right - left, 1),
                         m_backgroundStrokeColor);
        // Each end reaches well beyond the half-point line on its outer sides; only its inner
        // edge, on a pixel boundary, has to be exact.
        const QRectF ends[] = {
            QRectF(QPointF(band.left() - 2, band.top() - 2), QPointF(left, band.bottom() + 2)),
            QRectF(QPointF(right, band.top() - 2), QPointF(band.right() + 2, band.bottom() + 2))};
        for (const QRectF &end : ends) {
            // Each end gets its own save and restore; otherwise the second clip would be
            // intersected with the first, which lies at the other side, and the right end would be
            // lost.
            painter.save();
            painter.setClipRect(end, Qt::IntersectClip);
            painter.drawRect(band);
            painter.restore();
        }
    }
    painter.restore();
}

void KTBrowserHeaderCell::drawTitleInRect(QPainter &painter, const QRectF &rect) const {
    ktbrowser::drawCellText(painter, m_title, rect, actualTitleAttributes());
}

void KTBrowserHeaderCell::drawSubtitleInRect(QPainter &painter, const QRectF &rect) const {
    ktbrowser::drawCellText(painter, m_subtitle, rect, actualSubtitleAttributes());
}

void KTBrowserHeaderCell::drawMiddleTitleInRect(QPainter &painter, const QRectF &rect) const {
    ktbrowser::drawCellText(painter, m_middleTitle, rect, actualMiddleTitleAttributes());
}
