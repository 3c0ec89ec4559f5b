/*
 * Turns the compare results into a flat list of groups and works out the texts and counts of a row
 * on demand. setCompareResults() and reload() copy the sorted groups between the reset signals,
 * and the other methods read that copy. rowAt() goes through a group's items at each call, so
 * changed marks need only a repaint, not a reload.
 */
#include "views/results/ktgroupstablemodel.h"

#include "engine/ktcompareresults.h"
#include "engine/ktrequestgroup.h"
#include "foundation/ktfilesize.h"
#include "items/ktimage.h"

KTGroupsTableModel::KTGroupsTableModel(QObject *parent) : QAbstractListModel(parent) {}

void KTGroupsTableModel::setCompareResults(std::shared_ptr<KTCompareResults> results) {
    beginResetModel();
    m_results = std::move(results);
    m_groups = m_results ? m_results->sortedGroups() : KTRequestGroup::GroupList();
    endResetModel();
}

void KTGroupsTableModel::reload() {
    beginResetModel();
    m_groups = m_results ? m_results->sortedGroups() : KTRequestGroup::GroupList();
    endResetModel();
}

void KTGroupsTableModel::refresh() {
    const int rows = rowCount();
    // An empty model has no last row, and index(-1) would be invalid, so nothing is sent.
    if (rows > 0) Q_EMIT dataChanged(index(0), index(rows - 1));
}

std::shared_ptr<KTRequestGroup> KTGroupsTableModel::groupAtRow(int row) const {
    return row >= 0 && row < m_groups.size() ? m_groups[row] : nullptr;
}

KTGroupsTableRow KTGroupsTableModel::rowAt(int row) const {
    KTGroupsTableRow result;
    result.group = groupAtRow(row);
    if (!result.group) return result;
    const KTRequestGroup::ItemList items = result.group->items();
    quint64 bytes = 0;
    quint64 marked = 0;
    quint64 locked = 0;
    for (const std::shared_ptr<KTImage> &item : items) {
        // A file whose size is not known adds 0 bytes.
        bytes += item->fileSize().value_or(0);
        // Locked wins over marked, so an item is counted once and the subtraction below cannot go
        // under 0. Of 5 items with 2 marked, one of those also locked, the badge gets 1 gray, 1
        // red and 3 green.
        if (item->isLocked())
            ++locked;
        else if (item->isMarked())
            ++marked;
    }
    const quint64 count = quint64(items.size());
    // Rows count from 0, titles from 1.
    result.title = tr("Group %1").arg(row + 1);
    result.subtitle = tr("%1 photos").arg(count);
    result.subtitle2 = ktfoundation::fileSizeString(bytes);
    result.counts.green = count - marked - locked;
    result.counts.red = marked;
    result.counts.gray = locked;
    return result;
}

int KTGroupsTableModel::rowCount(const QModelIndex &parent) const {
    // The list is flat: a valid parent is a row, and rows have no children.
    if (parent.isValid()) return 0;
    return int(std::min<qsizetype>(m_groups.size(), std::numeric_limits<int>::max()));
}

QVariant KTGroupsTableModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::DisplayRole) return tr("Group %1").arg(index.row() + 1);
    if (role == Qt::ToolTipRole) {
        const KTGroupsTableRow row = rowAt(index.row());
        return row.title + QLatin1Char('\n') + row.subtitle + QLatin1Char('\n') + row.subtitle2;
    }
    return {};
}
