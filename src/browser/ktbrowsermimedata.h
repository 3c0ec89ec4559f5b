#pragma once

#include <memory>

#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>
#include <QVariant>

class KTLibraryItem;

// The private format under which photo-library items travel between the media palette and a
// browser. Its data never leaves the process: another process, or a later run reading an old
// clipboard, sees the format with empty data, and readers take it only from a
// KTBrowserMimeData object of their own process (see libraryItemsFromMimeData in
// browser/ktbrowserpasteboard.h).
inline const QString kKTLibraryItemPointersPboardType =
    QStringLiteral("KTLibraryItemPointersPboardType");

// Drag and clipboard data written by a browser's data source: the standard formats (file URLs)
// as any QMimeData holds them, plus shared references to photo-library items under the private
// format. Holding references rather than addresses, the data keeps its items alive for as long
// as a drag or the clipboard needs them, so nothing has to clear the clipboard when the palette
// lets its items go.
//
// How the view uses it: for Copy and for a drag it makes one of these, hands it to the data
// source's write call (which fills it with ktbrowser::writeFileURLs or setLibraryItems) and, when
// the data source wrote any item, gives it to QClipboard::setMimeData or QDrag (which own it
// from then on).
//
// Threads: GUI thread only, like every QMimeData.
class KTBrowserMimeData : public QMimeData {
    Q_OBJECT

public:
    KTBrowserMimeData() = default;
    ~KTBrowserMimeData() override;

    // The library items, in the writer's order; empty when none were written.
    const QList<std::shared_ptr<KTLibraryItem>> &libraryItems() const { return m_libraryItems; }
    // Replaces the library items (null entries are dropped) and answers how many it holds.
    qsizetype setLibraryItems(const QList<std::shared_ptr<KTLibraryItem>> &items);

    // The private format joins the stored formats while library items are held.
    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

protected:
    // The private format answers empty data: what crosses to another process carries no
    // reference (and no address) into this one.
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QList<std::shared_ptr<KTLibraryItem>> m_libraryItems;
};
