#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QToolButton>

#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktbrowserviewdelegate.h"
#include "views/ktinfopanesplitter.h"
#include "views/ktstagecontrollerbase.h"

class KTInfoPanelController;
class KTPathBarHost;
class KTPathBarMenu;
class KTPathControl;
class QLabel;
class QMenu;
class QPushButton;

// A stage whose photos are one thumbnail browser, with the info panel on its right and the path
// bar under both: the Photo List, Marked Photos and all groups. The selection is the browser's;
// the info panel previews its first item and the path bar shows where it lies; the info pane
// follows the stage's own stored setting, the path bar the shared one. The stage is the browser's
// data source and delegate: trashing, copying to the clipboard, the context menu, selecting by
// marks or location and the sort pop-up work alike in every such stage. A stage that lists its
// photos in one group (the Photo List, Marked Photos) answers numberOfListedItems() and
// listedItemAtIndex(), and the browser's groups, items and selection follow from them.
//
// Ownership: the browser, the panes and the info panel live in the stage's view; the info
// panel's controller and the path bar's menu are the stage's children. Threads: GUI thread only.
class KTBrowserStageController : public KTStageControllerBase,
                                 public KTBrowserViewDataSource,
                                 public KTBrowserViewDelegate {
    Q_OBJECT
public:
    // The info panel is between these widths while it is open.
    static constexpr int kInfoPanelMinimumWidth = KTInfoPaneSplitter::kInfoPaneMinimumWidth;
    static constexpr int kInfoPanelMaximumWidth = KTInfoPaneSplitter::kInfoPaneMaximumWidth;

    ~KTBrowserStageController() override;

    // The browser and what surrounds it; null before the view is loaded.
    KTBrowserView *imageBrowser() const { return m_imageBrowser; }
    KTInfoPaneSplitter *horizontalSplitView() const { return m_horizontalSplitView; }
    QWidget *infoPanelContainerView() const { return m_infoPanelContainerView; }
    QWidget *pathBarView() const { return m_pathBarView; }
    KTPathControl *pathControl() const { return m_pathControl; }
    KTPathBarMenu *pathBarMenu() const { return m_pathBarMenu; }
    KTInfoPanelController *infoPanelController() const { return m_infoPanelController; }
    // The distance the path bar stands below its place: 0 shown, minus its height hidden.
    int pathBarBottomOffset() const { return m_pathBarBottomOffset; }
    // The sort pop-up, the info button and the browser's context menu; null until the stage
    // makes them.
    QPushButton *sortPopup() const { return m_sortPopup; }
    QToolButton *infoButton() const { return m_infoButton; }
    QMenu *imageBrowserContextMenu() const { return m_imageBrowserContextMenu; }

    // Presentation state.
    bool isInfoPanelVisible() const override;
    void setInfoPanelVisible(bool visible) override;
    void setPathBarVisible(bool visible) override;
    void updatePathBarConstraints();
    bool isZoomEnabled() const override { return true; }
    double zoomValue() const override;
    void setZoomValue(double value) override;

    // Selection, from the browser.
    bool hasSelectedItems() const override;
    quint64 numberOfSelectedItems() const override;
    qint64 firstSelectedItemIndex() const;
    qint64 lastSelectedItemIndex() const;
    qint64 firstSelectedGroupIndex() const;
    qint64 lastSelectedGroupIndex() const;
    std::shared_ptr<KTImage> firstSelectedItem() const override;
    std::shared_ptr<KTImage> lastSelectedItem() const override;
    KTImageList selectedItems() const override;
    // Clamped to the last listed item, without a selection notice; KTNotFound in either index
    // selects nothing.
    void selectItemAtIndex(quint64 index, quint64 groupIndex) override;

    // The one group of a stage that lists its photos so: its size and its item at `index` (null
    // out of range). Nothing in the base.
    virtual qsizetype numberOfListedItems() { return 0; }
    virtual std::shared_ptr<KTImage> listedItemAtIndex(qsizetype index) {
        (void)index;
        return nullptr;
    }
    // KTBrowserViewDataSource for such a stage: the listed items in one group, none when there
    // are none; groups and items have nothing to update.
    qint64 numberOfGroupsInBrowserView(KTBrowserView *view) override;
    qint64 browserViewNumberOfItemsInGroup(KTBrowserView *view, qint64 groupIndex) override;
    std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *view, qint64 index,
                                                          qint64 groupIndex) override;
    void browserViewUpdateGroup(KTBrowserView *, KTBrowserGroup &, qint64) override {}
    void browserViewUpdateItem(KTBrowserView *, KTBrowserItem &, qint64, qint64) override {}

    // While the info panel shows, it previews the first selected item (none: "No photo
    // selected"); while it is folded away it keeps what it had.
    virtual void updateInfoPanel();
    // The selected items' place while the path bar shows; nothing while it is hidden.
    void updatePathBar();
    // Reloads the browser and selects again at the first selected item's group and place,
    // clamped by selectItemAtIndex().
    void reloadBrowserKeepingSelection();
    // "Dupehound - " and the stage's name.
    void updateWindowTitle();
    // An open preview window follows the browser in front.
    static void updatePreviewPanel();

    // The browser takes the keys and the preview window follows it.
    void ktViewDidAppear(bool animated) override;
    // The pop-up's title is that of the stored sort kind; a kind without an entry leaves it.
    void updateSortPopup();
    // Sorts the stage's items by its sort settings; runs whenever either changes once the stage
    // follows its settings. Nothing in the base.
    virtual void sortItems() {}
    // The stored sort kind and whether it ascends; nothing without the main window's controller.
    struct SortSetting {
        int kind;
        bool ascending;
    };
    std::optional<SortSetting> storedSort() const;

    // Commands; each selecting one replaces the selection.
    void selectMarkedPhotos();
    // Selects the photos at the place of the first selected one; an item whose source is not
    // known yet has no location, so nothing stays selected then.
    virtual void selectPhotosAtTheSameLocation();
    // The action of the sort pop-up's entries: stores the tag of `sender` (a QAction) as the
    // sort direction or kind; the stage sorts when the setting changes.
    void sortDidChange(QObject *sender);
    // Shows or hides the context menu's source-dependent entries for the selection; what a
    // right click does before the menu pops up.
    virtual void prepareContextMenu();
    // Answers the selecting and sorting commands, then the shared ones.
    bool validateCommand(const QByteArray &command, QAction *item) override;

    // KTBrowserViewDataSource: the photos behind the items go to the Trash, resp. to the
    // clipboard as their file paths.
    void browserViewMoveToTrashItems(KTBrowserView *view,
                                     const QList<std::shared_ptr<KTBrowserItem>> &items) override;
    bool writesItemsToPasteboard() const override { return true; }
    quint64 browserViewWriteItemsToPasteboard(KTBrowserView *view,
                                              const QList<std::shared_ptr<KTBrowserItem>> &items,
                                              QMimeData &pasteboard) override;

    // KTBrowserViewDelegate: the stage follows the selection; the browser's scale is stored under
    // the zoom key of setUpBrowser() and announced; with a selection, a right click pops the
    // context menu up where the user clicked.
    void browserViewSelectionDidChange(KTBrowserView *view) override;
    void browserViewScaleDidChange(KTBrowserView *view) override;
    void browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64 index,
                                               QMouseEvent *event) override;

Q_SIGNALS:
    // The info panel was opened or collapsed, also by dragging the divider.
    void infoPanelVisibleChanged(bool visible);

protected:
    // `infoPanelVisibleKey`: the stage's setting for whether the info panel shows;
    // `sortKindKey` and `sortDirectionKey`: its sort settings.
    KTBrowserStageController(KTMainController *mainController, QString infoPanelVisibleKey,
                             QString sortKindKey, QString sortDirectionKey, QObject *parent);

    // Made once from loadView(): `content` (the browser, or a pane that holds it) beside the
    // info pane, the path-bar strip under both. Returns the pane to lay out.
    QWidget *makeBrowserPane(KTBrowserView *browser, QWidget *content, QWidget *parent);
    // The view a stage's loadView() returns: the pane `makeArea` makes (around makeBrowserPane())
    // above the bar `makeBar` makes, each made with the view as its parent.
    static QWidget *makeStageView(const std::function<QWidget *(QWidget *view)> &makeArea,
                                  const std::function<QWidget *(QWidget *view)> &makeBar);
    // From ktViewDidLoad(): the browser on the light background within the zoom range, at the
    // zoom stored under `zoomKey` (not a number: 0.7; out of range: held within it), with the
    // stage as its data source and delegate.
    void setUpBrowser(const QString &zoomKey);
    // From ktViewDidLoad(): the info panel in its pane, open or folded by the setting.
    void loadInfoPanel();
    // The parts of a stage's bar, each a child of `bar`: the sort pop-up with the sort menu; the
    // "Info" button, which opens and folds the info panel and stays checked with it; the centred
    // label of the status line.
    QPushButton *makeSortPopup(QWidget *bar);
    QToolButton *makeInfoButton(QWidget *bar);
    static QLabel *makeStatusLabel(QWidget *bar);
    // From then on, a change of the stage's sort settings sorts again and retitles the pop-up,
    // and one of the path bar's display type shows the path again.
    void followSettings();

    QPointer<KTBrowserView> m_imageBrowser;
    KTInfoPaneSplitter *m_horizontalSplitView = nullptr;
    QWidget *m_infoPanelContainerView = nullptr;
    KTPathBarHost *m_pathBarHost = nullptr;
    QWidget *m_pathBarView = nullptr;
    KTPathControl *m_pathControl = nullptr;
    KTPathBarMenu *m_pathBarMenu = nullptr;
    KTInfoPanelController *m_infoPanelController = nullptr;
    QPointer<QToolButton> m_infoButton;
    int m_pathBarBottomOffset = 0;
    QPushButton *m_sortPopup = nullptr;
    QMenu *m_imageBrowserContextMenu = nullptr;

private:
    void infoPaneVisibilityDidChange(bool visible);
    void userDefaultsDidChange(const QString &key);

    QString m_infoPanelVisibleKey;
    QString m_zoomKey;
    QString m_sortKindKey;
    QString m_sortDirectionKey;
};
