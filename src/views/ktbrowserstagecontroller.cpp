/*
 * Carries what stages listing photos in a thumbnail browser have in common: the pane with its info
 * panel and path bar, zoom, selection, sorting, the context menu, and the browser's data source
 * and delegate calls. makeBrowserPane() has to run first, because setUpBrowser() and
 * loadInfoPanel() use the widgets it stores without checking them. Sort choices travel through the
 * user defaults: a command writes the setting, and the change signal connected by followSettings()
 * leads to the sorting. Selection queries go to the browser, which is the one place the selection
 * is kept.
 */
#include "views/ktbrowserstagecontroller.h"

#include <cmath>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktpreviewpanel.h"
#include "controls/ktcolors.h"
#include "controls/ktelidinglabel.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/kttoolbarbutton.h"
#include "platform/ktuserdefaults.h"
#include "views/ktbrowserphotos.h"
#include "views/ktitemcontextmenu.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/ktpathbarhost.h"
#include "views/review/ktinfopanelcontroller.h"
#include "views/review/ktpathbarmenu.h"
#include "views/review/ktpathcontrol.h"

using ktbrowserphotos::imageOf;
using ktbrowserphotos::imagesOf;

namespace {

constexpr int kPathBarHeight = 22;

// Gives -1 for a null sender or one that is not an action, which sortDidChange() takes as nothing
// chosen.
int tagOf(QObject *sender) {
    const auto *action = qobject_cast<QAction *>(sender);
    return action ? ktcontrols::tag(*action) : -1;
}

// Sort kinds and directions share one command, and their tags decide which of the two settings is
// meant.
bool isSortDirectionTag(int tag) {
    return tag == ktitemlist::kSortAscending || tag == ktitemlist::kSortDescending;
}

}  // namespace

KTBrowserStageController::KTBrowserStageController(KTMainController *mainController,
                                                   QString infoPanelVisibleKey, QString sortKindKey,
                                                   QString sortDirectionKey, QObject *parent)
    : KTStageControllerBase(mainController, parent),
      m_infoPanelVisibleKey(std::move(infoPanelVisibleKey)),
      m_sortKindKey(std::move(sortKindKey)),
      m_sortDirectionKey(std::move(sortDirectionKey)) {
    // validateCommand() compares against these same names, so a command has to be renamed in both
    // places.
    commands().add("sortDidChange:", [this](QObject *sender) { sortDidChange(sender); });
    commands().add("selectMarkedPhotos:", [this](QObject *) { selectMarkedPhotos(); });
    commands().add("selectPhotosAtTheSameLocation:",
                   [this](QObject *) { selectPhotosAtTheSameLocation(); });
}

KTBrowserStageController::~KTBrowserStageController() {
    // The view outlives this part of the object (the base deletes it): the browser must not
    // call back into a stage that is half gone.
    if (m_imageBrowser) {
        m_imageBrowser->setDataSource(nullptr);
        m_imageBrowser->setDelegate(nullptr);
    }
}

// Nests the parts from the inside out: `content` and the info container go into the splitter, and
// the splitter and the path strip into the host that is returned. The browser is passed
// separately, for its keys, the path control and the later calls.
QWidget *KTBrowserStageController::makeBrowserPane(KTBrowserView *browser, QWidget *content,
                                                   QWidget *parent) {
    m_imageBrowser = browser;
    handleMarkKeysIn(*browser);
    // Stays empty until loadInfoPanel() puts the panel into it.
    m_infoPanelContainerView = new QWidget;
    m_horizontalSplitView = new KTInfoPaneSplitter(
        content, m_infoPanelContainerView,
        mainController() ? &mainController()->userDefaults() : nullptr, m_infoPanelVisibleKey);
    connect(m_horizontalSplitView, &KTInfoPaneSplitter::infoPaneVisibilityChanged, this,
            &KTBrowserStageController::infoPaneVisibilityDidChange);

    m_pathBarView = new QWidget;
    m_pathBarView->setObjectName(QStringLiteral("pathBarView"));
    m_pathBarView->setFixedHeight(kPathBarHeight);
    m_pathBarView->setAutoFillBackground(true);
    m_pathBarMenu = new KTPathBarMenu(mainController(), this);
    m_pathControl = m_pathBarMenu->addPathControlToStrip(m_pathBarView, browser);
    m_pathBarHost = new KTPathBarHost(m_horizontalSplitView, m_pathBarView, parent);
    return m_pathBarHost;
}

// Requires makeBrowserPane() to have stored the browser. `zoomKey` is kept, because
// browserViewScaleDidChange() writes later zooms to the same setting.
void KTBrowserStageController::setUpBrowser(const QString &zoomKey) {
    m_zoomKey = zoomKey;
    QPalette palette = m_imageBrowser->viewport()->palette();
    palette.setColor(QPalette::Base, KTColors::browserViewLightBackgroundColor());
    m_imageBrowser->viewport()->setPalette(palette);
    m_imageBrowser->setMinScale(zoomMin());
    m_imageBrowser->setMaxScale(zoomMax());
    double zoom = mainController() ? mainController()->userDefaults().doubleForKey(zoomKey) : 0.7;
    // A stored zoom out of range (or no number at all) would lay the grid out at a size the
    // slider cannot reach.
    if (!std::isfinite(zoom)) zoom = 0.7;
    // std::clamp() lets a NaN through, since comparisons with it are false, so the check above has
    // to come first.
    m_imageBrowser->setScale(std::clamp(zoom, zoomMin(), zoomMax()));
    // Connected last, so that in a first setup the scale set above is not reported back to this
    // stage and stored as if the user had zoomed.
    m_imageBrowser->setDataSource(this);
    m_imageBrowser->setDelegate(this);
}

// The button has no text yet; updateSortPopup() gives it the title of the stored sort kind.
QPushButton *KTBrowserStageController::makeSortPopup(QWidget *bar) {
    m_sortPopup = new QPushButton(bar);
    m_sortPopup->setMenu(newSortMenu(m_sortPopup));
    return m_sortPopup;
}

QToolButton *KTBrowserStageController::makeInfoButton(QWidget *bar) {
    auto *button = new KTToolbarButton(bar);
    m_infoButton = button;
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setText(tr("Info"));
    button->setCheckable(true);
    // clicked() is sent for the user's clicks but not for setChecked(), so
    // infoPaneVisibilityDidChange() can set the button without starting another change.
    connect(button, &QToolButton::clicked, this,
            [this](bool checked) { setInfoPanelVisible(checked); });
    return button;
}

QLabel *KTBrowserStageController::makeStatusLabel(QWidget *bar) {
    // A bar too narrow for the whole line gives up the line's end first, keeping the counts.
    auto *label = new KTElidingLabel(bar);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// A second call would add a second connection, and each change of a sort setting would then sort
// twice.
void KTBrowserStageController::followSettings() {
    if (mainController())
        connect(&mainController()->userDefaults(), &KTUserDefaults::valueChanged, this,
                &KTBrowserStageController::userDefaultsDidChange);
}

void KTBrowserStageController::userDefaultsDidChange(const QString &key) {
    // Reacts to the stored setting rather than to the menu, so a change made elsewhere in the
    // program sorts this list as well.
    if (key == m_sortKindKey || key == m_sortDirectionKey) {
        sortItems();
        updateSortPopup();
    } else if (key == kKTPathControlDisplayTypeKey) {
        updatePathBar();
    }
}

QWidget *KTBrowserStageController::makeStageView(
    const std::function<QWidget *(QWidget *view)> &makeArea,
    const std::function<QWidget *(QWidget *view)> &makeBar) {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The area takes all the spare height through its stretch of 1, and the bar keeps its own.
    // makeArea runs before makeBar, so the bar may use widgets the area has created.
    layout->addWidget(makeArea(view), 1);
    layout->addWidget(makeBar(view));
    return view;
}

// Needs the container and the splitter from makeBrowserPane(). The Info button is brought in line
// only if it exists by now, so the bar should be made before this call.
void KTBrowserStageController::loadInfoPanel() {
    m_infoPanelController = new KTInfoPanelController(nullptr, this);
    auto *layout = new QVBoxLayout(m_infoPanelContainerView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_infoPanelController->view());
    if (m_infoButton) m_infoButton->setChecked(isInfoPanelVisible());
    if (isInfoPanelVisible())
        m_horizontalSplitView->expandInfoPane();
    else
        m_horizontalSplitView->collapseInfoPane();
}

// Presentation state.

bool KTBrowserStageController::isInfoPanelVisible() const {
    // Without a main controller there are no settings to read, and the panel counts as hidden.
    return mainController() && mainController()->userDefaults().boolForKey(m_infoPanelVisibleKey);
}

void KTBrowserStageController::setInfoPanelVisible(bool visible) {
    if (m_horizontalSplitView) {
        // The signal is not sent here, because the splitter's own signal leads to
        // infoPaneVisibilityDidChange(), which sends it.
        m_horizontalSplitView->setInfoPaneVisible(visible);
    } else if (mainController() && visible != isInfoPanelVisible()) {
        // Before the pane exists there is no splitter to report the change, so the setting is
        // written and the signal sent here, and only when the value really differs.
        mainController()->userDefaults().setBool(m_infoPanelVisibleKey, visible);
        Q_EMIT infoPanelVisibleChanged(visible);
    }
    // A hidden panel is not kept up to date, so one just shown has to catch up with the selection.
    updateInfoPanel();
}

void KTBrowserStageController::infoPaneVisibilityDidChange(bool visible) {
    if (m_infoButton) m_infoButton->setChecked(visible);
    Q_EMIT infoPanelVisibleChanged(visible);
}

void KTBrowserStageController::setPathBarVisible(bool visible) {
    // The base comes first, because both updates below read isPathBarVisible().
    KTStageControllerBase::setPathBarVisible(visible);
    updatePathBarConstraints();
    updatePathBar();
}

void KTBrowserStageController::updatePathBarConstraints() {
    if (!m_pathBarView) return;
    // A shown strip has offset 0; a hidden one, 22 high, has offset -22, its whole height.
    m_pathBarBottomOffset = isPathBarVisible() ? 0 : -m_pathBarView->height();
    m_pathBarHost->setBottomOffset(m_pathBarBottomOffset);
}

double KTBrowserStageController::zoomValue() const {
    return m_imageBrowser ? m_imageBrowser->scale() : KTStageControllerBase::zoomValue();
}

void KTBrowserStageController::setZoomValue(double value) {
    // Nothing is stored or announced here; browserViewScaleDidChange() does both once the browser
    // reports its new scale.
    if (m_imageBrowser) m_imageBrowser->setScale(value);
}

void KTBrowserStageController::updateInfoPanel() {
    // Skipped while the panel is hidden, so that changing the selection does not load previews
    // nobody sees.
    if (m_infoPanelController && isInfoPanelVisible())
        m_infoPanelController->setPreviewImage(firstSelectedItem());
}

void KTBrowserStageController::updatePathBar() {
    // A hidden bar is emptied rather than left with old paths, and the selected photos are not
    // gathered for it.
    if (m_pathControl)
        m_pathControl->setItems(isPathBarVisible() ? selectedItems() : KTImageList());
}

// Selection.

bool KTBrowserStageController::hasSelectedItems() const {
    return m_imageBrowser && m_imageBrowser->hasSelection();
}

quint64 KTBrowserStageController::numberOfSelectedItems() const {
    return m_imageBrowser ? quint64(m_imageBrowser->selectionCount()) : 0;
}

// KTNotFound stands for the missing browser in the four index queries, and selectItemAtIndex()
// recognises it, so a result can be passed on to it unchecked.
qint64 KTBrowserStageController::firstSelectedItemIndex() const {
    return m_imageBrowser ? m_imageBrowser->firstSelectedItemIndex() : KTNotFound;
}

qint64 KTBrowserStageController::lastSelectedItemIndex() const {
    return m_imageBrowser ? m_imageBrowser->lastSelectedItemIndex() : KTNotFound;
}

qint64 KTBrowserStageController::firstSelectedGroupIndex() const {
    return m_imageBrowser ? m_imageBrowser->firstSelectedGroupIndex() : KTNotFound;
}

qint64 KTBrowserStageController::lastSelectedGroupIndex() const {
    return m_imageBrowser ? m_imageBrowser->lastSelectedGroupIndex() : KTNotFound;
}

std::shared_ptr<KTImage> KTBrowserStageController::firstSelectedItem() const {
    return m_imageBrowser ? imageOf(m_imageBrowser->firstSelectedItem()) : nullptr;
}

std::shared_ptr<KTImage> KTBrowserStageController::lastSelectedItem() const {
    return m_imageBrowser ? imageOf(m_imageBrowser->lastSelectedItem()) : nullptr;
}

KTImageList KTBrowserStageController::selectedItems() const {
    // Items without a photo are left out, so this list can be shorter than
    // numberOfSelectedItems(), which counts the browser's items.
    return m_imageBrowser ? imagesOf(m_imageBrowser->selectedItems()) : KTImageList();
}

// Does nothing for KTNotFound in either argument. Apart from that test `groupIndex` is not used,
// since the stage lists everything in group 0.
void KTBrowserStageController::selectItemAtIndex(quint64 index, quint64 groupIndex) {
    if (!m_imageBrowser || qint64(index) == KTNotFound || qint64(groupIndex) == KTNotFound) return;
    const qint64 count = numberOfListedItems();
    // With an empty list the limit below would become index -1.
    if (count == 0) return;
    // An index past the end falls back to the last item: index 9 in a list that has shrunk to 9
    // items selects item 8.
    m_imageBrowser->selectItemAtIndex(std::min<qint64>(qint64(index), count - 1), 0, false, true,
                                      false);
}

// Sorting.

void KTBrowserStageController::updateSortPopup() {
    if (!m_sortPopup || !mainController()) return;
    const QString title =
        ktitemlist::sortTitle(int(mainController()->userDefaults().integerForKey(m_sortKindKey)));
    // A stored kind without a title leaves the button's text as it was.
    if (!title.isEmpty()) m_sortPopup->setText(title);
}

std::optional<KTBrowserStageController::SortSetting> KTBrowserStageController::storedSort() const {
    if (!mainController()) return std::nullopt;
    const KTUserDefaults &defaults = mainController()->userDefaults();
    // Any stored direction other than kSortAscending is read as descending.
    return SortSetting{int(defaults.integerForKey(m_sortKindKey)),
                       defaults.integerForKey(m_sortDirectionKey) == ktitemlist::kSortAscending};
}

void KTBrowserStageController::sortDidChange(QObject *sender) {
    const int tag = tagOf(sender);
    if (tag < 0 || !mainController()) return;
    // The tag itself is the stored value. Nothing is sorted here; that happens in
    // userDefaultsDidChange() when the setting changes.
    mainController()->userDefaults().setInteger(
        isSortDirectionTag(tag) ? m_sortDirectionKey : m_sortKindKey, tag);
    updateSortPopup();
}

// Selection commands.

void KTBrowserStageController::selectMarkedPhotos() {
    if (!m_imageBrowser) return;
    KTIndexRangeSet marked;
    const auto &items = m_imageBrowser->items();
    for (size_t i = 0; i < items.size(); ++i) {
        // The mark is asked of the browser item, not of the photo, and empty slots are skipped
        // while still counting towards the index.
        if (items[i] && items[i]->isBrowserItemMarked()) marked.addIndex(qint64(i));
    }
    m_imageBrowser->setSelectionIndexes(marked, false);
}

void KTBrowserStageController::selectPhotosAtTheSameLocation() {
    if (!m_imageBrowser) return;
    // Taken before the selection is replaced. With several photos selected, the first one is the
    // reference. The lambda only borrows it, which is enough because it is used during the call
    // and not kept.
    const auto reference = firstSelectedItem();
    if (!reference) return;
    ktbrowserphotos::selectItemsMatching(*m_imageBrowser, [&reference](const KTImage &image) {
        return ktitemlist::isAtSameLocation(image, *reference);
    });
}

// Returns whether the command is available and, on the way, brings the menu item's text or tick up
// to date. `item` may be null, in which case only the answer is given.
bool KTBrowserStageController::validateCommand(const QByteArray &command, QAction *item) {
    if (command == "selectMarkedPhotos:")
        return itemsContainer() && itemsContainer()->numberOfMarkedItems() > 0;
    if (command == "selectPhotosAtTheSameLocation:") {
        // The command works from one reference photo, so it is offered for a selection of exactly
        // one, and only then does the title name a location.
        const bool one = numberOfSelectedItems() == 1;
        const auto first = one ? firstSelectedItem() : nullptr;
        if (item) {
            item->setText(ktitemlist::selectPhotosWithinTitle(
                first ? std::optional<QString>(ktitemlist::locationName(*first)) : std::nullopt));
        }
        return one;
    }
    if (command == "sortDidChange:") {
        if (item && mainController()) {
            // Each item is compared with the setting its own tag belongs to, so the menu can tick
            // one kind and one direction at the same time.
            const int tag = ktcontrols::tag(*item);
            const qint64 stored = mainController()->userDefaults().integerForKey(
                isSortDirectionTag(tag) ? m_sortDirectionKey : m_sortKindKey);
            item->setCheckable(true);
            item->setChecked(stored == tag);
        }
        return true;
    }
    return KTStageControllerBase::validateCommand(command, item);
}

// The context menu.

void KTBrowserStageController::prepareContextMenu() {
    if (!m_imageBrowserContextMenu) return;
    const auto first = firstSelectedItem();
    // The menu is fitted to the number of selected items and to the first one's source, with
    // NotDetermined when the first has no photo.
    ktitemlist::prepareItemContextMenu(*m_imageBrowserContextMenu,
                                       qsizetype(numberOfSelectedItems()),
                                       first ? first->mediaSource() : KTMediaSource::NotDetermined);
}

void KTBrowserStageController::browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64,
                                                                     QMouseEvent *event) {
    // Without a selection the menu would have nothing to act on, so it does not open.
    if (!hasSelectedItems() || !m_imageBrowserContextMenu) return;
    prepareContextMenu();
    // A call without a mouse event opens the menu at the view's top-left corner.
    const QPoint at = event ? event->globalPosition().toPoint() : view->mapToGlobal(QPoint());
    m_imageBrowserContextMenu->popup(at);
}

// The listed items.

qint64 KTBrowserStageController::numberOfGroupsInBrowserView(KTBrowserView *) {
    // All photos form a single group, and an empty list has no group at all. The group arguments
    // of the two methods below are therefore ignored.
    return numberOfListedItems() == 0 ? 0 : 1;
}

qint64 KTBrowserStageController::browserViewNumberOfItemsInGroup(KTBrowserView *, qint64) {
    return numberOfListedItems();
}

std::shared_ptr<KTBrowserItem> KTBrowserStageController::browserViewItemAtIndex(KTBrowserView *,
                                                                                qint64 index,
                                                                                qint64) {
    return KTBrowserItem::itemWithRepresentedObject(listedItemAtIndex(index));
}

void KTBrowserStageController::browserViewSelectionDidChange(KTBrowserView *) {
    controllerDidChangeSelection();
}

void KTBrowserStageController::browserViewScaleDidChange(KTBrowserView *view) {
    // The key is empty until setUpBrowser() has run, and until then no zoom is stored. The signal
    // is sent either way.
    if (mainController() && !m_zoomKey.isEmpty())
        mainController()->userDefaults().setDouble(m_zoomKey, view->scale());
    Q_EMIT zoomValueChanged(view->scale());
}

// Trash and clipboard.

void KTBrowserStageController::browserViewMoveToTrashItems(
    KTBrowserView *, const QList<std::shared_ptr<KTBrowserItem>> &items) {
    moveToTrashItems(imagesOf(items));
}

quint64 KTBrowserStageController::browserViewWriteItemsToPasteboard(
    KTBrowserView *, const QList<std::shared_ptr<KTBrowserItem>> &items, QMimeData &pasteboard) {
    QStringList paths;
    for (const auto &image : imagesOf(items)) {
        const QString path = image->filePath();
        // Photos without a file path are left out: of three items, one without a path, two paths
        // are written.
        if (!path.isEmpty()) paths.append(path);
    }
    return quint64(ktbrowser::writeFilePaths(paths, pasteboard));
}

void KTBrowserStageController::reloadBrowserKeepingSelection() {
    if (!m_imageBrowser) return;
    // Both positions are read before the reload, which may change the selection. Only the first
    // selected position is restored: with items 3 to 5 selected, just item 3 is afterwards. With
    // nothing selected they are KTNotFound and selectItemAtIndex() returns at once.
    const qint64 index = firstSelectedItemIndex();
    const qint64 group = firstSelectedGroupIndex();
    m_imageBrowser->reloadData();
    selectItemAtIndex(quint64(index), quint64(group));
}

void KTBrowserStageController::updateWindowTitle() {
    if (QWidget *w = window()) w->setWindowTitle(tr("Dupehound - %1").arg(displayName()));
}

void KTBrowserStageController::updatePreviewPanel() {
    // A panel that does not exist or is hidden is left alone.
    if (KTPreviewPanel::sharedPreviewPanelExists() &&
        KTPreviewPanel::sharedPreviewPanel().isVisible())
        KTPreviewPanel::sharedPreviewPanel().updateController();
}

void KTBrowserStageController::ktViewDidAppear(bool animated) {
    // Gives the browser the keyboard at once, so the mark keys handled there work without a click
    // first.
    if (m_imageBrowser) m_imageBrowser->setFocus(Qt::OtherFocusReason);
    updatePreviewPanel();
    KTStageControllerBase::ktViewDidAppear(animated);
}
