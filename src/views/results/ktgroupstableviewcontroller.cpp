/*
 * Runs the results stage: a list of groups, a strip with the photos of the selected group, and a
 * child area that shows one photo or a pair. The strip reads its photos from the data source
 * methods here, and a selection in it comes back through browserViewSelectionDidChange(), which
 * updates the child, signals the change and reloads the preview panel. m_twoImageMode picks the
 * child, while m_leftItem and m_rightItem keep what it shows. State changes are redrawn in place;
 * removals and reordering reload the list and restore the clamped position.
 */
#include "views/results/ktgroupstableviewcontroller.h"

#include <algorithm>

#include <QLayout>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktbrowserview.h"
#include "browser/ktpreviewpanel.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktrequestgroup.h"
#include "engine/ktresourcemanager.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktbrowserphotos.h"
#include "views/ktmaincontroller.h"
#include "views/ktpreviewpanelhostview.h"
#include "views/results/ktgroupstableview.h"
#include "views/results/ktresultsmarking.h"
#include "views/review/ktfacetofaceviewcontroller.h"
#include "views/review/ktonebyoneviewcontroller.h"
#include "views/review/ktpathbarmenu.h"

using ktbrowserphotos::imageOf;
using ktbrowserphotos::imagesOf;

KTGroupsTableViewController::KTGroupsTableViewController(KTMainController *mainController,
                                                         KTResourceManager *manager,
                                                         QObject *parent)
    : KTStageControllerBase(mainController, parent),
      m_manager(manager ? *manager : KTResourceManager::defaultManager()) {
    commands().add("markSelectedGroups:", [this](QObject *) { markSelectedGroups(); });
    commands().add("markSelectedGroupsExceptSelectedItems:",
                   [this](QObject *) { markSelectedGroupsExceptSelectedItems(); });
    commands().add("markAlternateSelectedItems:",
                   [this](QObject *) { markAlternateSelectedItems(); });
    commands().add("unmarkAlternateSelectedItems:",
                   [this](QObject *) { unmarkAlternateSelectedItems(); });
    commands().add("lockAlternateSelectedItems:",
                   [this](QObject *) { lockAlternateSelectedItems(); });
    commands().add("unlockAlternateSelectedItems:",
                   [this](QObject *) { unlockAlternateSelectedItems(); });
    // The step methods use the strip unchecked, so the command tests first; this also makes it do
    // nothing at the last pair of the last group.
    commands().add("nextPair:", [this](QObject *) {
        if (canSelectNextPair()) selectNextPair();
    });
    // Does nothing at the first pair of the first group.
    commands().add("prevPair:", [this](QObject *) {
        if (canSelectPrevPair()) selectPrevPair();
    });
    commands().add("sortDidChange:", [this](QObject *sender) { sortDidChange(sender); });
    commands().add("toggleChartView:",
                   [this](QObject *) { setChartViewVisible(!isChartViewVisible()); });
    commands().add("toggleMarkLeftImage:", [this](QObject *) { toggleMarkLeftImage(); });
    commands().add("toggleMarkRightImage:", [this](QObject *) { toggleMarkRightImage(); });
}

KTGroupsTableViewController::~KTGroupsTableViewController() {
    if (m_imageBrowser) {
        // The strip belongs to a view that lives a little longer than this object, so its pointers
        // back here are cut first.
        m_imageBrowser->setDataSource(nullptr);
        m_imageBrowser->setDelegate(nullptr);
    }
    // The view outlives this part of the presentation by a little (the base deletes it): an open
    // preview must not ask a presentation that is going.
    if (KTPreviewPanelHostView *host = m_rootView) {
        // The host lets go before the panel is told to look for a controller again; in the other
        // order the panel could still reach this object through it.
        host->releaseController();
        if (KTPreviewPanel::sharedPreviewPanelExists() &&
            KTPreviewPanel::sharedPreviewPanel().currentController() ==
                static_cast<KTPreviewPanelController *>(host))
            KTPreviewPanel::sharedPreviewPanel().updateController();
    }
}

void KTGroupsTableViewController::showOneImageMode() {
    // The mode is set before installChildForMode(), which reads it to pick the child. Without a
    // loaded view that call returns at once, and only the mode is remembered.
    m_twoImageMode = false;
    if (m_imageBrowser) m_imageBrowser->setAllowsAlternateSelection(false);
    installChildForMode();
}

void KTGroupsTableViewController::showTwoImageMode() {
    m_twoImageMode = true;
    // Stepping through pairs depends on this too: canSelectNextPair() and canSelectPrevPair()
    // refuse while the strip allows no alternate selection.
    if (m_imageBrowser) m_imageBrowser->setAllowsAlternateSelection(true);
    installChildForMode();
}

// Makes the child area match the mode. The other mode's child is deleted and a child of the right
// kind is kept, so calling this twice in the same mode changes nothing.
void KTGroupsTableViewController::installChildForMode() {
    if (!isViewLoaded()) return;
    KTUserDefaults *defaults = mainController() ? &mainController()->userDefaults() : nullptr;
    KTViewController *child = nullptr;
    if (m_twoImageMode) {
        // Deleting a null pointer does nothing, so this also holds when no child was installed
        // yet.
        delete m_oneByOneController;
        if (m_faceToFaceController) return;
        auto *twoPhotos = new KTFaceToFaceViewController(&m_manager, defaults, this);
        twoPhotos->setDelegate(this);
        twoPhotos->setComparatorType(comparatorType());
        // The child changes its info pane itself, so its signal is passed on as this controller's
        // own; setInfoPanelVisible() relies on that and sends none while a child exists.
        connect(twoPhotos, &KTFaceToFaceViewController::infoPanelVisibleChanged, this,
                &KTGroupsTableViewController::infoPanelVisibleChanged);
        auto *menu = new KTPathBarMenu(mainController(), twoPhotos);
        // One menu serves both path controls, as each photo of the pair has its own.
        menu->attach(twoPhotos->leftPathControl());
        menu->attach(twoPhotos->rightPathControl());
        m_faceToFaceController = twoPhotos;
        child = twoPhotos;
    } else {
        delete m_faceToFaceController;
        if (m_oneByOneController) return;
        auto *onePhoto = new KTOneByOneViewController(&m_manager, defaults, this);
        onePhoto->setDelegate(this);
        onePhoto->setComparatorType(int(comparatorType()));
        connect(onePhoto, &KTOneByOneViewController::infoPanelVisibleChanged, this,
                &KTGroupsTableViewController::infoPanelVisibleChanged);
        auto *menu = new KTPathBarMenu(mainController(), onePhoto);
        menu->attach(onePhoto->pathControl());
        m_oneByOneController = onePhoto;
        child = onePhoto;
    }
    child->setParentViewController(this);
    m_childContainerView->layout()->addWidget(child->view());
    // Changing the mode need not change the strip's selection, so the new child is filled from the
    // stored photos instead of waiting for a selection event.
    showItemsInChild(m_leftItem, m_rightItem);
}

KTComparatorType KTGroupsTableViewController::comparatorType() const {
    const std::shared_ptr<KTCompareResults> results = compareResults();
    // Without results the children still need some type to start with; ktViewWillAppear() sets the
    // current one again.
    return results ? results->comparatorType() : KTComparatorType::Duplicates;
}

void KTGroupsTableViewController::ktViewWillAppear(bool animated) {
    KTStageControllerBase::ktViewWillAppear(animated);
    view();
    // Reloading only for another results object keeps the user's group and photo when the stage is
    // shown again with the same results. New results start at the first group.
    if (m_groupTable->groupsModel().compareResults() != compareResults()) reloadResults(0, 0);
    // A child may have been made before these results were there, so its type is set on each
    // appearance.
    if (m_faceToFaceController) m_faceToFaceController->setComparatorType(comparatorType());
    if (m_oneByOneController) m_oneByOneController->setComparatorType(int(comparatorType()));
    if (KTViewController *child = childController()) child->ktViewWillAppear(animated);
    updateChartViewVisibility();
    updateSortPopup();
    updateStatusBar();
}

void KTGroupsTableViewController::ktViewDidAppear(bool animated) {
    KTStageControllerBase::ktViewDidAppear(animated);
    if (KTViewController *child = childController()) child->ktViewDidAppear(animated);
    // The list needs the focus for the arrow keys, because eventFilter() handles only key presses
    // sent to it.
    if (m_groupTable) m_groupTable->setFocus(Qt::OtherFocusReason);
    updatePreviewPanelController();
}

void KTGroupsTableViewController::ktViewWillDisappear(bool animated) {
    KTStageControllerBase::ktViewWillDisappear(animated);
    if (KTViewController *child = childController()) child->ktViewWillDisappear(animated);
}

void KTGroupsTableViewController::ktViewDidDisappear(bool animated) {
    KTStageControllerBase::ktViewDidDisappear(animated);
    if (KTViewController *child = childController()) child->ktViewDidDisappear(animated);
}

void KTGroupsTableViewController::updatePreviewPanelController() {
    // A panel that is absent or hidden is left alone.
    if (KTPreviewPanel::sharedPreviewPanelExists() &&
        KTPreviewPanel::sharedPreviewPanel().isVisible())
        KTPreviewPanel::sharedPreviewPanel().updateController();
}

// Each mode has its own key, so the info pane can be open for pairs and closed for single photos.
const QString &KTGroupsTableViewController::infoPanelVisibleKey() const {
    return m_twoImageMode ? kKTResultsTwoImageViewIsInfoVisibleKey
                          : kKTResultsOneImageViewIsInfoVisibleKey;
}

bool KTGroupsTableViewController::isInfoPanelVisible() const {
    // Without a main controller the pane counts as hidden, unlike the chart, which then counts as
    // visible.
    return mainController() && mainController()->userDefaults().boolForKey(infoPanelVisibleKey());
}

void KTGroupsTableViewController::setInfoPanelVisible(bool visible) {
    // The child views own their panes and tell of the change themselves.
    if (m_faceToFaceController) {
        m_faceToFaceController->setInfoPanelVisible(visible);
        return;
    }
    if (m_oneByOneController) {
        m_oneByOneController->setInfoPanelVisible(visible);
        return;
    }
    // Only reached without a child. The setting is then written here and the signal sent here, and
    // an unchanged value does neither.
    if (!mainController() || visible == isInfoPanelVisible()) return;
    mainController()->userDefaults().setBool(infoPanelVisibleKey(), visible);
    Q_EMIT infoPanelVisibleChanged(visible);
}

void KTGroupsTableViewController::setPathBarVisible(bool visible) {
    // Stops at an unchanged value, so the signal means a real change.
    if (visible == isPathBarVisible()) return;
    KTStageControllerBase::setPathBarVisible(visible);
    if (m_faceToFaceController) m_faceToFaceController->setPathBarVisible(visible);
    if (m_oneByOneController) m_oneByOneController->setPathBarVisible(visible);
    Q_EMIT pathBarVisibleChanged(visible);
}

void KTGroupsTableViewController::reloadResults(quint64 itemIndex, quint64 groupIndex) {
    view();
    // The model gets the results before the selection is made, since selectItemAtIndex() clamps
    // against its row count.
    m_groupTable->groupsModel().setCompareResults(compareResults());
    selectItemAtIndex(itemIndex, groupIndex);
    updateChartView();
    updateStatusBar();
}

// --- Strip.

std::shared_ptr<KTRequestGroup> KTGroupsTableViewController::selectedGroup() const {
    // The strip's content hangs on this: the data source methods below ask for the group selected
    // in the list each time, so no second copy of the choice has to be kept in step.
    return m_groupTable ? m_groupTable->groupsModel().groupAtRow(int(firstSelectedGroupIndex()))
                        : nullptr;
}

qint64 KTGroupsTableViewController::numberOfGroupsInBrowserView(KTBrowserView *) {
    // The strip sees at most one group, the selected one, which is why the group arguments of the
    // methods below are ignored.
    return firstSelectedGroupIndex() >= 0 ? 1 : 0;
}

qint64 KTGroupsTableViewController::browserViewNumberOfItemsInGroup(KTBrowserView *, qint64) {
    const std::shared_ptr<KTRequestGroup> group = selectedGroup();
    return group ? group->numberOfItems() : 0;
}

std::shared_ptr<KTBrowserItem> KTGroupsTableViewController::browserViewItemAtIndex(KTBrowserView *,
                                                                                   qint64 index,
                                                                                   qint64) {
    const std::shared_ptr<KTRequestGroup> group = selectedGroup();
    // A position outside the group yields null. The catch below gives the same answer if the group
    // itself refuses the index, so no exception passes into the strip.
    if (!group || index < 0 || index >= group->numberOfItems()) return nullptr;
    try {
        return KTBrowserItem::itemWithRepresentedObject(group->itemAtIndex(index));
    } catch (const std::out_of_range &) {
        return nullptr;
    }
}

void KTGroupsTableViewController::browserViewMoveToTrashItems(
    KTBrowserView *, const QList<std::shared_ptr<KTBrowserItem>> &items) {
    moveToTrashItems(imagesOf(items));
}

quint64 KTGroupsTableViewController::browserViewWriteItemsToPasteboard(
    KTBrowserView *, const QList<std::shared_ptr<KTBrowserItem>> &items, QMimeData &pasteboard) {
    QStringList paths;
    for (const auto &item : items) {
        const std::shared_ptr<KTImage> image = imageOf(item);
        // Items without an image or a file path are left out, so the paths can be fewer than the
        // items handed in.
        if (image && !image->filePath().isEmpty()) paths.append(image->filePath());
    }
    // The result is what writeFilePaths() reports, not the number of items.
    return quint64(ktbrowser::writeFilePaths(paths, pasteboard));
}

void KTGroupsTableViewController::faceToFaceControllerDidClickStripeBadgeOfItem(
    KTFaceToFaceViewController *, const std::shared_ptr<KTImage> &item) {
    // A swap needs two roles, so the click counts only while alternate selection is allowed.
    if (!m_imageBrowser || !m_imageBrowser->allowsAlternateSelection() || !item) return;
    // Clicking the alternate photo makes it the primary one. A click on the photo that is already
    // primary changes nothing.
    if (item == alternateFirstSelectedItem()) m_imageBrowser->swapAlternateSelection();
}

// Selection changes in the strip come together here, and tableViewSelectionDidChange() calls it
// directly for an empty group. The child is updated first, so that listeners and the preview panel
// find the new photos in place.
void KTGroupsTableViewController::browserViewSelectionDidChange(KTBrowserView *) {
    if (m_twoImageMode) {
        // The alternate item stands on the left unless the selection is swapped.
        if (m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection()) {
            // The roles are turned into sides: unswapped with alternate 0 and primary 1 shows 0 on
            // the left, and swapped with primary 0 and alternate 1 shows the same.
            const bool swapped = m_imageBrowser->isSelectionSwapped();
            const std::shared_ptr<KTImage> primary = firstSelectedItem();
            const std::shared_ptr<KTImage> alternate = alternateFirstSelectedItem();
            showItemsInChild(swapped ? primary : alternate, swapped ? alternate : primary);
        } else {
            // Half a pair shows nothing in two-photo mode, not a single photo.
            showItemsInChild(nullptr, nullptr);
        }
    } else {
        showItemsInChild(firstSelectedItem(), nullptr);
    }
    Q_EMIT selectedItemsChanged();
    if (KTPreviewPanel::sharedPreviewPanelExists()) {
        KTPreviewPanel &panel = KTPreviewPanel::sharedPreviewPanel();
        // The panel is reloaded only while this stage's host view controls it; another
        // controller's preview is not disturbed. The cast gives both pointers the same type for
        // the comparison.
        if (panel.isVisible() && m_rootView &&
            panel.currentController() == static_cast<KTPreviewPanelController *>(m_rootView.data()))
            panel.reloadData();
    }
}

void KTGroupsTableViewController::browserViewCellWasDoubleClickedAtIndex(KTBrowserView *,
                                                                         qint64 index) {
    // A double click in the strip marks or unmarks, like a click on the preview in either child
    // view.
    ktviews::toggleMark(itemsContainer(), imageOf(m_imageBrowser->itemAtIndex(index)));
}

// --- Changes.

void KTGroupsTableViewController::controllerDidChangeItems(const std::optional<KTImageList> &) {
    if (!isViewLoaded()) return;
    m_groupTable->groupsModel().refresh();
    m_imageBrowser->viewport()->update();
    if (m_oneByOneController) m_oneByOneController->updateItem();
    if (m_faceToFaceController) {
        m_faceToFaceController->updateLeftItemState();
        m_faceToFaceController->updateRightItemState();
    }
    updateChartView();
    updateStatusBar();
}

void KTGroupsTableViewController::controllerDidRemoveItems(const KTImageList &) {
    // Removal shifts positions and can drop whole groups, so it needs the same reload as a new
    // order.
    controllerDidChangeOrder();
}

void KTGroupsTableViewController::controllerDidChangeOrder() {
    if (!isViewLoaded()) return;
    // Both positions are read before the model gets the results, because a reset can drop the
    // selection. The -1 of "nothing selected" is raised to 0 below; cast to quint64 as it stands,
    // it would become a huge number and be clamped to the last group.
    const qint64 item = firstSelectedItemIndex();
    const qint64 group = firstSelectedGroupIndex();
    m_groupTable->groupsModel().setCompareResults(compareResults());
    // Groups that shrank to one item are gone from the results; the row number stays and is
    // clamped, so the user lands on the group that moved up into its place.
    selectItemAtIndex(quint64(std::max<qint64>(item, 0)), quint64(std::max<qint64>(group, 0)));
    updateChartView();
    updateStatusBar();
}

// --- Preview panel.

qsizetype KTGroupsTableViewController::numberOfPreviewItems() const {
    // showItemsInChild() keeps no right photo without a left one, so the left one alone tells
    // whether there is anything to preview.
    if (!m_leftItem) return 0;
    return m_twoImageMode ? 2 : 1;
}

std::shared_ptr<const KTBrowserItemInterface> KTGroupsTableViewController::previewItemAtIndex(
    qsizetype index) const {
    if (index == 0) return m_leftItem;
    // Outside two-photo mode index 1 gives null, in line with the count of 1 above.
    if (index == 1 && m_twoImageMode) return m_rightItem;
    return nullptr;
}

bool KTGroupsTableViewController::previewPanelHandleKeyEvent(KTPreviewPanel &, QKeyEvent &event) {
    // Arrows walk the strip and the groups, and the panel follows; Space closes it.
    return handleKey(event);
}

// --- Two-photo view.

void KTGroupsTableViewController::faceToFaceControllerDidClickLeftArrowOnItem(
    KTFaceToFaceViewController *, const std::shared_ptr<KTImage> &item) {
    // The arrows belong to one photo of the pair. The primary photo moves with moveLeft(), the
    // other one with moveWordLeft(), just as the Left key does without and with Alt. Comparing
    // photos rather than sides keeps this right when the selection is swapped.
    if (item && item == firstSelectedItem())
        m_imageBrowser->moveLeft();
    else
        m_imageBrowser->moveWordLeft();
}

void KTGroupsTableViewController::faceToFaceControllerDidClickRightArrowOnItem(
    KTFaceToFaceViewController *, const std::shared_ptr<KTImage> &item) {
    // The same choice to the right; a null item goes to the second branch.
    if (item && item == firstSelectedItem())
        m_imageBrowser->moveRight();
    else
        m_imageBrowser->moveWordRight();
}

void KTGroupsTableViewController::oneByOneControllerDidClickLeftArrow(KTOneByOneViewController *) {
    // With one photo there is no second role to tell apart, so the plain step is enough.
    m_imageBrowser->moveLeft();
}

void KTGroupsTableViewController::oneByOneControllerDidClickRightArrow(KTOneByOneViewController *) {
    m_imageBrowser->moveRight();
}

void KTGroupsTableViewController::oneByOneControllerDidClickPreviewOfItem(
    KTOneByOneViewController *, const std::shared_ptr<KTImage> &item) {
    ktviews::toggleMark(itemsContainer(), item);
}

void KTGroupsTableViewController::faceToFaceControllerDidClickPreviewOfItem(
    KTFaceToFaceViewController *, const std::shared_ptr<KTImage> &item) {
    ktviews::toggleMark(itemsContainer(), item);
}
