#pragma once

#include <memory>

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSplitter>
#include <QToolButton>

#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktbrowserviewdelegate.h"
#include "browser/ktpreviewpanelcontroller.h"
#include "views/ktpreviewpanelhostview.h"
#include "views/ktstagecontrollerbase.h"
#include "views/results/ktchartview.h"
#include "views/results/ktgroupstableview.h"
#include "views/review/ktfacetofaceviewcontroller.h"
#include "views/review/ktonebyoneviewcontroller.h"

class KTRequestGroup;
class KTResourceManager;

// The Results stage's presentation for the one-photo and the two-photo view modes: the list of
// groups with the ring chart and the status line on the left; on the right the selected group's
// items in a one-row strip, and above it the child area that shows the chosen item (one-photo)
// or pair (two-photo). Choosing a group selects item 0 (one-photo) or the pair 0 and 1, item 0
// on the left (two-photo). Made by the Results stage for one view mode; showOneImageMode() or
// showTwoImageMode() is called once, before the view is shown.
//
// The two-photo mode shows its pair in a KTFaceToFaceViewController: its arrows move the pair
// through the strip, a click on a picture toggles that item's mark, and its info-panel and
// path-bar settings are the presentation's. The one-photo mode shows the chosen item in a
// KTOneByOneViewController, whose arrows step through the strip.
//
// The preview panel takes the strip's chosen item (one-photo) or pair (two-photo) from the
// presentation, found from the focus widget upward through its root view.
//
// The side-by-side divider keeps the groups pane 220 to 320 points wide, the stacked one keeps
// the strip 150 to 278 points high; neither pane folds away, and a window resize changes only
// the child area. Nothing of the dividers is stored.
//
// Its definitions are split by part: ktgroupstablelayout.cpp lays out the panes,
// ktgroupstableselection.cpp keeps the group, the pair and the keys that move them,
// ktgroupstablecommands.cpp holds the commands and the menus, ktgroupstablestatus.cpp the chart
// area; the rest (life cycle, child views, strip data) is in ktgroupstableviewcontroller.cpp.
//
// Ownership: the Results stage owns it. Threads: GUI thread only.
class KTGroupsTableViewController : public KTStageControllerBase,
                                    public KTBrowserViewDataSource,
                                    public KTBrowserViewDelegate,
                                    public KTPreviewPanelController,
                                    public KTFaceToFaceViewControllerDelegate,
                                    public KTOneByOneViewControllerDelegate {
    Q_OBJECT
    Q_PROPERTY(bool chartViewVisible READ isChartViewVisible WRITE setChartViewVisible)
    Q_PROPERTY(bool infoPanelVisible READ isInfoPanelVisible WRITE setInfoPanelVisible NOTIFY
                   infoPanelVisibleChanged)
    Q_PROPERTY(bool pathBarVisible READ isPathBarVisible WRITE setPathBarVisible NOTIFY
                   pathBarVisibleChanged)

public:
    // `manager` answers the thumbnail requests; null means the default manager. Not owned.
    explicit KTGroupsTableViewController(KTMainController *mainController,
                                         KTResourceManager *manager = nullptr,
                                         QObject *parent = nullptr);
    ~KTGroupsTableViewController() override;

    // Shows the current results when they are not the ones on screen, then the chart and the
    // status line.
    void ktViewWillAppear(bool animated) override;
    // The group list takes the focus; an open preview follows this presentation.
    void ktViewDidAppear(bool animated) override;
    void ktViewWillDisappear(bool animated) override;
    void ktViewDidDisappear(bool animated) override;

    void showOneImageMode();
    void showTwoImageMode();
    bool isTwoImageMode() const { return m_twoImageMode; }

    // The setting "DHResultsChartViewIsVisible".
    bool isChartViewVisible() const;
    void setChartViewVisible(bool visible);

    // The info panel of the one-photo view ("DHResultsOneImageViewIsInfoVisible") or of the
    // two-photo view ("DHResultsTwoImageViewIsInfoVisible"), by the mode; setting a new value
    // stores it and emits infoPanelVisibleChanged().
    bool isInfoPanelVisible() const override;
    void setInfoPanelVisible(bool visible) override;
    // The path bar's setting, shared with the stages ("DHShowsPathBar"); setting a new value
    // stores it and emits pathBarVisibleChanged().
    void setPathBarVisible(bool visible) override;

    // Stage queries.
    bool isZoomEnabled() const override { return false; }
    bool hasSelectedItems() const override;
    quint64 numberOfSelectedItems() const override;
    std::shared_ptr<KTImage> firstSelectedItem() const override;
    std::shared_ptr<KTImage> lastSelectedItem() const override;
    KTImageList selectedItems() const override;
    // The strip's primary selection, as an index in the group; -1 without one.
    qint64 firstSelectedItemIndex() const;
    // The selected group's row; -1 without one.
    qint64 firstSelectedGroupIndex() const;
    // Selects group `groupIndex` (clamped to the last group; the first for an out-of-range
    // value) and in its strip item `index` (clamped to its last item), so a reload after a
    // change keeps the user about where they were. Without groups the strip and child empty.
    void selectItemAtIndex(quint64 index, quint64 groupIndex) override;

    // Hooks of the stage base.
    void controllerDidChangeItems(const std::optional<KTImageList> &items) override;
    void controllerDidRemoveItems(const KTImageList &items) override;
    void controllerDidChangeOrder() override;
    void containerDidChangeOrder(const KTNotification &) override {}

    // The results were regrouped or replaced: reloads the rows and selects group `groupIndex`
    // as selectItemAtIndex() does.
    void reloadResults(quint64 itemIndex, quint64 groupIndex);

    // Pair navigation of the two-photo mode: one item on or back, across group boundaries.
    bool canSelectNextPair() const;
    bool canSelectPrevPair() const;
    void selectNextPair();
    void selectPrevPair();

    // Commands of the selected groups and of the strip's alternate item.
    void markSelectedGroups();
    void markSelectedGroupsExceptSelectedItems();
    void markAlternateSelectedItems();
    void unmarkAlternateSelectedItems();
    void lockAlternateSelectedItems();
    void unlockAlternateSelectedItems();
    // The two-photo mode's left and right item: unmarked when marked, else marked (a locked
    // item stays unmarked); nothing without that item.
    bool canToggleMarkLeftImage() const;
    bool canToggleMarkRightImage() const;
    void toggleMarkLeftImage();
    void toggleMarkRightImage();

    bool validateCommand(const QByteArray &command, QAction *item) override;

    // The sort menu: an entry's tag goes under "DHResultsSortDirection" for 100 and 101 and
    // under "DHResultsSortKind" otherwise (the Results stage re-sorts on the change); an entry is
    // on when its tag is the stored value of its key.
    void sortDidChange(QObject *sender);
    void updateSortPopup();
    QToolButton *sortPopup() const { return m_sortPopup; }

    // The status line's and the chart label's texts.
    QString statusText() const;
    QString chartLabelText() const;
    void updateChartView();
    void updateStatusBar();

    // Strip data source and delegate.
    qint64 numberOfGroupsInBrowserView(KTBrowserView *view) override;
    qint64 browserViewNumberOfItemsInGroup(KTBrowserView *view, qint64 groupIndex) override;
    std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *view, qint64 index,
                                                          qint64 groupIndex) override;
    void browserViewUpdateGroup(KTBrowserView *, KTBrowserGroup &, qint64) override {}
    void browserViewUpdateItem(KTBrowserView *, KTBrowserItem &, qint64, qint64) override {}
    void browserViewMoveToTrashItems(KTBrowserView *view,
                                     const QList<std::shared_ptr<KTBrowserItem>> &items) override;
    // Copying or dragging strip items writes their file paths (items without one skipped).
    bool writesItemsToPasteboard() const override { return true; }
    quint64 browserViewWriteItemsToPasteboard(KTBrowserView *view,
                                              const QList<std::shared_ptr<KTBrowserItem>> &items,
                                              QMimeData &pasteboard) override;
    void browserViewSelectionDidChange(KTBrowserView *view) override;
    void browserViewCellWasDoubleClickedAtIndex(KTBrowserView *view, qint64 index) override;
    // Shows the context menu of the strip (only with a selection), its source-dependent entries
    // prepared for the selection.
    void browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64 index,
                                               QMouseEvent *event) override;
    QMenu *imageBrowserContextMenu() const { return m_imageBrowserContextMenu; }
    // Shows, hides and validates the context menu's entries for the selection and the mode.
    void prepareContextMenu();

    // The preview panel: the one item (one-photo) or the pair, left then right (two-photo);
    // nothing without them. Keys pressed in the panel are this presentation's keys.
    qsizetype numberOfPreviewItems() const override;
    std::shared_ptr<const KTBrowserItemInterface> previewItemAtIndex(
        qsizetype index) const override;
    bool previewPanelHandleKeyEvent(KTPreviewPanel &panel, QKeyEvent &event) override;

    // The two-photo view's clicks: an arrow moves the primary item of the pair when it was
    // clicked, else the alternate one; a picture toggles its item's mark; the stripe does nothing.
    void faceToFaceControllerDidClickLeftArrowOnItem(KTFaceToFaceViewController *controller,
                                                     const std::shared_ptr<KTImage> &item) override;
    void faceToFaceControllerDidClickRightArrowOnItem(
        KTFaceToFaceViewController *controller, const std::shared_ptr<KTImage> &item) override;
    void faceToFaceControllerDidClickPreviewOfItem(KTFaceToFaceViewController *controller,
                                                   const std::shared_ptr<KTImage> &item) override;
    // A click on the stripe of the alternate item swaps the pair's roles (the item on the left
    // stays there); the primary item's stripe does nothing.
    void faceToFaceControllerDidClickStripeBadgeOfItem(
        KTFaceToFaceViewController *controller, const std::shared_ptr<KTImage> &item) override;

    // KTOneByOneViewControllerDelegate: the arrows step through the strip, a click on the
    // picture toggles the item's mark.
    void oneByOneControllerDidClickLeftArrow(KTOneByOneViewController *controller) override;
    void oneByOneControllerDidClickRightArrow(KTOneByOneViewController *controller) override;
    void oneByOneControllerDidClickPreviewOfItem(KTOneByOneViewController *controller,
                                                 const std::shared_ptr<KTImage> &item) override;
    void oneByOneControllerDidClickStripeBadgeOfItem(KTOneByOneViewController *,
                                                     const std::shared_ptr<KTImage> &) override {}

    // The parts, for the Results stage's tests and the screenshots.
    KTGroupsTableView *groupsTable() const { return m_groupTable; }
    KTBrowserView *imageBrowser() const { return m_imageBrowser; }
    KTChartView *chartView() const { return m_chartView; }
    QToolButton *chartButton() const { return m_toggleChartViewButton; }
    QLabel *statusLabel() const { return m_statusLabel; }
    // The two-photo view; null in the one-photo mode.
    KTFaceToFaceViewController *faceToFaceController() const { return m_faceToFaceController; }
    // The one-photo view; null in the two-photo mode.
    KTOneByOneViewController *oneByOneController() const { return m_oneByOneController; }
    // The side-by-side split (groups | strip and child) and the stacked one (child / strip).
    QSplitter *verticalSplitView() const { return m_verticalSplitView; }
    QSplitter *horizontalSplitView() const { return m_horizontalSplitView; }
    // The item the child area shows (the left one of a pair); null when none.
    std::shared_ptr<KTImage> childItem() const { return m_leftItem; }
    // The pair's right item; null in the one-photo mode and without a pair.
    std::shared_ptr<KTImage> childRightItem() const { return m_rightItem; }

Q_SIGNALS:
    // The strip's selection changed: the Results stage updates its toolbar.
    void selectedItemsChanged();
    void infoPanelVisibleChanged(bool visible);
    void pathBarVisibleChanged(bool visible);

protected:
    // Keys of the group list: Left and Right step through the strip (with Alt, the alternate
    // item of the pair); Space opens or closes the preview (with Alt, full screen). Up and Down
    // are the list's own.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The keys above; true when the key was one of them.
    bool handleKey(const QKeyEvent &key);
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    void tableViewSelectionDidChange();
    void updateChartViewVisibility();
    void makeContextMenu();
    // Puts the two-photo view in the child area, or takes it away, by the mode.
    void installChildForMode();
    KTComparatorType comparatorType() const;
    // The one place that fills the child area: swapped for the one- and two-photo views later.
    void showItemsInChild(const std::shared_ptr<KTImage> &left,
                          const std::shared_ptr<KTImage> &right);
    // A visible preview panel looks for its controller again (the selection moved on).
    static void updatePreviewPanelController();
    const QString &infoPanelVisibleKey() const;
    std::shared_ptr<KTImage> alternateFirstSelectedItem() const;
    // The selected group of the results; null without one.
    std::shared_ptr<KTRequestGroup> selectedGroup() const;
    // The strip's left-of-pair index (the smaller of the two selections) and its item count.
    qint64 pairStart() const;

    KTResourceManager &m_manager;
    bool m_twoImageMode = false;
    QPointer<KTGroupsTableView> m_groupTable;
    QPointer<KTBrowserView> m_imageBrowser;
    QPointer<KTChartView> m_chartView;
    QPointer<QWidget> m_chartArea;
    QPointer<QToolButton> m_toggleChartViewButton;
    QPointer<QToolButton> m_sortPopup;
    QPointer<QLabel> m_statusLabel;
    QPointer<QLabel> m_statusChartViewLabel;
    QPointer<KTPreviewPanelHostView> m_rootView;
    QPointer<QSplitter> m_verticalSplitView;
    QPointer<QSplitter> m_horizontalSplitView;
    QPointer<QWidget> m_childContainerView;
    QPointer<KTFaceToFaceViewController> m_faceToFaceController;
    QPointer<KTOneByOneViewController> m_oneByOneController;
    QPointer<QMenu> m_imageBrowserContextMenu;
    std::shared_ptr<KTImage> m_leftItem;
    std::shared_ptr<KTImage> m_rightItem;

    // The child view of the mode; null before the view is loaded.
    KTViewController *childController() const {
        if (m_faceToFaceController) return m_faceToFaceController;
        return m_oneByOneController;
    }
};
