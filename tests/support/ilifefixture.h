#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

// Writers of synthetic iPhoto 9 and Aperture 3 library packages: "Database/DataModelVersion.plist"
// and the three databases (Library.apdb, ImageProxies.apdb, Properties.apdb), with the tables and
// columns those applications' versions have. A description goes in, files come out; nothing is
// read back. Dates are seconds after 1 January 2001 UTC, as the databases store them.
namespace ilifefixture {

enum class Kind { IPhoto, Aperture };

// How the image-proxies database names the renderings of a version.
enum class ProxyShape {
    // RKImageProxyState with preview and thumbnail, IPImageProxyState with the small thumbnail.
    ProxyStateThumbnails,
    // RKImageProxyState with preview, thumbnail and small thumbnail.
    MiniThumbnails,
    // RKImageProxyState with the preview only.
    PreviewsOnly,
};

struct Folder {
    qint64 modelID = 0;
    QString uuid;
    qint64 folderType = 1;  // 2 for a project or event.
    QString name;
    QString parentFolderUUID;
    std::optional<double> minImageDate{}, maxImageDate{};
    qint64 isHiddenWhenEmpty = 0;
    qint64 isInTrash = 0;
    qint64 versionCount = 0;
};

struct Album {
    qint64 modelID = 0;
    QString uuid;
    QString name;
    QString folderUUID;
    qint64 albumType = 1;
    qint64 albumSubclass = 3;
    qint64 isHidden = 0;
    qint64 isInTrash = 0;
    qint64 versionCount = 0;
};

struct Master {
    qint64 modelID = 0;
    QString uuid;
    QString name;
    QString projectUUID;
    QString fileVolumeUUID;
    QString fileName;
    QString type = QStringLiteral("IMGT");
    qint64 fileIsReference = 0;
    QString imagePath;  // Null writes NULL.
    QByteArray fileAliasData{};
    qint64 isInTrash = 0;
};

struct Version {
    qint64 modelID = 0;
    QString uuid;
    QString name;
    qint64 versionNumber = 1;
    qint64 masterID = 0;
    QString masterUUID;
    QString projectUUID;
    QString imageTimeZoneName;  // Null writes NULL.
    std::optional<double> imageDate;
    qint64 mainRating = 0;
    qint64 isHidden = 0, isFlagged = 0, colorLabelIndex = 0;
    qint64 processedWidth = 0, processedHeight = 0;
    qint64 isOriginal = 0, isInTrash = 0, showInLibrary = 1;
    QString stackUUID;  // Null writes NULL.
};

struct Volume {
    qint64 modelID = 0;
    QString uuid;
    QString name;
    QString diskUUID;
};

struct Keyword {
    qint64 modelID = 0;
    QString name;
};

// One row of the image-proxies tables; null paths write NULL.
struct ImageProxy {
    qint64 versionID = 0;
    QString versionUUID;
    QString fullSizePreviewPath, thumbnailPath, miniThumbnailPath;
};

struct ExifNumber {
    qint64 versionID = 0;
    QString propertyKey;
    QVariant numberProperty;
};

struct Library {
    Kind kind = Kind::Aperture;
    // The numbers of "DataModelVersion.plist": 110 and 203 or more make the 9.3 / 3.3 versions.
    int databaseVersion = 110;
    int databaseMinorVersion = 203;
    // "Database/apdb/" (newer) or "Database/" (older).
    bool newerDatabaseLocation = true;
    // Columns that older versions lack.
    bool versionHasTimeZoneName = true;
    bool versionHasShowInLibrary = true;
    bool folderHasImageDatesAndHiding = true;
    ProxyShape proxyShape = ProxyShape::ProxyStateThumbnails;

    QList<Folder> folders;
    QList<Album> albums;
    QList<Master> masters;
    QList<Version> versions;
    QList<Volume> volumes;
    QList<Keyword> keywords;
    QList<ImageProxy> proxies;
    QList<ExifNumber> exifNumbers;
    QList<QPair<qint64, qint64>> albumVersions;    // (album id, version id), in row order.
    QList<QPair<qint64, qint64>> versionKeywords;  // (version id, keyword id), in row order.
    QList<QPair<QString, QString>> stackContents;  // (stack uuid, version uuid), in row order.
    // RKVersion_RidIndexes and RKMaster_RidIndexes, with one row per version and per master.
    bool ridIndexTables = true;
    // RKAdminData with one row, and indexes on the uuid columns the writers look rows up by.
    bool adminData = true;
    bool uuidIndexes = false;
};

// A library of that kind and version ("9.0", "9.3", "3.0", "3.3") with that version's schema and
// the folders and albums every library has: "AllProjectsItem" (and "TopLevelAlbums" from 9.3 and
// 3.3 on) and the "lastImportAlbum" album (in "AllProjectsItem" for 9.0, in "TopLevelAlbums"
// after), and nothing else.
Library emptyLibrary(Kind kind, const QString &version);

// Writes the package at `packagePath` (made when missing). False when a file cannot be written.
bool writeLibrary(const QString &packagePath, const Library &library);

// The path of one of the package's databases ("Library.apdb" …) where writeLibrary puts it.
QString databasePath(const QString &packagePath, const Library &library, const QString &fileName);

// Runs SQL on a written database (to damage it for a test); false when it fails.
bool execute(const QString &databasePath, const QString &sql);

}  // namespace ilifefixture
