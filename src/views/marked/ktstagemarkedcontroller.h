#pragma once

#include <memory>

#include <QPointer>

#include "browser/ktbrowserview.h"
#include "views/ktbrowserstagecontroller.h"

class KTZoomSliderBar;
class QLabel;
class QPushButton;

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
    KTZoomSliderBar *zoomSliderBar() const { return m_zoomSliderBar; }
    QPushButton *backButton() const { return m_backButton; }
    QPushButton *buttonCopyToFolder() const { return m_buttonCopyToFolder; }
    QPushButton *buttonMoveToFolder() const { return m_buttonMoveToFolder; }
    QPushButton *buttonMoveToTrash() const { return m_buttonMoveToTrash; }
    QPushButton *buttonUnmark() const { return m_buttonUnmark; }

    // The container's marked items, in marked order.
    qsizetype numberOfListedItems() override;
    std::shared_ptr<KTImage> listedItemAtIndex(qsizetype index) override;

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
    void sortItems() override;

    // Asks for a file ("Marked.plist") and exports the marked items to it, in marked order.
    void exportAllItemsToXML() override;

    // KTBrowserViewDataSource.
    QString messageStringForEmptyBrowserView(KTBrowserView *view, QImage *image,
                                             KTTextAttributes *attributes) override;

    bool validateCommand(const QByteArray &command, QAction *item) override;

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    QWidget *makeToolBar(QWidget *parent);
    void makeContextMenu();
    void refreshAll();
    qsizetype numberOfMarkedItems() const;

    QLabel *m_numberOfPhotosLabel = nullptr;
    KTZoomSliderBar *m_zoomSliderBar = nullptr;
    QPushButton *m_backButton = nullptr;
    QPushButton *m_buttonCopyToFolder = nullptr;
    QPushButton *m_buttonMoveToFolder = nullptr;
    QPushButton *m_buttonMoveToTrash = nullptr;
    QPushButton *m_buttonUnmark = nullptr;
};
