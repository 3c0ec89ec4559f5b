#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QTableView>
#include <QUrl>

#include "foundation/ktindexset.h"

class QMimeData;

// A table of the preferences whose rows the user reorders by dragging them and, where its owner
// takes them, onto which files are dropped from the file manager.
//
// Dragged rows travel as a row list in a private MIME type that the owner names; only a drag
// that this very view started is taken, so a row list from another table, or the same type
// written by another program, is refused. Files arrive as "text/uri-list" and are taken as Copy
// or Link, never Move: a file manager may delete what it moved, and the list only names the
// folders. A drop onto a row counts as a drop above it; below the last row it lands at the end.
//
// Threads: GUI thread only.
class KTPreferencesTableView : public QTableView {
    Q_OBJECT

public:
    // Moves the rows to stand before `row` and answers their new rows, which become the
    // selection. The owner reloads its model in it.
    using RowsMover = std::function<KTIndexSet(const KTIndexSet &rows, qint64 row)>;
    // Takes dropped file URLs; false refuses the drop.
    using FilesAcceptor = std::function<bool(const QList<QUrl> &urls)>;

    explicit KTPreferencesTableView(QWidget *parent = nullptr);

    // The private type that carries dragged rows. Rows can be dragged only once both the type
    // and a mover are set.
    QString rowsMimeType() const { return m_rowsMimeType; }
    void setRowsMimeType(const QString &type);
    void setRowsMover(RowsMover mover);
    // Without an acceptor dropped files are refused.
    void setFilesAcceptor(FilesAcceptor acceptor);

    // The drag data of `rows`, as a drag from this view carries it. The caller owns it.
    QMimeData *mimeDataForRows(const KTIndexSet &rows) const;
    // The action a drop of `mime` would be taken with, among `possible`; Qt::IgnoreAction when
    // it would be refused.
    Qt::DropAction dropActionForMimeData(const QMimeData *mime, Qt::DropActions possible) const;
    // Takes the drop of `mime` above `row` (files: at the end). False when refused. Rows out of
    // range in a row list are left out; a list with none left is refused.
    bool acceptDrop(const QMimeData *mime, int row);
    // The row a drop at `position` (viewport coordinates) lands above.
    int dropRowAtPosition(const QPoint &position) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isOwnRowsDrag(const QMimeData *mime) const;
    // The rows of an own drag that exist in the model; empty for data that cannot be read.
    KTIndexSet rowsInMimeData(const QMimeData *mime) const;
    void setDropIndicatorRow(int row);

    QString m_rowsMimeType;
    RowsMover m_rowsMover;
    FilesAcceptor m_filesAcceptor;
    // The row the drop indicator stands above while a drag of rows hovers; -1 for none.
    int m_dropIndicatorRow = -1;
};
