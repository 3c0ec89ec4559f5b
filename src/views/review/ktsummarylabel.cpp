#include "views/review/ktsummarylabel.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetricsF>
#include <QStringList>
#include <QTextDocument>

#include "controls/ktsystemfonts.h"
#include "views/review/ktinfotext.h"

namespace {

// `line` shortened to `room` pixels: its longest piece elided in the middle, keeping the spaces
// around it; the whole line elided at its end when the other pieces leave that piece no room.
QString fittedSummary(const QString &line, qreal room, const QFontMetricsF &metrics) {
    const qreal width = metrics.horizontalAdvance(line);
    if (width <= room) return line;
    QStringList pieces = line.split(QLatin1Char('|'));
    const auto longest = std::max_element(
        pieces.begin(), pieces.end(),
        [](const QString &a, const QString &b) { return a.trimmed().size() < b.trimmed().size(); });
    QString &piece = *longest;
    qsizetype start = 0;
    while (start < piece.size() && piece.at(start).isSpace()) ++start;
    qsizetype end = piece.size();
    while (end > start && piece.at(end - 1).isSpace()) --end;
    const QString core = piece.mid(start, end - start);
    const qreal coreRoom = room - (width - metrics.horizontalAdvance(core));
    const QString elided = metrics.elidedText(core, Qt::ElideMiddle, coreRoom);
    // Less than a character either side of the "…" says nothing of the name.
    if (elided.size() >= 3) {
        piece = piece.left(start) + elided + piece.mid(end);
        return pieces.join(QLatin1Char('|'));
    }
    return metrics.elidedText(line, Qt::ElideRight, room);
}

}  // namespace

KTSummaryLabel::KTSummaryLabel(QWidget *parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setFont(ktcontrols::systemFontOfSize(ktcontrols::kSmallSystemFontSize));
    setWordWrap(false);
}

void KTSummaryLabel::setSummary(const QString &summary) {
    m_summary = summary;
    updateShownText();
}

QSize KTSummaryLabel::minimumSizeHint() const {
    return QSize(0, QLabel::minimumSizeHint().height());
}

QSize KTSummaryLabel::sizeHint() const { return QSize(0, QLabel::sizeHint().height()); }

void KTSummaryLabel::resizeEvent(QResizeEvent *event) {
    QLabel::resizeEvent(event);
    updateShownText();
}

void KTSummaryLabel::changeEvent(QEvent *event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateShownText();
}

void KTSummaryLabel::updateShownText() {
    // Rich text is laid out inside the document's margin, on both sides.
    static const qreal documentMargin = QTextDocument().documentMargin();
    const qreal room = contentsRect().width() - 2 * margin() - 2 * documentMargin;
    const QString shown = m_summary.isEmpty() ? QString()
                                              : fittedSummary(m_summary, std::max<qreal>(room, 0),
                                                              QFontMetricsF(font()));
    if (shown == m_shownSummary && shown.isEmpty() == text().isEmpty()) return;
    m_shownSummary = shown;
    setText(shown.isEmpty() ? QString() : ktinfotext::summaryLineHTML(shown));
}
