#pragma once

#include <atomic>
#include <memory>

#include <QPointer>

#include "browser/ktbrowserview.h"
#include "views/ktbrowserstagecontroller.h"

class KTZoomSliderBar;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;

// The "Marked Photos" stage of the main window: every marked item of the Photo List in one
// browser, in the container's marked order, with the info panel beside it and the path bar
// below. The user sorts them, selects them by location and runs the item commands on
// them (unmark, trash, move, copy, export) before anything leaves the disk.
//
// The stage keeps no list of its own: the browser asks for the container's marked items and
// gets a fresh wrapper each time, so whatever the container does shows at the next reload.
//
// Made on its first showing and kept from then on.
// Ownership: owned by the main window's controller. Threads: GUI thread only; the export writes
// its file on a low-priority worker.
class KTStageMarkedController : public KTBrowserStageController {
    Q_OBJECT
public:
    explicit KTStageMarkedController(KTMainController *mainController, QObject *parent = nullptr);
    ~KTStageMarkedController() override;

    QString displayName() const override;

    void ktViewWillAppear(bool animated) override;
    void ktViewDidAppear(bool animated) override;

    QLabel *numberOfPhotosLabel() const { return m_numberOfPhotosLabel; }
    QToolButton *infoButton() const { return m_infoButton; }
    KTZoomSliderBar *zoomSliderBar() const { return m_zoomSliderBar; }
    QPushButton *backButton() const { return m_backButton; }
    QPushButton *buttonCopyToFolder() const { return m_buttonCopyToFolder; }
    QPushButton *buttonMoveToFolder() const { return m_buttonMoveToFolder; }
    QPushButton *buttonMoveToTrash() const { return m_buttonMoveToTrash; }
    QPushButton *buttonUnmark() const { return m_buttonUnmark; }

    double zoomMin() const override { return 0.5; }
    double zoomMax() const override { return 1.0; }

    // Clamped to the last marked item, without a selection notice; KTNotFound in either index
    // selects nothing.
    void selectItemAtIndex(quint64 index, quint64 groupIndex) override;

    // Hooks.
    void controllerDidRemoveItems(const KTImageList &items) override;
    void controllerDidChangeItems(const std::optional<KTImageList> &items) override;
    void controllerDidChangeOrder() override;
    void controllerDidChangeSelection() override;

    // Refreshing.
    // Reloads and keeps the selection at the same position: the next item takes the place of
    // a removed one, the new last item that of a removed last one.
    void updateBrowser();
    void updateStatusBar();
    void updateToolBar();

    // Sorting the container's marked items by "DHMarkedSortKind" and "DHMarkedSortDirection";
    // runs whenever either changes.
    virtual void sortItems();

    // Asks for a file ("Marked.plist") and exports the marked items to it, in marked order.
    void exportAllItemsToXML() override;
    bool isExportAllItemsCancelled() const {
        return m_exportAllItemsCancelled && m_exportAllItemsCancelled->load();
    }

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

    // KTBrowserViewDelegate.
    void browserViewSelectionDidChange(KTBrowserView *view) override;
    void browserViewScaleDidChange(KTBrowserView *view) override;
    void browserViewCellWasDoubleClickedAtIndex(KTBrowserView *view, qint64 index) override;

    bool validateCommand(const QByteArray &command, QAction *item) override;

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    QWidget *makeToolBar(QWidget *parent);
    void makeContextMenu();
    void refreshAll();
    void userDefaultsDidChange(const QString &key);
    qsizetype numberOfMarkedItems() const;

    QLabel *m_numberOfPhotosLabel = nullptr;
    QMenu *m_sortMenu = nullptr;
    KTZoomSliderBar *m_zoomSliderBar = nullptr;
    QToolButton *m_infoButton = nullptr;
    QPushButton *m_backButton = nullptr;
    QPushButton *m_buttonCopyToFolder = nullptr;
    QPushButton *m_buttonMoveToFolder = nullptr;
    QPushButton *m_buttonMoveToTrash = nullptr;
    QPushButton *m_buttonUnmark = nullptr;
    std::shared_ptr<std::atomic<bool>> m_exportAllItemsCancelled;
};
