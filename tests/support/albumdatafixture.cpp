/*
 * Builds photo libraries in memory for tests and writes them to disk as a property list. The
 * generators fill a Library with images, albums and rolls that refer to one another by key;
 * albumData turns it into nested maps and lists, and writeLibrary serializes those into the
 * library folder. Unset fields are left out of the records, and the extra maps are merged in last,
 * so a test can add or replace entries. The image files themselves are written separately, by
 * writeOriginals.
 */
#include "support/albumdatafixture.h"

#include <cstdlib>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "foundation/ktpropertylist.h"

namespace albumdatafixture {

namespace {

// A null string leaves the key out, while an empty one is written as an empty value, so a test can
// produce either case.
void insertString(QVariantMap &map, const char *key, const QString &value) {
    if (!value.isNull()) map.insert(QLatin1String(key), value);
}

// Goes by whether a value is set, not by what it is: a rating of 0 is still written.
template <typename T>
void insertOptional(QVariantMap &map, const char *key, const std::optional<T> &value) {
    if (value) map.insert(QLatin1String(key), *value);
}

// Inserting replaces a value already under the same key, so the extra entries win over the ones
// before them.
void merge(QVariantMap &map, const QVariantMap &extra) {
    for (auto it = extra.cbegin(); it != extra.cend(); ++it) map.insert(it.key(), it.value());
}

}  // namespace

QVariantMap albumData(const Library &library) {
    QVariantMap top;
    insertString(top, "Archive Path", library.archivePath);
    insertString(top, "Application Version", library.applicationVersion);

    // Keyed by image key, so of two images with the same key the later one remains. The map sorts
    // its keys as text, "10" before "2"; the order of photos is kept in the key lists of albums
    // and rolls instead.
    QVariantMap images;
    for (const Image &image : library.images) {
        QVariantMap record;
        insertString(record, "MediaType", image.mediaType);
        insertString(record, "GUID", image.guid);
        insertString(record, "Caption", image.caption);
        insertString(record, "OriginalPath", image.originalPath);
        insertString(record, "ImagePath", image.imagePath);
        insertString(record, "ThumbPath", image.thumbPath);
        insertOptional(record, "Rating", image.rating);
        insertOptional(record, "DateAsTimerInterval", image.date);
        merge(record, image.extra);
        images.insert(image.key, record);
    }
    top.insert(QStringLiteral("Master Image List"), images);

    QVariantList albums;
    for (const Album &album : library.albums) {
        QVariantMap record;
        insertOptional(record, "AlbumId", album.albumID);
        insertString(record, "GUID", album.guid);
        insertString(record, "AlbumName", album.name);
        insertString(record, "Album Type", album.type);
        insertOptional(record, "Parent", album.parent);
        insertOptional(record, "ProjectEarliestDateAsTimerInterval", album.earliestDate);
        // Written even when empty, unlike the optional fields around it.
        record.insert(QStringLiteral("KeyList"), album.keys);
        merge(record, album.extra);
        albums.append(record);
    }
    top.insert(QStringLiteral("List of Albums"), albums);

    QVariantList rolls;
    for (const Roll &roll : library.rolls) {
        QVariantMap record;
        insertOptional(record, "RollID", roll.rollID);
        insertString(record, "ProjectUuid", roll.projectUuid);
        insertString(record, "RollName", roll.name);
        insertOptional(record, "RollDateAsTimerInterval", roll.date);
        record.insert(QStringLiteral("KeyList"), roll.keys);
        rolls.append(record);
    }
    // With no rolls the key is absent altogether, whereas the image and album entries are there
    // even when empty.
    if (!rolls.isEmpty()) top.insert(QStringLiteral("List of Rolls"), rolls);
    // Comes last so that the library's extra entries can replace even the whole image or album
    // list.
    merge(top, library.extra);
    return top;
}

QByteArray propertyListData(const QVariant &value, bool binary) {
    return binary ? ktfoundation::propertyListBinaryData(value)
                  : ktfoundation::propertyListXMLData(value);
}

// The file has the same name in both formats, so a reader has to tell them apart by content. Empty
// data counts as a failure and is checked before the file is opened, so an existing file isn't
// truncated for it.
bool writeLibrary(const QString &libraryPath, const Library &library, bool binary) {
    if (!QDir().mkpath(libraryPath)) return false;
    const QByteArray data = propertyListData(albumData(library), binary);
    QFile file(libraryPath + QStringLiteral("/AlbumData.xml"));
    return !data.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(data) == data.size();
}

// Keys count from 1 and the rest from 0: the first photo has key "1", GUID "image-0" and the
// original "Originals/0.jpg". There are no albums or rolls, and nothing is written to disk.
Library libraryOfPhotos(const QString &libraryPath, int count) {
    Library library;
    library.archivePath = libraryPath;
    for (int i = 0; i < count; ++i) {
        Image image;
        image.key = QString::number(i + 1);
        image.guid = QStringLiteral("image-%1").arg(i);
        image.caption = QStringLiteral("Photo %1").arg(i);
        image.originalPath = QStringLiteral("%1/Originals/%2.jpg").arg(libraryPath).arg(i);
        library.images.append(image);
    }
    return library;
}

// Stops at the first photo that can't be written and leaves the earlier files in place.
bool writeOriginals(const Library &library) {
    for (qsizetype i = 0; i < library.images.size(); ++i) {
        const QString &path = library.images[i].originalPath;
        QImage photo(32, 24, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(int(i) * 60, 200, 200));
        // The folder has to be made first, as saving an image doesn't create it. The format is
        // named, so it doesn't depend on the file's extension.
        if (!QDir().mkpath(QFileInfo(path).path()) || !photo.save(path, "JPEG")) return false;
    }
    return true;
}

Library syntheticLibrary(const QString &libraryPath, int itemCount) {
    Library library;
    library.archivePath = libraryPath;
    library.images.reserve(itemCount);
    constexpr int kPerAlbum = 50;
    // Rounds up, so 120 items make 3 albums, the last holding 20, and no items make none.
    const int albumCount = (itemCount + kPerAlbum - 1) / kPerAlbum;
    // Folders of ten albums each, and events of the same photos.
    for (int i = 0; i < albumCount; i += 10) {
        Album folder;
        // Albums count from 1, folders from 1000000 and events from 2000000, which keeps the IDs
        // apart below a million albums.
        folder.albumID = 1000000 + i;
        folder.guid = QStringLiteral("folder-%1").arg(i);
        folder.name = QStringLiteral("Folder %1").arg(i);
        folder.type = QStringLiteral("Folder");
        library.albums.append(folder);
    }
    for (int a = 0; a < albumCount; ++a) {
        Album album;
        album.albumID = a + 1;
        album.guid = QStringLiteral("album-%1").arg(a);
        album.name = QStringLiteral("Album %1").arg(a);
        // Must match the folder IDs above, which step by ten: album 23 gives 23 / 10 * 10 = 20, so
        // its parent is 1000020.
        album.parent = 1000000 + a / 10 * 10;
        Album event;
        event.albumID = 2000000 + a;
        event.guid = QStringLiteral("event-%1").arg(a);
        event.type = QStringLiteral("Event");
        event.earliestDate = 300000000.0 + a * 86400.0;
        // The bound by itemCount cuts the last album short.
        for (int i = a * kPerAlbum; i < std::min(itemCount, (a + 1) * kPerAlbum); ++i) {
            const QString key = QString::number(i + 1);
            Image image;
            image.key = key;
            image.guid = QStringLiteral("image-%1").arg(i);
            // Padded to five digits, so photo 7 has the caption IMG_00007, while its file names
            // below use the bare number.
            image.caption = QStringLiteral("IMG_%1").arg(i, 5, 10, QLatin1Char('0'));
            image.originalPath =
                QStringLiteral("%1/Originals/%2/IMG_%3.JPG").arg(libraryPath).arg(a).arg(i);
            image.imagePath =
                QStringLiteral("%1/Modified/%2/IMG_%3.JPG").arg(libraryPath).arg(a).arg(i);
            image.thumbPath =
                QStringLiteral("%1/Data/%2/IMG_%3.jpg").arg(libraryPath).arg(a).arg(i);
            image.rating = i % 6;
            image.date = 300000000.0 + i * 60.0;
            library.images.append(image);
            album.keys.append(key);
            event.keys.append(key);
        }
        library.albums.append(album);
        library.albums.append(event);
    }
    return library;
}

// Starts from syntheticLibrary and overwrites the GUIDs, paths and extra entries. Image keys stay
// as they were, so the key lists of the remaining albums still hold. The result depends only on
// itemCount, and the path is only text: nothing is created there.
Library realisticLibrary(int itemCount) {
    const QString libraryPath = QStringLiteral("/Users/someone/Pictures/iPhoto Library");
    Library library = syntheticLibrary(libraryPath, itemCount);
    library.applicationVersion = QStringLiteral("8.1.2 (424)");
    library.extra = {{QStringLiteral("Major Version"), 2},
                     {QStringLiteral("Minor Version"), 0},
                     {QStringLiteral("List of Keywords"),
                      QVariantMap{{QStringLiteral("1"), QStringLiteral("Family")},
                                  {QStringLiteral("2"), QStringLiteral("Holiday")}}}};
    // iPhoto 8 keeps its events as rolls.
    library.albums.removeIf(
        [](const Album &album) { return album.type == QLatin1String("Event"); });
    constexpr int kPerRoll = 50;
    for (int i = 0; i < library.images.size(); ++i) {
        Image &image = library.images[i];
        // Roll 0 gives the folder 2004/01/01/20040101-100000 and roll 31 gives
        // 2004/02/04/20040204-100031. The day is 1 + roll % 28, so it exists in every month.
        const int roll = i / kPerRoll;
        // Imported in rolls of a day each, in folders named after the day and time.
        const QString day = QStringLiteral("%1/%2/%3/%1%2%3-1%4")
                                .arg(2004 + roll / 365)
                                .arg(1 + roll / 31 % 12, 2, 10, QLatin1Char('0'))
                                .arg(1 + roll % 28, 2, 10, QLatin1Char('0'))
                                .arg(roll % 100000, 5, 10, QLatin1Char('0'));
        const QString name = QStringLiteral("IMG_%1").arg(i, 4, 10, QLatin1Char('0'));
        // Written in base 36 and filled with q to 22 characters, the same on every run. Without
        // the quint64 cast the product would wrap at 32 bits from i = 2 on.
        image.guid = QStringLiteral("%1").arg(quint64(i) * 2654435761u + 0x1F3A5C7E9B, 22, 36,
                                              QLatin1Char('q'));
        image.imagePath = QStringLiteral("%1/Masters/%2/%3.JPG").arg(libraryPath, day, name);
        image.thumbPath = QStringLiteral("%1/Thumbnails/%2/%3.jpg").arg(libraryPath, day, name);
        // iPhoto keeps an original beside an edited photo's master: one in ten.
        image.originalPath =
            i % 10 == 0 ? QStringLiteral("%1/Originals/%2/%3.JPG").arg(libraryPath, day, name)
                        : QString();
        // The half second gives odd-numbered photos a fractional date: photo 1 has 100001800.5,
        // and its modification date a day later is 100088200.75.
        const double date = 100000000.0 + i * 1800.5;
        // Replaces the whole map, so the keywords have to be inserted after it. Roll is the rollID
        // given to the matching roll below.
        image.extra = {{QStringLiteral("Roll"), roll + 1},
                       {QStringLiteral("Aspect Ratio"), i % 3 ? 1.333333 : 0.75},
                       {QStringLiteral("ModDateAsTimerInterval"), date + 86400.25}};
        if (i % 4 == 0)
            image.extra.insert(QStringLiteral("Keywords"), QVariantList{QStringLiteral("1")});
        // The first photo of each fifty opens the roll and lends it its date. Photo 0 does so too,
        // so the list is never empty when last() is called below.
        if (i % kPerRoll == 0) {
            Roll r;
            r.rollID = roll + 1;
            r.projectUuid = QStringLiteral("roll-%1").arg(roll);
            r.name = QStringLiteral("Roll %1").arg(roll + 1);
            r.date = date;
            library.rolls.append(r);
        }
        library.rolls.last().keys.append(image.key);
    }
    return library;
}

}  // namespace albumdatafixture
