#pragma once

#include <memory>

#include <QList>
#include <QStringList>
#include <QUrl>
#include <Qt>

class KTLibraryItem;
class QMimeData;
class QObject;

// What a browser puts on drag and clipboard data and what it takes from them. Two kinds of
// content travel: file URLs (text/uri-list), between the browser and any program, and
// photo-library items, only within this process (browser/ktbrowsermimedata.h).
//
// How the view uses these:
// - Copy (Ctrl+C) and dragging out: the data source writes the selected wrappers onto a
//   KTBrowserMimeData with writeFilePaths/writeFileURLs (or setLibraryItems); the view hands the
//   data to the clipboard, or to QDrag(view) run with exec(kDragOutActions, Qt::CopyAction). Drags
//   offer Copy only, so no drop target is ever told to move or delete the files: moving items to
//   the Trash stays a menu command, and the data source's move-to-trash call never comes from a
//   drag.
// - Drag enter: event->setDropAction(dropActionForDrag(mime data, event->source(), view,
//   allowsDrop)) and accept when it is not Qt::IgnoreAction; the highlight follows the same answer
//   and holds for the rest of the drag.
// - Drop and Paste: itemsToRead(mime data, what the data source takes), then the data source's
//   add call for the file URLs, or else for the library items; the drop answers what that call
//   answers. Paste and its menu item use canReadItems on QGuiApplication::clipboard()->mimeData().
//
// Foreign and malformed data is read as absent, never as an error: URLs that name no local file
// are skipped, and library-item data counts only as a KTBrowserMimeData object of this process
// (the same format from another program, or left on the clipboard by an earlier run, adds
// nothing and does not enable Paste).
//
// Threads: GUI thread only.
namespace ktbrowser {

// The only operation a drag out of a browser offers.
inline constexpr Qt::DropActions kDragOutActions = Qt::CopyAction;

// Which kinds of content the browser's data source can add (it implements the add call).
struct KTBrowserAcceptedContent {
    bool fileURLs = false;
    bool libraryItems = false;
};

// What a drop or paste adds: file URLs, or else library items; at most one list is non-empty.
struct KTBrowserPasteboardItems {
    QList<QUrl> fileURLs;
    QList<std::shared_ptr<KTLibraryItem>> libraryItems;

    bool isEmpty() const { return fileURLs.isEmpty() && libraryItems.isEmpty(); }
};

// --- Writing
// Puts the files at `paths` (empty paths skipped) on `data` as file URLs, in order, and answers
// how many; with none, `data` is left as it was. The URLs go out as text/uri-list and, for the
// GNOME file manager's Paste, as "x-special/gnome-copied-files" marked "copy".
qsizetype writeFilePaths(const QStringList &paths, QMimeData &data);
// The same for URLs; those that name no local file are skipped.
qsizetype writeFileURLs(const QList<QUrl> &urls, QMimeData &data);

// --- Reading
// The local file URLs of the data, in order; empty for null data or data without any.
QList<QUrl> fileURLsFromMimeData(const QMimeData *data);
// The library items of the data when it is a KTBrowserMimeData of this process; otherwise none,
// whatever the data holds under the library items' format.
QList<std::shared_ptr<KTLibraryItem>> libraryItemsFromMimeData(const QMimeData *data);

// True when a drop or paste of the data would reach the data source: file URLs when it takes
// them; otherwise, for data without file URLs, library items when it takes those. File URLs come
// first, so data that holds them is not read for library items at all.
bool canReadItems(const QMimeData *data, KTBrowserAcceptedContent accepted);
// What a drop or paste of the data hands the data source; empty when canReadItems is false.
KTBrowserPasteboardItems itemsToRead(const QMimeData *data, KTBrowserAcceptedContent accepted);

// The answer to a drag entering `browser`: Qt::CopyAction for file URLs from anywhere but the
// browser itself (or a child of it), and for library items from this process; Qt::IgnoreAction
// for everything else, for any drag that the browser itself started, and for every drag when
// `allowsDrop` is false. `dragSource` is QDropEvent::source(): null for a drag from another
// program. Whether the data source takes the content is not asked: the drop then reads nothing.
Qt::DropAction dropActionForDrag(const QMimeData *data, const QObject *dragSource,
                                 const QObject *browser, bool allowsDrop);

}  // namespace ktbrowser
