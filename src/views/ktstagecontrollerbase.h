#pragma once

#include <optional>

#include <QList>
#include <QUrl>

#include "controls/ktcommandresponder.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "views/ktviewcontroller.h"

class KTCompareResults;
class KTLibraryItem;
class KTMainController;
class KTNotification;

// The base of the main window's stages (Photo List, Results, Marked Photos) and of the result
// presentations: the link to the main window's controller, the presentation state that menus
// and toolbars query (selection, zoom, info panel, path bar) and the hooks through which changes
// of the Photo List and of the catalog reach the screen in front.
//
// The main window's controller passes the item container's and the library manager's
// notifications to the stage on top only (the container… and libraryManager… entries); a stage
// that is not on top brings itself up to date when it appears again.
//
// Selection queries answer "nothing selected" in the base; each concrete stage answers from its
// own browser or table.
//
// Ownership: the main window's controller owns the stages; a stage does not own its link.
// Threads: GUI thread only.
class KTStageControllerBase : public KTViewController, public KTCommandResponder {
    Q_OBJECT
public:
    explicit KTStageControllerBase(KTMainController *mainController, QObject *parent = nullptr);
    ~KTStageControllerBase() override;

    KTMainController *mainController() const { return m_mainController; }
    QWidget *window() const;
    KTItemContainer *itemsContainer() const;
    std::shared_ptr<KTCompareResults> compareResults() const;

    // Presentation state.
    // One setting for every screen that has a path bar ("DHShowsPathBar").
    virtual bool isPathBarVisible() const;
    // Stores the setting; subclasses call the base, then show or hide their bar.
    virtual void setPathBarVisible(bool visible);
    void togglePathBar();
    virtual bool isInfoPanelVisible() const { return false; }
    virtual void setInfoPanelVisible(bool visible) { (void)visible; }
    void toggleImageInfo();
    virtual bool isZoomEnabled() const { return false; }
    virtual double zoomMin() const { return 0.5; }
    virtual double zoomMax() const { return 1.0; }
    virtual double zoomValue() const { return 0.7; }
    virtual void setZoomValue(double value) { (void)value; }
    void zoomSliderMin() { setZoomValue(zoomMin()); }
    void zoomSliderMax() { setZoomValue(zoomMax()); }

    // Selection.
    virtual bool hasSelectedItems() const { return false; }
    virtual quint64 numberOfSelectedItems() const { return 0; }
    virtual std::shared_ptr<KTImage> firstSelectedItem() const { return nullptr; }
    virtual std::shared_ptr<KTImage> lastSelectedItem() const { return nullptr; }
    virtual KTImageList selectedItems() const { return {}; }
    virtual void selectItemAtIndex(quint64 index, quint64 groupIndex) {
        (void)index;
        (void)groupIndex;
    }
    // Derived from the first selected item: a mixed selection follows it.
    bool canLockSelectedItems() const { return hasSelectedItems(); }
    bool canMarkSelectedItems() const;
    bool shouldUnlockSelectedItems() const;
    bool shouldUnmarkSelectedItems() const;

    // Entries of the main window's controller, one per notification it passes on.
    void containerDidAppendItems(const KTNotification &notification);
    void containerDidChangeItems(const KTNotification &notification);
    // Deletes the removed items' cached thumbnails in the background when the cache is emptied
    // automatically, and unlinks them from the results, before the hook runs.
    void containerDidRemoveItems(const KTNotification &notification);
    virtual void containerDidChangeOrder(const KTNotification &notification);
    // Adds the announced files to the Photo List; without a files entry, nothing.
    void libraryManagerDidAddFiles(const KTNotification &notification);
    // Removes the announced files from the Photo List; without a files entry, all of them.
    void libraryManagerDidRemoveFiles(const KTNotification &notification);
    virtual void libraryManagerDidShowGrantAccess(const KTNotification &notification);

    // Hooks, empty in the base. The append and change notifications carry no items.
    virtual void controllerDidAppendItems(const std::optional<KTImageList> &items) { (void)items; }
    virtual void controllerDidChangeItems(const std::optional<KTImageList> &items) { (void)items; }
    virtual void controllerDidRemoveItems(const KTImageList &items) { (void)items; }
    virtual void controllerDidChangeOrder() {}
    // After the Photo List was restored at launch (null: files were opened instead).
    virtual void controllerDidRestoreItems(const std::optional<KTImageList> &items) { (void)items; }
    virtual void controllerDidChangeSelection() {}

    // Adding items: only the Photo List accepts them; the base beeps and refuses.
    virtual bool importItemsAtURLs(const QList<QUrl> &urls);
    virtual bool addLibraryItems(const std::vector<std::shared_ptr<KTLibraryItem>> &items);

    // Commands: the stage's own and the shared ones (path bar, info panel, zoom).
    bool respondsToCommand(const QByteArray &command) const override;
    void performCommand(const QByteArray &command, QObject *sender) override;
    bool validateCommand(const QByteArray &command, QAction *item) override;

protected:
    // Subclasses add their commands here.
    KTCommandTable &commands() { return m_commands; }

private:
    KTMainController *m_mainController;
    KTCommandTable m_commands;
};
