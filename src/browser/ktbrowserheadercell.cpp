#include "browser/ktbrowserheadercell.h"

#include <cmath>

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
    return textRectForBounds(bounds, defaultMiddleTitleHeight(), 10, -20);
}

void KTBrowserHeaderCell::drawWithFrame(QPainter &painter, const QRectF &frame) const {
    drawBackgroundInRect(painter, backgroundRectForBounds(frame));
    if (m_shouldShowTitle) drawTitleInRect(painter, titleRectForBounds(frame));
    if (m_shouldShowSubtitle) drawSubtitleInRect(painter, subtitleRectForBounds(frame));
    if (m_shouldShowMiddleTitle) drawMiddleTitleInRect(painter, middleTitleRectForBounds(frame));
}

void KTBrowserHeaderCell::drawBackgroundInRect(QPainter &painter, const QRectF &rect) const {
    const QRectF band = rect.adjusted(-0.5, 0.5, 0.5, -0.5);
    painter.save();
    painter.fillRect(band, m_backgroundFillColor);
    painter.setPen(QPen(m_backgroundStrokeColor, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(band);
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
