#pragma once

#include <QColor>
#include <QString>

class QTableView;

// The look shared by the review views' info texts: the summary lines under the photos and the
// read-only tables of properties. Threads: GUI thread only.
namespace ktinfotext {

// The grey of the info texts (white 0.6), and the darker one of their "|" (white 0.3).
QColor textColor();
QColor separatorColor();

// `string`'s pieces between "|" in light grey (white 0.6), each "|" in a darker grey (white
// 0.3), as rich text that keeps runs of spaces; the pieces are escaped.
QString summaryLineHTML(const QString &string);
// A table that only shows: nothing selects, edits or takes focus, no headers, labels sized to
// their text, long values elided in the middle on one line.
void setUpReadOnlyTable(QTableView &table);

}  // namespace ktinfotext
