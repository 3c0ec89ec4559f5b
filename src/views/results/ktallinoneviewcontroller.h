#pragma once

#include <memory>

#include <QPointer>

#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktbrowserviewdelegate.h"
#include "foundation/ktindexset.h"
#include "views/ktinfopanesplitter.h"
#include "views/ktstagecontrollerbase.h"

class KTInfoPanelController;
class KTPathBarHost;
class KTPathBarMenu;
class KTPathControl;
class QLabel;
class QMenu;
class QPushButton;

// The Results stage's view of every displayed group at once: one browser with a header above
// each group (its number, its photo count, and its size and marked size, or for series of shots
// the capture date of its first photo), the info panel on the right, the path bar below and a
// status line. The user selects across groups, marks whole groups, swaps marks and sorts.
//
// The presentation keeps no list of its own: the browser asks the current results for groups
// and items at every reload.
//
// Made by the Results stage for the all-groups mode and released when the mode changes.
// Ownership: owned by the Results stage. Threads: GUI thread only.
class KTAllInOneViewController : public KTStageControllerBase,
                                 public KTBrowserViewDataSource,
                                 public KTBrowserViewDelegate {
    Q_OBJECT
public:
    explicit KTAllInOneViewController(KTMainController *mainController, QObject *parent = nullptr);
    ~KTAllInOneViewController() override;

    void ktViewWillAppear(bool animated) override;
    void ktViewDidAppear(bool animated) override;

    // The parts of the view; null before it is loaded.
    KTBrowserView *imageBrowser() const { return m_imageBrowser; }
    KTInfoPaneSplitter *horizontalSplitView() const { return m_horizontalSplitView; }
    QWidget *infoPanelContainerView() const { return m_infoPanelContainerView; }
    QWidget *pathBarView() const { return m_pathBarView; }
    KTPathControl *pathControl() const { return m_pathControl; }
    KTPathBarMenu *pathBarMenu() const { return m_pathBarMenu; }
    KTInfoPanelController *infoPanelController() const { return m_infoPanelController; }
    int pathBarBottomOffset() const { return m_pathBarBottomOffset; }
    QLabel *statusLabel() const { return m_statusLabel; }
    QPushButton *sortPopup() const { return m_sortPopup; }
    QMenu *imageBrowserContextMenu() const { return m_imageBrowserContextMenu; }

    // Presentation state.
    // "DHResultsAllImageViewIsInfoVisible".
    bool isInfoPanelVisible() const override;
    void setInfoPanelVisible(bool visible) override;
    void setPathBarVisible(bool visible) override;
    void updatePathBarConstraints();
    bool isZoomEnabled() const override { return true; }
    double zoomMin() const override { return 0.5; }
    double zoomMax() const override { return 1.0; }
    // "DHResultsAllImageViewZoom"; the browser follows the setting wherever it is written.
    double zoomValue() const override;
    void setZoomValue(double value) override;

    // Selection, from the browser; item indexes count within their group.
    bool hasSelectedItems() const override;
    quint64 numberOfSelectedItems() const override;
    qint64 firstSelectedItemIndex() const;
    qint64 lastSelectedItemIndex() const;
    qint64 firstSelectedGroupIndex() const;
    qint64 lastSelectedGroupIndex() const;
    KTIndexSet selectedGroupsIndexes() const;
    std::shared_ptr<KTImage> firstSelectedItem() const override;
    std::shared_ptr<KTImage> lastSelectedItem() const override;
    KTImageList selectedItems() const override;
    // Clamped to the last group and to that group's last item; nothing is selected without
    // groups, in an empty group or for KTNotFound in either index.
    void selectItemAtIndex(quint64 index, quint64 groupIndex) override;

    // Hooks.
    void containerDidChangeOrder(const KTNotification &notification) override;
    void controllerDidChangeItems(const std::optional<KTImageList> &items) override;
    // Both reload and keep the selection at the same group and position, clamped.
    void controllerDidRemoveItems(const KTImageList &items) override;
    void controllerDidChangeOrder() override;
    void controllerDidChangeSelection() override;

    // Refreshing.
    void reloadKeepingSelection();
    void updateInfoPanel();
    void updatePathBar();
    void updateStatusBar();
    void updateSortPopup();

    // Commands; the marking ones change the marks through the item container.
    void markSelectedGroups();
    void markSelectedGroupsExceptSelectedItems();
    // Marks the unmarked selected items and unmarks the marked ones; a locked item stays
    // unmarked.
    void swapMarkedAndUnmarked();
    void selectMarkedPhotos();
    void selectPhotosAtTheSameLocation();
    // The action of the sort pop-up's entries: the tag of `sender` (a QAction).
    void sortDidChange(QObject *sender);

    bool validateCommand(const QByteArray &command, QAction *item) override;

    // The header texts of group `groupIndex` of the current results.
    void fillGroupHeader(KTBrowserGroup &group, qint64 groupIndex) const;

    // KTBrowserViewDataSource.
    qint64 numberOfGroupsInBrowserView(KTBrowserView *view) override;
    qint64 browserViewNumberOfItemsInGroup(KTBrowserView *view, qint64 groupIndex) override;
    std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *view, qint64 index,
                                                          qint64 groupIndex) override;
    void browserViewUpdateGroup(KTBrowserView *view, KTBrowserGroup &group,
                                qint64 groupIndex) override;
    void browserViewUpdateItem(KTBrowserView *view, KTBrowserItem &item, qint64 index,
                               qint64 groupIndex) override;
    QString messageStringForEmptyBrowserView(KTBrowserView *view, QImage *image,
                                             KTTextAttributes *attributes) override;
    void browserViewMoveToTrashItems(KTBrowserView *view,
                                     const QList<std::shared_ptr<KTBrowserItem>> &items) override;
    bool writesItemsToPasteboard() const override { return true; }
    quint64 browserViewWriteItemsToPasteboard(KTBrowserView *view,
                                              const QList<std::shared_ptr<KTBrowserItem>> &items,
                                              QMimeData &pasteboard) override;

    // KTBrowserViewDelegate.
    void browserViewSelectionDidChange(KTBrowserView *view) override;
    void browserViewScaleDidChange(KTBrowserView *view) override;
    void browserViewCellWasDoubleClickedAtIndex(KTBrowserView *view, qint64 index) override;
    void browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64 index,
                                               QMouseEvent *event) override;
    // Shows or hides the context menu's source-dependent entries and validates the others.
    void prepareContextMenu();

Q_SIGNALS:
    // The selection changed: the Results stage updates its toolbar.
    void selectedItemsChanged();
    void zoomValueChanged(double value);
    // The info panel was opened or collapsed, also by dragging the divider.
    void infoPanelVisibleChanged(bool visible);

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    QWidget *makeBrowserPane(QWidget *parent);
    QWidget *makeStatusBar(QWidget *parent);
    void makeContextMenu();
    void infoPaneVisibilityDidChange(bool visible);
    void userDefaultsDidChange(const QString &key);
    void updatePreviewPanel();
    KTImageList itemsOfSelectedGroups() const;

    QPointer<KTBrowserView> m_imageBrowser;
    KTInfoPaneSplitter *m_horizontalSplitView = nullptr;
    QWidget *m_infoPanelContainerView = nullptr;
    KTPathBarHost *m_pathBarHost = nullptr;
    QWidget *m_pathBarView = nullptr;
    KTPathControl *m_pathControl = nullptr;
    KTPathBarMenu *m_pathBarMenu = nullptr;
    KTInfoPanelController *m_infoPanelController = nullptr;
    int m_pathBarBottomOffset = 0;
    QLabel *m_statusLabel = nullptr;
    QPushButton *m_sortPopup = nullptr;
    QMenu *m_imageBrowserContextMenu = nullptr;
};
