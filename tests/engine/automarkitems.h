/*
 * Builds KTImage items in memory, without reading a file. A library photo is a file item whose
 * source is then replaced and which gets a FakeLibraryItem as its record; the record's getters
 * answer from plain fields. Tests fill the record before passing it to libraryItem or change it
 * later through recordOf, while picture metadata goes through changeInfo.
 */
#pragma once

// Items for the tests of the marking and locking rules: folder files at a path and photo-library
// items whose flags, rating, label and keywords the test sets.

#include <memory>
#include <optional>

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>

#include "items/ktfileinfo.h"
#include "items/ktimage.h"
#include "items/ktlibraryiteminterface.h"

namespace automarkitems {

struct FakeLibraryItem : KTLibraryItemInterface {
    // libraryItem copies this into the KTImage once, so set it before the item is made; a later
    // change reaches the record but not the item's own media source.
    KTMediaSource source = KTMediaSource::Aperture;
    QDateTime date;
    QString name;
    QString album;
    // An unset optional and an empty list are different answers here: the first says nothing about
    // keywords, the second says there are none. The optionals below likewise start unset.
    std::optional<QStringList> keywordList;
    std::optional<int> labelNumber;
    std::optional<qint64> ratingNumber;
    std::optional<bool> isFlagged, isHidden, isReferenced, isRejected;

    QString uuid() const override { return {}; }
    std::optional<qint64> libraryID() const override { return {}; }
    KTMediaType mediaType() const override { return KTMediaType::Image; }
    KTMediaSource mediaSource() const override { return source; }
    QString masterPath() const override { return {}; }
    QString fullSizePreviewPath() const override { return {}; }
    QString miniThumbnailPath() const override { return {}; }
    std::optional<qint64> folderID() const override { return {}; }
    // The value is dropped, so folderID stays unset even after a call; setFolderURL does the same.
    void setFolderID(std::optional<qint64>) override {}
    QUrl folderURL() const override { return {}; }
    void setFolderURL(const QUrl &) override {}
    QString versionUUID() const override { return {}; }
    std::optional<qint64> versionID() const override { return {}; }
    QString versionName() const override { return name; }
    std::optional<qint64> versionNumber() const override { return {}; }
    QString albumUUID() const override { return {}; }
    QString albumPath() const override { return album; }
    QString projectUUID() const override { return {}; }
    QString projectPath() const override { return {}; }
    QDateTime imageDate() const override { return date; }
    std::optional<QStringList> keywords() const override { return keywordList; }
    std::optional<int> label() const override { return labelNumber; }
    std::optional<qint64> rating() const override { return ratingNumber; }
    std::optional<qint64> imageWidth() const override { return {}; }
    std::optional<qint64> imageHeight() const override { return {}; }
    std::optional<bool> flagged() const override { return isFlagged; }
    std::optional<bool> hidden() const override { return isHidden; }
    std::optional<bool> referenced() const override { return isReferenced; }
    std::optional<bool> rejected() const override { return isRejected; }
};

using ItemPtr = std::shared_ptr<KTImage>;

// A JPEG image of the file system at `path`.
inline ItemPtr fileItem(qint64 id, const QString &path) {
    auto item = std::make_shared<KTImage>(id);
    item->setMediaType(KTMediaType::Image);
    item->setMediaSource(KTMediaSource::FileSystem);
    item->setFilePath(path);
    // dirName only takes the last part of the path, so "/photos/a.jpg" gives "a.jpg" and the file
    // need not exist.
    item->setFileName(QDir(path).dirName());
    item->setFileType(QStringLiteral("public.jpeg"));
    return item;
}

// A photo of a library with the given library item (made when null).
inline ItemPtr libraryItem(qint64 id, const QString &masterPath,
                           std::shared_ptr<FakeLibraryItem> record = nullptr) {
    auto item = fileItem(id, masterPath);
    if (!record) record = std::make_shared<FakeLibraryItem>();
    item->setMediaSource(record->source);
    item->setRepresentedLibraryItem(record);
    return item;
}

// Only for items that carry a FakeLibraryItem, as those from libraryItem do; otherwise the cast
// gives null and there is nothing to refer to. The reference is good as long as the item keeps
// that record.
inline FakeLibraryItem &recordOf(const KTImage &item) {
    return *std::dynamic_pointer_cast<FakeLibraryItem>(item.representedLibraryItem());
}

// Changes the item's picture metadata.
template <typename Change>
void changeInfo(KTImage &item, Change change) {
    // The change is made on a new object that starts as a copy of the old metadata, so repeated
    // calls add up while an info fetched earlier stays as it was. An item without metadata starts
    // from a blank one with its file id.
    auto info = std::make_shared<KTFileInfo>(item.fileID());
    if (const auto old = item.fileInfo()) *info = *old;
    change(*info);
    item.setFileInfo(info);
}

// Takes 1 to 30, the days of June. Different days lie whole multiples of 24 hours apart: day(3) is
// 48 hours after day(1).
inline QDateTime day(int n) { return QDateTime(QDate(2014, 6, n), QTime(12, 0), Qt::UTC); }

}  // namespace automarkitems
