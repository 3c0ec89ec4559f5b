#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QString>

#include "foundation/ktcollection.h"

// An item's properties as a read-only two-column table: labels, then values, in the order of the
// collection. Nothing in it can be selected or edited. The header's UserRole names the columns
// "key" and "value", as the tables' owners know them. The values may take a colour of their own.
//
// Threads: GUI thread only.
class KTInfoTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void setRows(const KTCollection<QString, QString> &rows);
    // The colour of the value column; an invalid colour (the default) leaves it to the view.
    void setValueColor(const QColor &color) { m_valueColor = color; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    KTCollection<QString, QString> m_rows;
    QColor m_valueColor;
};
