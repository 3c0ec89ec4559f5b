#include "views/results/ktgroupstableviewcontroller.h"

#include <algorithm>

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktbrowserview.h"
#include "browser/ktfacetofacebrowseritemcell.h"
#include "browser/ktpreviewpanel.h"
#include "controls/ktcolors.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktimagecache.h"
#include "engine/ktrequestgroup.h"
#include "engine/ktresourcemanager.h"
#include "foundation/ktfilesize.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktitemcontextmenu.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/ktpreviewpanelhostview.h"
#include "views/results/ktchartslices.h"
#include "views/results/ktchartview.h"
#include "views/results/ktgroupstableview.h"
#include "views/results/ktresultsitemmenu.h"
#include "views/review/ktfacetofaceviewcontroller.h"
#include "views/review/ktonebyoneviewcontroller.h"
#include "views/review/ktpathbarmenu.h"

namespace {

constexpr int kSortAscendingTag = 100;
constexpr int kSortDescendingTag = 101;
constexpr int kChartAreaHeightVisible = 232;
// The groups pane's width and the strip's height that the dividers allow.
constexpr int kGroupsPaneMinimumWidth = 220;
constexpr int kGroupsPaneMaximumWidth = 320;
constexpr int kGroupsPaneStartWidth = 260;
constexpr int kStripMinimumHeight = 150;
constexpr int kStripMaximumHeight = 278;
// A one-point divider with a grab area a few points wider.
constexpr int kDividerHandleWidth = 5;

std::shared_ptr<KTImage> imageOf(const std::shared_ptr<KTBrowserItem> &item) {
    return item ? std::dynamic_pointer_cast<KTImage>(item->representedObject()) : nullptr;
}

}  // namespace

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
    commands().add("nextPair:", [this](QObject *) {
        if (canSelectNextPair()) selectNextPair();
    });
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
        m_imageBrowser->setDataSource(nullptr);
        m_imageBrowser->setDelegate(nullptr);
    }
    // The view outlives this part of the presentation by a little (the base deletes it): an open
    // preview must not ask a presentation that is going.
    if (KTPreviewPanelHostView *host = m_rootView) {
        host->releaseController();
        if (KTPreviewPanel::sharedPreviewPanelExists() &&
            KTPreviewPanel::sharedPreviewPanel().currentController() ==
                static_cast<KTPreviewPanelController *>(host))
            KTPreviewPanel::sharedPreviewPanel().updateController();
    }
}

void KTGroupsTableViewController::showOneImageMode() {
    m_twoImageMode = false;
    if (m_imageBrowser) m_imageBrowser->setAllowsAlternateSelection(false);
    installChildForMode();
}

void KTGroupsTableViewController::showTwoImageMode() {
    m_twoImageMode = true;
    if (m_imageBrowser) m_imageBrowser->setAllowsAlternateSelection(true);
    installChildForMode();
}

void KTGroupsTableViewController::installChildForMode() {
    if (!isViewLoaded()) return;
    KTUserDefaults *defaults = mainController() ? &mainController()->userDefaults() : nullptr;
    KTViewController *child = nullptr;
    if (m_twoImageMode) {
        delete m_oneByOneController;
        if (m_faceToFaceController) return;
        auto *twoPhotos = new KTFaceToFaceViewController(&m_manager, defaults, this);
        twoPhotos->setDelegate(this);
        twoPhotos->setComparatorType(comparatorType());
        connect(twoPhotos, &KTFaceToFaceViewController::infoPanelVisibleChanged, this,
                &KTGroupsTableViewController::infoPanelVisibleChanged);
        auto *menu = new KTPathBarMenu(mainController(), twoPhotos);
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
    showItemsInChild(m_leftItem, m_rightItem);
}

KTComparatorType KTGroupsTableViewController::comparatorType() const {
    const std::shared_ptr<KTCompareResults> results = compareResults();
    return results ? results->comparatorType() : KTComparatorType::Duplicates;
}

bool KTGroupsTableViewController::isChartViewVisible() const {
    return !mainController() ||
           mainController()->userDefaults().boolForKey(kKTResultsChartViewIsVisibleKey);
}

void KTGroupsTableViewController::setChartViewVisible(bool visible) {
    if (mainController())
        mainController()->userDefaults().setBool(kKTResultsChartViewIsVisibleKey, visible);
    updateChartViewVisibility();
}

QWidget *KTGroupsTableViewController::loadView() {
    auto *root = new KTPreviewPanelHostView(this);
    m_rootView = root;
    m_verticalSplitView = new QSplitter(Qt::Horizontal, root);
    QSplitter *split = m_verticalSplitView;
    split->setChildrenCollapsible(false);
    split->setHandleWidth(kDividerHandleWidth);

    auto *side = new QWidget(split);
    side->setMinimumWidth(kGroupsPaneMinimumWidth);
    side->setMaximumWidth(kGroupsPaneMaximumWidth);
    m_groupTable = new KTGroupsTableView(m_manager, side);
    m_chartArea = new QWidget(side);
    m_toggleChartViewButton = new QToolButton(m_chartArea);
    m_toggleChartViewButton->setText(tr("Chart"));
    m_toggleChartViewButton->setCheckable(true);
    connect(m_toggleChartViewButton, &QToolButton::clicked, this,
            [this](bool checked) { setChartViewVisible(checked); });
    m_chartView = new KTChartView(m_chartArea);
    // Small enough that the ring, its label, the status line and the sort pop-up share the
    // chart area's fixed height without overlapping.
    m_chartView->setMinimumSize(110, 110);
    m_statusChartViewLabel = new QLabel(m_chartArea);
    m_statusChartViewLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel = new QLabel(m_chartArea);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_sortPopup = new QToolButton(m_chartArea);
    m_sortPopup->setPopupMode(QToolButton::InstantPopup);
    m_sortPopup->setMenu(newSortMenu(m_sortPopup));
    auto *chartLayout = new QVBoxLayout(m_chartArea);
    chartLayout->setContentsMargins(4, 4, 4, 4);
    chartLayout->addWidget(m_toggleChartViewButton, 0, Qt::AlignRight);
    chartLayout->addWidget(m_chartView, 1, Qt::AlignHCenter);
    chartLayout->addWidget(m_statusChartViewLabel);
    chartLayout->addWidget(m_statusLabel);
    chartLayout->addWidget(m_sortPopup, 0, Qt::AlignHCenter);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(0);
    sideLayout->addWidget(m_groupTable, 1);
    sideLayout->addWidget(m_chartArea);

    m_horizontalSplitView = new QSplitter(Qt::Vertical, split);
    QSplitter *stack = m_horizontalSplitView;
    stack->setChildrenCollapsible(false);
    stack->setHandleWidth(kDividerHandleWidth);
    m_childContainerView = new QWidget(stack);
    m_childContainerView->setMinimumSize(1, 1);
    auto *childLayout = new QVBoxLayout(m_childContainerView);
    childLayout->setContentsMargins(0, 0, 0, 0);
    m_imageBrowser = new KTBrowserView(stack, &m_manager);
    m_imageBrowser->setMinimumHeight(kStripMinimumHeight);
    m_imageBrowser->setMaximumHeight(kStripMaximumHeight);
    // A window resize goes to the child area alone: the groups pane keeps its width and the
    // strip its height.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    stack->setStretchFactor(0, 1);
    stack->setStretchFactor(1, 0);
    split->setSizes({kGroupsPaneStartWidth, 1});
    stack->setSizes({1, kStripMinimumHeight});

    auto *layout = new QHBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(split);
    makeContextMenu();
    return root;
}

void KTGroupsTableViewController::makeContextMenu() {
    m_imageBrowserContextMenu = new QMenu(m_imageBrowser);
    QMenu *menu = m_imageBrowserContextMenu;
    // The entries are this presentation's commands and the shared item commands, validated by
    // it as the menu opens.
    KTItemContextMenuBuilder builder(*menu, *this);
    builder.add(tr("Mark"), "markSelectedItems:");
    builder.add(tr("Lock"), "lockSelectedItems:");
    builder.add(tr("Mark Alternate"), "markAlternateSelectedItems:");
    builder.add(tr("Lock Alternate"), "lockAlternateSelectedItems:");
    builder.add(tr("Mark Group"), "markSelectedGroups:");
    builder.add(tr("Mark Group Except Selected"), "markSelectedGroupsExceptSelectedItems:");
    ktviews::addResultsItemMenuEntries(builder);
    connect(menu, &QMenu::aboutToShow, this, &KTGroupsTableViewController::prepareContextMenu);
}

void KTGroupsTableViewController::prepareContextMenu() {
    if (!m_imageBrowserContextMenu) return;
    const std::shared_ptr<KTImage> first = firstSelectedItem();
    ktitemlist::prepareItemContextMenu(*m_imageBrowserContextMenu,
                                       qsizetype(numberOfSelectedItems()),
                                       first ? first->mediaSource() : KTMediaSource::NotDetermined);
    // The alternate item exists only in the two-photo mode.
    for (QAction *action : m_imageBrowserContextMenu->actions()) {
        if (KTCommandRouter::command(action).contains("AlternateSelectedItems:"))
            action->setVisible(m_twoImageMode);
    }
    ktitemlist::validateItemContextMenu(*m_imageBrowserContextMenu, *this);
}

void KTGroupsTableViewController::browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64,
                                                                        QMouseEvent *event) {
    if (!hasSelectedItems() || !m_imageBrowserContextMenu) return;
    prepareContextMenu();
    const QPoint at = event ? event->globalPosition().toPoint() : view->mapToGlobal(QPoint());
    m_imageBrowserContextMenu->popup(at);
}

void KTGroupsTableViewController::ktViewDidLoad() {
    KTStageControllerBase::ktViewDidLoad();
    m_imageBrowser->setHorizontal(true);
    m_imageBrowser->setShowGroupHeaders(false);
    auto cell = std::make_unique<KTFaceToFaceBrowserItemCell>(m_imageBrowser);
    cell->setShouldShowTitle(false);
    cell->setShouldShowSubtitle(false);
    m_imageBrowser->setItemCell(std::move(cell));
    m_imageBrowser->setScale(1.0);
    m_imageBrowser->setAllowsDrop(false);
    m_imageBrowser->setAllowsEmptySelection(false);
    m_imageBrowser->setAllowsMultipleSelection(false);
    m_imageBrowser->setAllowsPreviewPanel(false);
    m_imageBrowser->setAllowsAlternateSelection(m_twoImageMode);
    QPalette palette = m_imageBrowser->viewport()->palette();
    palette.setColor(QPalette::Base, KTColors::browserViewDarkBackgroundColor());
    m_imageBrowser->viewport()->setPalette(palette);
    m_imageBrowser->setDataSource(this);
    m_imageBrowser->setDelegate(this);
    m_groupTable->groupsModel().setCompareResults(compareResults());
    connect(m_groupTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &KTGroupsTableViewController::tableViewSelectionDidChange);
    m_groupTable->installEventFilter(this);
    installChildForMode();
}

bool KTGroupsTableViewController::eventFilter(QObject *watched, QEvent *event) {
    if (watched != m_groupTable || event->type() != QEvent::KeyPress)
        return KTStageControllerBase::eventFilter(watched, event);
    return handleKey(*static_cast<QKeyEvent *>(event));
}

bool KTGroupsTableViewController::handleKey(const QKeyEvent &key) {
    const bool alt = key.modifiers().testFlag(Qt::AltModifier);
    switch (key.key()) {
        case Qt::Key_Left:
            alt ? m_imageBrowser->moveWordLeft() : m_imageBrowser->moveLeft();
            return true;
        case Qt::Key_Right:
            alt ? m_imageBrowser->moveWordRight() : m_imageBrowser->moveRight();
            return true;
        case Qt::Key_Up:
            if (const int row = m_groupTable->selectedRow(); row > 0)
                m_groupTable->selectRow(row - 1);
            return true;
        case Qt::Key_Down:
            if (const int row = m_groupTable->selectedRow();
                row + 1 < m_groupTable->groupsModel().rowCount())
                m_groupTable->selectRow(row + 1);
            return true;
        case Qt::Key_Space:
            if (mainController()) mainController()->togglePreviewPanel(alt);
            return true;
        default:
            return false;
    }
}

void KTGroupsTableViewController::ktViewWillAppear(bool animated) {
    KTStageControllerBase::ktViewWillAppear(animated);
    view();
    if (m_groupTable->groupsModel().compareResults() != compareResults()) reloadResults(0, 0);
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
    if (KTPreviewPanel::sharedPreviewPanelExists() &&
        KTPreviewPanel::sharedPreviewPanel().isVisible())
        KTPreviewPanel::sharedPreviewPanel().updateController();
}

const QString &KTGroupsTableViewController::infoPanelVisibleKey() const {
    return m_twoImageMode ? kKTResultsTwoImageViewIsInfoVisibleKey
                          : kKTResultsOneImageViewIsInfoVisibleKey;
}

bool KTGroupsTableViewController::isInfoPanelVisible() const {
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
    if (!mainController() || visible == isInfoPanelVisible()) return;
    mainController()->userDefaults().setBool(infoPanelVisibleKey(), visible);
    Q_EMIT infoPanelVisibleChanged(visible);
}

void KTGroupsTableViewController::setPathBarVisible(bool visible) {
    if (visible == isPathBarVisible()) return;
    KTStageControllerBase::setPathBarVisible(visible);
    if (m_faceToFaceController) m_faceToFaceController->setPathBarVisible(visible);
    if (m_oneByOneController) m_oneByOneController->setPathBarVisible(visible);
    Q_EMIT pathBarVisibleChanged(visible);
}

void KTGroupsTableViewController::reloadResults(quint64 itemIndex, quint64 groupIndex) {
    view();
    m_groupTable->groupsModel().setCompareResults(compareResults());
    selectItemAtIndex(itemIndex, groupIndex);
    updateChartView();
    updateStatusBar();
}

// --- Selection.

bool KTGroupsTableViewController::hasSelectedItems() const {
    return m_imageBrowser && m_imageBrowser->hasSelection();
}

quint64 KTGroupsTableViewController::numberOfSelectedItems() const {
    return m_imageBrowser ? quint64(m_imageBrowser->selectionCount()) : 0;
}

std::shared_ptr<KTImage> KTGroupsTableViewController::firstSelectedItem() const {
    return m_imageBrowser ? imageOf(m_imageBrowser->firstSelectedItem()) : nullptr;
}

std::shared_ptr<KTImage> KTGroupsTableViewController::lastSelectedItem() const {
    return m_imageBrowser ? imageOf(m_imageBrowser->lastSelectedItem()) : nullptr;
}

KTImageList KTGroupsTableViewController::selectedItems() const {
    KTImageList images;
    if (!m_imageBrowser) return images;
    for (const auto &item : m_imageBrowser->selectedItems())
        if (auto image = imageOf(item)) images.append(std::move(image));
    return images;
}

qint64 KTGroupsTableViewController::firstSelectedItemIndex() const {
    if (!m_imageBrowser || !m_imageBrowser->hasSelection()) return -1;
    return m_imageBrowser->firstSelectedItemIndex();
}

qint64 KTGroupsTableViewController::firstSelectedGroupIndex() const {
    return m_groupTable ? m_groupTable->selectedRow() : -1;
}

std::shared_ptr<KTImage> KTGroupsTableViewController::alternateFirstSelectedItem() const {
    return m_imageBrowser ? imageOf(m_imageBrowser->alternateFirstSelectedItem()) : nullptr;
}

void KTGroupsTableViewController::selectItemAtIndex(quint64 index, quint64 groupIndex) {
    view();
    const int rows = m_groupTable->groupsModel().rowCount();
    if (rows == 0) {
        m_imageBrowser->reloadData();
        showItemsInChild(nullptr, nullptr);
        Q_EMIT selectedItemsChanged();
        updatePreviewPanelController();
        return;
    }
    const int row = int(std::min<quint64>(groupIndex, quint64(rows - 1)));
    if (m_groupTable->selectedRow() == row)
        tableViewSelectionDidChange();
    else
        m_groupTable->selectRow(row);
    m_groupTable->scrollTo(m_groupTable->groupsModel().index(row));

    // The strip starts at its default selection; the item the user stood on is restored on top
    // of it, clamped to what the group holds now.
    const qint64 count = m_imageBrowser->numberOfItems();
    if (count > 0 && index > 0) {
        const qint64 item = qint64(std::min<quint64>(index, quint64(count - 1)));
        if (m_twoImageMode && count > 1) {
            const qint64 primary = std::max<qint64>(item, 1);
            m_imageBrowser->alternateSelectIndex(primary - 1, false, true, false);
            m_imageBrowser->selectIndex(primary, false, false, true);
        } else if (!m_twoImageMode) {
            m_imageBrowser->selectIndex(item, false, true, true);
        }
    }
    updatePreviewPanelController();
}

void KTGroupsTableViewController::tableViewSelectionDidChange() {
    m_imageBrowser->reloadData();
    const qint64 count = m_imageBrowser->numberOfItems();
    if (count == 0) {
        browserViewSelectionDidChange(m_imageBrowser);
        return;
    }
    if (m_twoImageMode && count > 1) {
        const bool swapped = m_imageBrowser->isSelectionSwapped();
        m_imageBrowser->alternateSelectIndex(swapped ? 1 : 0, false, true, false);
        m_imageBrowser->selectIndex(swapped ? 0 : 1, false, false, true);
    } else {
        m_imageBrowser->selectIndex(0, false, false, true);
    }
}

void KTGroupsTableViewController::showItemsInChild(const std::shared_ptr<KTImage> &left,
                                                   const std::shared_ptr<KTImage> &right) {
    m_leftItem = left;
    m_rightItem = left ? right : nullptr;
    if (m_faceToFaceController) {
        // The alternate item stands on the left unless the selection is swapped.
        const bool swapped = m_imageBrowser->isSelectionSwapped();
        const bool hasPair = m_leftItem && m_rightItem;
        const qint64 primary = hasPair ? m_imageBrowser->firstSelectedItemIndex() : -1;
        const qint64 alternate = hasPair ? m_imageBrowser->alternateFirstSelectedItemIndex() : -1;
        m_faceToFaceController->setLeftItemRightItem(
            m_leftItem, m_rightItem, !swapped, swapped ? primary : alternate,
            swapped ? alternate : primary, m_imageBrowser->numberOfItems());
        return;
    }
    if (m_oneByOneController) {
        m_oneByOneController->setItem(m_leftItem,
                                      m_leftItem ? m_imageBrowser->firstSelectedItemIndex() : -1,
                                      m_imageBrowser->numberOfItems());
    }
}

// --- Strip.

qint64 KTGroupsTableViewController::numberOfGroupsInBrowserView(KTBrowserView *) {
    return firstSelectedGroupIndex() >= 0 ? 1 : 0;
}

qint64 KTGroupsTableViewController::browserViewNumberOfItemsInGroup(KTBrowserView *, qint64) {
    const std::shared_ptr<KTRequestGroup> group =
        m_groupTable ? m_groupTable->groupsModel().groupAtRow(int(firstSelectedGroupIndex()))
                     : nullptr;
    return group ? group->numberOfItems() : 0;
}

std::shared_ptr<KTBrowserItem> KTGroupsTableViewController::browserViewItemAtIndex(KTBrowserView *,
                                                                                   qint64 index,
                                                                                   qint64) {
    const std::shared_ptr<KTRequestGroup> group =
        m_groupTable ? m_groupTable->groupsModel().groupAtRow(int(firstSelectedGroupIndex()))
                     : nullptr;
    if (!group || index < 0 || index >= group->numberOfItems()) return nullptr;
    try {
        return KTBrowserItem::itemWithRepresentedObject(group->itemAtIndex(index));
    } catch (const std::out_of_range &) {
        return nullptr;
    }
}

void KTGroupsTableViewController::browserViewMoveToTrashItems(
    KTBrowserView *, const QList<std::shared_ptr<KTBrowserItem>> &items) {
    KTImageList images;
    for (const auto &item : items)
        if (auto image = imageOf(item)) images.append(std::move(image));
    moveToTrashItems(images);
}

quint64 KTGroupsTableViewController::browserViewWriteItemsToPasteboard(
    KTBrowserView *, const QList<std::shared_ptr<KTBrowserItem>> &items, QMimeData &pasteboard) {
    QStringList paths;
    for (const auto &item : items) {
        const std::shared_ptr<KTImage> image = imageOf(item);
        if (image && !image->filePath().isEmpty()) paths.append(image->filePath());
    }
    return quint64(ktbrowser::writeFilePaths(paths, pasteboard));
}

void KTGroupsTableViewController::faceToFaceControllerDidClickStripeBadgeOfItem(
    KTFaceToFaceViewController *, const std::shared_ptr<KTImage> &item) {
    if (!m_imageBrowser || !m_imageBrowser->allowsAlternateSelection() || !item) return;
    if (item == alternateFirstSelectedItem()) m_imageBrowser->swapAlternateSelection();
}

void KTGroupsTableViewController::browserViewSelectionDidChange(KTBrowserView *) {
    if (m_twoImageMode) {
        // The alternate item stands on the left unless the selection is swapped.
        if (m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection()) {
            const bool swapped = m_imageBrowser->isSelectionSwapped();
            const std::shared_ptr<KTImage> primary = firstSelectedItem();
            const std::shared_ptr<KTImage> alternate = alternateFirstSelectedItem();
            showItemsInChild(swapped ? primary : alternate, swapped ? alternate : primary);
        } else {
            showItemsInChild(nullptr, nullptr);
        }
    } else {
        showItemsInChild(firstSelectedItem(), nullptr);
    }
    Q_EMIT selectedItemsChanged();
    if (KTPreviewPanel::sharedPreviewPanelExists()) {
        KTPreviewPanel &panel = KTPreviewPanel::sharedPreviewPanel();
        if (panel.isVisible() && m_rootView &&
            panel.currentController() == static_cast<KTPreviewPanelController *>(m_rootView.data()))
            panel.reloadData();
    }
}

void KTGroupsTableViewController::browserViewCellWasDoubleClickedAtIndex(KTBrowserView *,
                                                                         qint64 index) {
    toggleMark(imageOf(m_imageBrowser->itemAtIndex(index)));
}

void KTGroupsTableViewController::toggleMark(const std::shared_ptr<KTImage> &item) {
    KTItemContainer *container = itemsContainer();
    if (!item || !container) return;
    if (item->isMarked())
        container->unmarkItems({item});
    else
        container->markItems({item});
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
    controllerDidChangeOrder();
}

void KTGroupsTableViewController::controllerDidChangeOrder() {
    if (!isViewLoaded()) return;
    const qint64 item = firstSelectedItemIndex();
    const qint64 group = firstSelectedGroupIndex();
    m_groupTable->groupsModel().setCompareResults(compareResults());
    // Groups that shrank to one item are gone from the results; the row number stays and is
    // clamped, so the user lands on the group that moved up into its place.
    selectItemAtIndex(quint64(std::max<qint64>(item, 0)), quint64(std::max<qint64>(group, 0)));
    updateChartView();
    updateStatusBar();
}

// --- Pairs.

qint64 KTGroupsTableViewController::pairStart() const {
    const qint64 primary = m_imageBrowser->firstSelectionIndex();
    const qint64 alternate = m_imageBrowser->alternateFirstSelectionIndex();
    return std::min(primary, alternate);
}

bool KTGroupsTableViewController::canSelectNextPair() const {
    if (!m_imageBrowser || !m_imageBrowser->allowsAlternateSelection()) return false;
    if (m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection() &&
        pairStart() + 2 < m_imageBrowser->numberOfItems())
        return true;
    const qint64 group = firstSelectedGroupIndex();
    return group >= 0 && group + 1 < m_groupTable->groupsModel().rowCount();
}

bool KTGroupsTableViewController::canSelectPrevPair() const {
    if (!m_imageBrowser || !m_imageBrowser->allowsAlternateSelection()) return false;
    if (m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection() &&
        pairStart() != 0)
        return true;
    return firstSelectedGroupIndex() > 0;
}

void KTGroupsTableViewController::selectNextPair() {
    const bool swapped = m_imageBrowser->isSelectionSwapped();
    const bool hasPair = m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection();
    const qint64 start = hasPair ? pairStart() : 0;
    if (hasPair && start + 2 < m_imageBrowser->numberOfItems()) {
        m_imageBrowser->alternateSelectIndex(swapped ? start + 2 : start + 1, false, true, false);
        m_imageBrowser->selectIndex(swapped ? start + 1 : start + 2, false, false, true);
    } else if (const qint64 group = firstSelectedGroupIndex();
               group >= 0 && group + 1 < m_groupTable->groupsModel().rowCount()) {
        m_groupTable->selectRow(int(group + 1));
    }
    updatePreviewPanelController();
}

void KTGroupsTableViewController::selectPrevPair() {
    const bool swapped = m_imageBrowser->isSelectionSwapped();
    const bool hasPair = m_imageBrowser->hasSelection() && m_imageBrowser->hasAlternateSelection();
    const qint64 start = hasPair ? pairStart() : 0;
    if (hasPair && start != 0) {
        m_imageBrowser->alternateSelectIndex(swapped ? start : start - 1, false, true, false);
        m_imageBrowser->selectIndex(swapped ? start - 1 : start, false, false, true);
    } else if (const qint64 group = firstSelectedGroupIndex(); group > 0) {
        m_groupTable->selectRow(int(group - 1));
        const qint64 count = m_imageBrowser->numberOfItems();
        if (count >= 2) {
            const bool nowSwapped = m_imageBrowser->isSelectionSwapped();
            m_imageBrowser->alternateSelectIndex(nowSwapped ? count - 1 : count - 2, false, true,
                                                 false);
            m_imageBrowser->selectIndex(nowSwapped ? count - 2 : count - 1, false, false, true);
        }
    }
    updatePreviewPanelController();
}

// --- Commands.

void KTGroupsTableViewController::markSelectedGroups() {
    const std::shared_ptr<KTRequestGroup> group =
        m_groupTable ? m_groupTable->groupsModel().groupAtRow(int(firstSelectedGroupIndex()))
                     : nullptr;
    if (group && itemsContainer()) itemsContainer()->markItems(group->items());
}

void KTGroupsTableViewController::markSelectedGroupsExceptSelectedItems() {
    const std::shared_ptr<KTRequestGroup> group =
        m_groupTable ? m_groupTable->groupsModel().groupAtRow(int(firstSelectedGroupIndex()))
                     : nullptr;
    KTItemContainer *container = itemsContainer();
    if (!group || !container) return;
    container->beginEditing();
    container->markItems(group->items());
    container->unmarkItems(selectedItems());
    container->endEditing();
}

void KTGroupsTableViewController::markAlternateSelectedItems() {
    if (auto item = alternateFirstSelectedItem(); item && itemsContainer())
        itemsContainer()->markItems({item});
}

void KTGroupsTableViewController::unmarkAlternateSelectedItems() {
    if (auto item = alternateFirstSelectedItem(); item && itemsContainer())
        itemsContainer()->unmarkItems({item});
}

void KTGroupsTableViewController::lockAlternateSelectedItems() {
    if (auto item = alternateFirstSelectedItem(); item && itemsContainer())
        itemsContainer()->lockItems({item});
}

void KTGroupsTableViewController::unlockAlternateSelectedItems() {
    if (auto item = alternateFirstSelectedItem(); item && itemsContainer())
        itemsContainer()->unlockItems({item});
}

bool KTGroupsTableViewController::canToggleMarkLeftImage() const {
    return m_twoImageMode && m_leftItem;
}

bool KTGroupsTableViewController::canToggleMarkRightImage() const {
    return m_twoImageMode && m_rightItem;
}

void KTGroupsTableViewController::toggleMarkLeftImage() {
    if (canToggleMarkLeftImage()) toggleMark(m_leftItem);
}

void KTGroupsTableViewController::toggleMarkRightImage() {
    if (canToggleMarkRightImage()) toggleMark(m_rightItem);
}

bool KTGroupsTableViewController::validateCommand(const QByteArray &command, QAction *item) {
    const bool hasAlternate = m_imageBrowser && m_imageBrowser->hasAlternateSelection();
    const std::shared_ptr<KTImage> alternate = alternateFirstSelectedItem();
    if (command == "lockAlternateSelectedItems:" || command == "unlockAlternateSelectedItems:") {
        const bool unlock = alternate && alternate->isLocked();
        if (item) {
            item->setText(unlock ? tr("Unlock Alternate") : tr("Lock Alternate"));
            KTCommandRouter::setCommand(
                item, unlock ? "unlockAlternateSelectedItems:" : "lockAlternateSelectedItems:");
        }
        return hasAlternate;
    }
    if (command == "markAlternateSelectedItems:" || command == "unmarkAlternateSelectedItems:") {
        const bool unmark = alternate && alternate->isMarked();
        if (item) {
            item->setText(unmark ? tr("Unmark Alternate") : tr("Mark Alternate"));
            KTCommandRouter::setCommand(
                item, unmark ? "unmarkAlternateSelectedItems:" : "markAlternateSelectedItems:");
        }
        return hasAlternate;
    }
    if (command == "markSelectedGroups:" || command == "markSelectedGroupsExceptSelectedItems:")
        return hasSelectedItems();
    if (command == "nextPair:") return canSelectNextPair();
    if (command == "prevPair:") return canSelectPrevPair();
    if (command == "toggleChartView:") return true;
    if (command == "toggleMarkLeftImage:") return canToggleMarkLeftImage();
    if (command == "toggleMarkRightImage:") return canToggleMarkRightImage();
    if (command == "sortDidChange:") {
        if (item && mainController()) {
            const int tag = ktcontrols::tag(*item);
            const bool direction = tag == kSortAscendingTag || tag == kSortDescendingTag;
            const QString key =
                QLatin1String(direction ? kKTResultsSortDirectionKey : kKTResultsSortKindKey);
            item->setChecked(mainController()->userDefaults().integerForKey(key) == tag);
        }
        return true;
    }
    return KTStageControllerBase::validateCommand(command, item);
}

// --- Preview panel.

qsizetype KTGroupsTableViewController::numberOfPreviewItems() const {
    if (!m_leftItem) return 0;
    return m_twoImageMode ? 2 : 1;
}

std::shared_ptr<const KTBrowserItemInterface> KTGroupsTableViewController::previewItemAtIndex(
    qsizetype index) const {
    if (index == 0) return m_leftItem;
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
    if (item && item == firstSelectedItem())
        m_imageBrowser->moveLeft();
    else
        m_imageBrowser->moveWordLeft();
}

void KTGroupsTableViewController::faceToFaceControllerDidClickRightArrowOnItem(
    KTFaceToFaceViewController *, const std::shared_ptr<KTImage> &item) {
    if (item && item == firstSelectedItem())
        m_imageBrowser->moveRight();
    else
        m_imageBrowser->moveWordRight();
}

void KTGroupsTableViewController::oneByOneControllerDidClickLeftArrow(KTOneByOneViewController *) {
    m_imageBrowser->moveLeft();
}

void KTGroupsTableViewController::oneByOneControllerDidClickRightArrow(KTOneByOneViewController *) {
    m_imageBrowser->moveRight();
}

void KTGroupsTableViewController::oneByOneControllerDidClickPreviewOfItem(
    KTOneByOneViewController *, const std::shared_ptr<KTImage> &item) {
    toggleMark(item);
}

void KTGroupsTableViewController::faceToFaceControllerDidClickPreviewOfItem(
    KTFaceToFaceViewController *, const std::shared_ptr<KTImage> &item) {
    toggleMark(item);
}

// --- Sorting.

void KTGroupsTableViewController::sortDidChange(QObject *sender) {
    const auto *action = qobject_cast<QAction *>(sender);
    if (!action || !mainController()) return;
    const int tag = ktcontrols::tag(*action);
    const bool direction = tag == kSortAscendingTag || tag == kSortDescendingTag;
    mainController()->userDefaults().setInteger(
        QLatin1String(direction ? kKTResultsSortDirectionKey : kKTResultsSortKindKey), tag);
    updateSortPopup();
}

void KTGroupsTableViewController::updateSortPopup() {
    if (!m_sortPopup || !mainController()) return;
    const QString title = ktitemlist::sortTitle(
        int(mainController()->userDefaults().integerForKey(QLatin1String(kKTResultsSortKindKey))));
    // A stored kind the pop-up has no entry for leaves the title as it was.
    if (!title.isEmpty()) m_sortPopup->setText(title);
}

// --- Status and chart.

QString KTGroupsTableViewController::statusText() const {
    const std::shared_ptr<KTCompareResults> results = compareResults();
    const quint64 items = results ? results->numberOfItems() : 0;
    const qsizetype groups = results ? results->numberOfGroups() : 0;
    QString text = items == 0   ? tr("No photos")
                   : items == 1 ? tr("1 photo")
                                : tr("%1 photos").arg(items);
    if (groups == 1)
        text += tr(" in 1 group");
    else if (groups > 1)
        text += tr(" in %1 groups").arg(groups);
    return text;
}

QString KTGroupsTableViewController::chartLabelText() const {
    const quint64 size = itemsContainer() ? itemsContainer()->markedSize() : 0;
    return ktfoundation::fileSizeString(size) + QLatin1Char('\n') + tr("marked");
}

void KTGroupsTableViewController::updateStatusBar() {
    if (!m_statusLabel) return;
    m_statusLabel->setText(statusText());
    m_statusChartViewLabel->setText(chartLabelText());
}

void KTGroupsTableViewController::updateChartViewVisibility() {
    if (!m_chartView) return;
    const bool visible = isChartViewVisible();
    m_chartView->setVisible(visible);
    m_statusChartViewLabel->setVisible(visible);
    // Folded, the area is as tall as the button, the status line and the sort pop-up ask for
    // together; a fixed sum of them squashes and overlaps them once the fonts differ.
    QLayout *layout = m_chartArea->layout();
    layout->invalidate();
    m_chartArea->setFixedHeight(
        visible ? std::max(kChartAreaHeightVisible, layout->minimumSize().height())
                : layout->sizeHint().height());
    m_toggleChartViewButton->setChecked(visible);
    updateChartView();
}

void KTGroupsTableViewController::updateChartView() {
    if (!m_chartView || !isChartViewVisible()) return;
    const std::shared_ptr<KTCompareResults> results = compareResults();
    const quint64 total = results ? results->numberOfItems() : 0;
    const quint64 marked = results ? results->numberOfMarkedItems() : 0;
    const quint64 locked = results ? results->numberOfLockedItems() : 0;
    m_chartView->setChartItems(ktviews::chartItemsForCounts(total, marked, locked));
    m_chartView->setToolTip(ktviews::chartToolTipForCounts(total, marked, locked));
    m_chartView->update();
}
