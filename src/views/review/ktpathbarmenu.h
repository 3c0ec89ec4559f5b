#pragma once

#include <functional>
#include <optional>

#include <QList>
#include <QObject>
#include <QPointer>

#include "views/ktitemlistsupport.h"

class KTBrowserView;
class KTImage;
class KTMainController;
class KTPathControl;
class QAction;
class QMenu;
class QWidget;

// The context menu of the path bars: open the clicked component, open it with another
// application, show it in the file manager, show the item in its photo application, and select
// the photos that lie within it. One menu serves every path bar of a presentation (the two-photo
// view has two); it acts on the bar it last opened over. Entries that do not apply to the
// clicked component are hidden as the menu opens.
//
// Selecting is the owner's: it hears which items qualify through the select-within handler.
//
// Ownership: owns its menu; the path controls and the main controller are not owned (controls
// are held by QPointer; the main controller must outlive the menu). Threads: GUI thread only.
class KTPathBarMenu : public QObject {
    Q_OBJECT

public:
    using ItemMatcher = std::function<bool(const KTImage &)>;

    explicit KTPathBarMenu(KTMainController *mainController, QObject *parent = nullptr);
    ~KTPathBarMenu() override;

    QMenu *menu() const { return m_menu; }
    // Offers the menu over `control`'s components.
    void attach(KTPathControl *control);
    // A new path control filling `strip`, with this menu over it. With a `browser`, "Select
    // Photos within" selects among its items and the focus returns to it when the menu closes.
    KTPathControl *addPathControlToStrip(QWidget *strip, KTBrowserView *browser);

    // The control the menu opened over, while it still has a clicked component; else null.
    KTPathControl *clickedPathControl() const;
    // The click as values, for selecting and for the select-within title; none without one.
    std::optional<ktitemlist::KTPathBarClick> clickedPathBar() const;

    // Called with the test for the items to select.
    void setSelectWithinHandler(std::function<void(const ItemMatcher &)> handler) {
        m_selectWithin = std::move(handler);
    }

    // Shows, hides and titles the entries for the clicked component; run as the menu opens.
    void prepare();
    QAction *actionWithTag(int tag) const;

    // The entries' commands, on the clicked component; each does nothing without one.
    void openClickedComponent();
    void openClickedComponentWith(const QString &bundleIdentifier);
    void revealClickedComponent();
    void revealCommonItemInIPhoto();
    void revealCommonItemInAperture();
    void selectPhotosWithinClickedComponent();

Q_SIGNALS:
    // The menu closed: owners give the focus back to their list.
    void menuClosed();

private:
    QAction *addEntry(const QString &title, int tag, void (KTPathBarMenu::*command)());
    void buildOpenWithMenu(QMenu *submenu);
    QUrl clickedURL() const;
    int displayType() const;

    KTMainController *m_mainController;
    QMenu *m_menu;
    QList<QPointer<KTPathControl>> m_controls;
    QPointer<KTPathControl> m_openedOver;
    std::function<void(const ItemMatcher &)> m_selectWithin;
};
