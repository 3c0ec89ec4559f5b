// The Photo List stage as a browser: its view, the shown list and its filter, sorting, the
// status line and buttons, the info panel's and path bar's slots, the zoom, the context menu,
// the selection commands, their validation and the export of the whole list.

#include <algorithm>
#include <initializer_list>
#include <vector>

#include <QAction>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktbrowserview.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktstyle.h"
#include "items/ktitemcontainer.h"
#include "libraries/ktlibraryitem.h"
#include "views/ktbrowserphotos.h"
#include "views/ktfolderpanels.h"
#include "views/ktitemcontextmenu.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/ktpathbarhost.h"
#include "views/ktzoomsliderbar.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/predicate/ktpredicateeditor.h"
#include "views/review/ktinfopanelcontroller.h"
#include "views/review/ktpathbarmenu.h"
#include "views/review/ktpathcontrol.h"

using ktbrowserphotos::imageOf;
using ktbrowserphotos::imagesOf;

namespace {

// Tags of the context menu's source-dependent entries.
constexpr int kLibrarySeparatorTag = ktitemlist::ItemMenuLibrarySeparatorTag;
constexpr int kRevealInIPhotoTag = ktitemlist::ItemMenuRevealInIPhotoTag;
constexpr int kRevealInApertureTag = ktitemlist::ItemMenuRevealInApertureTag;
constexpr int kOneItemSeparatorTag = ktitemlist::ItemMenuOneItemSeparatorTag;
constexpr int kSameLocationTag = ktitemlist::ItemMenuOneItemTag;

// The "DropArea" picture of the empty Photo List: a dashed drop zone with an arrow into it,
// in the grey of the message below it.
const QImage &dropAreaImage() {
    static const QImage image = [] {
        QImage picture(160, 120, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor grey = QColor::fromRgbF(0.7f, 0.7f, 0.7f);
        QPen pen(grey, 4, Qt::DashLine, Qt::RoundCap);
        painter.setPen(pen);
        painter.drawRoundedRect(QRectF(6, 30, 148, 84), 12, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(grey);
        painter.drawRect(QRectF(72, 4, 16, 50));
        QPainterPath head;
        head.moveTo(56, 50);
        head.lineTo(104, 50);
        head.lineTo(80, 82);
        head.closeSubpath();
        painter.drawPath(head);
        return picture;
    }();
    return image;
}

// The Photo List's bar, as wide at its smallest while photos are added as at any other time:
// the progress bar and Stop shown while loading take the room of the sort pop-up, which loading
// hides, and whichever of the two needs more sets the smallest width in both states. A window
// at its smallest then never widens as a loading starts, nor stays wider after it.
class KTSetupBar final : public QWidget {
public:
    using QWidget::QWidget;

    void setSwappedWidgets(QWidget *idle, std::initializer_list<QWidget *> loading) {
        m_idle = idle;
        m_loading.assign(loading.begin(), loading.end());
        updateGeometry();
    }

    QSize minimumSizeHint() const override {
        QSize size = QWidget::minimumSizeHint();
        if (!m_idle || !layout()) return size;
        const int idleRoom = roomOf(m_idle);
        int loadingRoom = 0;
        for (const QWidget *widget : m_loading) loadingRoom += roomOf(widget);
        // The layout counts only what is shown; the part hidden now is added where it would need
        // more than the part shown.
        const bool loading = m_idle->isHidden();
        size.rwidth() += std::max(0, loading ? idleRoom - loadingRoom : loadingRoom - idleRoom);
        return size;
    }

private:
    // The width `widget` takes in the bar's layout at the smallest, with the spacing before it,
    // whether or not it is shown (a hidden widget counts nothing in the layout).
    int roomOf(const QWidget *widget) const {
        int width = widget->minimumWidth();
        if (width <= 0) {
            const QSizePolicy::Policy policy = widget->sizePolicy().horizontalPolicy();
            if (policy == QSizePolicy::Ignored)
                width = 0;
            else if (policy & QSizePolicy::ShrinkFlag)
                width = widget->minimumSizeHint().width();
            else
                width = widget->sizeHint().width();
        }
        return std::min(width, widget->maximumWidth()) + std::max(0, layout()->spacing());
    }

    QPointer<QWidget> m_idle;
    std::vector<QPointer<QWidget>> m_loading;
};

}  // namespace

void KTStageSetupController::addBrowserCommands() {
    commands().add("showFilterPanel:", [this](QObject *) { showFilterPanel(); });
}

// The view.

QWidget *KTStageSetupController::loadView() {
    QWidget *view = makeStageView([this](QWidget *parent) { return makeBrowserArea(parent); },
                                  [this](QWidget *parent) { return makeToolBar(parent); });
    makeContextMenu();
    return view;
}

QWidget *KTStageSetupController::makeBrowserArea(QWidget *parent) {
    auto *browser = new KTBrowserView;
    m_findBarContainer = new QWidget;
    auto *findBarLayout = new QVBoxLayout(m_findBarContainer);
    findBarLayout->setContentsMargins(0, 0, 0, 0);
    m_findBarContainer->hide();

    auto *browserPane = new QWidget;
    auto *browserLayout = new QVBoxLayout(browserPane);
    browserLayout->setContentsMargins(0, 0, 0, 0);
    browserLayout->setSpacing(0);
    browserLayout->addWidget(m_findBarContainer);
    browserLayout->addWidget(browser, 1);
    return makeBrowserPane(browser, browserPane, parent);
}

QWidget *KTStageSetupController::makeToolBar(QWidget *parent) {
    auto *bar = new KTSetupBar(parent);
    auto *addButton = new QPushButton(tr("Add Folder\u2026"), bar);
    connect(addButton, &QPushButton::clicked, this,
            [this] { showOpenPanelToImportForDirectoryPath(QString()); });
    m_clearListButton = new QPushButton(tr("Clear List"), bar);
    connect(m_clearListButton, &QPushButton::clicked, this, [this] {
        if (mainController()) mainController()->sendCommand("clearPhotosList:", this);
    });
    m_filterButton = new QPushButton(tr("Filter"), bar);
    connect(m_filterButton, &QPushButton::clicked, this, [this] { showFilterPanel(); });

    makeSortPopup(bar);
    m_numberOfPhotosLabel = makeStatusLabel(bar);
    m_loadingProgress = new QProgressBar(bar);
    m_loadingProgress->setTextVisible(false);
    // Narrower when the bar has no more room: Stop beside it is what must show whole.
    m_loadingProgress->setMinimumWidth(40);
    m_loadingProgress->setMaximumWidth(160);
    m_loadingCancelButton = new QPushButton(tr("Stop"), bar);
    connect(m_loadingCancelButton, &QPushButton::clicked, this,
            &KTStageSetupController::cancelLoading);

    makeInfoButton(bar);
    m_compareButton = new QPushButton(tr("Compare"), bar);
    connect(m_compareButton, &QPushButton::clicked, this, [this] {
        if (mainController()) mainController()->sendCommand("startComparing:", this);
    });

    auto *layout = new QHBoxLayout(bar);
    layout->addWidget(addButton);
    layout->addWidget(m_clearListButton);
    layout->addWidget(m_filterButton);
    layout->addWidget(m_sortPopup);
    layout->addStretch();
    layout->addWidget(m_numberOfPhotosLabel);
    layout->addWidget(m_loadingProgress);
    layout->addWidget(m_loadingCancelButton);
    layout->addStretch();
    m_zoomSliderBar = new KTZoomSliderBar(*this, bar);
    layout->addWidget(m_zoomSliderBar);
    layout->addWidget(m_infoButton);
    layout->addWidget(m_compareButton);
    for (QPushButton *button : {addButton, m_clearListButton, m_filterButton, m_sortPopup,
                                m_loadingCancelButton, m_compareButton})
        button->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    bar->setSwappedWidgets(m_sortPopup, {m_loadingProgress, m_loadingCancelButton});
    return bar;
}

void KTStageSetupController::makeContextMenu() {
    m_imageBrowserContextMenu = new QMenu(m_imageBrowser);
    QMenu *menu = m_imageBrowserContextMenu;
    // The entries are the shared item commands, sent to this stage and validated by it as the
    // menu opens.
    KTItemContextMenuBuilder builder(*menu, *this);
    builder.add(tr("Mark"), "markSelectedItems:");
    builder.add(tr("Lock"), "lockSelectedItems:");
    builder.addSeparator();
    builder.addOpenWith();
    builder.add(tr("Show in File Manager"), "revealInFinder:");
    builder.add(tr("Quick Look"), "quickLook:");
    builder.addSeparator(kLibrarySeparatorTag);
    builder.add(tr("Show in iPhoto"), "revealInIPhoto:", kRevealInIPhotoTag);
    builder.add(tr("Show in Aperture"), "revealInAperture:", kRevealInApertureTag);
    builder.addSeparator(kOneItemSeparatorTag);
    builder.add(tr("Select Photos within Folder"),
                "selectPhotosAtTheSameLocation:", kSameLocationTag);
    builder.addSeparator();
    builder.add(tr("Remove from Photo List"), "removePhotosFromList:");
    builder.add(tr("Move to Trash"), "moveToTrash:");
    builder.add(tr("Move to Folder\u2026"), "moveToFolderSelectedItems:");
    builder.add(tr("Copy to Folder\u2026"), "copyToFolderSelectedItems:");
    builder.add(tr("Export Selected Photos\u2026"), "exportSelectedItemsToXML:");
    builder.validateOnShow();
}

// Loading indicator. The sort pop-up makes way for it: the end of the loading sorts the list
// in the pop-up's order anyway.

void KTStageSetupController::showLoadingProgress(bool indeterminate) {
    if (!m_loadingProgress) return;
    m_sortPopup->hide();
    m_loadingCancelButton->show();
    m_loadingProgress->show();
    if (indeterminate) {
        m_loadingProgress->setRange(0, 0);
    } else if (m_loadingProgress->maximum() == 0) {
        m_loadingProgress->setRange(0, 1000);
        m_loadingProgress->setValue(0);
    }
}

void KTStageSetupController::hideLoadingProgress() {
    if (!m_loadingProgress) return;
    m_loadingCancelButton->hide();
    m_loadingProgress->hide();
    m_sortPopup->show();
}

void KTStageSetupController::ktViewDidLoad() {
    KTStageControllerBase::ktViewDidLoad();
    setUpBrowser(kKTSetupZoomKey);
    if (isLoading())
        showLoadingProgress(true);
    else
        hideLoadingProgress();
    loadInfoPanel();
    updatePathBarConstraints();
    updateSortPopup();
    refreshAll();
}

void KTStageSetupController::ktViewWillAppear(bool animated) {
    updatePathBarConstraints();
    updateSortPopup();
    refreshAll();
    KTStageControllerBase::ktViewWillAppear(animated);
}

void KTStageSetupController::ktViewDidAppear(bool animated) {
    updateWindowTitle();
    KTBrowserStageController::ktViewDidAppear(animated);
}

// The shown list and the filter.

KTImageList KTStageSetupController::filteredItems() {
    if (!isFilterActive() || !m_filterPredicate)
        return itemsContainer() ? itemsContainer()->items() : KTImageList();
    if (!m_filteredItems) {
        KTImageList shown;
        const auto &table = ktitems::filteredItemKeyPathTable();
        if (itemsContainer()) {
            const KTImageList all = itemsContainer()->items();
            // Room for every item: growing step by step costs more than the rule over 100,000
            // items. The slack goes once the list is known.
            shown.reserve(all.size());
            for (const auto &item : all) {
                if (item && table.evaluate(*m_filterPredicate, *item)) shown.append(item);
            }
            shown.squeeze();
        }
        m_filteredItems = std::move(shown);
    }
    return *m_filteredItems;
}

qsizetype KTStageSetupController::numberOfListedItems() {
    if (!isFilterActive() || !m_filterPredicate)
        return itemsContainer() ? itemsContainer()->numberOfItems() : 0;
    return filteredItems().size();
}

std::shared_ptr<KTImage> KTStageSetupController::listedItemAtIndex(qsizetype index) {
    if (!isFilterActive() || !m_filterPredicate)
        return itemsContainer() ? itemsContainer()->itemAtIndex(index) : nullptr;
    filteredItems();
    return index >= 0 && index < m_filteredItems->size() ? m_filteredItems->at(index) : nullptr;
}

bool KTStageSetupController::isFilterActive() const { return m_findBarView && isFindBarVisible(); }

void KTStageSetupController::setFilterPredicate(const std::optional<KTPredicate> &predicate) {
    m_filterPredicate = predicate;
    m_filteredItems.reset();
}

void KTStageSetupController::setFindBarView(QWidget *view) {
    if (m_findBarView == view || !m_findBarContainer) return;
    if (m_findBarView) {
        m_findBarContainer->layout()->removeWidget(m_findBarView);
        m_findBarView->hide();
        m_findBarView->setParent(nullptr);
    }
    m_findBarView = view;
    if (view) {
        m_findBarContainer->layout()->addWidget(view);
        view->show();
    } else {
        m_findBarContainer->hide();
    }
}

void KTStageSetupController::setFindBarVisible(bool visible) {
    if (m_findBarContainer) m_findBarContainer->setVisible(visible && m_findBarView);
}

bool KTStageSetupController::isFindBarVisible() const {
    return m_findBarContainer && !m_findBarContainer->isHidden();
}

void KTStageSetupController::showFilterPanel() {
    if (isFilterActive()) {
        setFindBarVisible(false);
        if (m_imageBrowser) m_imageBrowser->setFocus(Qt::OtherFocusReason);
        setFilterPredicate(std::nullopt);
    } else {
        if (!m_searchController) {
            m_searchController = new KTSearchPanelController(this);
            m_searchController->view();
            m_searchController->predicateEditor()->addRow();
            m_searchController->setDelegate(this);
            // Escape with nothing left to clear hides the bar as the Filter button does.
            connect(m_searchController, &KTSearchPanelController::closeRequested, this, [this] {
                if (isFilterActive()) showFilterPanel();
            });
        }
        setFindBarView(m_searchController->view());
        setFindBarVisible(true);
        // The user who asks for the filter types the name next.
        m_searchController->focusValueField();
        setFilterPredicate(m_searchController->predicateEditor()->predicate());
    }
    refreshAfterFilterChange();
    if (isFilterActive()) showFilteredListFromItsTop();
}

void KTStageSetupController::searchPanelDidChangePredicate(
    const std::optional<KTPredicate> &predicate) {
    setFilterPredicate(predicate);
    refreshAfterFilterChange();
    showFilteredListFromItsTop();
}

void KTStageSetupController::showFilteredListFromItsTop() {
    if (!m_imageBrowser) return;
    // The bar takes its room now rather than at the next layout pass, so that the browser
    // scrolls within the height it is left with.
    if (m_findBarContainer && m_findBarContainer->parentWidget() &&
        m_findBarContainer->parentWidget()->layout())
        m_findBarContainer->parentWidget()->layout()->activate();
    // Keeping the selected position in view reveals it with the spacing around it, which, when
    // it is in the second row and the bar has just taken its room, pushes the top of the first
    // row under the bar. The cell itself is enough.
    const qint64 selected = m_imageBrowser->firstSelectionIndex();
    m_imageBrowser->scrollToBeginningOfDocument();
    const QRectF cell = m_imageBrowser->cellFrameAtIndex(selected);
    if (!cell.isEmpty()) m_imageBrowser->scrollRectToVisibleRect(cell);
}

void KTStageSetupController::searchPanelShouldBeClosed() {
    setFindBarVisible(false);
    setFindBarView(nullptr);
    if (m_searchController) {
        m_searchController->setDelegate(nullptr);
        // Called from the panel's own editor: it goes once the edit has returned.
        m_searchController->deleteLater();
        m_searchController = nullptr;
    }
    setFilterPredicate(std::nullopt);
    refreshAfterFilterChange();
    if (m_imageBrowser) m_imageBrowser->setFocus(Qt::OtherFocusReason);
}

void KTStageSetupController::searchControllerDidChangePredicate(
    KTSearchPanelController *controller) {
    KTPredicateEditor *editor = controller->predicateEditor();
    // A row that changed its kind has new controls to theme.
    editor->updateCells();
    searchPanelDidChangePredicate(editor->predicate());
}

void KTStageSetupController::searchControllerShouldBeClosed(KTSearchPanelController *) {
    searchPanelShouldBeClosed();
}

// Hooks and refreshing.

void KTStageSetupController::controllerDidAppendItems(const std::optional<KTImageList> &) {
    m_filteredItems.reset();
    if (m_imageBrowser) m_imageBrowser->noteItemsAppended();
    updateStatusBar();
    updateToolBar();
}

void KTStageSetupController::controllerDidChangeItems(const std::optional<KTImageList> &) {
    if (m_imageBrowser) m_imageBrowser->viewport()->update();
    updateStatusBar();
}

void KTStageSetupController::controllerDidRemoveItems(const KTImageList &items) {
    // A later question about missing files must not offer files that already left the list.
    for (const auto &item : items) {
        if (item && m_foundMissingSet.remove(item.get())) m_foundMissingItems.removeAll(item);
    }
    refreshAll();
}

void KTStageSetupController::controllerDidChangeOrder() {
    // Like any reload, a new order keeps the first selected position, not the photos selected.
    refreshAll();
}

void KTStageSetupController::controllerDidChangeSelection() {
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
    updateToolBar();
}

void KTStageSetupController::refreshAll() {
    m_filteredItems.reset();
    updateBrowser();
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
    updateToolBar();
}

void KTStageSetupController::refreshAfterFilterChange() {
    // Taken before the reload, which forgets the selection.
    const KTImageList picked = selectedItems();
    m_filteredItems.reset();
    reloadBrowserKeepingShownItems(picked);
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
    updateToolBar();
}

// A filter moves photos to other positions: the position rule alone would hand the selection to
// whichever photo the filter brings to the old first position, and a Mark, Trash or Move right
// after would act on a photo the user never picked.
void KTStageSetupController::reloadBrowserKeepingShownItems(const KTImageList &picked) {
    if (!m_imageBrowser) return;
    QSet<const KTImage *> wanted;
    wanted.reserve(picked.size());
    for (const auto &item : picked) wanted.insert(item.get());
    const qint64 index = firstSelectedItemIndex();
    const qint64 group = firstSelectedGroupIndex();
    m_imageBrowser->reloadData();
    // The shown list is one group, so a position in it is the browser's own.
    KTIndexRangeSet shown;
    const qsizetype count = numberOfListedItems();
    for (qsizetype i = 0; i < count && shown.count() < wanted.size(); ++i) {
        if (wanted.contains(listedItemAtIndex(i).get())) shown.addIndex(i);
    }
    if (shown.isEmpty()) {
        selectItemAtIndex(quint64(index), quint64(group));
        return;
    }
    m_imageBrowser->setSelectionIndexes(shown, false, false);
    m_imageBrowser->scrollToIndex(shown.firstIndex());
}

void KTStageSetupController::updateBrowser() { reloadBrowserKeepingSelection(); }

void KTStageSetupController::updateStatusBar() {
    if (!m_numberOfPhotosLabel) return;
    const KTItemContainer *container = itemsContainer();
    const bool filtering = isFilterActive();
    m_numberOfPhotosLabel->setText(ktitemlist::photoListStatusLine(
        filtering, quint64(numberOfListedItems()), numberOfSelectedItems(),
        container ? quint64(container->numberOfMarkedItems()) : 0,
        container ? container->markedSize() : 0, container ? container->totalSize() : 0));
}

void KTStageSetupController::updateToolBar() {
    if (!m_compareButton) return;
    const bool hasItems = itemsContainer() && itemsContainer()->numberOfItems() > 0;
    m_filterButton->setEnabled(hasItems);
    m_clearListButton->setEnabled(hasItems);
    m_compareButton->setEnabled(numberOfListedItems() > 1);
}

// Sorting.

void KTStageSetupController::sortItems() {
    const std::optional<SortSetting> sort = storedSort();
    if (sort && itemsContainer())
        ktitemlist::sortContainerItems(*itemsContainer(), sort->kind, sort->ascending);
}

// Selection commands.

void KTStageSetupController::selectPhotosAtTheSameLocation() {
    if (numberOfSelectedItems() != 1) return;
    KTBrowserStageController::selectPhotosAtTheSameLocation();
}

// Validation.

bool KTStageSetupController::validateCommand(const QByteArray &command, QAction *item) {
    if (command == "cancelLoading:") return isLoading();
    const KTItemContainer *container = itemsContainer();
    if (command == "startComparing:") return numberOfListedItems() > 1;
    if (command == "exportAllItemsToXML:") return numberOfListedItems() > 0;
    if (command == "showFilterPanel:") return container && container->numberOfItems() > 0;
    // A refresh waits for the loading under way, which reads the files anyway.
    if (command == "updateFiles:")
        return !isLoading() && container && container->numberOfItems() > 0;
    return KTBrowserStageController::validateCommand(command, item);
}

// Export.

void KTStageSetupController::exportAllItemsToXML() {
    // The list as shown when the user confirms.
    // The Photo List's export has its place on the Desktop, whatever the other exports chose.
    exportListToXML(
        QStringLiteral("PhotoList.plist"), [this] { return filteredItems(); },
        ktviews::ExportPanelStart::GivenFolder);
}

// Data source.

QString KTStageSetupController::messageStringForEmptyBrowserView(KTBrowserView *, QImage *image,
                                                                 KTTextAttributes *) {
    static const QString noMatch = tr("No photos match the filter.");
    static const QString dropHere = tr("Drag and drop folders with photos here");
    if (isFilterActive()) {
        if (image) *image = QImage();
        return noMatch;
    }
    if (image) *image = dropAreaImage();
    return dropHere;
}

bool KTStageSetupController::browserViewAddItemsWithURLs(KTBrowserView *, const QList<QUrl> &urls) {
    return importItemsAtURLs(urls);
}

bool KTStageSetupController::browserViewAddLibraryItems(
    KTBrowserView *, const QList<std::shared_ptr<KTLibraryItem>> &items) {
    return addLibraryItems(std::vector<std::shared_ptr<KTLibraryItem>>(items.begin(), items.end()));
}

// Delegate.

void KTStageSetupController::browserViewCellWasDoubleClickedAtIndex(KTBrowserView *, qint64 index) {
    KTItemContainer *container = itemsContainer();
    const auto item = listedItemAtIndex(index);
    if (!container || !item) return;
    // The container's rules apply: marking a locked item leaves it unmarked.
    if (item->isMarked())
        container->unmarkItems({item});
    else
        container->markItems({item});
}
