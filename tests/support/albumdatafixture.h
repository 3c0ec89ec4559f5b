#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

// Writers of synthetic iPhoto 7/8 libraries: a folder holding "AlbumData.xml" as the album-data
// reader expects it. A small description goes in; the property list comes out. A null QString
// or an empty optional leaves its key out of the record; an empty (non-null) QString writes an
// empty string. `extra` entries are merged into the record last, so a test can give a key a
// value of the wrong type.
namespace albumdatafixture {

struct Image {
    QString key;  // key in "Master Image List" (decimal text)
    QString mediaType = QStringLiteral("Image");
    QString guid;
    QString caption;
    QString originalPath;
    QString imagePath;
    QString thumbPath;
    std::optional<qint64> rating;
    std::optional<double> date;  // "DateAsTimerInterval"
    QVariantMap extra;
};

struct Album {
    std::optional<qint64> albumID;
    QString guid;
    QString name;
    QString type = QStringLiteral("Regular");  // "Folder", "Regular", "Event", "Special Roll"
    std::optional<qint64> parent;
    QStringList keys;                    // "KeyList"
    std::optional<double> earliestDate;  // "ProjectEarliestDateAsTimerInterval"
    QVariantMap extra;
};

struct Roll {
    std::optional<qint64> rollID;
    QString projectUuid;
    QString name;
    std::optional<double> date;  // "RollDateAsTimerInterval"
    QStringList keys;
};

struct Library {
    QString archivePath;  // "Archive Path"
    QString applicationVersion = QStringLiteral("8.1.2");
    QList<Image> images;
    QList<Album> albums;
    QList<Roll> rolls;
    QVariantMap extra;  // top-level keys
};

// The top-level dictionary of AlbumData.xml for `library`.
QVariantMap albumData(const Library &library);

// A property list of `value` (maps, lists, strings, integers, doubles, booleans, byte arrays),
// XML or binary; empty when it cannot be made.
QByteArray propertyListData(const QVariant &value, bool binary = false);

// Writes `<libraryPath>/AlbumData.xml` (making the folder) from `library`; false on failure.
bool writeLibrary(const QString &libraryPath, const Library &library, bool binary = false);

// A library at `libraryPath` of `count` photos captioned "Photo 0"…, whose masters are
// "Originals/0.jpg"… inside it (not written).
Library libraryOfPhotos(const QString &libraryPath, int count);

// Writes each image's master as a small JPEG of a colour of its own (making its folder); false
// on failure.
bool writeOriginals(const Library &library);

// A library of `itemCount` images with a folder tree, regular albums and events holding them,
// all paths below `libraryPath` (the images' files are not written).
Library syntheticLibrary(const QString &libraryPath, int itemCount);

// The same library with everything else iPhoto 8 writes about each photo and album: a library
// folder of a user's Pictures, master and thumbnail paths in dated folders, a few edited
// photos with originals, modification dates, aspect ratios, keywords, rolls and the library's
// own version keys. Its XML runs to about 840 bytes a photo, as a real library's does.
Library realisticLibrary(int itemCount);

}  // namespace albumdatafixture
