#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class KTCommandRouter;
class KTNavigationController;
class KTTipsPalettePageController;
class KTUserDefaults;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

// The tips palette: a small dark tool window of six illustrated pages that walk a new user
// through the work flow (adding folders and library photos, comparing, marking, trashing). The
// user pages with Next and Previous; the pages slide through a navigation controller, whose stack
// always holds the pages from the first to the one shown. Closing or hiding the palette turns
// "DHShowTipsOnLaunch" off; nothing here turns it on again.
//
// The "More Info" pull-down sends the manual, website and support commands through the command
// router; without a router its entries are disabled.
//
// Ownership: the controller owns its pages, and its window unless a parent window was given. The
// settings and the router are not owned and outlive it. GUI thread only.
class KTTipsPaletteController : public QObject {
    Q_OBJECT
public:
    // The first controller made becomes the process's palette until it is destroyed.
    explicit KTTipsPaletteController(KTUserDefaults &userDefaults, QObject *parent = nullptr);
    ~KTTipsPaletteController() override;

    // The palette of the process; made on first use with the standard settings and owned by the
    // application object, so that it never outlives it.
    static KTTipsPaletteController *sharedInstance();
    // The palette of the process, or null while none was made.
    static KTTipsPaletteController *sharedInstanceIfExist();

    void setCommandRouter(KTCommandRouter *router);
    // The window the palette floats above (the main window); none by default. The palette's
    // window goes with it, and is made again, on its first page, when next asked for.
    void setParentWindow(QWidget *parentWindow);

    // The window, made and set up on first use.
    QWidget *window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    bool isVisible() const;

    // Centres the window on its screen and brings it to the front on the page last viewed.
    void showPalette();
    // Turns "DHShowTipsOnLaunch" off and hides the window.
    void hidePalette();
    // The user closed the window: turns "DHShowTipsOnLaunch" off.
    void windowWillClose();

    static constexpr quint64 pageCount() { return 6; }
    // The page's entries; empty for an index out of range. Header and text are translated, with
    // the English texts as keys.
    static QImage imageForPage(quint64 page);
    static QString headerForPage(quint64 page);
    static QString textForPage(quint64 page);

    quint64 currentPage() const { return m_currentPage; }
    // Nothing on the last page.
    void nextPage();
    // Nothing on the first page.
    void prevPage();
    void updateControls();

    // Null before the window loads.
    KTNavigationController *navigationController() const { return m_navigationController; }
    QWidget *pageContainerView() const { return m_pageContainerView; }
    QPushButton *nextPageButton() const { return m_nextPageButton; }
    QPushButton *prevPageButton() const { return m_prevPageButton; }
    QLabel *pageLabel() const { return m_pageLabel; }
    QToolButton *otherActionsPopup() const { return m_otherActionsPopup; }

private:
    void windowDidLoad();
    void makeOtherActionsMenu();
    // A new page controller for the current page, at the navigation view's size.
    KTTipsPalettePageController *pageControllerForPage(quint64 page);
    // Deletes the pages that were popped, once their slide has ended.
    void releasePoppedPages();
    // Deletes the navigation controller and every page.
    void releaseNavigation();

    KTUserDefaults &m_userDefaults;
    QPointer<KTCommandRouter> m_router;
    QPointer<QWidget> m_parentWindow;
    QPointer<QWidget> m_window;
    QWidget *m_pageContainerView = nullptr;
    QPushButton *m_nextPageButton = nullptr;
    QPushButton *m_prevPageButton = nullptr;
    QLabel *m_pageLabel = nullptr;
    QToolButton *m_otherActionsPopup = nullptr;
    KTNavigationController *m_navigationController = nullptr;
    QList<KTTipsPalettePageController *> m_poppedPages;
    quint64 m_currentPage = 0;
};
