#pragma once

#include <memory>

#include <QAbstractButton>
#include <QPointer>
#include <QString>

#include "browser/ktbrowserview.h"
#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktbrowserviewdelegate.h"
#include "views/ktinfopanesplitter.h"
#include "views/ktstagecontrollerbase.h"

class KTInfoPanelController;
class KTPathBarHost;
class KTPathBarMenu;
class KTPathControl;
class QMenu;
class QPushButton;

// A stage whose photos are one thumbnail browser, with the info panel on its right and the path
// bar under both: the Photo List, Marked Photos and all groups. The selection is the browser's;
// the info panel previews its first item and the path bar shows where it lies; the info pane
// follows the stage's own stored setting, the path bar the shared one. The stage is the browser's
// data source and delegate: trashing, copying to the clipboard, the context menu, selecting by
// marks or location and the sort pop-up work alike in every such stage.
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
    // The sort pop-up and the browser's context menu; null until the stage makes them.
    QPushButton *sortPopup() const { return m_sortPopup; }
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

    // KTBrowserViewDelegate: with a selection, pops the context menu up where the user clicked.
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
    // From ktViewDidLoad(): the info panel in its pane, open or folded by the setting.
    void loadInfoPanel();
    // The button that shows whether the info panel is open; kept checked with it.
    void setInfoButton(QAbstractButton *button) { m_infoButton = button; }

    QPointer<KTBrowserView> m_imageBrowser;
    KTInfoPaneSplitter *m_horizontalSplitView = nullptr;
    QWidget *m_infoPanelContainerView = nullptr;
    KTPathBarHost *m_pathBarHost = nullptr;
    QWidget *m_pathBarView = nullptr;
    KTPathControl *m_pathControl = nullptr;
    KTPathBarMenu *m_pathBarMenu = nullptr;
    KTInfoPanelController *m_infoPanelController = nullptr;
    QPointer<QAbstractButton> m_infoButton;
    int m_pathBarBottomOffset = 0;
    QPushButton *m_sortPopup = nullptr;
    QMenu *m_imageBrowserContextMenu = nullptr;

private:
    void infoPaneVisibilityDidChange(bool visible);

    QString m_infoPanelVisibleKey;
    QString m_sortKindKey;
    QString m_sortDirectionKey;
};
