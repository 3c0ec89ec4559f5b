#pragma once

// Small in-memory items for the engine's tests: images with an id, and optionally a name, size,
// digest, capture date, pixel size or title, and hand-built similarity links between them.

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "engine/ktrequestgroup.h"
#include "items/ktimage.h"
#include "items/ktimagelink.h"
#include "items/ktlibraryiteminterface.h"

namespace engineitems {

// A library item that carries only what the engine reads: a capture date, a pixel size and a
// version name (the item's title).
class FakeLibraryItem : public KTLibraryItemInterface {
public:
    QDateTime date;
    std::optional<qint64> width;
    std::optional<qint64> height;
    QString name;

    QString uuid() const override { return {}; }
    std::optional<qint64> libraryID() const override { return {}; }
    std::optional<qint64> folderID() const override { return {}; }
    void setFolderID(std::optional<qint64>) override {}
    void setFolderURL(const QUrl &) override {}
    KTMediaType mediaType() const override { return KTMediaType::Image; }
    KTMediaSource mediaSource() const override { return KTMediaSource::IPhoto; }
    QString masterPath() const override { return {}; }
    QString fullSizePreviewPath() const override { return {}; }
    QString miniThumbnailPath() const override { return {}; }
    QUrl folderURL() const override { return {}; }
    QString versionUUID() const override { return {}; }
    std::optional<qint64> versionID() const override { return {}; }
    QString versionName() const override { return name; }
    std::optional<qint64> versionNumber() const override { return {}; }
    QString albumUUID() const override { return {}; }
    QString albumPath() const override { return {}; }
    QString projectUUID() const override { return {}; }
    QString projectPath() const override { return {}; }
    QDateTime imageDate() const override { return date; }
    std::optional<QStringList> keywords() const override { return {}; }
    std::optional<int> label() const override { return {}; }
    std::optional<qint64> rating() const override { return {}; }
    std::optional<qint64> imageWidth() const override { return width; }
    std::optional<qint64> imageHeight() const override { return height; }
    std::optional<bool> flagged() const override { return {}; }
    std::optional<bool> hidden() const override { return {}; }
    std::optional<bool> referenced() const override { return {}; }
    std::optional<bool> rejected() const override { return {}; }
};

using ItemPtr = std::shared_ptr<KTImage>;

// An image with that file id.
inline ItemPtr image(qint64 id) {
    auto item = std::make_shared<KTImage>(id);
    item->setMediaType(KTMediaType::Image);
    return item;
}

inline FakeLibraryItem &libraryItemOf(KTImage &item) {
    auto library = std::dynamic_pointer_cast<FakeLibraryItem>(item.representedLibraryItem());
    if (!library) {
        library = std::make_shared<FakeLibraryItem>();
        item.setRepresentedLibraryItem(library);
    }
    return *library;
}

// Capture date `seconds` after a fixed moment.
inline ItemPtr dated(ItemPtr item, double seconds) {
    libraryItemOf(*item).date =
        QDateTime(QDate(2014, 6, 1), QTime(12, 0), Qt::UTC).addMSecs(qint64(seconds * 1000));
    return item;
}

inline ItemPtr sized(ItemPtr item, qint64 width, qint64 height) {
    libraryItemOf(*item).width = width;
    libraryItemOf(*item).height = height;
    return item;
}

inline ItemPtr titled(ItemPtr item, const QString &title) {
    libraryItemOf(*item).name = title;
    return item;
}

// A link between `a` and `b`, added to both items' lists.
inline std::shared_ptr<KTImageLink> link(const ItemPtr &a, const ItemPtr &b, double score) {
    auto made = KTImageLink::linkWithImages(a, b, score);
    a->addLink(made);
    b->addLink(made);
    return made;
}

// The file ids of each group's items, in order.
inline QList<QList<qint64>> ids(const KTRequestGroup::GroupList &groups) {
    QList<QList<qint64>> result;
    for (const auto &group : groups) {
        QList<qint64> members;
        for (const auto &item : group->items()) members.append(item->fileID());
        result.append(members);
    }
    return result;
}

}  // namespace engineitems
