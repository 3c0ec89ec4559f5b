/*
 * Turns an in-memory library description into a package on disk: a property list plus SQLite
 * databases. A test usually starts from emptyLibrary, appends its own rows, and passes the result
 * to writeLibrary, which makes the folder, writes the property list and then calls one database
 * writer after another. Each writer works through its own Writer object, whose success flag stays
 * false after the first failure, so the writers ignore the results of single steps and return only
 * what finish() reports. The flags in Library choose which tables and columns exist, and the same
 * flags have to steer the CREATE TABLE text, the INSERT text and the value list. execute() comes
 * last, since it changes a database that already exists.
 */
#include "support/ilifefixture.h"

#include <sqlite3.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace ilifefixture {

namespace {

// A database file being written: one transaction, statements prepared once per table.
class Writer {
public:
    explicit Writer(const QString &path) {
        QFile::remove(path);
        m_ok = sqlite3_open_v2(path.toUtf8().constData(), &m_db,
                               SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK;
        m_ok = m_ok && exec("PRAGMA journal_mode = OFF") && exec("PRAGMA synchronous = OFF") &&
               exec("BEGIN");
    }
    // Runs on failed paths too. SQLite can hand back a handle even when opening fails, and that
    // handle still has to be closed; closing a null handle does nothing.
    ~Writer() { sqlite3_close(m_db); }

    // Skips the SQL once an earlier step has failed and returns the accumulated state, not just
    // the result of this call. That is why callers can issue a long run of statements without
    // testing each one.
    bool exec(const QString &sql) {
        m_ok = m_ok &&
               sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        return m_ok;
    }
    // Inserts each row of `rows` with `bind` filling the statement's parameters from 1.
    template <typename Row>
    bool insert(const QString &sql, const QList<Row> &rows,
                const std::function<QVariantList(const Row &)> &values) {
        // After a failed open or CREATE TABLE there is nothing sensible to prepare against, so the
        // call leaves the first failure standing.
        if (!m_ok) return false;
        sqlite3_stmt *statement = nullptr;
        // Preparing happens even when `rows` is empty, so a statement that doesn't match its table
        // fails for an empty library as well.
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &statement, nullptr) !=
            SQLITE_OK) {
            m_ok = false;
            return false;
        }
        for (const Row &row : rows) {
            const QVariantList list = values(row);
            // SQLite numbers parameters from 1 while the list counts from 0, hence the offset.
            // Resetting a statement keeps its old bindings, so `values` must return an entry for
            // every placeholder; a shorter list would carry over values from the previous row.
            for (int i = 0; i < list.size(); ++i) bind(statement, i + 1, list[i]);
            // An INSERT returns no rows, so SQLITE_DONE is its success code. A repeated modelId
            // breaks the primary key and ends up here: two folders left at the default id 0 make
            // the second step fail, and the remaining rows are then no longer stepped.
            m_ok = m_ok && sqlite3_step(statement) == SQLITE_DONE;
            // A statement has to be reset before it can take new bindings, also after a failed
            // step.
            sqlite3_reset(statement);
        }
        sqlite3_finalize(statement);
        return m_ok;
    }
    // Does not commit when an earlier step failed, because exec() then skips the statement. False
    // therefore means that the database as a whole is not usable, whichever step went wrong.
    bool finish() { return exec("COMMIT"); }

private:
    // Picks the SQLite storage class from the type held by the variant. The value lists mix ids,
    // texts, dates and blobs, so this is where a missing value becomes NULL.
    static void bind(sqlite3_stmt *statement, int index, const QVariant &value) {
        switch (value.typeId()) {
            // An invalid QVariant, as date() returns for a missing date, becomes NULL.
            case QMetaType::UnknownType:
                sqlite3_bind_null(statement, index);
                break;
            case QMetaType::Double:
                sqlite3_bind_double(statement, index, value.toDouble());
                break;
            case QMetaType::QString: {
                const QString text = value.toString();
                // Null and empty strings differ here: QString() is stored as NULL, while a
                // non-null empty string is stored as a text of length zero.
                if (text.isNull()) {
                    sqlite3_bind_null(statement, index);
                } else {
                    const QByteArray utf8 = text.toUtf8();
                    // SQLITE_TRANSIENT makes SQLite take its own copy. It is needed because `utf8`
                    // is destroyed at the end of this case, before insert() steps the statement.
                    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()),
                                      SQLITE_TRANSIENT);
                }
                break;
            }
            case QMetaType::QByteArray: {
                const QByteArray bytes = value.toByteArray();
                // A default-constructed QByteArray is null and gives NULL; an empty but non-null
                // one gives a blob of length zero.
                if (bytes.isNull())
                    sqlite3_bind_null(statement, index);
                else
                    sqlite3_bind_blob(statement, index, bytes.constData(), int(bytes.size()),
                                      SQLITE_TRANSIENT);
                break;
            }
            default:
                // Takes the integer fields, and any other type without a case above. A fractional
                // number has to arrive as a Double, since toLongLong() would drop its fraction.
                sqlite3_bind_int64(statement, index, value.toLongLong());
        }
    }

    // Owned by this object: opened in the constructor and closed in the destructor.
    sqlite3 *m_db = nullptr;
    // Becomes true only once the database is open and its transaction has begun. After that it can
    // only fall to false, never recover.
    bool m_ok = false;
};

// Keeps "no date" apart from the date 0: an empty optional gives an invalid variant and so NULL,
// whereas an optional holding 0.0 gives a Double and is stored as zero.
QVariant date(const std::optional<double> &seconds) {
    return seconds ? QVariant(*seconds) : QVariant();
}

// The placeholders of an insert of `count` values.
QString placeholders(int count) {
    // For a count of 3 the result is "?, ?, ?"; for 0 it is empty.
    QStringList marks;
    for (int i = 0; i < count; ++i) marks.append(QStringLiteral("?"));
    return marks.join(QStringLiteral(", "));
}

// Creates the tables first, then fills them, then adds the optional tables and indexes that depend
// on the rows. Adding a column means changing three places together: the CREATE TABLE text, the
// INSERT column list with its placeholder count, and the value list in the lambda.
bool writeLibraryDatabase(const QString &path, const Library &library) {
    Writer w(path);
    w.exec(QStringLiteral(
        "CREATE TABLE RKAlbum (modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR, "
        "folderUuid VARCHAR, albumType INTEGER, albumSubclass INTEGER, isHidden INTEGER, "
        "isInTrash INTEGER, versionCount INTEGER)"));
    QString folderColumns = QStringLiteral(
        "modelId INTEGER PRIMARY KEY, uuid VARCHAR, folderType INTEGER, name VARCHAR, "
        "parentFolderUuid VARCHAR, isInTrash INTEGER, versionCount INTEGER");
    // The same flag is tested again for the INSERT text and for the values of each folder. If the
    // three disagreed, preparing the statement would fail or values would land without a
    // placeholder.
    if (library.folderHasImageDatesAndHiding)
        folderColumns += QStringLiteral(
            ", minImageDate TIMESTAMP, maxImageDate TIMESTAMP, isHiddenWhenEmpty INTEGER");
    w.exec(QStringLiteral("CREATE TABLE RKFolder (%1)").arg(folderColumns));
    w.exec(QStringLiteral(
        "CREATE TABLE RKMaster (modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR, "
        "projectUuid VARCHAR, fileVolumeUuid VARCHAR, fileName VARCHAR, type VARCHAR, "
        "fileIsReference INTEGER, imagePath VARCHAR, fileSize INTEGER, duration DECIMAL, "
        "imageDate TIMESTAMP, fileCreationDate TIMESTAMP, fileModificationDate TIMESTAMP, "
        "fileAliasData BLOB, isInTrash INTEGER)"));
    QString versionColumns = QStringLiteral(
        "modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR, versionNumber INTEGER, "
        "masterId INTEGER, masterUuid VARCHAR, projectUuid VARCHAR, imageDate TIMESTAMP, "
        "mainRating INTEGER, isHidden INTEGER, isFlagged INTEGER, isEditable INTEGER, "
        "colorLabelIndex INTEGER, masterHeight INTEGER, masterWidth INTEGER, processedHeight "
        "INTEGER, processedWidth INTEGER, rotation INTEGER, exifLatitude DECIMAL, exifLongitude "
        "DECIMAL, isOriginal INTEGER, isInTrash INTEGER, stackUuid VARCHAR");
    if (library.versionHasTimeZoneName)
        versionColumns += QStringLiteral(", imageTimeZoneName VARCHAR");
    if (library.versionHasShowInLibrary)
        versionColumns += QStringLiteral(", showInLibrary INTEGER");
    w.exec(QStringLiteral("CREATE TABLE RKVersion (%1)").arg(versionColumns));
    w.exec(QStringLiteral(
        "CREATE TABLE RKAlbumVersion (modelId INTEGER PRIMARY KEY, albumId INTEGER, versionId "
        "INTEGER)"));
    w.exec(QStringLiteral(
        "CREATE TABLE RKVolume (modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR, "
        "diskUuid VARCHAR, label VARCHAR, isOffline INTEGER)"));
    w.exec(QStringLiteral(
        "CREATE TABLE RKKeyword (modelId INTEGER PRIMARY KEY, uuid VARCHAR, name VARCHAR)"));
    w.exec(QStringLiteral(
        "CREATE TABLE RKKeywordForVersion (modelId INTEGER PRIMARY KEY, versionId INTEGER, "
        "keywordId INTEGER)"));
    w.exec(QStringLiteral(
        "CREATE TABLE RKStackContent (modelId INTEGER PRIMARY KEY, stackUuid VARCHAR, "
        "versionUuid VARCHAR)"));

    // The row type is spelled out because the compiler cannot deduce it from a lambda passed as a
    // std::function.
    w.insert<Folder>(
        library.folderHasImageDatesAndHiding
            ? QStringLiteral("INSERT INTO RKFolder (modelId, uuid, folderType, name, "
                             "parentFolderUuid, isInTrash, versionCount, minImageDate, "
                             "maxImageDate, isHiddenWhenEmpty) VALUES (%1)")
                  .arg(placeholders(10))
            : QStringLiteral("INSERT INTO RKFolder (modelId, uuid, folderType, name, "
                             "parentFolderUuid, isInTrash, versionCount) VALUES (%1)")
                  .arg(placeholders(7)),
        library.folders, [&](const Folder &f) {
            // The order follows the INSERT column list, not the order of the struct's members.
            // There are 7 values here, and the 3 appended below bring them to the 10 placeholders
            // of the longer statement.
            QVariantList values{f.modelID,          f.uuid,      f.folderType,  f.name,
                                f.parentFolderUUID, f.isInTrash, f.versionCount};
            if (library.folderHasImageDatesAndHiding)
                values << date(f.minImageDate) << date(f.maxImageDate) << f.isHiddenWhenEmpty;
            return values;
        });
    // This INSERT names no columns, so the 9 values must match the order in which CREATE TABLE
    // declares RKAlbum.
    w.insert<Album>(QStringLiteral("INSERT INTO RKAlbum VALUES (%1)").arg(placeholders(9)),
                    library.albums, [](const Album &a) {
                        return QVariantList{a.modelID,    a.uuid,      a.name,
                                            a.folderUUID, a.albumType, a.albumSubclass,
                                            a.isHidden,   a.isInTrash, a.versionCount};
                    });
    w.insert<Master>(
        QStringLiteral("INSERT INTO RKMaster (modelId, uuid, name, projectUuid, fileVolumeUuid, "
                       "fileName, type, fileIsReference, imagePath, fileSize, imageDate, "
                       "fileAliasData, isInTrash) VALUES (%1)")
            .arg(placeholders(13)),
        library.masters, [](const Master &m) {
            // The file size and image date are the same for every master: 1000 and 0.0. The
            // duration and the file's creation and modification dates are left out of the INSERT
            // and so stay NULL.
            return QVariantList{m.modelID,        m.uuid,       m.name, m.projectUUID,
                                m.fileVolumeUUID, m.fileName,   m.type, m.fileIsReference,
                                m.imagePath,      qint64(1000), 0.0,    m.fileAliasData,
                                m.isInTrash};
        });
    QString versionInsert = QStringLiteral(
        "INSERT INTO RKVersion (modelId, uuid, name, versionNumber, masterId, masterUuid, "
        "projectUuid, imageDate, mainRating, isHidden, isFlagged, isEditable, colorLabelIndex, "
        "masterHeight, masterWidth, processedHeight, processedWidth, rotation, isOriginal, "
        "isInTrash, stackUuid");
    // Matches the 21 columns named above. Each optional column adds one, so a library with both
    // the time zone and showInLibrary columns gets 23 placeholders.
    int versionValues = 21;
    if (library.versionHasTimeZoneName) {
        versionInsert += QStringLiteral(", imageTimeZoneName");
        ++versionValues;
    }
    if (library.versionHasShowInLibrary) {
        versionInsert += QStringLiteral(", showInLibrary");
        ++versionValues;
    }
    versionInsert += QStringLiteral(") VALUES (%1)").arg(placeholders(versionValues));
    w.insert<Version>(versionInsert, library.versions, [&](const Version &v) {
        // The master's size is filled from the processed size, height before width: a version of
        // 400 by 300 writes 300, 400, 300, 400. Every version is marked editable and has rotation
        // 0; the latitude and longitude columns are not in the INSERT and stay NULL.
        QVariantList values{v.modelID,
                            v.uuid,
                            v.name,
                            v.versionNumber,
                            v.masterID,
                            v.masterUUID,
                            v.projectUUID,
                            date(v.imageDate),
                            v.mainRating,
                            v.isHidden,
                            v.isFlagged,
                            qint64(1),
                            v.colorLabelIndex,
                            v.processedHeight,
                            v.processedWidth,
                            v.processedHeight,
                            v.processedWidth,
                            qint64(0),
                            v.isOriginal,
                            v.isInTrash,
                            v.stackUUID};
        // Appended in the same order as the column names above, time zone before showInLibrary.
        // Swapping them would put the values into each other's columns.
        if (library.versionHasTimeZoneName) values << v.imageTimeZoneName;
        if (library.versionHasShowInLibrary) values << v.showInLibrary;
        return values;
    });
    // modelId is omitted, so SQLite numbers the rows itself in list order, starting from 1 in the
    // new table. The order of the list is therefore visible in the database.
    w.insert<QPair<qint64, qint64>>(
        QStringLiteral("INSERT INTO RKAlbumVersion (albumId, versionId) VALUES (?, ?)"),
        library.albumVersions, [](const QPair<qint64, qint64> &p) {
            return QVariantList{p.first, p.second};
        });
    w.insert<Volume>(
        QStringLiteral("INSERT INTO RKVolume (modelId, uuid, name, diskUuid) VALUES (?, ?, ?, ?)"),
        library.volumes, [](const Volume &v) {
            return QVariantList{v.modelID, v.uuid, v.name, v.diskUUID};
        });
    w.insert<Keyword>(QStringLiteral("INSERT INTO RKKeyword (modelId, name) VALUES (?, ?)"),
                      library.keywords, [](const Keyword &k) {
                          return QVariantList{k.modelID, k.name};
                      });
    w.insert<QPair<qint64, qint64>>(
        QStringLiteral("INSERT INTO RKKeywordForVersion (versionId, keywordId) VALUES (?, ?)"),
        library.versionKeywords, [](const QPair<qint64, qint64> &p) {
            return QVariantList{p.first, p.second};
        });
    w.insert<QPair<QString, QString>>(
        QStringLiteral("INSERT INTO RKStackContent (stackUuid, versionUuid) VALUES (?, ?)"),
        library.stackContents, [](const QPair<QString, QString> &p) {
            return QVariantList{p.first, p.second};
        });
    // Has to follow the version and master inserts, because the rows are copied from those tables.
    // Run earlier, the SELECTs would find nothing and leave both index tables empty without an
    // error.
    if (library.ridIndexTables) {
        w.exec(QStringLiteral(
            "CREATE TABLE RKVersion_RidIndexes (modelId INTEGER PRIMARY KEY, rid INTEGER)"));
        w.exec(QStringLiteral(
            "CREATE TABLE RKMaster_RidIndexes (modelId INTEGER PRIMARY KEY, rid INTEGER)"));
        w.exec(
            QStringLiteral("INSERT INTO RKVersion_RidIndexes (rid) SELECT modelId FROM RKVersion"));
        w.exec(
            QStringLiteral("INSERT INTO RKMaster_RidIndexes (rid) SELECT modelId FROM RKMaster"));
    }
    if (library.adminData) {
        w.exec(QStringLiteral(
            "CREATE TABLE RKAdminData (modelId INTEGER PRIMARY KEY, propertyName VARCHAR, "
            "propertyValue VARCHAR)"));
        w.exec(QStringLiteral(
            "INSERT INTO RKAdminData (propertyName, propertyValue) VALUES ('libraryUuid', 'x')"));
    }
    if (library.uuidIndexes) {
        for (const char *index :
             {"RKVersion (uuid)", "RKVersion (masterUuid)", "RKMaster (uuid)", "RKFolder (uuid)",
              "RKAlbumVersion (versionId)", "RKStackContent (versionUuid)"}) {
            const QString on = QString::fromLatin1(index);
            // The index name is the target with everything but letters removed: "RKVersion (uuid)"
            // gives "indexRKVersionuuid". The names must differ within one database, so a new
            // entry must not reduce to the same letters as another. remove() edits in place, hence
            // the copy of `on`, which is still needed unchanged after ON.
            w.exec(QStringLiteral("CREATE INDEX %1 ON %2")
                       .arg(QString(on)
                                .remove(QRegularExpression(QStringLiteral("[^A-Za-z]")))
                                .prepend(QStringLiteral("index")),
                            on));
        }
    }
    return w.finish();
}

// Writes the same proxy list in one of several table layouts. The switch has no default, so a
// ProxyShape added without a case here would give a database without tables that still reports
// success.
bool writeImageProxiesDatabase(const QString &path, const Library &library) {
    Writer w(path);
    switch (library.proxyShape) {
        case ProxyShape::ProxyStateThumbnails:
            w.exec(QStringLiteral(
                "CREATE TABLE RKImageProxyState (modelId INTEGER PRIMARY KEY, versionId INTEGER, "
                "versionUuid VARCHAR, fullSizePreviewPath VARCHAR, thumbnailPath VARCHAR)"));
            w.exec(QStringLiteral(
                "CREATE TABLE IPImageProxyState (modelId INTEGER PRIMARY KEY, versionUuid "
                "VARCHAR, thumbnailPath VARCHAR)"));
            w.insert<ImageProxy>(
                QStringLiteral("INSERT INTO RKImageProxyState (versionId, versionUuid, "
                               "fullSizePreviewPath, thumbnailPath) VALUES (?, ?, ?, ?)"),
                library.proxies, [](const ImageProxy &p) {
                    return QVariantList{p.versionID, p.versionUUID, p.fullSizePreviewPath,
                                        p.thumbnailPath};
                });
            // Each proxy gives a second row here, and its small thumbnail goes into a column that
            // is also called thumbnailPath. A reader has to match the two tables by versionUuid,
            // as this one has no versionId.
            w.insert<ImageProxy>(
                QStringLiteral(
                    "INSERT INTO IPImageProxyState (versionUuid, thumbnailPath) VALUES (?, ?)"),
                library.proxies, [](const ImageProxy &p) {
                    return QVariantList{p.versionUUID, p.miniThumbnailPath};
                });
            break;
        case ProxyShape::MiniThumbnails:
            w.exec(QStringLiteral(
                "CREATE TABLE RKImageProxyState (modelId INTEGER PRIMARY KEY, versionId INTEGER, "
                "versionUuid VARCHAR, fullSizePreviewPath VARCHAR, thumbnailPath VARCHAR, "
                "miniThumbnailPath VARCHAR)"));
            w.insert<ImageProxy>(
                QStringLiteral("INSERT INTO RKImageProxyState (versionId, versionUuid, "
                               "fullSizePreviewPath, thumbnailPath, miniThumbnailPath) VALUES "
                               "(?, ?, ?, ?, ?)"),
                library.proxies, [](const ImageProxy &p) {
                    return QVariantList{p.versionID, p.versionUUID, p.fullSizePreviewPath,
                                        p.thumbnailPath, p.miniThumbnailPath};
                });
            break;
        case ProxyShape::PreviewsOnly:
            w.exec(QStringLiteral(
                "CREATE TABLE RKImageProxyState (modelId INTEGER PRIMARY KEY, versionId INTEGER, "
                "versionUuid VARCHAR, fullSizePreviewPath VARCHAR)"));
            // The thumbnail paths of a proxy are dropped in this layout, even when the description
            // sets them.
            w.insert<ImageProxy>(
                QStringLiteral("INSERT INTO RKImageProxyState (versionId, versionUuid, "
                               "fullSizePreviewPath) VALUES (?, ?, ?)"),
                library.proxies, [](const ImageProxy &p) {
                    return QVariantList{p.versionID, p.versionUUID, p.fullSizePreviewPath};
                });
            break;
    }
    return w.finish();
}

bool writePropertiesDatabase(const QString &path, const Library &library) {
    Writer w(path);
    w.exec(QStringLiteral(
        "CREATE TABLE RKExifNumberProperty (modelId INTEGER PRIMARY KEY, versionId INTEGER, "
        "propertyKey VARCHAR, numberProperty NUMERIC)"));
    // The value is passed on as the caller's variant, so its type decides how it is bound: a
    // double as a real number, an integer as an integer, an invalid variant as NULL.
    w.insert<ExifNumber>(QStringLiteral("INSERT INTO RKExifNumberProperty (versionId, "
                                        "propertyKey, numberProperty) VALUES (?, ?, ?)"),
                         library.exifNumbers, [](const ExifNumber &e) {
                             return QVariantList{e.versionID, e.propertyKey, e.numberProperty};
                         });
    return w.finish();
}

}  // namespace

// Only the exact strings "9.3" and "3.3" select the newer schema; any other text gives the older
// one, whatever the kind. The database location and the proxy layout keep the defaults of Library,
// so a test that needs others sets them on the result.
Library emptyLibrary(Kind kind, const QString &version) {
    Library library;
    library.kind = kind;
    const bool newer = version == QLatin1String("9.3") || version == QLatin1String("3.3");
    library.databaseVersion = newer ? 110 : 109;
    library.databaseMinorVersion = newer ? 203 : 0;
    library.folderHasImageDatesAndHiding = newer;
    library.versionHasShowInLibrary = newer;
    // The Aperture 3.0 versions table keeps no time zone.
    library.versionHasTimeZoneName = !(kind == Kind::Aperture && !newer);
    // Folder id 1, and id 2 in the newer schema, are taken from here on, as is album id 1. Rows a
    // test appends need other ids, since modelId is the primary key.
    library.folders.append(Folder{1, QStringLiteral("AllProjectsItem"), 1, QString(), QString()});
    QString lastImportFolder = QStringLiteral("AllProjectsItem");
    if (newer) {
        library.folders.append(
            Folder{2, QStringLiteral("TopLevelAlbums"), 1, QString(), QString()});
        lastImportFolder = QStringLiteral("TopLevelAlbums");
    }
    // The parent is given by uuid, so it has to name one of the folders appended above.
    library.albums.append(Album{1, QStringLiteral("lastImportAlbum"), QStringLiteral("Last Import"),
                                lastImportFolder});
    return library;
}

// Depends only on newerDatabaseLocation, so a test must pass the same setting it wrote the library
// with to find the file again. It builds the text only and does not check that the file exists.
QString databasePath(const QString &packagePath, const Library &library, const QString &fileName) {
    return packagePath +
           (library.newerDatabaseLocation ? QStringLiteral("/Database/apdb/")
                                          : QStringLiteral("/Database/")) +
           fileName;
}

// Stops at the first part that fails and leaves what was already written in place, so a false
// result can go with a partly written package.
bool writeLibrary(const QString &packagePath, const Library &library) {
    // The file name "x" is only there to be cut off again by absolutePath(), which leaves the
    // folder that holds the databases. With the newer location this is Database/apdb, and mkpath()
    // makes Database on the way, which the property list below needs.
    const QString folder =
        QFileInfo(databasePath(packagePath, library, QStringLiteral("x"))).absolutePath();
    if (!QDir().mkpath(folder)) return false;
    QFile plist(packagePath + QStringLiteral("/Database/DataModelVersion.plist"));
    if (!plist.open(QIODevice::WriteOnly)) return false;
    plist.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                               "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\">\n<dict>\n"
                               "\t<key>DatabaseVersion</key>\n\t<integer>%1</integer>\n"
                               "\t<key>DatabaseMinorVersion</key>\n\t<integer>%2</integer>\n"
                               "</dict>\n</plist>\n")
                    .arg(library.databaseVersion)
                    .arg(library.databaseMinorVersion)
                    .toUtf8());
    plist.close();
    // The && chain keeps this order and skips the later databases once one has failed.
    return writeLibraryDatabase(databasePath(packagePath, library, QStringLiteral("Library.apdb")),
                                library) &&
           writeImageProxiesDatabase(
               databasePath(packagePath, library, QStringLiteral("ImageProxies.apdb")), library) &&
           writePropertiesDatabase(
               databasePath(packagePath, library, QStringLiteral("Properties.apdb")), library);
}

// Opens without SQLITE_OPEN_CREATE, so a wrong path fails instead of leaving a new empty database
// behind. `sql` may hold several statements; without a BEGIN of its own each one takes effect
// separately, so those before a failing statement stay applied.
bool execute(const QString &databasePath, const QString &sql) {
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK;
    ok = ok && sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    // Reached after a failure as well, so the handle is released on every path.
    sqlite3_close(db);
    return ok;
}

}  // namespace ilifefixture
