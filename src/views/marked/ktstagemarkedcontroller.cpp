#include "views/marked/ktstagemarkedcontroller.h"

#include <cmath>

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QStandardPaths>
#include <QToolButton>
#include <QVBoxLayout>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "controls/ktcolors.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktstyle.h"
#include "controls/kttoolbarbutton.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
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
    if (mainController)
        connect(&mainController->userDefaults(), &KTUserDefaults::valueChanged, this,
                &KTStageMarkedController::userDefaultsDidChange);
}

KTStageMarkedController::~KTStageMarkedController() = default;

QString KTStageMarkedController::displayName() const { return tr("Marked Photos"); }

// The view.

QWidget *KTStageMarkedController::loadView() {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *browser = new KTBrowserView;
    layout->addWidget(makeBrowserPane(browser, browser, view), 1);
    layout->addWidget(makeToolBar(view));
    makeContextMenu();
    return view;
}

QWidget *KTStageMarkedController::makeToolBar(QWidget *parent) {
    auto *bar = new QWidget(parent);
    m_backButton = new QPushButton(bar);
    // Grey on the dark bar in every state, as the themed back button draws it.
    m_backButton->setStyleSheet(
        QStringLiteral("QPushButton { color: rgb(153, 153, 153); }"
                       "QPushButton:pressed { color: rgb(77, 77, 77); }"));
    connect(m_backButton, &QPushButton::clicked, this, [this] {
        if (mainController()) mainController()->sendCommand("showPreviousMode:", this);
    });

    m_sortPopup = new QPushButton(bar);
    m_sortMenu = newSortMenu(m_sortPopup);
    m_sortPopup->setMenu(m_sortMenu);

    m_infoButton = new KTToolbarButton(bar);
    setInfoButton(m_infoButton);
    m_infoButton->setToolButtonStyle(Qt::ToolButtonTextOnly);
    m_infoButton->setText(tr("Info"));
    m_infoButton->setCheckable(true);
    connect(m_infoButton, &QToolButton::clicked, this,
            [this](bool checked) { setInfoPanelVisible(checked); });

    m_numberOfPhotosLabel = new QLabel(bar);
    m_numberOfPhotosLabel->setAlignment(Qt::AlignCenter);

    // The four buttons act on the selection, through the shared item commands.
    auto commandButton = [this, bar](const QString &title, const QByteArray &command) {
        auto *button = new QPushButton(title, bar);
        connect(button, &QPushButton::clicked, this,
                [this, command, button] { performCommand(command, button); });
        return button;
    };
    m_buttonUnmark = commandButton(tr("Unmark"), "unmarkSelectedItems:");
    m_buttonMoveToTrash = commandButton(tr("Move to Trash"), "moveToTrash:");
    m_buttonMoveToFolder = commandButton(tr("Move to Folder\u2026"), "moveToFolderSelectedItems:");
    m_buttonCopyToFolder = commandButton(tr("Copy to Folder\u2026"), "copyToFolderSelectedItems:");

    auto *layout = new QHBoxLayout(bar);
    layout->addWidget(m_backButton);
    layout->addWidget(m_sortPopup);
    layout->addWidget(m_infoButton);
    layout->addStretch();
    layout->addWidget(m_numberOfPhotosLabel);
    layout->addStretch();
    m_zoomSliderBar = new KTZoomSliderBar(*this, bar);
    layout->addWidget(m_zoomSliderBar);
    layout->addWidget(m_buttonUnmark);
    layout->addWidget(m_buttonMoveToTrash);
    layout->addWidget(m_buttonMoveToFolder);
    layout->addWidget(m_buttonCopyToFolder);
    for (QPushButton *button : {m_sortPopup, m_buttonUnmark, m_buttonMoveToTrash,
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
    builder.validateOnShow();
}

void KTStageMarkedController::ktViewDidLoad() {
    KTStageControllerBase::ktViewDidLoad();
    QPalette palette = m_imageBrowser->viewport()->palette();
    palette.setColor(QPalette::Base, KTColors::browserViewLightBackgroundColor());
    m_imageBrowser->viewport()->setPalette(palette);
    // Marked photos come from the Photo List only.
    m_imageBrowser->setAllowsDrop(false);
    m_imageBrowser->setMinScale(zoomMin());
    m_imageBrowser->setMaxScale(zoomMax());
    double zoom = mainController()
                      ? mainController()->userDefaults().doubleForKey(kKTMarkedViewZoomKey)
                      : 0.7;
    // A stored zoom out of range (or no number at all) would lay the grid out at a size the
    // slider cannot reach.
    if (!std::isfinite(zoom)) zoom = 0.7;
    m_imageBrowser->setScale(std::clamp(zoom, zoomMin(), zoomMax()));
    m_imageBrowser->setDataSource(this);
    m_imageBrowser->setDelegate(this);
    loadInfoPanel();
    updatePathBarConstraints();
    updateSortPopup();
    refreshAll();
}

void KTStageMarkedController::ktViewWillAppear(bool animated) {
    if (KTNavigationController *navigation = navigationController()) {
        if (KTViewController *back = navigation->backViewController())
            m_backButton->setText(back->displayName());
    }
    updateBrowser();
    updateInfoPanel();
    updatePathBarConstraints();
    updatePathBar();
    updateStatusBar();
    updateToolBar();
    updateSortPopup();
    KTStageControllerBase::ktViewWillAppear(animated);
}

void KTStageMarkedController::ktViewDidAppear(bool animated) {
    updateWindowTitle();
    KTBrowserStageController::ktViewDidAppear(animated);
}

// Selection.

void KTStageMarkedController::selectItemAtIndex(quint64 index, quint64 groupIndex) {
    if (!m_imageBrowser || qint64(index) == KTNotFound || qint64(groupIndex) == KTNotFound) return;
    const qint64 count = numberOfMarkedItems();
    if (count == 0) return;
    m_imageBrowser->selectItemAtIndex(std::min<qint64>(qint64(index), count - 1), 0, false, true,
                                      false);
}

// Hooks and refreshing.

void KTStageMarkedController::controllerDidRemoveItems(const KTImageList &) { refreshAll(); }

// Marking and unmarking reach the stage as changes of the items: the marked list itself
// changed, so the browser reloads.
void KTStageMarkedController::controllerDidChangeItems(const std::optional<KTImageList> &) {
    refreshAll();
}

void KTStageMarkedController::controllerDidChangeOrder() { refreshAll(); }

void KTStageMarkedController::controllerDidChangeSelection() {
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
    updateToolBar();
}

void KTStageMarkedController::refreshAll() {
    updateBrowser();
    updateInfoPanel();
    updatePathBar();
    updateStatusBar();
    updateToolBar();
}

void KTStageMarkedController::updateBrowser() { reloadBrowserKeepingSelection(); }

void KTStageMarkedController::updateStatusBar() {
    if (!m_numberOfPhotosLabel) return;
    const KTItemContainer *container = itemsContainer();
    m_numberOfPhotosLabel->setText(
        ktitemlist::markedPhotosStatusLine(quint64(numberOfMarkedItems()), numberOfSelectedItems(),
                                           container ? container->markedSize() : 0));
}

void KTStageMarkedController::updateToolBar() {
    if (!m_buttonUnmark) return;
    const bool selection = hasSelectedItems();
    for (QPushButton *button :
         {m_buttonMoveToTrash, m_buttonUnmark, m_buttonMoveToFolder, m_buttonCopyToFolder})
        button->setEnabled(selection);
}

qsizetype KTStageMarkedController::numberOfMarkedItems() const {
    return itemsContainer() ? itemsContainer()->numberOfMarkedItems() : 0;
}

// Sorting.

void KTStageMarkedController::sortItems() {
    if (!mainController() || !itemsContainer()) return;
    const KTUserDefaults &defaults = mainController()->userDefaults();
    const int kind = int(defaults.integerForKey(kKTMarkedSortKindKey));
    const bool ascending =
        defaults.integerForKey(kKTMarkedSortDirectionKey) == ktitemlist::kSortAscending;
    ktitemlist::sortContainerMarkedItems(*itemsContainer(), kind, ascending);
}

void KTStageMarkedController::userDefaultsDidChange(const QString &key) {
    if (key == kKTMarkedSortKindKey || key == kKTMarkedSortDirectionKey) {
        sortItems();
        updateSortPopup();
    } else if (key == kKTPathControlDisplayTypeKey) {
        updatePathBar();
    }
}

// Validation.

bool KTStageMarkedController::validateCommand(const QByteArray &command, QAction *item) {
    if (command == "unmarkSelectedItems:") return hasSelectedItems();
    if (command == "pathControlSelectPhotosAtTheSameLocation:") {
        // No component has been clicked until the path bar is there.
        if (item) item->setText(ktitemlist::selectPhotosWithinTitle(std::nullopt));
        return true;
    }
    if (command == "exportAllItemsToXML:") return numberOfMarkedItems() > 0;
    return KTBrowserStageController::validateCommand(command, item);
}

// Export.

void KTStageMarkedController::exportAllItemsToXML() {
    // Not every desktop keeps a Desktop folder; the home folder stands in then.
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The marked items as they are when the user confirms, gathered here on the GUI thread.
    exportItemsToXML(
        QStringLiteral("Marked.plist"), QDir(desktop).exists() ? desktop : QDir::homePath(),
        [this] { return itemsContainer() ? itemsContainer()->markedItems() : KTImageList(); },
        m_exportAllItemsCancelled);
}

// Data source.

qint64 KTStageMarkedController::numberOfGroupsInBrowserView(KTBrowserView *) {
    return numberOfMarkedItems() == 0 ? 0 : 1;
}

qint64 KTStageMarkedController::browserViewNumberOfItemsInGroup(KTBrowserView *, qint64) {
    return numberOfMarkedItems();
}

std::shared_ptr<KTBrowserItem> KTStageMarkedController::browserViewItemAtIndex(KTBrowserView *,
                                                                               qint64 index,
                                                                               qint64) {
    return KTBrowserItem::itemWithRepresentedObject(
        itemsContainer() ? itemsContainer()->markedItemAtIndex(index) : nullptr);
}

void KTStageMarkedController::browserViewUpdateGroup(KTBrowserView *, KTBrowserGroup &, qint64) {}

void KTStageMarkedController::browserViewUpdateItem(KTBrowserView *, KTBrowserItem &, qint64,
                                                    qint64) {}

QString KTStageMarkedController::messageStringForEmptyBrowserView(KTBrowserView *, QImage *,
                                                                  KTTextAttributes *) {
    static const QString message = tr("No marked photos.");
    return message;
}

// Delegate.

void KTStageMarkedController::browserViewSelectionDidChange(KTBrowserView *) {
    controllerDidChangeSelection();
}

void KTStageMarkedController::browserViewScaleDidChange(KTBrowserView *view) {
    if (mainController())
        mainController()->userDefaults().setDouble(kKTMarkedViewZoomKey, view->scale());
    Q_EMIT zoomValueChanged(view->scale());
}

void KTStageMarkedController::browserViewCellWasDoubleClickedAtIndex(KTBrowserView *, qint64) {}
