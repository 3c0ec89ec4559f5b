#pragma once

#include <memory>

#include <QListView>

#include "views/results/ktgroupstabledelegate.h"
#include "views/results/ktgroupstablemodel.h"
#include "views/results/ktgroupthumbnails.h"

class KTCompareResults;
class KTResourceManager;

// The list of result groups: one painted row per group (KTGroupsTableDelegate) over a
// KTGroupsTableModel, single selection. A row's picture is asked for when the row is painted
// without one, and the request is cancelled as soon as the row scrolls out of view (or the rows
// are reloaded), so only the rows on screen ever wait for a thumbnail.
//
// GUI thread only. The resource manager is not owned and outlives the view.
class KTGroupsTableView : public QListView {
    Q_OBJECT

public:
    explicit KTGroupsTableView(KTResourceManager &manager, QWidget *parent = nullptr);

    KTGroupsTableModel &groupsModel() { return m_model; }
    KTGroupThumbnails &thumbnails() { return m_thumbnails; }

    // The selected row; -1 without one.
    int selectedRow() const;
    // Selects the row (making it current) and scrolls it into view; -1 clears the selection.
    void selectRow(int row);

    // The first and last row that intersect the viewport; (-1, -1) without rows.
    std::pair<int, int> visibleRows() const;

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void cancelRequestsOfHiddenRows();
    void groupImageChanged(const KTRequestGroup *group);

    KTGroupThumbnails m_thumbnails;
    KTGroupsTableModel m_model;
    KTGroupsTableDelegate m_delegate;
};
