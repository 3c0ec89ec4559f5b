/*
 * Shows the marked photos of the item container in a browser, with a tool bar and a context menu
 * whose commands act on the selection. Nothing is cached here: counts, items and the export list
 * are asked of the container at each call, and a missing container reads as an empty list. The
 * controller's hooks lead to refreshAll(), except that a selection change updates only the parts
 * around the browser. loadView() builds the widgets, ktViewDidLoad() then sets them up, and
 * ktViewWillAppear() brings them up to date before a showing. Sorting rearranges the container's
 * own marked order.
 */
#include "views/marked/ktstagemarkedcontroller.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktstyle.h"
#include "items/ktitemcontainer.h"
#include "views/ktbrowserphotos.h"
#include "views/ktitemcontextmenu.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/ktnavigationcontroller.h"
#include "views/ktpathbarhost.h"
#include "views/ktzoomsliderbar.h"
#include "views/review/ktinfopanelcontroller.h"
#include "views/review/ktpathbarmenu.h"
#include "views/review/ktpathcontrol.h"

using ktbrowserphotos::imageOf;
using ktbrowserphotos::imagesOf;

KTStageMarkedController::KTStageMarkedController(KTMainController *mainController, QObject *parent)
    : KTBrowserStageController(mainController, kKTMarkedViewIsInfoVisibleKey, kKTMarkedSortKindKey,
                               kKTMarkedSortDirectionKey, parent) {
    // Called from this constructor and not from the base one: only now do virtual calls reach the
    // overrides of this class, such as sortItems().
    followSettings();
}

KTStageMarkedController::~KTStageMarkedController() = default;

QString KTStageMarkedController::displayName() const { return tr("Marked Photos"); }

// The view.

QWidget *KTStageMarkedController::loadView() {
    QWidget *view = makeStageView(
        [this](QWidget *parent) {
            auto *browser = new KTBrowserView;
            return makeBrowserPane(browser, browser, parent);
        },
        [this](QWidget *parent) { return makeToolBar(parent); });
    // Has to follow makeStageView(), because the menu takes m_imageBrowser as its parent.
    makeContextMenu();
    return view;
}

// The sort popup and the info button are not returned by their makers but picked up from
// m_sortPopup and m_infoButton, so both makers must run before the layout is filled.
QWidget *KTStageMarkedController::makeToolBar(QWidget *parent) {
    auto *bar = new QWidget(parent);
    m_backButton = makeBackButton(bar);
    makeSortPopup(bar);
    makeInfoButton(bar);
    m_numberOfPhotosLabel = makeStatusLabel(bar);

    // The four buttons act on the selection, through the shared item commands.
    auto commandButton = [this, bar](const QString &title, const QByteArray &command) {
        auto *button = new QPushButton(title, bar);
        // The command name is captured by value, since the lambda outlives this call. With the
        // controller as context object, the connection ends when the controller is destroyed.
        connect(button, &QPushButton::clicked, this,
                [this, command, button] { performCommand(command, button); });
        return button;
    };
    // These names are the same strings that makeContextMenu() uses, so a button and its menu entry
    // run the same command. A name changed in one place must change in the other and in
    // validateCommand().
    m_buttonUnmark = commandButton(tr("Unmark"), "unmarkSelectedItems:");
    m_buttonMoveToTrash = commandButton(tr("Move to Trash"), "moveToTrash:");
    m_buttonMoveToFolder = commandButton(tr("Move to Folder\u2026"), "moveToFolderSelectedItems:");
    m_buttonCopyToFolder = commandButton(tr("Copy to Folder\u2026"), "copyToFolderSelectedItems:");

    auto *layout = new QHBoxLayout(bar);
    layout->addWidget(m_backButton);
    layout->addWidget(m_sortPopup);
    layout->addWidget(m_infoButton);
    // The stretches on both sides of the label share the spare width, which keeps the status text
    // between the two groups of buttons as the window is resized.
    layout->addStretch();
    layout->addWidget(m_numberOfPhotosLabel);
    layout->addStretch();
    // The slider bar reads this stage's zoom state in its constructor, before ktViewDidLoad() has
    // passed the zoom key to setUpBrowser(). It reads the state again when it is shown.
    m_zoomSliderBar = new KTZoomSliderBar(*this, bar);
    layout->addWidget(m_zoomSliderBar);
    layout->addWidget(m_buttonUnmark);
    layout->addWidget(m_buttonMoveToTrash);
    layout->addWidget(m_buttonMoveToFolder);
    layout->addWidget(m_buttonCopyToFolder);
    // The back button too: in a look of its own beside them it read as one of them disabled.
    for (QPushButton *button : {m_backButton, m_sortPopup, m_buttonUnmark, m_buttonMoveToTrash,
                                m_buttonMoveToFolder, m_buttonCopyToFolder})
        button->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    return bar;
}

void KTStageMarkedController::makeContextMenu() {
    m_imageBrowserContextMenu = new QMenu(m_imageBrowser);
    QMenu *menu = m_imageBrowserContextMenu;
    KTItemContextMenuBuilder builder(*menu, *this);
    builder.add(tr("Unmark"), "unmarkSelectedItems:");
    builder.addSeparator();
    builder.addOpenWith();
    builder.add(tr("Show in File Manager"), "revealInFinder:");
    builder.add(tr("Quick Look"), "quickLook:");
    builder.addSeparator(ktitemlist::ItemMenuLibrarySeparatorTag);
    builder.add(tr("Show in iPhoto"), "revealInIPhoto:", ktitemlist::ItemMenuRevealInIPhotoTag);
    builder.add(tr("Show in Aperture"),
                "revealInAperture:", ktitemlist::ItemMenuRevealInApertureTag);
    builder.addSeparator(ktitemlist::ItemMenuOneItemSeparatorTag);
    builder.add(tr("Select Photos within Folder"),
                "selectPhotosAtTheSameLocation:", ktitemlist::ItemMenuOneItemTag);
    builder.addSeparator();
    builder.add(tr("Move to Trash"), "moveToTrash:");
    builder.add(tr("Move to Folder\u2026"), "moveToFolderSelectedItems:");
    builder.add(tr("Copy to Folder\u2026"), "copyToFolderSelectedItems:");
    builder.add(tr("Export Selected Photos\u2026"), "exportSelectedItemsToXML:");
    // Comes after the last entry has been added. The entries get no enabled state here; the
    // builder was given this controller, whose validateCommand() answers for the commands.
    builder.validateOnShow();
}

void KTStageMarkedController::ktViewDidLoad() {
    KTStageControllerBase::ktViewDidLoad();
    // Marked photos come from the Photo List only.
    m_imageBrowser->setAllowsDrop(false);
    setUpBrowser(kKTMarkedViewZoomKey);
    loadInfoPanel();
    updatePathBarConstraints();
    updateSortPopup();
    // Last, because it touches the browser, the info panel, the path bar and the tool bar, which
    // the steps above set up.
    refreshAll();
}

void KTStageMarkedController::ktViewWillAppear(bool animated) {
    if (KTNavigationController *navigation = navigationController()) {
        // The button carries the name of the view it leads back to. The stage is kept between
        // showings, so the name is looked up each time; without a view to go back to, the old text
        // stays.
        if (KTViewController *back = navigation->backViewController())
            m_backButton->setText(back->displayName());
    }
    updatePathBarConstraints();
    updateSortPopup();
    // Reloads even if nothing was reported, so the stage appears with what the container holds at
    // this moment.
    refreshAll();
    KTStageControllerBase::ktViewWillAppear(animated);
}

void KTStageMarkedController::ktViewDidAppear(bool animated) {
    updateWindowTitle();
    KTBrowserStageController::ktViewDidAppear(animated);
}

// Hooks and refreshing.

void KTStageMarkedController::controllerDidRemoveItems(const KTImageList &) { refreshAll(); }

// Marking and unmarking reach the stage as changes of the items: the marked list itself
// changed, so the browser reloads.
void KTStageMarkedController::controllerDidChangeItems(const std::optional<KTImageList> &) {
    // The list of changed items is ignored, because one change can shift the others: unmarking the
    // third of five photos moves the fourth to index 2.
    refreshAll();
}

void KTStageMarkedController::controllerDidChangeOrder() { refreshAll(); }

// Leaves the browser alone: a new selection does not change which photos are listed, and a reload
// can itself move the selection, which would lead back here.
void KTStageMarkedController::controllerDidChangeSelection() {
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
    updateToolBar();
}

void KTStageMarkedController::refreshAll() {
    // The browser goes first. Its reload may settle on another selection, for example after a
    // removal, and the four updates below read that selection.
    updateBrowser();
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
    updateToolBar();
}

void KTStageMarkedController::updateBrowser() { reloadBrowserKeepingSelection(); }

void KTStageMarkedController::updateStatusBar() {
    // The label exists only once makeToolBar() has run, so a refresh before that is skipped.
    if (!m_numberOfPhotosLabel) return;
    const KTItemContainer *container = itemsContainer();
    m_numberOfPhotosLabel->setText(
        ktitemlist::markedPhotosStatusLine(quint64(numberOfMarkedItems()), numberOfSelectedItems(),
                                           container ? container->markedSize() : 0));
}

void KTStageMarkedController::updateToolBar() {
    // The unmark button stands for all four, which are created together in makeToolBar().
    if (!m_buttonUnmark) return;
    const bool selection = hasSelectedItems();
    for (QPushButton *button :
         {m_buttonMoveToTrash, m_buttonUnmark, m_buttonMoveToFolder, m_buttonCopyToFolder})
        button->setEnabled(selection);
}

qsizetype KTStageMarkedController::numberOfMarkedItems() const {
    return itemsContainer() ? itemsContainer()->numberOfMarkedItems() : 0;
}

qsizetype KTStageMarkedController::numberOfListedItems() { return numberOfMarkedItems(); }

std::shared_ptr<KTImage> KTStageMarkedController::listedItemAtIndex(qsizetype index) {
    // The index counts marked items, not positions in the whole Photo List, and is handed to the
    // container without a range check here.
    return itemsContainer() ? itemsContainer()->markedItemAtIndex(index) : nullptr;
}

// Sorting.

void KTStageMarkedController::sortItems() {
    const std::optional<SortSetting> sort = storedSort();
    // Without a stored sort setting the marked order stays as it is. Otherwise the container's
    // marked items are reordered in place, so listedItemAtIndex() and the export follow the new
    // order.
    if (sort && itemsContainer())
        ktitemlist::sortContainerMarkedItems(*itemsContainer(), sort->kind, sort->ascending);
}

// Validation.

bool KTStageMarkedController::validateCommand(const QByteArray &command, QAction *item) {
    if (command == "unmarkSelectedItems:") return hasSelectedItems();
    if (command == "pathControlSelectPhotosAtTheSameLocation:") {
        // No component has been clicked until the path bar is there.
        if (item) item->setText(ktitemlist::selectPhotosWithinTitle(std::nullopt));
        return true;
    }
    // Depends on the number of marked photos and not on the selection, because this export takes
    // them all.
    if (command == "exportAllItemsToXML:") return numberOfMarkedItems() > 0;
    // The remaining commands, such as "moveToTrash:", are left to the base class.
    return KTBrowserStageController::validateCommand(command, item);
}

// Export.

void KTStageMarkedController::exportAllItemsToXML() {
    // The marked items as they are when the user confirms, gathered here on the GUI thread.
    exportListToXML(QStringLiteral("Marked.plist"), [this] {
        return itemsContainer() ? itemsContainer()->markedItems() : KTImageList();
    });
}

// Data source.

QString KTStageMarkedController::messageStringForEmptyBrowserView(KTBrowserView *, QImage *,
                                                                  KTTextAttributes *) {
    // Translated once, at the first call, and kept for later ones. The image and the text
    // attributes are left as the caller passed them.
    static const QString message = tr("No marked photos.");
    return message;
}
