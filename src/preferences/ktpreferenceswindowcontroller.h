#pragma once

#include <memory>

#include <QHash>
#include <QList>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

class KTAutoLockManager;
class KTAutomarkManager;
class KTCommandRouter;
class KTPreferencesAdvancedTab;
class KTPreferencesAutoLockTab;
class KTPreferencesAutomarkTab;
class KTPreferencesGeneralTab;
class KTPreferencesSourceTab;
class KTUserDefaults;
class KTViewController;
class QAction;
class QActionGroup;
class QEvent;
class QScrollArea;
class QToolBar;
class QWidget;

// The preferences window: a toolbar of five tabs (General, Filtering, Auto Mark, Auto Lock,
// Advanced) over one area that shows the chosen tab's view. Choosing a tab resizes the window
// to fit the tab with its top edge kept in place, as far as the screen's available area allows:
// the window stays inside it and a tab taller than it scrolls. The user may resize the window.
// Choosing a tab titles the window after it. The window opens on the General tab; closing it
// (also with the desktop's Close key, Ctrl+W) only hides it.
//
// Toolbar identifiers: "General", "Source" (Filtering), "Automark", "AutoLock", "Advanced".
//
// Ownership: the controller owns its window and its tabs; the settings outlive it.
// Threads: GUI thread only.
namespace ktpreferences {

// `wanted` (a window's inner geometry) made to fit `area` once the frame's `frameMargins` are
// around it: shrunk to the area's size, then moved left and up only as far as needed.
QRect frameInsideArea(const QRect &wanted, const QRect &area, const QMargins &frameMargins);

}  // namespace ktpreferences

class KTPreferencesWindowController : public QObject {
    Q_OBJECT
public:
    // The controller of the application, over the standard settings; made on first use and
    // kept for the life of the process.
    static KTPreferencesWindowController &sharedInstance();

    explicit KTPreferencesWindowController(KTUserDefaults &userDefaults, QObject *parent = nullptr);
    ~KTPreferencesWindowController() override;
    KTPreferencesWindowController(const KTPreferencesWindowController &) = delete;
    KTPreferencesWindowController &operator=(const KTPreferencesWindowController &) = delete;

    // The toolbar identifiers in toolbar order.
    static QStringList toolbarItemIdentifiers();

    QWidget *window() const { return m_window; }
    QToolBar *toolbar() const { return m_toolbar; }
    // The toolbar item of `identifier`; null for an unknown one.
    QAction *toolbarItem(const QString &identifier) const;
    // The identifier of the tab on show; empty before any.
    QString selectedTabIdentifier() const { return m_selectedIdentifier; }
    // The tab behind `identifier`; null for an unknown identifier or a tab not made.
    KTViewController *tabForIdentifier(const QString &identifier) const;

    KTPreferencesGeneralTab *generalTab() const { return m_generalTab; }
    KTPreferencesSourceTab *sourceTab() const { return m_sourceTab; }
    KTPreferencesAdvancedTab *advancedTab() const { return m_advancedTab; }
    KTPreferencesAutomarkTab *automarkTab() const { return m_automarkTab; }
    KTPreferencesAutoLockTab *autoLockTab() const { return m_autoLockTab; }

    // Where the Auto Lock tab's "Apply Now" sends its command (not owned).
    void setCommandRouter(KTCommandRouter *router);

    // Shows the tab of `identifier` and checks its toolbar item; any other identifier, or a
    // tab without a view, leaves the window as it is.
    void selectTabWithIdentifier(const QString &identifier);
    void showAutomarkRules();
    void showFiltering();

    // Shows the window and brings it to the front; `centre` first centres it on the screen
    // when it is not visible.
    void showWindow(bool centre = true);

    // The area the window keeps inside in place of its screen's available area (a screen of
    // another size, with a panel); an empty one gives the screen's back.
    void setAvailableAreaForTesting(const QRect &area) { m_areaForTesting = area; }

protected:
    // Fits the window again once the window manager has framed it (see m_fitOnceFramed).
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Tab {
        QPointer<KTViewController> controller;
        QString title;
    };

    void makeTabs();
    // Shows `tab` (made a child of the controller) under the toolbar item `identifier`.
    void addTab(const QString &identifier, KTViewController *tab);
    void makeToolbar();
    // The available area of the window's screen; empty without a screen.
    QRect availableArea() const;
    // Gives the window the geometry `wanted` made to fit the screen with the window manager's
    // frame around it. Until the window is framed, the frame of another window stands in
    // (standInFrameMargins()), and the geometry is kept to be fitted again once framed
    // (m_fitOnceFramed).
    void fitToScreen(const QRect &wanted);
    // What the frame adds around another visible window of the application, the active one
    // first, that is neither maximized nor full screen; null margins when there is none.
    QMargins standInFrameMargins() const;

    KTUserDefaults &m_userDefaults;
    QPointer<QWidget> m_window;
    QToolBar *m_toolbar = nullptr;
    QActionGroup *m_toolbarGroup = nullptr;
    QScrollArea *m_scrollArea = nullptr;
    QWidget *m_containerView = nullptr;
    KTPreferencesGeneralTab *m_generalTab = nullptr;
    KTPreferencesSourceTab *m_sourceTab = nullptr;
    KTPreferencesAdvancedTab *m_advancedTab = nullptr;
    KTPreferencesAutomarkTab *m_automarkTab = nullptr;
    KTPreferencesAutoLockTab *m_autoLockTab = nullptr;
    // Over other settings than the standard ones, the rule tabs edit managers of their own:
    // the application's managers hold the standard settings' lists.
    std::unique_ptr<KTAutomarkManager> m_automarkManager;
    std::unique_ptr<KTAutoLockManager> m_autoLockManager;
    QHash<QString, Tab> m_tabs;
    QString m_selectedIdentifier;
    QRect m_areaForTesting;
    // The window was fitted to the screen before the window manager framed it: with a frame
    // only guessed, its title bar or bottom border may lie past the screen's edge.
    bool m_fitOnceFramed = false;
    QRect m_geometryAskedUnframed;
};
