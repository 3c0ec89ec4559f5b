/*
 * Moves file URLs and library items on and off clipboard and drag data. The writers funnel paths
 * into URLs and store them in two formats; the readers filter what they find down to local files,
 * or to items held by this process's own data object. Acceptance, extraction and the drag answer
 * are all built on those same two readers, so they agree on what counts as content.
 */
#include "browser/ktbrowserpasteboard.h"

#include <QByteArray>
#include <QMimeData>
#include <QObject>

#include "browser/ktbrowsermimedata.h"
#include "libraries/ktlibraryitem.h"

namespace {

const QString kGnomeCopiedFilesFormat = QStringLiteral("x-special/gnome-copied-files");

bool isLocalFileURL(const QUrl &url) {
    return url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty();
}

// A drag the browser started (the source is the browser or one of its children, such as its
// viewport) must not drop back onto it.
bool comesFromBrowser(const QObject *dragSource, const QObject *browser) {
    // The walk starts at the source itself and climbs its parents. A null source skips the loop,
    // so a drag from another program counts as foreign.
    for (const QObject *object = dragSource; object; object = object->parent()) {
        if (object == browser) return true;
    }
    return false;
}

}  // namespace

namespace ktbrowser {

qsizetype writeFilePaths(const QStringList &paths, QMimeData &data) {
    QList<QUrl> urls;
    for (const QString &path : paths) {
        if (!path.isEmpty()) urls.append(QUrl::fromLocalFile(path));
    }
    return writeFileURLs(urls, data);
}

qsizetype writeFileURLs(const QList<QUrl> &urls, QMimeData &data) {
    QList<QUrl> files;
    for (const QUrl &url : urls) {
        if (isLocalFileURL(url)) files.append(url);
    }
    // Leaving before the first write is what keeps `data` untouched when no URL qualifies.
    if (files.isEmpty()) return 0;
    data.setUrls(files);
    QByteArray copied("copy");
    for (const QUrl &url : files) copied += '\n' + url.toEncoded();
    data.setData(kGnomeCopiedFilesFormat, copied);
    return files.size();
}

QList<QUrl> fileURLsFromMimeData(const QMimeData *data) {
    QList<QUrl> result;
    if (!data || !data->hasUrls()) return result;
    const QList<QUrl> urls = data->urls();
    for (const QUrl &url : urls) {
        if (isLocalFileURL(url)) result.append(url);
    }
    return result;
}

QList<std::shared_ptr<KTLibraryItem>> libraryItemsFromMimeData(const QMimeData *data) {
    // Only our own object proves that the items belong to this process and this run: the bare
    // format may come from anywhere, and its bytes are never trusted.
    if (const auto *ours = qobject_cast<const KTBrowserMimeData *>(data))
        return ours->libraryItems();
    return {};
}

bool canReadItems(const QMimeData *data, KTBrowserAcceptedContent accepted) {
    // The first kind found decides alone. Data holding both files and library items answers false
    // when only library items are accepted; it does not fall through to the next line.
    if (!fileURLsFromMimeData(data).isEmpty()) return accepted.fileURLs;
    if (!libraryItemsFromMimeData(data).isEmpty()) return accepted.libraryItems;
    return false;
}

KTBrowserPasteboardItems itemsToRead(const QMimeData *data, KTBrowserAcceptedContent accepted) {
    KTBrowserPasteboardItems items;
    if (!canReadItems(data, accepted)) return items;
    // Past the check above, the kind present is known to be accepted, so `accepted` need not be
    // consulted again.
    items.fileURLs = fileURLsFromMimeData(data);
    if (items.fileURLs.isEmpty()) items.libraryItems = libraryItemsFromMimeData(data);
    return items;
}

Qt::DropAction dropActionForDrag(const QMimeData *data, const QObject *dragSource,
                                 const QObject *browser, bool allowsDrop) {
    if (!allowsDrop || !data || comesFromBrowser(dragSource, browser)) return Qt::IgnoreAction;
    if (!fileURLsFromMimeData(data).isEmpty()) return Qt::CopyAction;
    // Unlike file URLs, library items also need a non-null source, meaning a drag that began in
    // this program.
    if (dragSource && !libraryItemsFromMimeData(data).isEmpty()) return Qt::CopyAction;
    return Qt::IgnoreAction;
}

}  // namespace ktbrowser
