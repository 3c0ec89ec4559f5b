#pragma once

#include <QStyledItemDelegate>

// Draws a row's icon (its DecorationRole) left of its text: the icon at 4, 2 from the cell's
// top-left corner at the view's icon size, in the icon's Selected mode while the row is
// selected (a model offers the selected picture by adding it to the icon in that mode), and the
// text from 2 right of the icon. A row without an icon draws and edits like a plain row.
//
// GUI thread only.
class KTImageTextDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit KTImageTextDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

    // Where the icon and the text of a row lie within the row's rectangle `cell`.
    static QRect iconRect(const QRect &cell, const QSize &iconSize);
    static QRect textRect(const QRect &cell, const QSize &iconSize);
};
