#pragma once

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "imaging/ktmedia.h"

struct KTILife11Folder;
struct KTILife11Album;
struct KTILife11Version;

// The rows of an iPhoto 9 or Aperture 3 library database, as the reader keeps them between
// reading the tables and building items and albums from them. Plain values: model ids are the
// database's 64-bit integers, numbers absent when the cell is null (or of a type the column never
// holds), dates instants (an invalid QDateTime for none).

// One row of RKVersion: a photo or video as the user sees it.
struct KTILife11Version {
    qint64 modelID = 0;  // The version id everywhere else.
    QString uuid;
    QString name;
    std::optional<qint64> versionNumber;
    qint64 masterID = 0;
    QString masterUUID;
    QString projectUUID;  // The folder (project or event) the version belongs to.
    // The capture date; after the read, the capture's wall-clock time read as UTC when the row
    // named its time zone.
    QDateTime imageDate;
    std::optional<qint64> mainRating;  // -1 marks a rejected version.
    std::optional<qint64> isHidden, isFlagged, isEditable;
    std::optional<qint64> colorLabelIndex;
    std::optional<qint64> masterHeight, masterWidth;
    std::optional<qint64> processedHeight, processedWidth;  // The version's size as shown.
    std::optional<qint64> rotation;
    std::optional<double> exifLatitude, exifLongitude;
    QList<qint64> albumIDs;  // Albums that hold the version, in membership-row order.
    std::optional<QStringList> keywords;
    // Absolute paths of the library's renderings of the version.
    QString fullSizePreviewPath, thumbnailPath, miniThumbnailPath;
};

// One row of RKMaster: an imported picture or movie file.
struct KTILife11Master {
    qint64 modelID = 0;
    QString uuid;
    QString name;
    QString projectUUID;
    QString fileVolumeUUID;  // The volume of a referenced file.
    QString fileName;
    QString type;                           // "IMGT" for a picture, "VIDT" for a movie.
    std::optional<qint64> fileIsReference;  // 1 when the file lies outside the library.
    // Relative to the volume (referenced) or to the library's "Masters" folder (managed).
    QString imagePath;
    std::optional<qint64> fileSize;
    std::optional<double> duration;
    QDateTime imageDate, fileCreationDate, fileModificationDate;
    QByteArray fileAliasData;  // A keyed archive of the file's alias.
    QString masterPath;        // The file's absolute path, as the reader worked it out.

    KTMediaType mediaType() const {
        return type == QLatin1String("VIDT") ? KTMediaType::Movie : KTMediaType::Image;
    }
};

// One row of RKAlbum.
struct KTILife11Album {
    qint64 modelID = 0;
    QString uuid;
    QString name;
    QString folderUUID;        // The folder that holds the album.
    QList<qint64> versionIDs;  // In membership-row order.
};

// One row of RKFolder: a folder, or a project (an event in iPhoto).
struct KTILife11Folder {
    qint64 modelID = 0;
    QString uuid;
    std::optional<qint64> folderType;  // 2 for a project; other values are folders.
    QString name;
    QString parentFolderUUID;
    QDateTime minImageDate, maxImageDate;  // None when the table lacks them.
    std::optional<qint64> isHiddenWhenEmpty;
    // Set by the reader, pointing into its maps; empty when the folder has none.
    QList<const KTILife11Folder *> folders;
    QList<const KTILife11Album *> albums;
    QList<const KTILife11Version *> versions;

    bool isProject() const { return folderType == 2; }
};

// One row of RKVolume: a disk that holds referenced files.
struct KTILife11Volume {
    qint64 modelID = 0;
    QString uuid;
    QString name;      // The volume's name.
    QString diskUUID;  // The UUID the system reports for the mounted disk.
    QString label;
    std::optional<qint64> isOffline;
    // Where the volume is mounted, as the reader found it; empty when it could not tell.
    QString volumePath;
};

// A master's decoded file alias.
struct KTILife11FileAlias {
    QString filePath;  // The target's absolute path; empty when the alias could not be read.
};

// Records of one table by their key, in the order the rows came. The records stay where they are
// while others are added, so a folder's lists can point at them. A later row of the same key
// replaces the earlier one and keeps its place.
template <typename Key, typename Record>
struct KTILife11RecordMap {
    std::unordered_map<Key, Record> records;
    std::vector<Key> order;

    Record *find(const Key &key) {
        auto it = records.find(key);
        return it == records.end() ? nullptr : &it->second;
    }
    const Record *find(const Key &key) const {
        auto it = records.find(key);
        return it == records.end() ? nullptr : &it->second;
    }
    void insert(const Key &key, Record record) {
        auto [it, added] = records.insert_or_assign(key, std::move(record));
        if (added) order.push_back(key);
    }
    std::size_t size() const { return records.size(); }
    // Calls `visit(record)` in row order.
    template <typename Visit>
    void forEach(Visit visit) {
        for (const Key &key : order) visit(records.at(key));
    }
    template <typename Visit>
    void forEach(Visit visit) const {
        for (const Key &key : order) visit(records.at(key));
    }
};

using KTILife11AlbumMap = KTILife11RecordMap<qint64, KTILife11Album>;
using KTILife11FolderMap = KTILife11RecordMap<QString, KTILife11Folder>;
using KTILife11MasterMap = KTILife11RecordMap<qint64, KTILife11Master>;
using KTILife11VersionMap = KTILife11RecordMap<qint64, KTILife11Version>;
using KTILife11VolumeMap = KTILife11RecordMap<QString, KTILife11Volume>;
