#pragma once

#include <memory>

#include <QPointer>

#include "browser/ktbrowserview.h"
#include "foundation/ktindexset.h"
#include "views/ktbrowserstagecontroller.h"

class QLabel;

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
class KTAllInOneViewController : public KTBrowserStageController {
    Q_OBJECT
public:
    explicit KTAllInOneViewController(KTMainController *mainController, QObject *parent = nullptr);
    ~KTAllInOneViewController() override;

    void ktViewWillAppear(bool animated) override;

    // The parts of the view; null before it is loaded.
    QLabel *statusLabel() const { return m_statusLabel; }

    double zoomMin() const override { return 0.5; }
    double zoomMax() const override { return 1.0; }
    // "DHResultsAllImageViewZoom"; the browser follows the setting wherever it is written.
    double zoomValue() const override;
    void setZoomValue(double value) override;

    KTIndexSet selectedGroupsIndexes() const;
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
    // The first selected item while the panel shows, nothing while it is folded away.
    void updateInfoPanel() override;
    void updateStatusBar();

    // Commands; the marking ones change the marks through the item container.
    void markSelectedGroups();
    void markSelectedGroupsExceptSelectedItems();
    // Marks the unmarked selected items and unmarks the marked ones; a locked item stays
    // unmarked.
    void swapMarkedAndUnmarked();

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

    // KTBrowserViewDelegate.
    void browserViewSelectionDidChange(KTBrowserView *view) override;
    void browserViewScaleDidChange(KTBrowserView *view) override;
    void browserViewCellWasDoubleClickedAtIndex(KTBrowserView *view, qint64 index) override;
    // Shows or hides the context menu's source-dependent entries and validates the others.
    void prepareContextMenu() override;

Q_SIGNALS:
    // The selection changed: the Results stage updates its toolbar.
    void selectedItemsChanged();

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    QWidget *makeStatusBar(QWidget *parent);
    void userDefaultsDidChange(const QString &key);
    KTImageList itemsOfSelectedGroups() const;

    QLabel *m_statusLabel = nullptr;
};
