#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "browser/ktbrowserviewdatasource.h"
#include "browser/ktbrowserviewdelegate.h"
#include "controls/ktcommandresponder.h"
#include "items/ktoperationitem.h"
#include "platform/ktobserverregistration.h"
#include "views/ktoverlaydroppableview.h"
#include "views/ktprogresswindow.h"

class KTBrowserView;
class KTError;
class KTLibrary;
class KTLibraryItem;
class KTLibraryNode;
class KTLibraryOutlineModel;
class KTMainController;
class KTMediaPaletteDelegate;
class KTNotification;
class KTProgressWindow;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSlider;
class QSplitter;
class QTreeView;
class QWidget;

// The Media Browser: a floating tool window above the main window that shows the catalog's
// photo libraries (iPhoto, Aperture, Lightroom) as an outline of libraries and albums, and the
// photos and videos of the selected node in a thumbnail browser, narrowed by a title filter.
// From it the user adds libraries (the chooser, or a drop anywhere on the palette), removes and
// reads them again, hands items to the Photo List (the button, or a drag onto it) and trashes,
// moves, copies, opens and reveals them.
//
// It is a second client of the catalog beside the stages: it observes the library manager and
// the file manager itself, keeps the identities of the library items already in the Photo List
// (ticked in the browser), and drops items that a move or a trash took away.
//
// Reading libraries: one read at a time; a read asked for while another runs waits its turn. A
// library that cannot be read is named in an application-modal alert and the next one is read.
// The palette's own questions (trash, remove a library) are sheets on the palette.
//
// Dragging and copying: the palette writes library items in the browser's shared-reference
// format (KTBrowserMimeData), never addresses.
//
// Ownership: the main window's controller owns the palette (one per process, made on first use,
// see sharedInstanceIfExist()); the palette owns its window. The services and the delegate are
// not owned and outlive it. GUI thread only.
class KTMediaPaletteController : public QObject,
                                 public KTCommandResponder,
                                 public KTBrowserViewDataSource,
                                 public KTBrowserViewDelegate,
                                 public KTOverlayDroppableViewDelegate {
    Q_OBJECT
public:
    // The context-menu entries found by tag.
    static constexpr int kOpenWithMenuTag = 202;
    static constexpr int kRevealSeparatorTag = 301;
    static constexpr int kRevealInIPhotoTag = 302;
    static constexpr int kRevealInApertureTag = 303;

    // Fills the imported identities from the catalog and starts observing. `services` gives the
    // library manager, the file manager, the settings, the main window (the palette floats
    // above it) and the desktop's reveal and open.
    explicit KTMediaPaletteController(KTMainController *services, QObject *parent = nullptr);
    ~KTMediaPaletteController() override;

    // The palette of the process, or null while none was made.
    static KTMediaPaletteController *sharedInstanceIfExist();

    KTMediaPaletteDelegate *delegate() const { return m_delegate; }
    void setDelegate(KTMediaPaletteDelegate *delegate) { m_delegate = delegate; }

    // --- Life and visibility
    // The window, made and set up on first use.
    QWidget *window();
    bool isWindowLoaded() const { return m_window != nullptr; }
    bool isVisible() const;
    // Store the choice under "DHShowMediaBrowserOnLaunch" and show or hide the window. The
    // first showing opens it where the user left it in an earlier run (its frame is kept under
    // "DHMediaBrowserFrame" when it hides and at quit), else beside the main window below its
    // menu bar, where it hides no photo; later ones keep where the user left it. Always inside
    // the screen.
    void showPalette();
    void hidePalette();
    // The user closed the window.
    void windowWillClose();
    // Stops observing (before the catalog is saved or cleaned at quit) and keeps the frame of a
    // palette on show for the next run.
    void prepareToTerminate();
    // The quit was called off after prepareToTerminate(): observes again.
    void resumeObserving();

    // --- Zoom, filter and display
    static constexpr double zoomMin() { return 0.35; }
    static constexpr double zoomMax() { return 1.0; }
    double zoomValue() const;
    void setZoomValue(double value);
    QString filterString() const { return m_filterString; }
    // Nothing when the text equals the current one ignoring case.
    void setFilterString(const QString &filter);
    void resetFilter();
    bool isFilteredLibraryItem(const KTLibraryItem &item) const;
    void reloadBrowserData();
    void updateButtons();
    void updateLabels();
    void updateOverlayView();
    void resetPasteboard();
    void showAttachedProgressWindow();
    void hideAttachedProgressWindow();
    KTProgressWindow *attachedProgressWindow() const { return m_attachedProgressWindow; }

    const std::vector<std::shared_ptr<KTLibraryItem>> &filteredLibraryItems() const {
        return m_filteredLibraryItems;
    }
    const QSet<QString> &importedItemUUIDs() const { return m_importedItemUUIDs; }
    // The outline's node at its selected row; null without selection.
    std::shared_ptr<KTLibraryNode> selectedLibraryNode() const;
    void selectLibraryNode(const KTLibraryNode *node);
    std::vector<std::shared_ptr<KTLibraryItem>> selectedItems() const;
    QStringList selectedPaths() const;
    QList<QUrl> selectedURLs() const;
    KTOperationItemList selectedItemsForFileOperations() const;

    // --- Libraries
    // The chooser (library folders and ".lrcat" files) as a sheet on the palette.
    void addLibrary();
    // Adds the libraries at `urls` that the catalog does not hold yet; false when none is left.
    // While the catalog holds places it could not find at launch, those of `urls` are taken back
    // first, read off the GUI thread after any read that runs: the answer is then true, and the
    // libraries are listed when the read ends.
    bool addLibrariesWithURLs(const QList<QUrl> &urls);
    // Asks, then removes the selected library.
    void removeLibrary();
    // Reads the library of the outline's clicked (else selected) row again.
    void reloadLibrary();
    // Reads every library again; nothing while a read is shown or without libraries.
    void reloadAllLibraries();
    // Reads `libraries` one after the other, after any read that runs; then `completion`.
    void reloadLibraries(const std::vector<std::shared_ptr<KTLibrary>> &libraries,
                         std::function<void()> completion);
    bool isReading() const { return m_reading; }

    // --- Item commands
    void addItemsToBrowser();
    void moveToTrash();
    void moveToFolderSelectedItems();
    void copyToFolderSelectedItems();
    void moveToFolderSelectedItemsAndRename();
    void copyToFolderSelectedItemsAndRename();
    void revealInFinder();
    void revealInIPhoto();
    void revealInAperture();
    void openWith(QObject *sender);
    void openWithFinder();
    void quickLook(bool fullScreen);
    void openLibraryWith(QObject *sender);
    void openLibraryWithFinder();
    void revealLibraryInFinder();
    void buildOpenWithMenu(QMenu *menu);
    void buildOpenLibraryWithMenu(QMenu *menu);
    // Writes the items onto `data`; answers how many (none: nothing written).
    static qsizetype writeLibraryItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items,
                                       QMimeData &data);

    // KTCommandResponder: the palette's actions by name ("moveToTrash:" …).
    bool respondsToCommand(const QByteArray &command) const override;
    void performCommand(const QByteArray &command, QObject *sender) override;
    bool validateCommand(const QByteArray &command, QAction *item) override;

    // --- Widgets (null before the window loads)
    KTBrowserView *imageBrowser() const { return m_imageBrowser; }
    QTreeView *libraryOutlineView() const { return m_libraryOutlineView; }
    KTLibraryOutlineModel *libraryOutlineModel() const { return m_outlineModel; }
    QSplitter *librarySplitView() const { return m_librarySplitView; }
    KTOverlayDroppableView *overlayDroppableView() const { return m_overlayDroppableView; }
    QLineEdit *filterSearchField() const { return m_filterSearchField; }
    QLabel *itemsLabel() const { return m_itemsLabel; }
    QPushButton *exportItemsButton() const { return m_exportItemsButton; }
    QPushButton *reloadLibraryButton() const { return m_reloadLibraryButton; }
    QPushButton *removeLibraryButton() const { return m_removeLibraryButton; }
    QPushButton *addLibraryButton() const { return m_addLibraryButton; }
    QSlider *zoomSlider() const { return m_zoomSlider; }
    QMenu *imageBrowserContextMenu() const { return m_imageBrowserContextMenu; }
    QMenu *libraryOutlineContextMenu() const { return m_outlineContextMenu; }
    // Prepares the browser's context menu for the selection (its tagged entries shown or
    // hidden); false when no menu opens.
    bool prepareImageBrowserContextMenu();
    // Prepares the outline's menu for the node at `row` of the top level or below; false when
    // no menu opens (no node, or an album).
    bool prepareLibraryOutlineContextMenu(const QModelIndex &index);

    // KTBrowserViewDataSource.
    qint64 numberOfGroupsInBrowserView(KTBrowserView *view) override;
    qint64 browserViewNumberOfItemsInGroup(KTBrowserView *view, qint64 groupIndex) override;
    std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *view, qint64 index,
                                                          qint64 groupIndex) override;
    void browserViewUpdateGroup(KTBrowserView *view, KTBrowserGroup &group,
                                qint64 groupIndex) override;
    void browserViewUpdateItem(KTBrowserView *view, KTBrowserItem &item, qint64 index,
                               qint64 groupIndex) override;
    bool writesItemsToPasteboard() const override { return true; }
    quint64 browserViewWriteItemsToPasteboard(KTBrowserView *view,
                                              const QList<std::shared_ptr<KTBrowserItem>> &items,
                                              QMimeData &pasteboard) override;

    // KTBrowserViewDelegate.
    void browserViewScaleDidChange(KTBrowserView *view) override;
    void browserViewSelectionDidChange(KTBrowserView *view) override;
    void browserViewCellWasRightClickedAtIndex(KTBrowserView *view, qint64 index,
                                               QMouseEvent *event) override;

    // KTOverlayDroppableViewDelegate.
    QStringList draggedTypesForOverlayView(KTOverlayDroppableView &view) override;
    Qt::DropAction overlayViewDraggingEntered(KTOverlayDroppableView &view,
                                              const QDropEvent &drag) override;
    Qt::DropAction overlayViewDraggingUpdated(KTOverlayDroppableView &view,
                                              const QDropEvent &drag) override;
    bool overlayViewPerformDragOperation(KTOverlayDroppableView &view,
                                         const QDropEvent &drop) override;
    // Copy when every dragged file is a photo library, none as soon as one is not.
    static Qt::DropAction dragOperationForData(const QMimeData *data);

Q_SIGNALS:
    // "zoomValue" changed.
    void zoomValueChanged(double value);
    // A read of libraries ended (also one that failed).
    void librariesDidRead();

private:
    void windowDidLoad();
    void makeBottomBar(QWidget *container);
    void makeContextMenus();
    void observe();
    void reloadOutline();
    void outlineSelectionDidChange();
    void startNextRead();
    void readLibraryAt(size_t index);
    // The libraries at `urls` that the catalog does not hold, made and added; false when none.
    bool addNewLibraries(const QList<QUrl> &urls);
    // Takes back the held places at `places` on a worker thread, lists them, and goes on with
    // the read at the front of the queue.
    void takeBackHeldLibraries(const QStringList &places);
    void reportReadFailure(const KTLibrary &library, const KTError &error);
    void chooseFolder(bool move, std::function<void(const QUrl &folderURL)> done);
    // The window's place and size under "DHMediaBrowserFrame"; restoreFrame() is false, and the
    // window left as it is, when nothing usable is stored.
    void storeFrame();
    bool restoreFrame();
    void moveOrCopy(bool move, const KTOperationItemList &items, const QUrl &folderURL,
                    const QStringList &names);
    void moveOrCopyAndRename(bool move);
    std::shared_ptr<KTLibrary> clickedLibrary() const;

    // Notification handlers.
    void libraryManagerDidAddLibraries(const KTNotification &notification);
    void libraryManagerDidUpdateLibraries(const KTNotification &notification);
    void libraryManagerDidRemoveLibraries(const KTNotification &notification);
    void libraryManagerDidAddFiles(const KTNotification &notification);
    void libraryManagerDidRemoveFiles(const KTNotification &notification);
    void libraryManagerDidShowGrantAccess(const KTNotification &notification);
    void fileManagerDidRemoveItems(const KTNotification &notification);

    KTMainController *m_services;
    KTMediaPaletteDelegate *m_delegate = nullptr;
    KTCommandTable m_commands;
    std::vector<KTObserverRegistration> m_observers;

    QSet<QString> m_importedItemUUIDs;
    std::vector<std::shared_ptr<KTLibraryItem>> m_filteredLibraryItems;
    QString m_filterString;

    struct PendingRead {
        std::vector<std::shared_ptr<KTLibrary>> libraries;
        std::function<void()> completion;
        // Places of Add Library to take back before the libraries are read (then none).
        QStringList heldPlaces;
    };
    std::deque<PendingRead> m_pendingReads;
    bool m_reading = false;

    QPointer<QWidget> m_window;
    bool m_windowPlaced = false;
    KTBrowserView *m_imageBrowser = nullptr;
    QTreeView *m_libraryOutlineView = nullptr;
    KTLibraryOutlineModel *m_outlineModel = nullptr;
    QSplitter *m_librarySplitView = nullptr;
    KTOverlayDroppableView *m_overlayDroppableView = nullptr;
    QWidget *m_invitation = nullptr;
    QLineEdit *m_filterSearchField = nullptr;
    QLabel *m_itemsLabel = nullptr;
    QPushButton *m_exportItemsButton = nullptr;
    QPushButton *m_reloadLibraryButton = nullptr;
    QPushButton *m_removeLibraryButton = nullptr;
    QPushButton *m_addLibraryButton = nullptr;
    QSlider *m_zoomSlider = nullptr;
    QMenu *m_imageBrowserContextMenu = nullptr;
    QMenu *m_outlineContextMenu = nullptr;
    // The outline row the outline's menu was opened on.
    QPersistentModelIndex m_clickedIndex;
    QPointer<KTProgressWindow> m_attachedProgressWindow;
};
