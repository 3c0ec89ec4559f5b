/*
 * A table that accepts files dropped on it and lets its own rows be dragged to a new place. It
 * changes no data itself: files go to the acceptor and row moves to the mover, both supplied by
 * the owner. startDrag() packs the selected rows into mime data that remembers this view, the drag
 * events ask dropActionForMimeData() whether to take a drag, and dropEvent() passes the data to
 * acceptDrop(), which runs the callback. Meanwhile m_dropIndicatorRow holds the place where
 * paintEvent() draws the insertion line.
 */
#include "preferences/ktpreferencestableview.h"

#include <algorithm>

#include <QByteArray>
#include <QDataStream>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

namespace {

// Row lists remember the view that wrote them: the type's name alone would let another table
// of the same kind, or another program, move rows it never showed.
class KTRowsMimeData : public QMimeData {
public:
    explicit KTRowsMimeData(const QObject *source) : m_source(source) {}
    const QObject *source() const { return m_source.data(); }

private:
    // Turns null when the view is destroyed, so a later view at the same address cannot pass for
    // the source.
    QPointer<const QObject> m_source;
};

// rowsInMimeData() reads the same QList<qint64> back; the two must change together.
QByteArray encodeRows(const KTIndexSet &rows) {
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << QList<qint64>(rows.begin(), rows.end());
    return bytes;
}

}  // namespace

KTPreferencesTableView::KTPreferencesTableView(QWidget *parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    // Must follow setDragDropMode(), which turns dragging on. It stays off until both the mime
    // type and the mover are set; each setter checks both, so their order does not matter.
    setDragEnabled(false);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(false);
}

void KTPreferencesTableView::setRowsMimeType(const QString &type) {
    m_rowsMimeType = type;
    setDragEnabled(!m_rowsMimeType.isEmpty() && m_rowsMover);
}

void KTPreferencesTableView::setRowsMover(RowsMover mover) {
    m_rowsMover = std::move(mover);
    setDragEnabled(!m_rowsMimeType.isEmpty() && m_rowsMover);
}

void KTPreferencesTableView::setFilesAcceptor(FilesAcceptor acceptor) {
    m_filesAcceptor = std::move(acceptor);
}

// The caller owns the result. Without a mime type it carries no rows, and isOwnRowsDrag() turns it
// down.
QMimeData *KTPreferencesTableView::mimeDataForRows(const KTIndexSet &rows) const {
    auto *mime = new KTRowsMimeData(this);
    if (!m_rowsMimeType.isEmpty()) mime->setData(m_rowsMimeType, encodeRows(rows));
    return mime;
}

// The cast succeeds only for an object made by mimeDataForRows() in this process; a drag from
// another program arrives as a different class, even if it uses the same format name.
bool KTPreferencesTableView::isOwnRowsDrag(const QMimeData *mime) const {
    if (!mime || m_rowsMimeType.isEmpty() || !m_rowsMover) return false;
    const auto *rows = dynamic_cast<const KTRowsMimeData *>(mime);
    return rows && rows->source() == this && mime->hasFormat(m_rowsMimeType);
}

// Checks the rows against the present row count, as the model may have changed during the drag: of
// rows 1, 4 and 9 in a table of five, 1 and 4 remain. Unreadable data gives an empty set, which
// acceptDrop() refuses.
KTIndexSet KTPreferencesTableView::rowsInMimeData(const QMimeData *mime) const {
    QDataStream stream(mime->data(m_rowsMimeType));
    QList<qint64> rows;
    stream >> rows;
    if (stream.status() != QDataStream::Ok) return {};
    const qint64 count = model() ? model()->rowCount() : 0;
    KTIndexSet valid;
    for (qint64 row : rows) {
        if (row >= 0 && row < count) valid.insert(row);
    }
    return valid;
}

// URLs are looked at first, so data that has both URLs and rows counts as files. Files are taken
// as a copy or a link, never as a move, which could lead the source to remove its originals.
Qt::DropAction KTPreferencesTableView::dropActionForMimeData(const QMimeData *mime,
                                                             Qt::DropActions possible) const {
    if (!mime) return Qt::IgnoreAction;
    if (mime->hasUrls()) {
        if (!m_filesAcceptor) return Qt::IgnoreAction;
        if (possible & Qt::CopyAction) return Qt::CopyAction;
        if (possible & Qt::LinkAction) return Qt::LinkAction;
        return Qt::IgnoreAction;
    }
    if (isOwnRowsDrag(mime) && (possible & Qt::MoveAction)) return Qt::MoveAction;
    return Qt::IgnoreAction;
}

// `row` is a gap between rows, from 0 (before the first) to the row count (after the last), and
// matters only for row moves. URLs that are not local are left out; one local file is enough to
// call the acceptor.
bool KTPreferencesTableView::acceptDrop(const QMimeData *mime, int row) {
    if (!mime) return false;
    if (mime->hasUrls()) {
        if (!m_filesAcceptor) return false;
        QList<QUrl> urls;
        for (const QUrl &url : mime->urls()) {
            if (url.isLocalFile()) urls.append(url);
        }
        return !urls.isEmpty() && m_filesAcceptor(urls);
    }
    if (!isOwnRowsDrag(mime)) return false;
    const KTIndexSet rows = rowsInMimeData(mime);
    if (rows.empty()) return false;
    // Rows are left only when there is a model, so model() needs no check from here on.
    const qint64 count = model()->rowCount();
    // The mover returns where the rows ended up. The model must already show the new order when it
    // returns, as the selection is made from these positions right after; one outside the model is
    // skipped.
    const KTIndexSet moved = m_rowsMover(rows, std::clamp<qint64>(row, 0, count));
    QItemSelection selection;
    for (qint64 movedRow : moved) {
        const QModelIndex index = model()->index(int(movedRow), 0);
        if (index.isValid()) selection.select(index, index);
    }
    selectionModel()->select(selection,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
}

// With rows 30 high, row 2 starts at 60 and has its middle at 75: y = 70 gives gap 2, y = 80 gives
// gap 3. Below the last row the answer is the row count, which appends.
int KTPreferencesTableView::dropRowAtPosition(const QPoint &position) const {
    const int count = model() ? model()->rowCount() : 0;
    const int row = rowAt(position.y());
    if (row < 0) return count;
    // The lower half of a row points between it and the next one.
    const int middle = rowViewportPosition(row) + rowHeight(row) / 2;
    return position.y() > middle ? row + 1 : row;
}

// Replaces the base class's drag, which would pack the model's own mime data instead of the row
// list that acceptDrop() expects.
void KTPreferencesTableView::startDrag(Qt::DropActions supportedActions) {
    (void)supportedActions;
    if (m_rowsMimeType.isEmpty() || !m_rowsMover) return;
    KTIndexSet rows;
    for (const QModelIndex &index : selectionModel()->selectedRows()) rows.insert(index.row());
    if (rows.empty()) return;
    auto *drag = new QDrag(this);
    drag->setMimeData(mimeDataForRows(rows));
    // The drop itself moves the rows: nothing is removed here after the drag.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

void KTPreferencesTableView::dragEnterEvent(QDragEnterEvent *event) {
    const Qt::DropAction action =
        dropActionForMimeData(event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void KTPreferencesTableView::dragMoveEvent(QDragMoveEvent *event) {
    const Qt::DropAction action =
        dropActionForMimeData(event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction) {
        setDropIndicatorRow(-1);
        event->ignore();
        return;
    }
    // Only a row move has a target gap. Files are handed over without a position, so the line is
    // hidden for them.
    setDropIndicatorRow(action == Qt::MoveAction ? dropRowAtPosition(event->position().toPoint())
                                                 : -1);
    event->setDropAction(action);
    event->accept();
}

void KTPreferencesTableView::dragLeaveEvent(QDragLeaveEvent *event) {
    setDropIndicatorRow(-1);
    event->accept();
}

void KTPreferencesTableView::dropEvent(QDropEvent *event) {
    // Cleared before anything can refuse the drop, so that no line stays behind.
    setDropIndicatorRow(-1);
    const Qt::DropAction action =
        dropActionForMimeData(event->mimeData(), event->possibleActions());
    if (action == Qt::IgnoreAction ||
        !acceptDrop(event->mimeData(), dropRowAtPosition(event->position().toPoint()))) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

// The line is drawn after the base class has painted, or the cells would cover it. For the gap
// after the last row it sits at that row's bottom edge; in an empty table it is at the top.
void KTPreferencesTableView::paintEvent(QPaintEvent *event) {
    QTableView::paintEvent(event);
    if (m_dropIndicatorRow < 0 || !model()) return;
    const int count = model()->rowCount();
    int y = 0;
    if (m_dropIndicatorRow < count) {
        y = rowViewportPosition(m_dropIndicatorRow);
    } else if (count > 0) {
        y = rowViewportPosition(count - 1) + rowHeight(count - 1);
    }
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}

// -1 means no line. Move events come in quick succession, so an unchanged row returns early and
// saves a repaint.
void KTPreferencesTableView::setDropIndicatorRow(int row) {
    if (m_dropIndicatorRow == row) return;
    m_dropIndicatorRow = row;
    viewport()->update();
}
