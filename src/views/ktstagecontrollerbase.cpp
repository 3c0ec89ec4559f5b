/*
 * Shared behaviour of the stages: a command table, notification entries that end in hooks, and
 * defaults for what a stage cannot do. Commands arrive by name through performCommand();
 * validateCommand() answers for their menu items from the same state the commands act on.
 * Container notifications are unpacked here and handed to the controllerDid… hooks, while library
 * notifications change the container itself. Links to the window, the container, the results and
 * the settings go through m_mainController and are tested for null at each use.
 */
#include "views/ktstagecontrollerbase.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>

#include "browser/ktbrowserview.h"

#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktcompareresults.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdispatch.h"
#include "platform/ktnotification.h"
#include "platform/ktuserdefaults.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/ktnavigationcontroller.h"

namespace {

// Keeps a notification without an items entry (nullopt) apart from one whose list is empty.
std::optional<KTImageList> itemsOf(const KTNotification &notification) {
    if (!notification.userInfo().contains(kKTContainerItemsKey)) return std::nullopt;
    return notification.value(kKTContainerItemsKey).value<KTImageList>();
}

}  // namespace

KTStageControllerBase::KTStageControllerBase(KTMainController *mainController, QObject *parent)
    : KTViewController(parent), m_mainController(mainController) {
    // The names are the keys that respondsToCommand() and performCommand() look up, so they must
    // match the senders' spelling exactly, colon included. Each lambda ignores the sender.
    m_commands.add("togglePathBar:", [this](QObject *) { togglePathBar(); });
    m_commands.add("toggleImageInfo:", [this](QObject *) { toggleImageInfo(); });
    m_commands.add("zoomSliderMin:", [this](QObject *) { zoomSliderMin(); });
    m_commands.add("zoomSliderMax:", [this](QObject *) { zoomSliderMax(); });
    m_commands.add("zoomIn:", [this](QObject *) { zoomIn(); });
    m_commands.add("zoomOut:", [this](QObject *) { zoomOut(); });
    // Whether the browser can copy is asked again here, because performCommand() does not validate
    // and the focus may have moved since the menu item was validated.
    m_commands.add("copy:", [this](QObject *) {
        if (KTBrowserView *browser = focusedBrowser(); browser && browser->canCopy())
            browser->copy();
    });
    m_commands.add("paste:", [this](QObject *) {
        if (KTBrowserView *browser = focusedBrowser(); browser && browser->canPaste())
            browser->paste();
    });
    m_commands.add("selectAll:", [this](QObject *) {
        if (KTBrowserView *browser = focusedBrowser()) browser->selectAll();
    });
    addItemCommands();
}

KTStageControllerBase::~KTStageControllerBase() = default;

QWidget *KTStageControllerBase::window() const {
    return m_mainController ? m_mainController->window() : nullptr;
}

KTItemContainer *KTStageControllerBase::itemsContainer() const {
    return m_mainController ? m_mainController->itemsContainer() : nullptr;
}

std::shared_ptr<KTCompareResults> KTStageControllerBase::compareResults() const {
    return m_mainController ? m_mainController->compareResults() : nullptr;
}

bool KTStageControllerBase::isPathBarVisible() const {
    return m_mainController && m_mainController->userDefaults().boolForKey(kKTShowsPathBarKey);
}

void KTStageControllerBase::setPathBarVisible(bool visible) {
    if (m_mainController) m_mainController->userDefaults().setBool(kKTShowsPathBarKey, visible);
}

void KTStageControllerBase::togglePathBar() { setPathBarVisible(!isPathBarVisible()); }

void KTStageControllerBase::zoomIn() {
    if (!isZoomEnabled()) return;
    // With the base's range of 0.5 to 1.0 a step is 0.05: 0.70 becomes 0.75, and 0.98 stops at 1.0
    // instead of passing it.
    setZoomValue(std::min(zoomValue() + (zoomMax() - zoomMin()) / 10.0, zoomMax()));
}

void KTStageControllerBase::zoomOut() {
    if (!isZoomEnabled()) return;
    setZoomValue(std::max(zoomValue() - (zoomMax() - zoomMin()) / 10.0, zoomMin()));
}

// The first selected item decides for the whole selection. True means that a message was sent, not
// that a mark changed: locked items may have been skipped.
bool KTStageControllerBase::toggleMarkOfSelectedItems() {
    if (!hasSelectedItems()) return false;
    if (shouldUnmarkSelectedItems())
        unmarkSelectedItems();
    else
        markSelectedItems();
    return true;
}

KTBrowserView *KTStageControllerBase::focusedBrowser() const {
    // Asked first so that a mere query does not call view() on a stage whose view is not loaded.
    if (!isViewLoaded()) return nullptr;
    QWidget *focus = QApplication::focusWidget();
    // The browser's viewport may hold the focus for it.
    auto *browser = qobject_cast<KTBrowserView *>(focus);
    if (!browser && focus) browser = qobject_cast<KTBrowserView *>(focus->parentWidget());
    // view() is not const, hence the cast.
    QWidget *area = const_cast<KTStageControllerBase *>(this)->view();
    // The focus may be in a browser outside this stage, which must not receive its commands.
    return browser && area->isAncestorOf(browser) ? browser : nullptr;
}

// Qt passes a key that the focus widget leaves unaccepted up through its parents, so a filter on
// the area alone also sees keys typed in the widgets inside it.
void KTStageControllerBase::handleMarkKeysIn(QWidget &area) { area.installEventFilter(this); }

bool KTStageControllerBase::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return KTViewController::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keypad Enter carries KeypadModifier, which is masked out so that it counts as plain Enter.
    // With Shift, Ctrl or another modifier the key goes on to the area unchanged.
    if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
        (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto *area = qobject_cast<QWidget *>(watched);
    QWidget *focus = QApplication::focusWidget();
    // The focus must be the area or lie inside it; otherwise the key is left alone.
    if (!area || !focus || (focus != area && !area->isAncestorOf(focus))) return false;
    // These answer Enter themselves (or pass it on to a default button) even when they leave
    // it unaccepted.
    for (QWidget *widget = focus; widget && widget != area; widget = widget->parentWidget()) {
        // The whole chain up to the area is searched, because the focus may be on an inner part of
        // such a control. The area itself is not tested.
        if (qobject_cast<QLineEdit *>(widget) || qobject_cast<QTextEdit *>(widget) ||
            qobject_cast<QPlainTextEdit *>(widget) || qobject_cast<QAbstractSpinBox *>(widget) ||
            qobject_cast<QComboBox *>(widget) || qobject_cast<QAbstractButton *>(widget))
            return false;
    }
    // The result is ignored on purpose of consuming the key: Enter is accepted here even when
    // nothing is selected.
    toggleMarkOfSelectedItems();
    key->accept();
    return true;
}

void KTStageControllerBase::toggleImageInfo() { setInfoPanelVisible(!isInfoPanelVisible()); }

// Only the first item's lock counts: a selection that starts with a locked item cannot be marked,
// even if later ones are unlocked.
bool KTStageControllerBase::canMarkSelectedItems() const {
    if (!hasSelectedItems()) return false;
    const auto first = firstSelectedItem();
    return first && !first->isLocked();
}

bool KTStageControllerBase::shouldUnlockSelectedItems() const {
    const auto first = firstSelectedItem();
    return first && first->isLocked();
}

// No selection gives a null first item and so false, which makes Mark the default.
bool KTStageControllerBase::shouldUnmarkSelectedItems() const {
    const auto first = firstSelectedItem();
    return first && first->isMarked();
}

void KTStageControllerBase::containerDidAppendItems(const KTNotification &notification) {
    controllerDidAppendItems(itemsOf(notification));
}

void KTStageControllerBase::containerDidChangeItems(const KTNotification &notification) {
    controllerDidChangeItems(itemsOf(notification));
}

void KTStageControllerBase::containerDidRemoveItems(const KTNotification &notification) {
    // A missing entry becomes an empty list: no background work is queued, but the hook below
    // still runs.
    const KTImageList items = itemsOf(notification).value_or(KTImageList());
    if (m_mainController &&
        m_mainController->userDefaults().boolForKey(kKTShouldEmptyCacheAutomaticallyKey) &&
        !items.isEmpty()) {
        // The block keeps the removed items alive until their cache files are gone, and touches
        // nothing else of them.
        ktplatform::dispatchGlobal(KTQueuePriority::Low, [items] {
            for (const auto &item : items) {
                if (item) item->uncacheImageThumbnail();
            }
        });
    }
    // Before the hook, so that a screen redrawn there no longer sees the removed items. Before
    // the first comparison there are no results to unlink from.
    if (const auto results = compareResults()) results->unlinkItems(items);
    controllerDidRemoveItems(items);
}

void KTStageControllerBase::containerDidChangeOrder(const KTNotification &notification) {
    (void)notification;
    controllerDidChangeOrder();
}

void KTStageControllerBase::libraryManagerDidAddFiles(const KTNotification &notification) {
    KTItemContainer *container = itemsContainer();
    // The entry is checked before it is read, since value() alone would not tell a missing list
    // from an empty one.
    if (!container || !notification.userInfo().contains(kKTLibraryManagerFilesKey)) return;
    container->addItems(notification.value(kKTLibraryManagerFilesKey).value<KTImageList>());
    // A place taken back may have merged its records into listed ones, locking a marked one.
    container->dropItemsNoLongerMarked();
}

void KTStageControllerBase::libraryManagerDidRemoveFiles(const KTNotification &notification) {
    KTItemContainer *container = itemsContainer();
    if (!container) return;
    // The presence of the entry decides, not its content: an empty list goes to removeItems() and
    // does not clear the container.
    if (notification.userInfo().contains(kKTLibraryManagerFilesKey))
        container->removeItems(notification.value(kKTLibraryManagerFilesKey).value<KTImageList>());
    else
        container->removeAllItems();
}

void KTStageControllerBase::libraryManagerDidShowGrantAccess(const KTNotification &notification) {
    (void)notification;
}

bool KTStageControllerBase::importItemsAtURLs(const QList<QUrl> &urls) {
    (void)urls;
    // The base takes no items, so the user hears a beep and the caller gets false.
    QApplication::beep();
    return false;
}

bool KTStageControllerBase::addLibraryItems(
    const std::vector<std::shared_ptr<KTLibraryItem>> &items) {
    (void)items;
    QApplication::beep();
    return false;
}

bool KTStageControllerBase::respondsToCommand(const QByteArray &command) const {
    return m_commands.contains(command);
}

// Runs the command without validating it, so handlers with preconditions test them themselves, as
// zoomIn() and the copy handler do.
void KTStageControllerBase::performCommand(const QByteArray &command, QObject *sender) {
    m_commands.perform(command, sender);
}

bool KTStageControllerBase::validateCommand(const QByteArray &command, QAction *item) {
    // The strict comparison disables the item once the zoom stands at the end of its range, where
    // another step would change nothing.
    if (command == "zoomIn:") return isZoomEnabled() && zoomValue() < zoomMax();
    if (command == "zoomOut:") return isZoomEnabled() && zoomValue() > zoomMin();
    if (command == "copy:" || command == "paste:" || command == "selectAll:") {
        // These three follow the focused browser and are disabled when this stage has none.
        const KTBrowserView *browser = focusedBrowser();
        if (!browser) return false;
        if (command == "copy:") return browser->canCopy();
        if (command == "paste:") return browser->canPaste();
        return browser->numberOfItems() > 0;
    }
    // validateItemCommand() reports through `handled` whether the command is one of its own.
    // Commands that neither it nor the tests above know stay enabled, so a stage must validate its
    // own before falling back on the base.
    bool handled = false;
    const bool enabled = validateItemCommand(command, item, &handled);
    return handled ? enabled : true;
}

QPushButton *KTStageControllerBase::makeBackButton(QWidget *bar) {
    // Of the bar's look, as its neighbours are: a grey title of its own, the grey of a disabled
    // button, had it read as one though it always leads back.
    auto *button = new QPushButton(bar);
    // With the stage as the connection's context, the click is disconnected when the stage is
    // destroyed, even if the button outlives it.
    connect(button, &QPushButton::clicked, this, [this] {
        if (mainController()) mainController()->sendCommand("showPreviousMode:", this);
    });
    return button;
}

QMenu *KTStageControllerBase::newSortMenu(QWidget *parent) {
    auto *menu = new QMenu(parent);
    // The entries share one command, so the tag is what tells them apart: the action is passed as
    // the sender, and a handler reads the kind or direction from it.
    const auto addEntry = [this, menu](const QString &title, int tag) {
        QAction *action = menu->addAction(title);
        action->setCheckable(true);
        ktcontrols::setTag(*action, tag);
        KTCommandRouter::setCommand(action, "sortDidChange:");
        connect(action, &QAction::triggered, this,
                [this, action] { performCommand("sortDidChange:", action); });
    };
    // Counts through the enumeration, so the kinds must keep consecutive values from
    // SortByDateAdded to SortByDimensions; their order there is the order in the menu.
    for (int kind = ktitemlist::SortByDateAdded; kind <= ktitemlist::SortByDimensions; ++kind)
        addEntry(ktitemlist::sortTitle(kind), kind);
    menu->addSeparator();
    addEntry(tr("Ascending"), ktitemlist::kSortAscending);
    addEntry(tr("Descending"), ktitemlist::kSortDescending);
    // The entries are validated at each opening, since the stage's state may have changed since
    // the last one. Separators carry no command and are passed over.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction *action : menu->actions()) {
            if (!action->isSeparator())
                action->setEnabled(validateCommand("sortDidChange:", action));
        }
    });
    return menu;
}
