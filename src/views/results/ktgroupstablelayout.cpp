// How KTGroupsTableViewController lays out its view: the groups pane with the chart area beside
// the stacked child area and strip, the dividers' bounds, and the strip's look.
#include "views/results/ktgroupstableviewcontroller.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/ktbrowserview.h"
#include "browser/ktfacetofacebrowseritemcell.h"
#include "controls/ktcolors.h"
#include "views/ktpreviewpanelhostview.h"
#include "views/results/ktchartview.h"
#include "views/results/ktgroupstableview.h"

namespace {

// The groups pane's width and the strip's height that the dividers allow.
constexpr int kGroupsPaneMinimumWidth = 220;
constexpr int kGroupsPaneMaximumWidth = 320;
constexpr int kGroupsPaneStartWidth = 260;
constexpr int kStripMinimumHeight = 150;
constexpr int kStripMaximumHeight = 278;
// A one-point divider with a grab area a few points wider.
constexpr int kDividerHandleWidth = 5;

}  // namespace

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
    // Any width, but the height its presentation needs (a photo with its state band whole).
    m_childContainerView->setMinimumWidth(1);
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
