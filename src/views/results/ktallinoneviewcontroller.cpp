/*
 * Shows all groups of the current compare results in a single browser and keeps the info panel,
 * path bar, status line and sort popup in step with it. The controller is both data source and
 * delegate of the browser: group and item requests are answered from compareResults() at the time
 * of the call, and selection and scale changes come back through the delegate methods. Marks are
 * changed through the item container, whose count and size of marked items feed the status line.
 * The zoom lives in the user defaults, and a write there comes back through
 * userDefaultsDidChange() to the browser. The view must be loaded before anything is reloaded.
 */
#include "views/results/ktallinoneviewcontroller.h"

#include <cmath>

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "controls/ktcolors.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktelidinglabel.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktstyle.h"
#include "engine/ktcompareresults.h"
#include "foundation/ktfilesize.h"
#include "items/ktfileinfo.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktbrowserphotos.h"
#include "views/ktitemcontextmenu.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/ktpathbarhost.h"
#include "views/results/ktresultsitemmenu.h"
#include "views/results/ktresultsmarking.h"
#include "views/review/ktinfopanelcontroller.h"
#include "views/review/ktpathbarmenu.h"
#include "views/review/ktpathcontrol.h"

using ktbrowserphotos::imageOf;
using ktbrowserphotos::imagesOf;

namespace {

// The zoom used without a main controller or when the stored value is not a finite number. It has
// to lie between zoomMin() and zoomMax().
constexpr double kDefaultZoom = 0.7;

// Medium date, short time, in local time; a null text for no date.
QString captureDateString(const QDateTime &date) {
    if (!date.isValid()) return {};
    return KTFileInfo::mediumDateStringFromDate(date) + QLatin1Char(' ') +
           QLocale().toString(date.toLocalTime().time(), QLocale::ShortFormat);
}

}  // namespace

// Gives the base class the settings keys of this presentation, then registers its commands and
// connections. The view is not built here, so slots that can run before loadView() have to cope
// with null widgets.
KTAllInOneViewController::KTAllInOneViewController(KTMainController *mainController,
                                                   QObject *parent)
    : KTBrowserStageController(mainController, kKTResultsAllImageViewIsInfoVisibleKey,
                               kKTResultsSortKindKey, kKTResultsSortDirectionKey, parent) {
    // validateCommand() compares against these same strings, colon included, so a renamed command
    // must be changed in both places.
    commands().add("markSelectedGroups:", [this](QObject *) { markSelectedGroups(); });
    commands().add("markSelectedGroupsExceptSelectedItems:",
                   [this](QObject *) { markSelectedGroupsExceptSelectedItems(); });
    commands().add("swapMarkedAndUnmarked:", [this](QObject *) { swapMarkedAndUnmarked(); });
    // The main controller may be null. Zoom changes then go straight to the browser, as
    // setZoomValue() does, because no settings signal will arrive.
    if (mainController)
        connect(&mainController->userDefaults(), &KTUserDefaults::valueChanged, this,
                &KTAllInOneViewController::userDefaultsDidChange);
    // Folded away, the panel shows nothing.
    connect(this, &KTBrowserStageController::infoPanelVisibleChanged, this,
            &KTAllInOneViewController::updateInfoPanel);
}

KTAllInOneViewController::~KTAllInOneViewController() = default;

// --- The view.

QWidget *KTAllInOneViewController::loadView() {
    // Builds the browser pane above the status bar. The pane has the stretch factor 1, so extra
    // height goes to the photos and not to the bar.
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *browser = new KTBrowserView;
    layout->addWidget(makeBrowserPane(browser, browser, view), 1);
    layout->addWidget(makeStatusBar(view));
    // Comes after makeBrowserPane() because the menu is built for m_imageBrowser, which has to
    // exist by then.
    m_imageBrowserContextMenu =
        ktviews::newResultsItemMenu(m_imageBrowser, *this, KTResultsItemMenuKind::AllGroups);
    // Entries are validated each time the menu is about to open, so they match the selection and
    // marks of that moment.
    connect(m_imageBrowserContextMenu, &QMenu::aboutToShow, this,
            &KTAllInOneViewController::prepareContextMenu);
    return view;
}

// Creates the sort popup and the status label. Until this has run m_statusLabel is null and
// updateStatusBar() does nothing.
QWidget *KTAllInOneViewController::makeStatusBar(QWidget *parent) {
    auto *bar = new QWidget(parent);
    m_sortPopup = new QPushButton(bar);
    m_sortPopup->setMenu(newSortMenu(m_sortPopup));
    m_sortPopup->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    // A bar too narrow for the whole line gives up the line's end first, keeping the counts.
    m_statusLabel = new KTElidingLabel(bar);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    auto *layout = new QHBoxLayout(bar);
    layout->addWidget(m_sortPopup);
    layout->addWidget(m_statusLabel, 1);
    return bar;
}

// Sets up the browser that loadView() created. The data source and delegate are attached last,
// after the appearance and scale are settled.
void KTAllInOneViewController::ktViewDidLoad() {
    KTStageControllerBase::ktViewDidLoad();
    QPalette palette = m_imageBrowser->viewport()->palette();
    palette.setColor(QPalette::Base, KTColors::browserViewLightBackgroundColor());
    m_imageBrowser->viewport()->setPalette(palette);
    // The limits go in before the scale so that the stored zoom is applied within the right range.
    // The delegate is still to be set at this point, and its browserViewScaleDidChange() writes
    // the zoom setting.
    m_imageBrowser->setMinScale(zoomMin());
    m_imageBrowser->setMaxScale(zoomMax());
    m_imageBrowser->setScale(zoomValue());
    m_imageBrowser->setShowGroupHeaders(true);
    m_imageBrowser->setAllowsDrop(false);
    m_imageBrowser->setDataSource(this);
    m_imageBrowser->setDelegate(this);
    // The path bar starts empty; updatePathBar() fills it once the view appears or the selection
    // changes.
    m_pathControl->setItems({});
    loadInfoPanel();
    updatePathBarConstraints();
    updateSortPopup();
}

// Brings everything shown up to date before the base class handles the appearance, since results,
// marks and settings may have changed while the view was away.
void KTAllInOneViewController::ktViewWillAppear(bool animated) {
    // Called for its effect alone, which is to have the view loaded; the reload below needs the
    // browser.
    view();
    // Coming back from Marked Photos finds the user where they left.
    reloadKeepingSelection();
    updatePathBarConstraints();
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
    updateSortPopup();
    KTStageControllerBase::ktViewWillAppear(animated);
}

// --- Presentation state.

double KTAllInOneViewController::zoomValue() const {
    double zoom = mainController()
                      ? mainController()->userDefaults().doubleForKey(kKTResultsAllImageViewZoomKey)
                      : kDefaultZoom;
    // A stored zoom out of range (or no number at all) would lay the grid out at a size the
    // slider cannot reach.
    if (!std::isfinite(zoom)) zoom = kDefaultZoom;
    // Clamping alone would let a NaN through, because comparisons with it are false, hence the
    // check before it. A stored 0.2 gives 0.5, 3.0 gives 1.0 and NaN gives 0.7.
    return std::clamp(zoom, zoomMin(), zoomMax());
}

// With a main controller this just writes the setting; userDefaultsDidChange() then scales the
// browser and emits zoomValueChanged. The raw value is stored, and zoomValue() clamps it on
// reading.
void KTAllInOneViewController::setZoomValue(double value) {
    if (mainController())
        mainController()->userDefaults().setDouble(kKTResultsAllImageViewZoomKey, value);
    else if (m_imageBrowser)
        m_imageBrowser->setScale(value);
}

// --- Selection.

KTIndexSet KTAllInOneViewController::selectedGroupsIndexes() const {
    return m_imageBrowser ? m_imageBrowser->selectedGroupsIndexes() : KTIndexSet();
}

void KTAllInOneViewController::selectItemAtIndex(quint64 index, quint64 groupIndex) {
    const auto results = compareResults();
    if (m_imageBrowser && results && qint64(index) != KTNotFound &&
        qint64(groupIndex) != KTNotFound && results->numberOfGroups() > 0) {
        // With three groups, the last holding two items, a request for item 5 of group 9 selects
        // item 1 of group 2. The group is clamped first because the item limit depends on it.
        const qsizetype group =
            std::min<qsizetype>(qsizetype(groupIndex), results->numberOfGroups() - 1);
        const qsizetype count = results->numberOfItemsInGroup(group);
        if (count > 0)
            m_imageBrowser->selectItemAtIndex(std::min<qint64>(qint64(index), count - 1), group,
                                              false, true, true);
    }
    // Runs even if nothing could be selected, so the preview panel is refreshed either way.
    updatePreviewPanel();
}

// --- Hooks and refreshing.

void KTAllInOneViewController::containerDidChangeOrder(const KTNotification &) {}

// Marks and locks show on the items and in the headers; the groups stay as they are.
void KTAllInOneViewController::controllerDidChangeItems(const std::optional<KTImageList> &) {
    if (m_imageBrowser) m_imageBrowser->viewport()->update();
    updateStatusBar();
}

void KTAllInOneViewController::controllerDidRemoveItems(const KTImageList &) {
    reloadKeepingSelection();
}

void KTAllInOneViewController::controllerDidChangeOrder() { reloadKeepingSelection(); }

// The common end of selection changes, reached from browserViewSelectionDidChange(). The status
// line is included because it shows the number of selected items.
void KTAllInOneViewController::controllerDidChangeSelection() {
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
}

void KTAllInOneViewController::reloadKeepingSelection() {
    reloadBrowserKeepingSelection();
    // The reload drops the selection without a word; when nothing is left to select again (the
    // last group trashed), the info panel, the path bar and the stage's toolbar would go on
    // showing a photo that is in no group any more.
    if (!hasSelectedItems()) browserViewSelectionDidChange(m_imageBrowser);
    // Needed even if a selection was restored, as the numbers of photos and groups may have
    // changed with the reload.
    updateStatusBar();
}

void KTAllInOneViewController::updateInfoPanel() {
    if (m_infoPanelController)
        m_infoPanelController->setPreviewImage(isInfoPanelVisible() ? firstSelectedItem()
                                                                    : nullptr);
}

void KTAllInOneViewController::updateStatusBar() {
    if (!m_statusLabel) return;
    // Photo and group counts come from the results, the marked count and size from the container.
    // Either may be null, and its figures are then 0.
    const auto results = compareResults();
    const KTItemContainer *container = itemsContainer();
    m_statusLabel->setText(ktitemlist::allGroupsStatusLine(
        results ? results->numberOfItems() : 0, numberOfSelectedItems(),
        results ? quint64(results->numberOfGroups()) : 0,
        container ? quint64(container->numberOfMarkedItems()) : 0,
        container ? container->markedSize() : 0));
}

// Receives every changed key and reacts to three of them. It may run before the view is loaded.
void KTAllInOneViewController::userDefaultsDidChange(const QString &key) {
    if (key == kKTResultsAllImageViewZoomKey) {
        // Nothing is lost by returning here: ktViewDidLoad() reads the zoom itself when the
        // browser is set up.
        if (!m_imageBrowser) return;
        // Reads through zoomValue() instead of the raw setting, so an out-of-range value written
        // elsewhere is clamped before it reaches the browser.
        m_imageBrowser->setScale(zoomValue());
        Q_EMIT zoomValueChanged(zoomValue());
    } else if (key == kKTPathControlDisplayTypeKey) {
        updatePathBar();
    } else if (key == kKTResultsSortKindKey) {
        updateSortPopup();
    }
}

// --- Commands.

KTImageList KTAllInOneViewController::itemsOfSelectedGroups() const {
    // Collects the items of the selected groups in group index order into one list; empty without
    // results.
    KTImageList items;
    const auto results = compareResults();
    if (!results) return items;
    for (const qint64 group : selectedGroupsIndexes()) {
        // The indexes come from the browser but the groups from the current results, so an index
        // that the results do not cover is skipped.
        if (group < 0 || group >= results->numberOfGroups()) continue;
        if (const auto request = results->groupAtIndex(group)) items.append(request->items());
    }
    return items;
}

// Marks whole groups, whichever of their items are selected, with one markItems() call per group.
void KTAllInOneViewController::markSelectedGroups() {
    KTItemContainer *container = itemsContainer();
    const auto results = compareResults();
    if (!container || !results) return;
    for (const qint64 group : selectedGroupsIndexes()) {
        if (group < 0 || group >= results->numberOfGroups()) continue;
        if (const auto request = results->groupAtIndex(group))
            container->markItems(request->items());
    }
}

// Passes the items of all selected groups in one list along with the selection, so an item
// selected in one group is known while the others are handled.
void KTAllInOneViewController::markSelectedGroupsExceptSelectedItems() {
    if (KTItemContainer *container = itemsContainer())
        ktviews::markGroupsExceptSelectedItems(*container, itemsOfSelectedGroups(),
                                               selectedItems());
}

void KTAllInOneViewController::swapMarkedAndUnmarked() {
    KTItemContainer *container = itemsContainer();
    if (!container) return;
    KTImageList toMark;
    KTImageList toUnmark;
    // Both lists are complete before any mark changes. With A marked and B and C unmarked,
    // toUnmark is A and toMark is B and C; testing isMarked() between the two calls would unmark
    // what was just marked.
    for (const auto &item : selectedItems()) (item->isMarked() ? toUnmark : toMark).append(item);
    // Brackets the two mark calls as one edit of the container. Each beginEditing() needs its
    // endEditing(), so an early return must not be added between them.
    container->beginEditing();
    container->markItems(toMark);
    container->unmarkItems(toUnmark);
    container->endEditing();
}

// The three marking commands need at least one selected item; other commands are left to the base
// class.
bool KTAllInOneViewController::validateCommand(const QByteArray &command, QAction *item) {
    if (command == "markSelectedGroups:" || command == "markSelectedGroupsExceptSelectedItems:" ||
        command == "swapMarkedAndUnmarked:")
        return hasSelectedItems();
    return KTBrowserStageController::validateCommand(command, item);
}

// --- Data source.

qint64 KTAllInOneViewController::numberOfGroupsInBrowserView(KTBrowserView *) {
    const auto results = compareResults();
    return results ? results->numberOfGroups() : 0;
}

qint64 KTAllInOneViewController::browserViewNumberOfItemsInGroup(KTBrowserView *,
                                                                 qint64 groupIndex) {
    // An index outside the current results counts as an empty group, so a request made against
    // older results does no harm.
    const auto results = compareResults();
    if (!results || groupIndex < 0 || groupIndex >= results->numberOfGroups()) return 0;
    return results->numberOfItemsInGroup(groupIndex);
}

std::shared_ptr<KTBrowserItem> KTAllInOneViewController::browserViewItemAtIndex(KTBrowserView *,
                                                                                qint64 index,
                                                                                qint64 groupIndex) {
    // The order of the tests matters: numberOfItemsInGroup() is reached after the group index has
    // been found valid.
    const auto results = compareResults();
    if (!results || groupIndex < 0 || groupIndex >= results->numberOfGroups() || index < 0 ||
        index >= results->numberOfItemsInGroup(groupIndex))
        return nullptr;
    const auto item = results->itemAtIndex(index, groupIndex);
    return item ? KTBrowserItem::itemWithRepresentedObject(item) : nullptr;
}

void KTAllInOneViewController::browserViewUpdateGroup(KTBrowserView *view, KTBrowserGroup &group,
                                                      qint64 groupIndex) {
    if (view == m_imageBrowser) fillGroupHeader(group, groupIndex);
}

// Leaves the group's texts untouched if the index is out of range or the group is gone.
void KTAllInOneViewController::fillGroupHeader(KTBrowserGroup &group, qint64 groupIndex) const {
    const auto results = compareResults();
    if (!results || groupIndex < 0 || groupIndex >= results->numberOfGroups()) return;
    const auto request = results->groupAtIndex(groupIndex);
    if (!request) return;
    const KTImageList items = request->items();
    // Group indexes start at 0 and titles at 1, so index 0 becomes "Group 1".
    group.setTitle(tr("Group %1").arg(groupIndex + 1));
    group.setSubtitle(items.size() == 1 ? tr("1 photo") : tr("%1 photos").arg(items.size()));
    // Series show the capture date of their first photo in the middle and return here, so no sizes
    // are added up for them.
    if (results->comparatorType() == KTComparatorType::SeriesByCaptureDate) {
        const auto first = request->firstItem();
        group.setMiddleTitle(first ? captureDateString(first->browserItemDate()) : QString());
        return;
    }
    quint64 size = 0;
    // Kept apart from markedSize because a file of unknown size counts as 0 bytes: a group whose
    // one marked photo has no known size still reads as marked, not as "no marked".
    quint64 markedSize = 0;
    bool anyMarked = false;
    for (const auto &item : items) {
        const quint64 bytes = item->fileSize().value_or(0);
        size += bytes;
        if (item->isMarked()) {
            anyMarked = true;
            markedSize += bytes;
        }
    }
    group.setMiddleTitle(anyMarked ? tr("%1, marked %2")
                                         .arg(ktfoundation::fileSizeString(size),
                                              ktfoundation::fileSizeString(markedSize))
                                   : tr("%1, no marked").arg(ktfoundation::fileSizeString(size)));
}

void KTAllInOneViewController::browserViewUpdateItem(KTBrowserView *, KTBrowserItem &, qint64,
                                                     qint64) {}

QString KTAllInOneViewController::messageStringForEmptyBrowserView(KTBrowserView *view, QImage *,
                                                                   KTTextAttributes *) {
    if (view != m_imageBrowser) return {};
    static const QString series = tr("No series of shots.");
    static const QString duplicates = tr("No duplicate photos.");
    static const QString similar = tr("No similar photos.");
    const auto results = compareResults();
    // Without results the text for duplicates is used. Types other than series and duplicates
    // share the text about similar photos.
    const KTComparatorType type =
        results ? results->comparatorType() : KTComparatorType::Duplicates;
    if (type == KTComparatorType::SeriesByCaptureDate) return series;
    if (type == KTComparatorType::Duplicates) return duplicates;
    return similar;
}

// --- Delegate.

void KTAllInOneViewController::browserViewSelectionDidChange(KTBrowserView *) {
    // The view argument is unused, which lets reloadKeepingSelection() call this directly after a
    // reload that left nothing selected. The signal goes out before the panels are refreshed.
    Q_EMIT selectedItemsChanged();
    controllerDidChangeSelection();
}

// Stores a scale changed in the browser itself, which makes it the zoom of the next load. The
// signal is emitted here as well, so listeners hear of the change without a main controller too.
void KTAllInOneViewController::browserViewScaleDidChange(KTBrowserView *view) {
    if (mainController())
        mainController()->userDefaults().setDouble(kKTResultsAllImageViewZoomKey, view->scale());
    Q_EMIT zoomValueChanged(view->scale());
}

void KTAllInOneViewController::browserViewCellWasDoubleClickedAtIndex(KTBrowserView *view,
                                                                      qint64 index) {
    // Turns the browser's item back into its photo and toggles the mark through the container, as
    // the commands do.
    ktviews::toggleMark(itemsContainer(), imageOf(view->itemAtIndex(index)));
}

void KTAllInOneViewController::prepareContextMenu() {
    if (!m_imageBrowserContextMenu) return;
    // The base class prepares the menu first; the entries are then validated against this
    // controller's validateCommand().
    KTBrowserStageController::prepareContextMenu();
    ktitemlist::validateItemContextMenu(*m_imageBrowserContextMenu, *this);
}
