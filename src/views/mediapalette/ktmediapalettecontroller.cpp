/*
 * Builds the palette window and keeps it in step with the catalog: an outline of libraries above,
 * a browser with the items of the selected node below, and a bar for search, count and zoom. The
 * window is made on first demand, so methods that may run earlier test their widgets for null.
 * Selecting a node or typing a filter refills m_filteredLibraryItems, from which the browser pulls
 * its items through the data source methods. Notifications from the library and file managers lead
 * to the same refresh. Its order matters: outline, filter, browser data, then buttons and labels,
 * since each step reads what the earlier ones left.
 */
#include "views/mediapalette/ktmediapalettecontroller.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktbrowserview.h"
#include "browser/ktmediabrowseritemcell.h"
#include "controls/ktalert.h"
#include "controls/ktcolors.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "controls/ktstyle.h"
#include "controls/ktwindowplacement.h"
#include "engine/ktsharedcache.h"
#include "fileops/ktfilemanager.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"
#include "views/ktpalettewindow.h"
#include "views/ktprogresswindow.h"
#include "views/mediapalette/ktlibraryoutlinemodel.h"

namespace {

// Points to the controller constructed last and does not own it. The destructor clears it only if
// it still points to the one being destroyed.
KTMediaPaletteController *g_sharedInstance = nullptr;

// In pixels, for each of the two panes. The views' own minimum heights and the limits of the
// divider's dragging both use it, so they agree.
constexpr int kMinimumPaneHeight = 140;

// Keeps the entries that are concrete KTLibrary objects, in their order; null and other types are
// dropped.
std::vector<std::shared_ptr<KTLibrary>> librariesOf(const KTLibraryList &list) {
    std::vector<std::shared_ptr<KTLibrary>> libraries;
    for (const auto &library : list) {
        if (auto concrete = std::dynamic_pointer_cast<KTLibrary>(library))
            libraries.push_back(std::move(concrete));
    }
    return libraries;
}

// The strip of the bottom bar between the add button and the search field: dragging it moves
// the split view's divider, whose own handle is a single pixel.
class KTSplitterDragArea : public QWidget {
public:
    KTSplitterDragArea(QSplitter *splitter, QWidget *parent)
        : QWidget(parent), m_splitter(splitter) {
        setCursor(Qt::SplitVCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override {
        // The start of the drag is recorded once, and every move is measured from it. Adding up
        // small steps instead would let the divider drift from the mouse after it has hit a limit.
        m_pressY = event->globalPosition().y();
        m_startSizes = m_splitter->sizes();
    }
    void mouseMoveEvent(QMouseEvent *event) override {
        // Moves without the left button are ignored, and so are moves with no sizes recorded by a
        // press.
        if (!(event->buttons() & Qt::LeftButton) || m_startSizes.size() != 2) return;
        const int total = m_startSizes[0] + m_startSizes[1];
        // With panes of 200 and 400, dragging down by 50 gives 250 and 350; dragging down by 400
        // asks for 600 and is held at 460, which leaves the lower pane its 140. In a splitter of
        // only 240 the upper limit would be 100, below the lower one, which std::clamp does not
        // allow; std::max raises it to 140.
        const int top = std::clamp(m_startSizes[0] + int(event->globalPosition().y() - m_pressY),
                                   kMinimumPaneHeight,
                                   std::max(kMinimumPaneHeight, total - kMinimumPaneHeight));
        m_splitter->setSizes({top, total - top});
    }

private:
    QSplitter *m_splitter;
    qreal m_pressY = 0;
    QList<int> m_startSizes;
};

}  // namespace

KTMediaPaletteController::KTMediaPaletteController(KTMainController *services, QObject *parent)
    : QObject(parent), m_services(services) {
    // Files that were in the catalog before this controller existed send it no notification, so
    // their ids are collected here. Later changes arrive through libraryManagerDidAddFiles and
    // libraryManagerDidRemoveFiles.
    for (const auto &file : m_services->libraryManager().allFiles()) {
        if (file && !file->libraryItemUUID().isEmpty())
            m_importedItemUUIDs.insert(file->libraryItemUUID());
    }
    // The names are what menus and performCommand use to reach the methods. The handlers can hold
    // a bare this because the table is a member and goes when the controller goes.
    m_commands.add("addItemsToBrowser:", [this](QObject *) { addItemsToBrowser(); });
    m_commands.add("moveToTrash:", [this](QObject *) { moveToTrash(); });
    m_commands.add("moveToFolderSelectedItems:",
                   [this](QObject *) { moveToFolderSelectedItems(); });
    m_commands.add("copyToFolderSelectedItems:",
                   [this](QObject *) { copyToFolderSelectedItems(); });
    m_commands.add("moveToFolderSelectedItemsAndRename:",
                   [this](QObject *) { moveToFolderSelectedItemsAndRename(); });
    m_commands.add("copyToFolderSelectedItemsAndRename:",
                   [this](QObject *) { copyToFolderSelectedItemsAndRename(); });
    m_commands.add("revealInFinder:", [this](QObject *) { revealInFinder(); });
    m_commands.add("revealInIPhoto:", [this](QObject *) { revealInIPhoto(); });
    m_commands.add("revealInAperture:", [this](QObject *) { revealInAperture(); });
    m_commands.add("openWith:", [this](QObject *sender) { openWith(sender); });
    m_commands.add("openWithFinder:", [this](QObject *) { openWithFinder(); });
    // Does nothing on purpose: the name exists so that the entry holding the submenu can be
    // validated like the others.
    m_commands.add("openWithDummyAction:", [](QObject *) {});
    m_commands.add("quickLook:", [this](QObject *) { quickLook(false); });
    m_commands.add("quickLookInFullScreen:", [this](QObject *) { quickLook(true); });
    m_commands.add("openLibraryWith:", [this](QObject *sender) { openLibraryWith(sender); });
    m_commands.add("openLibraryWithFinder:", [this](QObject *) { openLibraryWithFinder(); });
    m_commands.add("revealLibraryInFinder:", [this](QObject *) { revealLibraryInFinder(); });
    m_commands.add("addLibrary:", [this](QObject *) { addLibrary(); });
    m_commands.add("removeLibrary:", [this](QObject *) { removeLibrary(); });
    m_commands.add("reloadLibrary:", [this](QObject *) { reloadLibrary(); });
    m_commands.add("reloadAllLibraries:", [this](QObject *) { reloadAllLibraries(); });
    observe();
    g_sharedInstance = this;
}

KTMediaPaletteController::~KTMediaPaletteController() {
    if (g_sharedInstance == this) g_sharedInstance = nullptr;
    // Observers go first, so that no notification reaches a controller that is partly torn down.
    m_observers.clear();
    // The views are cut loose before the window is deleted. While they are being destroyed they
    // would otherwise still have this controller to call back.
    if (m_overlayDroppableView) m_overlayDroppableView->setDelegate(nullptr);
    if (m_imageBrowser) {
        m_imageBrowser->setDataSource(nullptr);
        m_imageBrowser->setDelegate(nullptr);
    }
    delete m_window;
}

KTMediaPaletteController *KTMediaPaletteController::sharedInstanceIfExist() {
    return g_sharedInstance;
}

// Registers the handlers for what the library manager and the file manager announce. The
// registrations live in m_observers, and clearing that list ends them, as prepareToTerminate does.
void KTMediaPaletteController::observe() {
    KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
    QPointer<KTMediaPaletteController> self(this);
    auto add = [&](const QString &name, const void *sender,
                   void (KTMediaPaletteController::*handler)(const KTNotification &)) {
        m_observers.emplace_back(
            center, center.addObserver(name, sender, [self, handler](const KTNotification &n) {
                // The catalog may change from a worker; widgets are touched on the GUI thread.
                if (ktplatform::isMainThread()) {
                    if (self) (self.data()->*handler)(n);
                    return;
                }
                // The notification is copied into the posted call, which runs after the sender has
                // moved on. The controller is tested again there, since it may be gone by then.
                ktplatform::dispatchMain([self, handler, n] {
                    if (self) (self.data()->*handler)(n);
                });
            }));
    };
    const KTLibraryManager *manager = &m_services->libraryManager();
    add(kKTLibraryManagerDidAddLibraries, manager,
        &KTMediaPaletteController::libraryManagerDidAddLibraries);
    add(kKTLibraryManagerDidUpdateLibraries, manager,
        &KTMediaPaletteController::libraryManagerDidUpdateLibraries);
    add(kKTLibraryManagerDidRemoveLibraries, manager,
        &KTMediaPaletteController::libraryManagerDidRemoveLibraries);
    add(kKTLibraryManagerDidAddFiles, manager,
        &KTMediaPaletteController::libraryManagerDidAddFiles);
    // Updated files take the same path as added ones: the ids go into a set, so one that is
    // already there changes nothing.
    add(kKTLibraryManagerDidUpdateFiles, manager,
        &KTMediaPaletteController::libraryManagerDidAddFiles);
    add(kKTLibraryManagerDidRemoveFiles, manager,
        &KTMediaPaletteController::libraryManagerDidRemoveFiles);
    add(kKTLibraryManagerDidShowGrantAccess, manager,
        &KTMediaPaletteController::libraryManagerDidShowGrantAccess);
    const KTFileManager *files = &m_services->fileManager();
    // Moved and trashed items have both left their library's place, so one handler serves the two
    // notifications.
    add(kKTFileManagerDidMoveItemsNotification, files,
        &KTMediaPaletteController::fileManagerDidRemoveItems);
    add(kKTFileManagerDidMoveItemsToTrashNotification, files,
        &KTMediaPaletteController::fileManagerDidRemoveItems);
}

void KTMediaPaletteController::prepareToTerminate() {
    m_observers.clear();
    // A hidden palette needs no storing here, because hidePalette and windowWillClose stored its
    // frame when it went away.
    if (isVisible()) storeFrame();
}

void KTMediaPaletteController::resumeObserving() {
    // Undoes prepareToTerminate. The test keeps a call made while still observing from registering
    // each handler twice.
    if (m_observers.empty()) observe();
}

void KTMediaPaletteController::storeFrame() {
    if (!m_window) return;
    // geometry() leaves out the window's title bar and borders, and so does setGeometry() in
    // restoreFrame, so the palette does not creep or grow from one launch to the next.
    const QRect geometry = m_window->geometry();
    m_services->userDefaults().setObject(
        kKTMediaBrowserFrameKey, QVariantMap{{QStringLiteral("x"), geometry.x()},
                                             {QStringLiteral("y"), geometry.y()},
                                             {QStringLiteral("width"), geometry.width()},
                                             {QStringLiteral("height"), geometry.height()}});
}

// Returns false, leaving the window as it was, when no usable frame is stored; showPalette then
// chooses a place itself. The window must exist before this is called.
bool KTMediaPaletteController::restoreFrame() {
    const QVariantMap stored = m_services->userDefaults().dictionaryForKey(kKTMediaBrowserFrameKey);
    // Each number reports its own conversion. A missing key yields an invalid value whose
    // conversion fails, so a first launch or a damaged entry is told apart from a real 0.
    bool ok[4] = {};
    const QRect geometry(stored.value(QStringLiteral("x")).toInt(&ok[0]),
                         stored.value(QStringLiteral("y")).toInt(&ok[1]),
                         stored.value(QStringLiteral("width")).toInt(&ok[2]),
                         stored.value(QStringLiteral("height")).toInt(&ok[3]));
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || geometry.isEmpty()) return false;
    m_window->setGeometry(geometry);
    // The screens may have changed since the frame was stored, so the position is checked against
    // the area available now.
    ktcontrols::keepInsideAvailableArea(*m_window, m_services->window());
    return true;
}

// --- Window

QWidget *KTMediaPaletteController::window() {
    // The first call builds the whole palette. windowDidLoad sets m_window before anything else,
    // so a call to window() during the building returns the new window instead of building
    // another. Code that only wants to know whether the palette is there uses m_window or
    // isVisible().
    if (!m_window) windowDidLoad();
    return m_window;
}

bool KTMediaPaletteController::isVisible() const { return m_window && m_window->isVisible(); }

void KTMediaPaletteController::showPalette() {
    // The flag is set on showing and cleared on hiding or closing, so it holds the palette's last
    // state for the next launch.
    m_services->userDefaults().setBool(kKTShowMediaBrowserOnLaunchKey, true);
    QWidget *palette = window();
    // The stored frame is applied only the first time. On later showings the window keeps its
    // place and is just brought back inside the available area if needed.
    if (!m_windowPlaced) {
        // Where the user last left it; else beside the main window, where it hides no photo
        // (over the window's menu bar it would hide the menus the tips point to).
        if (!restoreFrame()) ktcontrols::placeBesideWindow(*palette, m_services->window());
        m_windowPlaced = true;
    } else {
        ktcontrols::keepInsideAvailableArea(*palette);
    }
    palette->show();
    palette->raise();
    // A sheet up on the main window blocks the palette: it stays in front with the keys.
    ktcontrols::bringSheetToFront(m_services->window());
}

void KTMediaPaletteController::hidePalette() {
    m_services->userDefaults().setBool(kKTShowMediaBrowserOnLaunchKey, false);
    // The frame is stored only from a visible palette, before it is hidden.
    if (isVisible()) storeFrame();
    if (m_window) m_window->hide();
}

// Called back by KTPaletteWindow, with the same bookkeeping as hidePalette but without hiding the
// window.
void KTMediaPaletteController::windowWillClose() {
    m_services->userDefaults().setBool(kKTShowMediaBrowserOnLaunchKey, false);
    storeFrame();
}

// Builds the widgets and fills them. The split view with its two panes comes first, since the
// bottom bar and the context menus use them; the data is loaded only when every widget it touches
// exists.
void KTMediaPaletteController::windowDidLoad() {
    // Above the main window and out of the taskbar, as a tool window of it.
    auto *palette = new KTPaletteWindow(m_services->window(), [this] { windowWillClose(); });
    m_window = palette;
    palette->setWindowTitle(tr("Media Browser"));
    palette->resize(320, 620);
    auto *layout = new QVBoxLayout(palette);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The split view and the drop view share one cell; the drop view lies above.
    auto *container = new QWidget(palette);
    auto *grid = new QGridLayout(container);
    grid->setContentsMargins(0, 0, 0, 0);
    m_librarySplitView = new QSplitter(Qt::Vertical, container);
    m_librarySplitView->setHandleWidth(1);
    // Otherwise a pane could be dragged shut to nothing, past its minimum height.
    m_librarySplitView->setChildrenCollapsible(false);

    m_libraryOutlineView = new QTreeView(m_librarySplitView);
    m_outlineModel = new KTLibraryOutlineModel(this);
    m_libraryOutlineView->setModel(m_outlineModel);
    m_libraryOutlineView->setHeaderHidden(true);
    m_libraryOutlineView->setMinimumHeight(kMinimumPaneHeight);
    m_libraryOutlineView->setDragEnabled(true);
    // Rows can be dragged out but nothing can be dropped on them: drops are taken by the overlay
    // view.
    m_libraryOutlineView->setDragDropMode(QAbstractItemView::DragOnly);
    m_libraryOutlineView->setSelectionMode(QAbstractItemView::SingleSelection);
    m_libraryOutlineView->setContextMenuPolicy(Qt::CustomContextMenu);
    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would be to the old one.
    connect(m_libraryOutlineView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { outlineSelectionDidChange(); });
    connect(
        m_libraryOutlineView, &QWidget::customContextMenuRequested, this,
        [this](const QPoint &point) {
            // Popped up only over a library. The call also records which one was clicked, for the
            // commands of the menu.
            if (prepareLibraryOutlineContextMenu(m_libraryOutlineView->indexAt(point)))
                m_outlineContextMenu->popup(m_libraryOutlineView->viewport()->mapToGlobal(point));
        });

    m_imageBrowser = new KTBrowserView(m_librarySplitView);
    m_imageBrowser->setMinimumHeight(kMinimumPaneHeight);
    QPalette browserPalette = m_imageBrowser->viewport()->palette();
    browserPalette.setColor(QPalette::Base, KTColors::mediaBrowserViewBackgroundColor());
    browserPalette.setColor(QPalette::Window, KTColors::mediaBrowserViewBackgroundColor());
    m_imageBrowser->viewport()->setPalette(browserPalette);
    m_imageBrowser->viewport()->setAutoFillBackground(true);
    m_imageBrowser->setItemCell(std::make_unique<KTMediaBrowserItemCell>(m_imageBrowser));
    m_imageBrowser->setSelectionFillColor(QColor::fromRgbF(0, 0, 0, 0.1));
    m_imageBrowser->setSelectionStrokeColor(QColor::fromRgbF(0.7, 0.7, 0.7, 1.0));
    // The stored zoom as it is: the first launch's 0.3 lies below the slider's minimum.
    m_imageBrowser->setScale(m_services->userDefaults().doubleForKey(kKTMediaBrowserZoomKey));
    m_imageBrowser->setMinScale(zoomMin());
    m_imageBrowser->setMaxScale(zoomMax());
    // Drops go to the palette's container, which takes libraries.
    m_imageBrowser->setAllowsDrop(false);
    m_imageBrowser->setDataSource(this);
    m_imageBrowser->setDelegate(this);

    // Adding the panes in this order makes the outline index 0 and the browser index 1, which the
    // stretch factors and the sizes below count on.
    m_librarySplitView->addWidget(m_libraryOutlineView);
    m_librarySplitView->addWidget(m_imageBrowser);
    // The lower pane takes a resize until it is at its minimum, then the upper one does.
    m_librarySplitView->setStretchFactor(0, 0);
    m_librarySplitView->setStretchFactor(1, 1);
    m_librarySplitView->setSizes({200, 400});
    grid->addWidget(m_librarySplitView, 0, 0);

    m_overlayDroppableView = new KTOverlayDroppableView(container);
    auto *invitationLayout = new QVBoxLayout(m_overlayDroppableView);
    m_invitation = new QWidget(m_overlayDroppableView);
    auto *invitation = new QVBoxLayout(m_invitation);
    auto *message = new QLabel(
        tr("Drop your iPhoto, Aperture or Lightroom library here, or add it with the button "
           "below."),
        m_invitation);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    auto *addButton = new QPushButton(tr("Add Library\u2026"), m_invitation);
    connect(addButton, &QPushButton::clicked, this, [this] { addLibrary(); });
    invitation->addStretch();
    invitation->addWidget(message);
    invitation->addWidget(addButton, 0, Qt::AlignHCenter);
    invitation->addStretch();
    invitationLayout->addWidget(m_invitation);
    grid->addWidget(m_overlayDroppableView, 0, 0);
    // From here on this controller decides about drags over the palette, through the overlayView
    // methods.
    m_overlayDroppableView->setDelegate(this);
    layout->addWidget(container, 1);

    makeBottomBar(palette);
    makeContextMenus();

    reloadOutline();
    // Libraries start out expanded. Later refreshes go through reloadOutline, which keeps the rows
    // as the user left them.
    for (int row = 0; row < m_outlineModel->rowCount(); ++row)
        m_libraryOutlineView->expand(m_outlineModel->index(row, 0));
    resetFilter();
    resetPasteboard();
    reloadBrowserData();
    updateOverlayView();
    updateButtons();
    updateLabels();
}

void KTMediaPaletteController::makeBottomBar(QWidget *palette) {
    auto *bars = new QWidget(palette);
    auto *rows = new QVBoxLayout(bars);
    rows->setContentsMargins(6, 4, 6, 6);
    rows->setSpacing(4);

    auto *top = new QHBoxLayout;
    m_exportItemsButton = new QPushButton(tr("Add to Photo List"), bars);
    m_exportItemsButton->setToolTip(
        tr("Add the selected photos, or all photos shown, to Photo List"));
    KTStyle::setVariant(*m_exportItemsButton, QStringLiteral("dark"));
    connect(m_exportItemsButton, &QPushButton::clicked, this, [this] { addItemsToBrowser(); });
    // The strip moves the divider of m_librarySplitView, so the split view must exist before this
    // bar is made.
    auto *dragArea = new KTSplitterDragArea(m_librarySplitView, bars);
    dragArea->setMinimumWidth(12);
    m_filterSearchField = new QLineEdit(bars);
    m_filterSearchField->setClearButtonEnabled(true);
    m_filterSearchField->setMaximumWidth(140);
    // Every keystroke narrows the browser.
    connect(m_filterSearchField, &QLineEdit::textChanged, this,
            [this](const QString &text) { setFilterString(text); });
    top->addWidget(m_exportItemsButton);
    top->addWidget(dragArea, 1);
    top->addWidget(m_filterSearchField);
    rows->addLayout(top);

    // The count line on a row of its own: a narrow palette has no room for it beside the buttons.
    m_itemsLabel = new QLabel(bars);
    m_itemsLabel->setAlignment(Qt::AlignCenter);
    rows->addWidget(m_itemsLabel);

    auto *bottom = new QHBoxLayout;
    m_addLibraryButton = new QPushButton(QStringLiteral("+"), bars);
    m_addLibraryButton->setToolTip(tr("Add a library"));
    m_removeLibraryButton = new QPushButton(QStringLiteral("\u2212"), bars);
    m_removeLibraryButton->setToolTip(tr("Remove the selected library"));
    m_reloadLibraryButton = new QPushButton(QStringLiteral("\u21bb"), bars);
    m_reloadLibraryButton->setToolTip(tr("Read all libraries again"));
    for (QPushButton *button : {m_addLibraryButton, m_removeLibraryButton, m_reloadLibraryButton}) {
        button->setFixedWidth(28);
        KTStyle::setVariant(*button, QStringLiteral("dark"));
        bottom->addWidget(button);
    }
    connect(m_addLibraryButton, &QPushButton::clicked, this, [this] { addLibrary(); });
    connect(m_removeLibraryButton, &QPushButton::clicked, this, [this] { removeLibrary(); });
    connect(m_reloadLibraryButton, &QPushButton::clicked, this, [this] { reloadAllLibraries(); });
    bottom->addStretch(1);
    m_zoomSlider = new QSlider(Qt::Horizontal, bars);
    // The slider counts whole percents, so a scale of 1.5 is 150. Rounding matters: 0.29 * 100
    // comes out just below 29 in floating point, and a plain cast would make it 28.
    m_zoomSlider->setRange(int(std::lround(zoomMin() * 100)), int(std::lround(zoomMax() * 100)));
    m_zoomSlider->setMinimumWidth(70);
    m_zoomSlider->setMaximumWidth(90);
    KTStyle::setVariant(*m_zoomSlider, QStringLiteral("zoom"));
    // A change made by the user goes from here to setZoomValue and the browser. The browser
    // reports its scale to browserViewScaleDidChange, and zoomValueChanged brings it back to the
    // slider, where the blocker ends the circle.
    connect(m_zoomSlider, &QSlider::valueChanged, this,
            [this](int value) { setZoomValue(value / 100.0); });
    connect(this, &KTMediaPaletteController::zoomValueChanged, m_zoomSlider, [this](double value) {
        // Following the browser never writes back: a stored zoom below the slider's minimum
        // stays as it is while the slider stands at its end.
        const QSignalBlocker blocker(m_zoomSlider);
        m_zoomSlider->setValue(int(std::lround(value * 100)));
    });
    {
        // Blocked for the same reason: the slider would move a value outside its range to its end,
        // and the signal would store that in place of the user's zoom.
        const QSignalBlocker blocker(m_zoomSlider);
        m_zoomSlider->setValue(int(std::lround(zoomValue() * 100)));
    }
    bottom->addWidget(m_zoomSlider);
    rows->addLayout(bottom);
    palette->layout()->addWidget(bars);
}

// --- Zoom, filter and display

double KTMediaPaletteController::zoomValue() const {
    // The browser holds the zoom once it exists; before that, the stored setting does.
    if (m_imageBrowser) return m_imageBrowser->scale();
    return m_services->userDefaults().doubleForKey(kKTMediaBrowserZoomKey);
}

void KTMediaPaletteController::setZoomValue(double value) {
    // NaN and infinity are refused here, before they can reach the browser or be stored.
    if (!std::isfinite(value)) return;
    // With a browser, only its scale is set, and storing follows in browserViewScaleDidChange.
    // Without one there is no such callback, so the value is stored directly.
    if (m_imageBrowser)
        m_imageBrowser->setScale(value);
    else
        m_services->userDefaults().setDouble(kKTMediaBrowserZoomKey, value);
}

// Every scale change the browser reports is stored and announced here, whether it came from the
// slider or from the browser itself.
void KTMediaPaletteController::browserViewScaleDidChange(KTBrowserView *view) {
    m_services->userDefaults().setDouble(kKTMediaBrowserZoomKey, view->scale());
    Q_EMIT zoomValueChanged(view->scale());
}

void KTMediaPaletteController::setFilterString(const QString &filter) {
    // The matching ignores case, so going from "cat" to "Cat" cannot change the result and the
    // reload is spared.
    if (QString::compare(filter, m_filterString, Qt::CaseInsensitive) == 0) return;
    m_filterString = filter;
    reloadBrowserData();
    updateButtons();
    updateLabels();
}

// Empties the filter and the search field but does not refill the browser: callers follow with
// reloadBrowserData.
void KTMediaPaletteController::resetFilter() {
    m_filterString = QString();
    if (!m_filterSearchField) return;
    m_filterSearchField->setPlaceholderText(tr("search"));
    // Clearing the field would otherwise signal textChanged and call setFilterString, although the
    // caller is about to reload anyway.
    const QSignalBlocker blocker(m_filterSearchField);
    m_filterSearchField->clear();
}

bool KTMediaPaletteController::isFilteredLibraryItem(const KTLibraryItem &item) const {
    if (m_filterString.isEmpty()) return true;
    // A match anywhere in the title counts: "ach" finds "Beach".
    return item.browserItemTitle().contains(m_filterString, Qt::CaseInsensitive);
}

// Refills m_filteredLibraryItems from the selected node, nested items included, keeping their
// order and leaving out null items. With no node selected the list ends up empty, and so does the
// browser.
void KTMediaPaletteController::reloadBrowserData() {
    m_filteredLibraryItems.clear();
    if (const auto node = selectedLibraryNode()) {
        std::vector<std::shared_ptr<KTLibraryItem>> items = node->allNestedItems();
        m_filteredLibraryItems.reserve(items.size());
        for (auto &item : items) {
            if (item && isFilteredLibraryItem(*item))
                m_filteredLibraryItems.push_back(std::move(item));
        }
    }
    // This comes last because the browser asks for counts and items from the list just rebuilt.
    if (m_imageBrowser) m_imageBrowser->reloadData();
}

void KTMediaPaletteController::updateButtons() {
    // The window stands for all its widgets here, since windowDidLoad makes them together before
    // it first calls this.
    if (!m_window) return;
    // Displayed items are enough, without a selection, because addItemsToBrowser then takes all of
    // them.
    m_exportItemsButton->setEnabled(m_imageBrowser->numberOfItems() > 0);
    // Only a library can be removed; with an album selected the cast gives null and the button is
    // disabled.
    m_removeLibraryButton->setEnabled(std::dynamic_pointer_cast<KTLibrary>(selectedLibraryNode()) !=
                                      nullptr);
    m_reloadLibraryButton->setEnabled(m_services->libraryManager().numberOfLibraries() > 0);
}

void KTMediaPaletteController::updateLabels() {
    if (!m_itemsLabel) return;
    // Shown and selected counts give texts such as "3 selected - 12 items displayed", or "12 items
    // displayed" without a selection. One item has its own wording for the singular.
    const qint64 n = m_imageBrowser->numberOfItems();
    const qint64 s = m_imageBrowser->selectionCount();
    QString text;
    if (n == 0)
        text = tr("No items displayed");
    else if (n == 1)
        text = s > 0 ? tr("%1 selected - 1 item displayed").arg(s) : tr("1 item displayed");
    else
        text = s > 0 ? tr("%1 selected - %2 items displayed").arg(s).arg(n)
                     : tr("%1 items displayed").arg(n);
    m_itemsLabel->setText(text);
}

// Switches between the invitation and the panes: with no libraries the invitation covers the
// place, otherwise the split view shows. To be called whenever the number of libraries may have
// changed.
void KTMediaPaletteController::updateOverlayView() {
    if (!m_overlayDroppableView) return;
    const bool empty = m_services->libraryManager().numberOfLibraries() == 0;
    m_overlayDroppableView->setSolid(empty);
    m_invitation->setVisible(empty);
    m_librarySplitView->setVisible(!empty);
}

void KTMediaPaletteController::resetPasteboard() {
    // Items of ours left on the clipboard may have gone from their library since: pasting them
    // would import photos that are no longer there.
    QClipboard *clipboard = QGuiApplication::clipboard();
    // The clipboard is cleared only if it really holds library items, so what other programs put
    // there is left alone.
    if (!ktbrowser::libraryItemsFromMimeData(clipboard->mimeData()).isEmpty()) clipboard->clear();
}

// There is at most one overlay and calls are not counted: a second call changes nothing, and a
// single hideAttachedProgressWindow takes it down. With the palette hidden none is made, so
// callers cannot assume that one exists.
void KTMediaPaletteController::showAttachedProgressWindow() {
    if (m_attachedProgressWindow || !isVisible() || !m_librarySplitView) return;
    m_attachedProgressWindow =
        KTProgressWindow::overlayWindowPositionedAboveView(m_librarySplitView);
    if (!m_attachedProgressWindow) return;
    m_attachedProgressWindow->attachToWindow(m_window, m_librarySplitView);
    m_attachedProgressWindow->startAnimation();
}

void KTMediaPaletteController::hideAttachedProgressWindow() {
    if (!m_attachedProgressWindow) return;
    KTProgressWindow *progress = m_attachedProgressWindow;
    // The member is cleared before the overlay is taken apart, so a call arriving meanwhile finds
    // none and does not handle it twice.
    m_attachedProgressWindow = nullptr;
    progress->stopAnimation();
    progress->detach();
    progress->deleteLater();
}

std::shared_ptr<KTLibraryNode> KTMediaPaletteController::selectedLibraryNode() const {
    if (!m_libraryOutlineView) return nullptr;
    const QModelIndexList rows = m_libraryOutlineView->selectionModel()->selectedRows();
    // The outline allows a single selection, so the first row is the only one.
    return rows.isEmpty() ? nullptr : m_outlineModel->sharedNodeAtIndex(rows.first());
}

// Selects a node and scrolls to it, expanding its parents first because a row under a collapsed
// parent is not visible. A node that is not in the outline leaves the selection alone.
void KTMediaPaletteController::selectLibraryNode(const KTLibraryNode *node) {
    if (!m_libraryOutlineView) return;
    const QModelIndex index = m_outlineModel->indexOfNode(node);
    if (!index.isValid()) return;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        m_libraryOutlineView->expand(parent);
    m_libraryOutlineView->selectionModel()->select(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_libraryOutlineView->setCurrentIndex(index);
    m_libraryOutlineView->scrollTo(index);
}

// Sets the libraries anew while keeping the user's selection and expanded rows. It does not touch
// the browser: the selection signals are blocked, so callers must call reloadBrowserData
// themselves.
void KTMediaPaletteController::reloadOutline() {
    if (!m_outlineModel) return;
    // The reset drops the selection and the expanded rows; the same nodes get them back.
    const auto selected = selectedLibraryNode();
    std::vector<const KTLibraryNode *> expanded;
    for (int row = 0; row < m_outlineModel->rowCount(); ++row) {
        // Walks the rows depth first with an explicit stack instead of recursion.
        std::vector<QModelIndex> stack{m_outlineModel->index(row, 0)};
        while (!stack.empty()) {
            const QModelIndex index = stack.back();
            stack.pop_back();
            // A collapsed row ends the walk on its branch, so rows expanded beneath it are not
            // remembered.
            if (!m_libraryOutlineView->isExpanded(index)) continue;
            expanded.push_back(m_outlineModel->nodeAtIndex(index));
            for (int child = 0; child < m_outlineModel->rowCount(index); ++child)
                stack.push_back(m_outlineModel->index(child, 0, index));
        }
    }
    {
        // Without the blocker, losing the selection and getting it back would each run
        // outlineSelectionDidChange, clearing the filter and reloading the browser on the way.
        const QSignalBlocker blocker(m_libraryOutlineView->selectionModel());
        m_outlineModel->setLibraries(librariesOf(m_services->libraryManager().allLibraries()));
        for (const KTLibraryNode *node : expanded) {
            const QModelIndex index = m_outlineModel->indexOfNode(node);
            // Nodes that are no longer in the outline have no valid index and are passed over.
            if (index.isValid()) m_libraryOutlineView->expand(index);
        }
        if (selected) selectLibraryNode(selected.get());
    }
}

// A newly selected node starts unfiltered: the search text of the previous one is dropped before
// its items are listed.
void KTMediaPaletteController::outlineSelectionDidChange() {
    resetFilter();
    reloadBrowserData();
    updateButtons();
    updateLabels();
}

// Unwraps the browser's selection into library items, leaving out wrappers that hold something
// else. The result is empty while there is no browser.
std::vector<std::shared_ptr<KTLibraryItem>> KTMediaPaletteController::selectedItems() const {
    std::vector<std::shared_ptr<KTLibraryItem>> items;
    if (!m_imageBrowser) return items;
    for (const auto &wrapper : m_imageBrowser->selectedItems()) {
        if (!wrapper) continue;
        if (auto item = std::dynamic_pointer_cast<KTLibraryItem>(wrapper->representedObject()))
            items.push_back(std::move(item));
    }
    return items;
}

// Items without a master path are skipped, so there may be fewer paths than selected items and the
// two lists must not be matched by index.
QStringList KTMediaPaletteController::selectedPaths() const {
    QStringList paths;
    for (const auto &item : selectedItems()) {
        if (!item->masterPath().isEmpty()) paths.append(item->masterPath());
    }
    return paths;
}

QList<QUrl> KTMediaPaletteController::selectedURLs() const {
    QList<QUrl> urls;
    for (const QString &path : selectedPaths()) urls.append(QUrl::fromLocalFile(path));
    return urls;
}

// Items without a master path stay in this list, unlike in selectedPaths.
KTOperationItemList KTMediaPaletteController::selectedItemsForFileOperations() const {
    KTOperationItemList items;
    for (const auto &item : selectedItems()) items.push_back(item);
    return items;
}

// --- Browser data source and delegate

qint64 KTMediaPaletteController::numberOfGroupsInBrowserView(KTBrowserView *) {
    // Everything is shown in one group, and in none when there is nothing to show.
    return m_filteredLibraryItems.empty() ? 0 : 1;
}

qint64 KTMediaPaletteController::browserViewNumberOfItemsInGroup(KTBrowserView *, qint64) {
    return qint64(m_filteredLibraryItems.size());
}

std::shared_ptr<KTBrowserItem> KTMediaPaletteController::browserViewItemAtIndex(KTBrowserView *,
                                                                                qint64 index,
                                                                                qint64) {
    // An index outside the present list gives null rather than reading past its end.
    if (index < 0 || index >= qint64(m_filteredLibraryItems.size())) return nullptr;
    return KTBrowserItem::itemWithRepresentedObject(m_filteredLibraryItems[size_t(index)]);
}

void KTMediaPaletteController::browserViewUpdateGroup(KTBrowserView *, KTBrowserGroup &, qint64) {}

// Refreshes the two marks that may change while an item is shown: whether it is already in the
// catalog, by its id, and whether its file is there.
void KTMediaPaletteController::browserViewUpdateItem(KTBrowserView *, KTBrowserItem &item, qint64,
                                                     qint64) {
    auto libraryItem = std::dynamic_pointer_cast<KTLibraryItem>(item.representedObject());
    if (!libraryItem) return;
    item.setImported(m_importedItemUUIDs.contains(libraryItem->uuid()));
    // The disk is asked at each update. An empty path counts as missing, and so does a file on a
    // volume that is not mounted.
    libraryItem->setMissing(!QFileInfo::exists(libraryItem->masterPath()));
}

void KTMediaPaletteController::browserViewSelectionDidChange(KTBrowserView *) { updateLabels(); }

// --- Dropping libraries

QStringList KTMediaPaletteController::draggedTypesForOverlayView(KTOverlayDroppableView &) {
    // The standard type under which file managers offer dragged files.
    return {QStringLiteral("text/uri-list")};
}

// Accepts a drag only if every URL in it is a local library; the first one that is not refuses the
// whole. The same test answers on entering, on moving and on dropping, so what the cursor promised
// is what the drop does.
Qt::DropAction KTMediaPaletteController::dragOperationForData(const QMimeData *data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return Qt::IgnoreAction;
    for (const QUrl &url : data->urls()) {
        if (!url.isLocalFile() || !KTLibrary::isLibraryAtURL(url)) return Qt::IgnoreAction;
    }
    return Qt::CopyAction;
}

Qt::DropAction KTMediaPaletteController::overlayViewDraggingEntered(KTOverlayDroppableView &,
                                                                    const QDropEvent &drag) {
    return dragOperationForData(drag.mimeData());
}

Qt::DropAction KTMediaPaletteController::overlayViewDraggingUpdated(KTOverlayDroppableView &,
                                                                    const QDropEvent &drag) {
    return dragOperationForData(drag.mimeData());
}

bool KTMediaPaletteController::overlayViewPerformDragOperation(KTOverlayDroppableView &,
                                                               const QDropEvent &drop) {
    // A plain file among the libraries refuses the whole drop, as its dragging did.
    if (dragOperationForData(drop.mimeData()) != Qt::CopyAction) return false;
    QList<QUrl> libraries;
    for (const QUrl &url : drop.mimeData()->urls()) {
        if (KTLibrary::isLibraryAtURL(url)) libraries.append(url);
    }
    // True also covers a drop that was only queued because held places must be taken back first.
    return !libraries.isEmpty() && addLibrariesWithURLs(libraries);
}

// --- Keeping in step

void KTMediaPaletteController::libraryManagerDidAddLibraries(const KTNotification &notification) {
    const auto libraries =
        librariesOf(notification.value(kKTLibraryManagerLibrariesKey).value<KTLibraryList>());
    if (libraries.empty()) return;
    const bool parsed = notification.boolValue(kKTLibraryManagerLibrariesParsedKey);
    QPointer<KTMediaPaletteController> self(this);
    // Used twice: now, so the libraries appear without delay, and after the read, when they have
    // something to list. Of several added together the last one ends up selected.
    auto show = [self, libraries] {
        // Without a window there is nothing to refresh, but the read below still goes ahead.
        if (!self || !self->m_window) return;
        self->reloadOutline();
        for (const auto &library : libraries) {
            const QModelIndex index = self->m_outlineModel->indexOfNode(library.get());
            if (index.isValid()) self->m_libraryOutlineView->expand(index);
        }
        self->selectLibraryNode(libraries.back().get());
        self->resetFilter();
        self->resetPasteboard();
        self->reloadBrowserData();
        self->updateOverlayView();
        self->updateButtons();
        self->updateLabels();
    };
    show();
    if (parsed) return;
    showAttachedProgressWindow();
    // The list is captured by value in show, which keeps these libraries alive until their read
    // has ended.
    reloadLibraries(libraries, [self, show] {
        show();
        if (self) self->hideAttachedProgressWindow();
    });
}

void KTMediaPaletteController::libraryManagerDidUpdateLibraries(
    const KTNotification &notification) {
    const auto libraries =
        librariesOf(notification.value(kKTLibraryManagerLibrariesKey).value<KTLibraryList>());
    if (libraries.empty()) return;
    QPointer<KTMediaPaletteController> self(this);
    // Serves both the parsed and the unparsed case, since hiding an overlay that is not there does
    // nothing. The overlay view is not updated as it is after adding or removing.
    auto refresh = [self] {
        if (!self) return;
        self->reloadOutline();
        self->resetFilter();
        self->resetPasteboard();
        self->reloadBrowserData();
        self->updateButtons();
        self->updateLabels();
        self->hideAttachedProgressWindow();
    };
    if (notification.boolValue(kKTLibraryManagerLibrariesParsedKey)) {
        refresh();
        return;
    }
    // The overlay goes up before the read is queued, so it also covers the wait behind reads that
    // came earlier.
    showAttachedProgressWindow();
    reloadLibraries(libraries, refresh);
}

void KTMediaPaletteController::libraryManagerDidRemoveLibraries(const KTNotification &) {
    // If the selected node went with its library, the outline comes back without a selection, and
    // reloadBrowserData empties the browser.
    reloadOutline();
    resetFilter();
    resetPasteboard();
    reloadBrowserData();
    // Removing the last library brings the invitation back.
    updateOverlayView();
    updateButtons();
    updateLabels();
}

// Also handles updated files. Without the files key there is nothing to learn from the notice,
// unlike on removal, where a missing key has a meaning.
void KTMediaPaletteController::libraryManagerDidAddFiles(const KTNotification &notification) {
    const QVariant files = notification.value(kKTLibraryManagerFilesKey);
    if (!files.isValid()) return;
    for (const auto &file : files.value<KTImageList>()) {
        if (file && !file->libraryItemUUID().isEmpty())
            m_importedItemUUIDs.insert(file->libraryItemUUID());
    }
    // The items themselves are unchanged and only their imported marks differ, so a repaint is
    // asked for and not a reload.
    if (m_imageBrowser) m_imageBrowser->viewport()->update();
}

void KTMediaPaletteController::libraryManagerDidRemoveFiles(const KTNotification &notification) {
    const QVariant files = notification.value(kKTLibraryManagerFilesKey);
    // Without its key the notice means that every file left the catalog (the Photo List was
    // cleared): no item is imported any more.
    if (!files.isValid()) {
        m_importedItemUUIDs.clear();
    } else {
        for (const auto &file : files.value<KTImageList>()) {
            // Just these ids lose their mark; files that carry no library id were not counted in
            // the first place.
            if (file && !file->libraryItemUUID().isEmpty())
                m_importedItemUUIDs.remove(file->libraryItemUUID());
        }
    }
    if (m_imageBrowser) m_imageBrowser->viewport()->update();
}

void KTMediaPaletteController::libraryManagerDidShowGrantAccess(const KTNotification &) {
    // The caches are emptied before the reload, so the browser does not show again what was cached
    // before access was granted.
    KTSharedCache::resetAllCaches();
    if (m_imageBrowser) m_imageBrowser->reloadData();
}

void KTMediaPaletteController::fileManagerDidRemoveItems(const KTNotification &notification) {
    // Version ids are a library's own numbers: each library drops only the ids of its items,
    // or trashing a photo of one library would hide the photo of the same number in another.
    QHash<qint64, QList<qint64>> versionIDsByLibrary;
    for (const auto &item :
         notification.value(kKTFileManagerItemsKey).value<KTOperationItemList>()) {
        // An item counts only if it has both a version id and a library id. If photo 7 of library
        // 1 was trashed, the table holds 7 under 1, and photo 7 of library 2 is not touched.
        if (item && item->operationLibraryItemVersionID() && item->operationParentLibraryID())
            versionIDsByLibrary[*item->operationParentLibraryID()].append(
                *item->operationLibraryItemVersionID());
    }
    // None of the moved files came from a library, so the palette and its selection stay as they
    // are.
    if (versionIDsByLibrary.isEmpty()) return;
    for (const auto &library : librariesOf(m_services->libraryManager().allLibraries())) {
        const auto found = versionIDsByLibrary.constFind(library->libraryID().value_or(-1));
        if (found != versionIDsByLibrary.constEnd()) library->removeAllNestedItemsWithIDs(*found);
    }
    // Must be read before reloadBrowserData, because the position is needed afterwards to select a
    // neighbour of the items that left.
    const qint64 first = m_imageBrowser ? m_imageBrowser->firstSelectionIndex() : KTNotFound;
    resetPasteboard();
    reloadBrowserData();
    updateButtons();
    updateLabels();
    if (!m_imageBrowser || first == KTNotFound || first < 0) return;
    const qint64 count = m_imageBrowser->numberOfItems();
    if (count == 0) return;
    // The item that moved up into the old position is selected, or the last one if the end was cut
    // off. If the last of 10 items (index 9) was trashed, 9 remain and min(9, 8) selects index 8.
    const qint64 index = std::min(first, count - 1);
    m_imageBrowser->selectIndex(index, false, true);
}
