/*
 * Supplies the shared greys, turns a "|"-separated summary into rich text, and configures property
 * tables for display without interaction.
 */
#include "views/review/ktinfotext.h"

#include <QHeaderView>
#include <QStringList>
#include <QTableView>

#include "controls/ktcolors.h"

namespace ktinfotext {

QColor textColor() { return KTColors::white(0.6); }

QColor separatorColor() { return KTColors::white(0.3); }

// Escaping comes after the split and before the join, so the separators' own markup survives. The
// final two-argument arg() substitutes in one pass, so a "%1" inside a photo's text stays literal.
QString summaryLineHTML(const QString &string) {
    static const QString separator =
        QStringLiteral("<span style=\"color:%1\">|</span>").arg(separatorColor().name());
    const QStringList parts = string.split(QLatin1Char('|'));
    QStringList escaped;
    escaped.reserve(parts.size());
    for (const QString &part : parts) escaped.append(part.toHtmlEscaped());
    // Spaces around the separators are part of the text; rich text would fold runs of them.
    return QStringLiteral("<span style=\"white-space:pre; color:%1\">%2</span>")
        .arg(textColor().name(), escaped.join(separator));
}

void setUpReadOnlyTable(QTableView &table) {
    table.setSelectionMode(QAbstractItemView::NoSelection);
    table.setEditTriggers(QAbstractItemView::NoEditTriggers);
    table.setFocusPolicy(Qt::NoFocus);
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    // Column 0 must already exist here, so the table needs its model before this function is
    // called.
    table.horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    table.setWordWrap(false);
    table.setTextElideMode(Qt::ElideMiddle);
}

}  // namespace ktinfotext
