#pragma once

#include <memory>

#include <QImage>
#include <QList>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include "foundation/kttextattributes.h"

class KTBrowserGroup;
class KTBrowserItem;
class KTBrowserView;
class KTLibraryItem;
class QMimeData;

// Where a KTBrowserView gets its items: how many groups there are, how many items each holds,
// a wrapper for each item, and the texts of each group's header. Group numbers are always the
// data source's own, also around groups without items (which the browser lays out nowhere).
//
// The browser does not own its data source; the owner clears it or outlives the browser.
// GUI thread only.
class KTBrowserViewDataSource {
public:
    virtual ~KTBrowserViewDataSource() = default;

    // Asked at each load.
    virtual qint64 numberOfGroupsInBrowserView(KTBrowserView *view) = 0;
    virtual qint64 browserViewNumberOfItemsInGroup(KTBrowserView *view, qint64 groupIndex) = 0;
    // Asked at each load for every item the browser does not hold yet. A null answer is taken
    // as an empty wrapper-less slot: the browser shows nothing there but keeps the numbering.
    virtual std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *view, qint64 index,
                                                                  qint64 groupIndex) = 0;
    // Just before the group's header is drawn: fill in the record's title, subtitle and middle
    // title.
    virtual void browserViewUpdateGroup(KTBrowserView *view, KTBrowserGroup &group,
                                        qint64 groupIndex) = 0;
    // Just before the item (at flat index `index`) is drawn; the wrapper's own values may be
    // refreshed here.
    virtual void browserViewUpdateItem(KTBrowserView *view, KTBrowserItem &item, qint64 index,
                                       qint64 groupIndex) = 0;

    // --- Optional; the defaults do nothing.

    // The message drawn in the middle of a browser that holds no item; a null text draws
    // nothing. `image` (drawn above the text when set) and `attributes` (preset to the large
    // grey message look) may be changed.
    virtual QString messageStringForEmptyBrowserView(KTBrowserView *view, QImage *image,
                                                     KTTextAttributes *attributes) {
        (void)view;
        (void)image;
        (void)attributes;
        return {};
    }

    // Drops and pastes. A data source that takes files or photo-library items says so with the
    // matching accepts…() answer; the browser refuses those pasteboards otherwise.
    virtual bool acceptsItemsWithURLs() const { return false; }
    virtual bool browserViewAddItemsWithURLs(KTBrowserView *view, const QList<QUrl> &urls) {
        (void)view;
        (void)urls;
        return false;
    }
    virtual bool acceptsLibraryItems() const { return false; }
    virtual bool browserViewAddLibraryItems(KTBrowserView *view,
                                            const QList<std::shared_ptr<KTLibraryItem>> &items) {
        (void)view;
        (void)items;
        return false;
    }
    // A drag of the selected items out of the browser ended on the Trash.
    virtual void browserViewMoveToTrashItems(KTBrowserView *view,
                                             const QList<std::shared_ptr<KTBrowserItem>> &items) {
        (void)view;
        (void)items;
    }
    // Copying and dragging the selected items; writesItemsToPasteboard() enables both. Answers
    // how many items were written.
    virtual bool writesItemsToPasteboard() const { return false; }
    virtual quint64 browserViewWriteItemsToPasteboard(
        KTBrowserView *view, const QList<std::shared_ptr<KTBrowserItem>> &items,
        QMimeData &pasteboard) {
        (void)view;
        (void)items;
        (void)pasteboard;
        return 0;
    }
};
