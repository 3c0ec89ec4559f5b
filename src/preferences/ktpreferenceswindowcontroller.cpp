#include "preferences/ktpreferenceswindowcontroller.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScreen>
#include <QScrollArea>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include "controls/ktwindowkeys.h"
#include "controls/ktwindowplacement.h"
#include "engine/ktautolockmanager.h"
#include "engine/ktautomarkmanager.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktpreferencesadvancedtab.h"
#include "preferences/ktpreferencesautolocktab.h"
#include "preferences/ktpreferencesautomarktab.h"
#include "preferences/ktpreferencesgeneraltab.h"
#include "preferences/ktpreferencessourcetab.h"

namespace {

struct ToolbarEntry {
    const char *identifier;
    const char *label;
    // The icon theme's name, tried first, and our own picture's name.
    const char *themeIcon;
    const char *image;
};

constexpr ToolbarEntry kToolbarEntries[] = {
    {"General", QT_TRANSLATE_NOOP("KTPreferencesWindowController", "General"), "preferences-system",
     "PreferencesGeneral"},
    {"Source", QT_TRANSLATE_NOOP("KTPreferencesWindowController", "Filtering"), "view-filter",
     "PreferencesFilter"},
    {"Automark", QT_TRANSLATE_NOOP("KTPreferencesWindowController", "Auto Mark"),
     "view-sort-ascending", "PreferencesAutoSort"},
    {"AutoLock", QT_TRANSLATE_NOOP("KTPreferencesWindowController", "Auto Lock"), "object-locked",
     "PreferencesAutoLock"},
    {"Advanced", QT_TRANSLATE_NOOP("KTPreferencesWindowController", "Advanced"),
     "preferences-other", "PreferencesAdvanced"},
};

const ToolbarEntry *entryForIdentifier(const QString &identifier) {
    for (const ToolbarEntry &entry : kToolbarEntries) {
        if (identifier == QLatin1String(entry.identifier)) return &entry;
    }
    return nullptr;
}

// Our own toolbar pictures, for desktops whose icon theme lacks the entry: plain line drawings
// in the window's text colour, painted at two pixels per point.
QIcon drawnImage(const QString &name, const QColor &ink) {
    constexpr int kSide = 64;
    QPixmap pixmap(kSide, kSide);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (name == QLatin1String("PreferencesGeneral")) {
        // A switch: a track with its knob to one side.
        painter.drawRoundedRect(QRectF(8, 20, 48, 24), 12, 12);
        painter.setBrush(ink);
        painter.drawEllipse(QPointF(44, 32), 8, 8);
    } else if (name == QLatin1String("PreferencesFilter")) {
        QPainterPath funnel;
        funnel.moveTo(8, 12);
        funnel.lineTo(56, 12);
        funnel.lineTo(38, 34);
        funnel.lineTo(38, 54);
        funnel.lineTo(26, 46);
        funnel.lineTo(26, 34);
        funnel.closeSubpath();
        painter.drawPath(funnel);
    } else if (name == QLatin1String("PreferencesAutoSort")) {
        // A tick beside three lines, as marking one photo of each group.
        painter.drawPolyline(QPolygonF({QPointF(6, 22), QPointF(14, 30), QPointF(26, 14)}));
        for (int y : {20, 34, 48}) painter.drawLine(QPointF(32, y), QPointF(58, y));
    } else if (name == QLatin1String("PreferencesAutoLock")) {
        painter.drawArc(QRectF(20, 8, 24, 28), 0, 180 * 16);
        painter.drawLine(QPointF(20, 22), QPointF(20, 30));
        painter.drawLine(QPointF(44, 22), QPointF(44, 30));
        painter.setBrush(ink);
        painter.drawRoundedRect(QRectF(12, 30, 40, 28), 4, 4);
    } else {
        // Three sliders.
        for (int i = 0; i < 3; ++i) {
            const qreal x = 14 + i * 18;
            painter.drawLine(QPointF(x, 8), QPointF(x, 56));
            painter.setBrush(ink);
            painter.drawEllipse(QPointF(x, 16 + i * 14), 6, 6);
        }
    }
    painter.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// The least room a tab keeps under the toolbar when the user makes the window small.
constexpr int kMinimumTabHeight = 120;

}  // namespace

namespace ktpreferences {

QRect frameInsideArea(const QRect &wanted, const QRect &area, const QMargins &frameMargins) {
    if (area.isEmpty()) return wanted;
    return ktcontrols::frameInsideArea(wanted, area.marginsRemoved(frameMargins));
}

}  // namespace ktpreferences

KTPreferencesWindowController &KTPreferencesWindowController::sharedInstance() {
    // Never freed: the window lives until the application ends.
    static auto *instance =
        new KTPreferencesWindowController(KTUserDefaults::standardUserDefaults());
    return *instance;
}

KTPreferencesWindowController::KTPreferencesWindowController(KTUserDefaults &userDefaults,
                                                             QObject *parent)
    : QObject(parent), m_userDefaults(userDefaults) {
    m_window = new QWidget(nullptr, Qt::Window);
    m_window->setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window takes the size selectTabWithIdentifier gives it, and the user may resize it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    makeTabs();
    makeToolbar();
    layout->addWidget(m_toolbar);
    // A tab taller or wider than the screen leaves scrolls inside the window.
    m_scrollArea = new QScrollArea(m_window);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_containerView = new QWidget;
    auto *containerLayout = new QVBoxLayout(m_containerView);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    m_scrollArea->setWidget(m_containerView);
    layout->addWidget(m_scrollArea, 1);

    // The desktop's key for closing a window (Ctrl+W), from whichever control has the focus;
    // closing only hides the window.
    auto *close = new QAction(tr("Close"), m_window);
    close->setShortcuts(QKeySequence::Close);
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, m_window, &QWidget::close);
    m_window->addAction(close);
    // Escape closes it too, as it closes the desktop's dialogs and panels.
    ktcontrols::closeOnEscape(*m_window);

    selectTabWithIdentifier(QStringLiteral("General"));
}

KTPreferencesWindowController::~KTPreferencesWindowController() {
    // The tab views are the tabs' own: take the one on show out before the window goes.
    if (KTViewController *tab = tabForIdentifier(m_selectedIdentifier)) {
        if (tab->isViewLoaded()) tab->view()->setParent(nullptr);
    }
    delete m_window;
}

// The one place where the tabs are made; each tab is known by its toolbar identifier.
void KTPreferencesWindowController::makeTabs() {
    m_generalTab = new KTPreferencesGeneralTab(m_userDefaults, this);
    m_sourceTab = new KTPreferencesSourceTab(m_userDefaults, this);
    m_advancedTab = new KTPreferencesAdvancedTab(m_userDefaults, this);
    if (&m_userDefaults == &KTUserDefaults::standardUserDefaults()) {
        m_automarkTab = new KTPreferencesAutomarkTab(this);
        m_autoLockTab = new KTPreferencesAutoLockTab(this);
    } else {
        m_automarkManager = std::make_unique<KTAutomarkManager>(m_userDefaults);
        m_autoLockManager = std::make_unique<KTAutoLockManager>(m_userDefaults);
        m_automarkTab = new KTPreferencesAutomarkTab(*m_automarkManager, m_userDefaults, this);
        m_autoLockTab = new KTPreferencesAutoLockTab(*m_autoLockManager, this);
    }
    addTab(QStringLiteral("General"), m_generalTab);
    addTab(QStringLiteral("Source"), m_sourceTab);
    addTab(QStringLiteral("Automark"), m_automarkTab);
    addTab(QStringLiteral("AutoLock"), m_autoLockTab);
    addTab(QStringLiteral("Advanced"), m_advancedTab);
}

void KTPreferencesWindowController::setCommandRouter(KTCommandRouter *router) {
    m_autoLockTab->setCommandRouter(router);
}

void KTPreferencesWindowController::addTab(const QString &identifier, KTViewController *tab) {
    const ToolbarEntry *entry = entryForIdentifier(identifier);
    if (!entry) return;
    tab->setParent(this);
    m_tabs.insert(identifier, {tab, tr(entry->label)});
}

void KTPreferencesWindowController::makeToolbar() {
    m_toolbar = new QToolBar(QStringLiteral("Preferences"), m_window);
    m_toolbar->setObjectName(QStringLiteral("Preferences"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    m_toolbar->setIconSize(QSize(32, 32));
    m_toolbarGroup = new QActionGroup(m_toolbar);
    m_toolbarGroup->setExclusive(true);
    const QColor ink = m_window->palette().color(QPalette::WindowText);
    for (const ToolbarEntry &entry : kToolbarEntries) {
        const QString identifier = QLatin1String(entry.identifier);
        QAction *action =
            m_toolbar->addAction(QIcon::fromTheme(QLatin1String(entry.themeIcon),
                                                  drawnImage(QLatin1String(entry.image), ink)),
                                 tr(entry.label));
        action->setObjectName(identifier);
        action->setData(identifier);
        action->setCheckable(true);
        m_toolbarGroup->addAction(action);
        // A tab button that took the focus would look chosen beside the one that is.
        if (QWidget *button = m_toolbar->widgetForAction(action))
            button->setFocusPolicy(Qt::NoFocus);
        connect(action, &QAction::triggered, this,
                [this, identifier] { selectTabWithIdentifier(identifier); });
    }
}

QStringList KTPreferencesWindowController::toolbarItemIdentifiers() {
    QStringList identifiers;
    for (const ToolbarEntry &entry : kToolbarEntries)
        identifiers.append(QLatin1String(entry.identifier));
    return identifiers;
}

QAction *KTPreferencesWindowController::toolbarItem(const QString &identifier) const {
    for (QAction *action : m_toolbarGroup->actions()) {
        if (action->data().toString() == identifier) return action;
    }
    return nullptr;
}

KTViewController *KTPreferencesWindowController::tabForIdentifier(const QString &identifier) const {
    const auto it = m_tabs.constFind(identifier);
    return it == m_tabs.cend() ? nullptr : it->controller.data();
}

void KTPreferencesWindowController::selectTabWithIdentifier(const QString &identifier) {
    KTViewController *tab = tabForIdentifier(identifier);
    QWidget *tabView = tab ? tab->view() : nullptr;
    if (!tabView) {
        // The toolbar checks an item before it asks; keep it on the tab that is on show.
        if (QAction *shown = toolbarItem(m_selectedIdentifier)) shown->setChecked(true);
        return;
    }
    if (QAction *item = toolbarItem(identifier)) item->setChecked(true);
    if (identifier == m_selectedIdentifier) return;

    KTViewController *previous = tabForIdentifier(m_selectedIdentifier);
    QWidget *previousView = previous && previous->isViewLoaded() ? previous->view() : nullptr;
    if (previous) previous->ktViewWillDisappear(false);
    tab->ktViewWillAppear(false);

    if (previousView) {
        m_containerView->layout()->removeWidget(previousView);
        previousView->hide();
        previousView->setParent(nullptr);
    }

    // In the window first: a view asked for its size before it is polished there (fonts,
    // style) answers a few pixels off.
    tabView->setParent(m_containerView);
    m_containerView->layout()->addWidget(tabView);
    tabView->ensurePolished();

    // The window grows or shrinks by the difference of the two heights, downwards: its top edge
    // stays where it is unless the screen's bottom would cut the window, and the window never
    // outgrows the screen (the tab scrolls instead).
    // A tab's own minimum size counts: a window made smaller than that cuts the tab off.
    const QSize tabSize = tabView->sizeHint()
                              .expandedTo(tabView->minimumSizeHint())
                              .expandedTo(tabView->minimumSize());
    const QRect frame = m_window->geometry();
    const int toolbarHeight = m_toolbar->sizeHint().height();
    const int width = std::max({frame.width(), tabSize.width(), m_toolbar->sizeHint().width()});
    const QRect wanted(frame.left(), frame.top(), width, toolbarHeight + tabSize.height());
    m_window->setWindowTitle(m_tabs.value(identifier).title);
    m_window->setMinimumSize(m_toolbar->sizeHint().width(), toolbarHeight + kMinimumTabHeight);
    fitToScreen(wanted);
    tabView->show();
    m_selectedIdentifier = identifier;

    if (previous) previous->ktViewDidDisappear(false);
    tab->ktViewDidAppear(false);
}

QRect KTPreferencesWindowController::availableArea() const {
    if (!m_areaForTesting.isEmpty()) return m_areaForTesting;
    const QScreen *screen = m_window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

namespace {

QMargins marginsOf(const QWidget &window) {
    const QRect frame = window.frameGeometry();
    const QRect inner = window.geometry();
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

}  // namespace

void KTPreferencesWindowController::fitToScreen(const QRect &wanted) {
    QMargins margins = marginsOf(*m_window);
    if (margins.isNull()) {
        // The window manager frames a window once it is shown, some time after: a window not
        // framed yet (just shown, or made to fit before it is) would be fitted without its title
        // bar and borders, and pushed past the screen's edge by them. Once framed, the window is
        // fitted again with its own.
        m_fitOnceFramed = true;
        margins = standInFrameMargins();
    }
    const QRect fitted = ktpreferences::frameInsideArea(wanted, availableArea(), margins);
    m_window->setGeometry(fitted);
    if (m_fitOnceFramed) m_geometryAskedUnframed = fitted;
}

QMargins KTPreferencesWindowController::standInFrameMargins() const {
    // Another window of the application has the same frame; a maximized one shows other
    // borders, or none.
    QList<QWidget *> others = QApplication::topLevelWidgets();
    if (QWidget *active = QApplication::activeWindow()) others.prepend(active);
    for (const QWidget *other : std::as_const(others)) {
        if (other == m_window || !other->isVisible() || other->windowType() != Qt::Window ||
            other->windowFlags().testFlag(Qt::FramelessWindowHint) ||
            (other->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
            continue;
        const QMargins margins = marginsOf(*other);
        if (!margins.isNull()) return margins;
    }
    return QMargins();
}

bool KTPreferencesWindowController::eventFilter(QObject *watched, QEvent *event) {
    // A window is framed before it is first exposed.
    if (m_fitOnceFramed && event->type() == QEvent::Expose && m_window &&
        watched == m_window->windowHandle()) {
        const QMargins own = marginsOf(*m_window);
        if (!own.isNull()) {
            m_fitOnceFramed = false;
            // The geometry last asked for: the window system may not have answered it yet.
            const QRect fitted =
                ktpreferences::frameInsideArea(m_geometryAskedUnframed, availableArea(), own);
            if (fitted != m_geometryAskedUnframed) m_window->setGeometry(fitted);
        }
    }
    return QObject::eventFilter(watched, event);
}

void KTPreferencesWindowController::showAutomarkRules() {
    selectTabWithIdentifier(QStringLiteral("Automark"));
}

void KTPreferencesWindowController::showFiltering() {
    selectTabWithIdentifier(QStringLiteral("Source"));
}

void KTPreferencesWindowController::showWindow(bool centre) {
    if (centre && !m_window->isVisible()) {
        const QRect area = availableArea();
        if (!area.isEmpty()) {
            QRect frame = m_window->geometry();
            frame.moveCenter(area.center());
            fitToScreen(frame);
        }
    }
    m_window->show();
    // Installed once: a second installation replaces the first.
    if (QWindow *handle = m_window->windowHandle()) handle->installEventFilter(this);
    m_window->raise();
    m_window->activateWindow();
}
