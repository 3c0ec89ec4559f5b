/*
 * Draws a single line of text that is shortened with an ellipsis when the label is too narrow.
 * shownText() flattens line breaks and elides to the width of textRect(); paintEvent() leaves an
 * unchanged text to QLabel and draws a changed one in that same rectangle. minimumSizeHint() lets
 * a layout shrink the label far enough for this to happen.
 */
#include "controls/ktelidinglabel.h"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

KTElidingLabel::KTElidingLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void KTElidingLabel::setElideMode(Qt::TextElideMode mode) {
    if (mode == m_elideMode) return;
    m_elideMode = mode;
    update();
}

QRect KTElidingLabel::textRect() const {
    const int inset = margin();
    return contentsRect().adjusted(inset, inset, -inset, -inset);
}

QString KTElidingLabel::shownText() const {
    // Line breaks would make a second line that the label has no room for.
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QFontMetricsF(font()).elidedText(line, m_elideMode, textRect().width());
}

QSize KTElidingLabel::minimumSizeHint() const {
    // Room for the ellipsis alone; the height stays that of the whole line.
    const QSize whole = QLabel::minimumSizeHint();
    const QMargins margins = contentsMargins();
    const int frame = margins.left() + margins.right() + 2 * (frameWidth() + margin());
    const int ellipsis = fontMetrics().horizontalAdvance(QChar(0x2026));
    // A text narrower than the ellipsis keeps its own smaller width as the minimum.
    return {std::min(whole.width(), ellipsis + frame), whole.height()};
}

void KTElidingLabel::paintEvent(QPaintEvent *event) {
    const QString shown = shownText();
    // A text with a line break differs from its flattened form, so it is drawn by the code below
    // even if it fits.
    if (shown == text()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textRect(),
                          int(QStyle::visualAlignment(layoutDirection(), alignment())), palette(),
                          isEnabled(), shown, foregroundRole());
}
