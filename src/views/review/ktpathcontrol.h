#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "imaging/ktmedia.h"
#include "items/ktitemcontainer.h"
#include "views/review/ktpathcell.h"

class KTImage;
class KTMainController;
class KTUserDefaults;
class QMenu;

// The path bar under the browsers and photo views: where the selected items live. Files show
// their folder path from the root down to the item (or to the folder several items share);
// photo-library items show the library, then the item's project or album folders, then the item,
// as "DHPathControlDisplayType" asks (0 project path, 1 album path when there is one, 2 the
// file path for every source). The setting is read at each setItems(); owners observe it and
// call setItems() again when it changes.
//
// A double-click on a component opens it with its default application, through the main
// controller when one is set; componentOpenRequested() is sent either way. The context menu
// (setMenu) opens only over a component, after clickedPathComponent() has been set to it.
//
// Threads: GUI thread only. The main controller, the settings and the menu are not owned and
// must outlive the control (the menu is held by QPointer).
class KTPathControl : public QWidget {
    Q_OBJECT

public:
    // `defaults` null means the application's settings.
    explicit KTPathControl(QWidget *parent = nullptr, KTUserDefaults *defaults = nullptr);

    // The one entry point for owners: the selected items.
    //  - none: no path, no common item, source NotDetermined;
    //  - one: a file shows its path; a library item its library path; an item of unknown source
    //    no path (but it stays the common item);
    //  - several of one known source: their shared folder, or their shared album or project
    //    path in their one library, without an item component; the first item is the common
    //    item. Mixed or unknown sources show nothing.
    // An item without a path, or a library item whose library is gone, leaves the bar empty with
    // no common item and source NotDetermined.
    void setItems(const KTImageList &items);

    const std::shared_ptr<KTImage> &commonItem() const { return m_commonItem; }
    void setCommonItem(const std::shared_ptr<KTImage> &item) { m_commonItem = item; }
    KTMediaSource commonMediaSource() const { return m_commonMediaSource; }
    void setCommonMediaSource(KTMediaSource source) { m_commonMediaSource = source; }

    // The file URL of a file path on show; empty for a library path or no path.
    QUrl url() const { return m_url; }
    // Shows `url`'s path, one folder component (tag 0) per level from the root down; an empty
    // or non-local URL shows nothing.
    void setURL(const QUrl &url);
    // Shows the library path: the library component (left out when the library's name is
    // empty), one folder per component of the slash-separated `relativePath` (album folders when
    // `isAlbum`, else project folders; the last one with the album or project icon), and the
    // item component when both `fileURL` and `fileName` are given.
    void setLibraryURL(const QUrl &libraryURL, const QString &relativePath, const QUrl &fileURL,
                       const QString &fileName, const QString &fileType, KTMediaSource source,
                       bool isAlbum);

    QList<KTPathComponent> pathComponents() const { return m_cell.pathComponents(); }
    // The component last clicked, double-clicked or right-clicked; none before any, after a click
    // off the components and after the path changes.
    std::optional<KTPathComponent> clickedPathComponent() const;

    // The white look for dark backgrounds, and a bar whose components cannot be clicked.
    bool isWhiteStyle() const { return m_cell.isWhiteStyle(); }
    void setWhiteStyle(bool whiteStyle);
    bool isSelectable() const { return m_cell.isSelectable(); }
    void setSelectable(bool selectable);

    // The context menu offered over the components.
    QMenu *menu() const;
    void setMenu(QMenu *menu);
    // The menu that a right-click at `position` opens: menu() over a component (which becomes
    // the clicked one), else null, so the empty part of the bar offers nothing.
    QMenu *menuForPosition(const QPoint &position);

    void setMainController(KTMainController *controller) { m_mainController = controller; }

    // Opens the clicked component's URL with its default application; nothing without a clicked
    // component or without a URL.
    void pathControlOpenWithFinder();

    // The index of the component at `position`; -1 off the components.
    int componentIndexAt(const QPoint &position) const;
    QList<QRect> componentRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A component was clicked with either button (after clickedPathComponent() was set).
    void componentClicked();
    // A double-click asks to open `url` with its default application.
    void componentOpenRequested(const QUrl &url);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void setFileItem(const KTImage &item);
    // False when there is nothing to show (an item without a path or nothing shared).
    bool setFileItems(const KTImageList &items);
    // False when the library is gone.
    bool setLibraryItem(const KTImage &item);
    bool setLibraryItems(const KTImageList &items, KTMediaSource source);
    void clearPath();
    void setComponents(const QList<KTPathComponent> &components);
    int displayType() const;

    KTUserDefaults *m_defaults;
    KTPathCell m_cell;
    QUrl m_url;
    std::shared_ptr<KTImage> m_commonItem;
    KTMediaSource m_commonMediaSource = KTMediaSource::NotDetermined;
    int m_clickedIndex = -1;
    QPointer<QMenu> m_menu;
    KTMainController *m_mainController = nullptr;
};
