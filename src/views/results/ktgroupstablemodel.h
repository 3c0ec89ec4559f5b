#pragma once

#include <memory>

#include <QAbstractListModel>
#include <QString>

#include "controls/ktnumbersbadgeview.h"

class KTCompareResults;
class KTRequestGroup;

// What one row of the groups table shows: the group, "Group n", its item count, the total size
// of its files, and the badge's counts (green unmarked, red marked, gray locked).
struct KTGroupsTableRow {
    std::shared_ptr<KTRequestGroup> group;
    QString title;
    QString subtitle;
    QString subtitle2;
    KTBadgeCounts counts;
};

// One row per displayed group of the compare results. The model holds the list of groups as it
// was at the last setCompareResults() or reload(): the results change on their own (an unlink
// drops groups, a regroup replaces them), and a view must never see rows come and go without
// the model's signals, or its selection would point at rows that are gone. The counts and
// marks of a row are read afresh at each paint; refresh() repaints after marks or locks changed.
//
// GUI thread only.
class KTGroupsTableModel : public QAbstractListModel {
    Q_OBJECT

public:
    explicit KTGroupsTableModel(QObject *parent = nullptr);

    const std::shared_ptr<KTCompareResults> &compareResults() const { return m_results; }
    // Resets the model; null shows no rows.
    void setCompareResults(std::shared_ptr<KTCompareResults> results);
    // Takes the results' groups again: they may have changed in number and order.
    void reload();
    // The groups' items changed their marks or locks.
    void refresh();

    // The group of `row`; null outside the rows.
    std::shared_ptr<KTRequestGroup> groupAtRow(int row) const;
    // Everything the row shows; an empty record outside the rows.
    KTGroupsTableRow rowAt(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // The title as the display role, the title and subtitles as the tool tip.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    std::shared_ptr<KTCompareResults> m_results;
    QList<std::shared_ptr<KTRequestGroup>> m_groups;
};
