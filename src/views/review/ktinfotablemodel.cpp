/*
 * Serves a stored copy of label/value rows to a table view. setRows() swaps the whole set inside a
 * model reset, so attached views drop their old indexes and read again through data().
 */
#include "views/review/ktinfotablemodel.h"

void KTInfoTableModel::setRows(const KTCollection<QString, QString> &rows) {
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int KTInfoTableModel::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : int(m_rows.count());
}

// Two columns are reported even without rows, so header settings for column 0 can be made before
// the first setRows().
int KTInfoTableModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant KTInfoTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid()) return {};
    if (role == Qt::ForegroundRole && index.column() == 1 && m_valueColor.isValid())
        return m_valueColor;
    // Roles other than the colour above and the display text get an empty variant, which leaves
    // them to the view.
    if (role != Qt::DisplayRole) return {};
    if (index.column() == 0) return m_rows.keyAtIndex(index.row()).value_or(QString());
    return m_rows.objectAtIndex(index.row()).value_or(QString());
}

QVariant KTInfoTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::UserRole)
        return section == 0 ? QStringLiteral("key") : QStringLiteral("value");
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags KTInfoTableModel::flags(const QModelIndex &index) const {
    return index.isValid() ? Qt::ItemIsEnabled : Qt::NoItemFlags;
}
