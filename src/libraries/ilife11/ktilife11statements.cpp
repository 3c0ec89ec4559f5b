// The three databases of an iPhoto 9 or Aperture 3 library and the statements that read them.
#include <cmath>
#include <initializer_list>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimeZone>

#include "foundation/ktpathutils.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "libraries/ilife11/ktilife11parser.h"
#include "libraries/ktlibrary.h"
#include "platform/ktlogging.h"

namespace {

// The positions of a result's columns by name; a column the statement lacks is
// kColumnNotFound and reads as null, so one statement text serves tables of several versions.
class KTColumns {
public:
    // The order of `names` fixes the positions that the row handlers use: in the album query
    // `c[3]` is "folderUuid" because that name stands fourth in its list. Inserting a name in the
    // middle shifts the later positions, so the handler's numbers must move with it. The order of
    // columns in the SQL text has no such effect.
    KTColumns(const KTSQLiteResultSet &results, std::initializer_list<const char *> names) {
        for (const char *name : names) {
            const QString column = QString::fromLatin1(name);
            m_indexes.push_back(results.hasColumn(column) ? results.columnIndexForName(column)
                                                          : KTSQLiteResultSet::kColumnNotFound);
        }
    }
    // The position must be below the number of names given to the constructor. A handler that
    // reads a further cell needs its name added to the list first.
    int operator[](std::size_t position) const { return m_indexes[position]; }

private:
    // One entry per name, with missing columns included, so that a column the statement lacks
    // doesn't move the positions after it.
    std::vector<int> m_indexes;
};

// Cells are read by their storage class, so a cell of a type the column never holds (text in an
// id column, a blob for a name) reads as null instead of being converted.
std::optional<qint64> integerAt(const KTSQLiteResultSet &results, int index) {
    // A column the statement lacks arrives here as a negative index, and the cell must not be
    // asked for with it. The other readers below begin with the same test.
    if (index < 0) return std::nullopt;
    switch (results.columnTypeAtIndex(index)) {
        case KTSQLiteColumnType::Integer:
            return results.longLongForColumnIndex(index);
        case KTSQLiteColumnType::Float: {
            const double value = results.doubleForColumnIndex(index);
            // Outside this range the conversion has no defined answer.
            if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
            // The fraction is cut off toward zero: 3.7 becomes 3 and -1.5 becomes -1.
            return qint64(value);
        }
        default:
            return std::nullopt;
    }
}

// SQLite stores the type with the value and not just with the column, so a whole number in a real
// column may come back as an integer. Both are accepted here: a duration stored as the integer 12
// reads as 12.0.
std::optional<double> realAt(const KTSQLiteResultSet &results, int index) {
    if (index < 0) return std::nullopt;
    switch (results.columnTypeAtIndex(index)) {
        case KTSQLiteColumnType::Integer:
            return double(results.longLongForColumnIndex(index));
        case KTSQLiteColumnType::Float:
            return results.doubleForColumnIndex(index);
        default:
            return std::nullopt;
    }
}

// Any number as the database holds it: an integer or a double; invalid for anything else.
QVariant numberAt(const KTSQLiteResultSet &results, int index) {
    if (index < 0) return {};
    switch (results.columnTypeAtIndex(index)) {
        case KTSQLiteColumnType::Integer:
            // The variant keeps the cell's own kind, so an integer 3 stays a 64-bit integer and
            // isn't turned into 3.0. `integerAt` and `realAt` each force one kind instead.
            return results.longLongForColumnIndex(index);
        case KTSQLiteColumnType::Float:
            return results.doubleForColumnIndex(index);
        default:
            return {};
    }
}

// A null QString means "no value" to the callers. The row handlers test required columns with
// `isNull()`, which turns away null and non-text cells but lets an empty text through.
QString textAt(const KTSQLiteResultSet &results, int index) {
    if (index < 0 || results.columnTypeAtIndex(index) != KTSQLiteColumnType::Text) return {};
    QString text = results.stringForColumnIndex(index);
    // An empty text is still a value (a name left empty), unlike a null cell.
    if (text.isNull()) text = QStringLiteral("");
    return text;
}

// Dates are stored as numbers, so a date written as text counts as no date. Callers get an invalid
// QDateTime then and must test `isValid()` before calculating with it.
QDateTime dateAt(const KTSQLiteResultSet &results, int index) {
    if (index < 0) return {};
    const KTSQLiteColumnType type = results.columnTypeAtIndex(index);
    if (type != KTSQLiteColumnType::Integer && type != KTSQLiteColumnType::Float) return {};
    return results.dateForColumnIndex(index);
}

// A null cell, a missing column and a cell of another type all give an empty array, so callers can
// tell them apart from real data by emptiness but not from each other.
QByteArray dataAt(const KTSQLiteResultSet &results, int index) {
    if (index < 0 || results.columnTypeAtIndex(index) != KTSQLiteColumnType::Blob) return {};
    return results.dataForColumnIndex(index);
}

// Runs a one-shot query and hands every row to `row`. True when the rows ran out; false with the
// query's error when it did not compile or a step failed.
// The columns are looked up once, by the names given.
template <typename Row>
bool runQuery(KTSQLiteDatabase &database, const QString &sql, KTError *error,
              std::initializer_list<const char *> columnNames, Row row) {
    std::optional<KTSQLiteResultSet> results = database.executeQuery(sql, {}, error);
    // When the statement can't be run, `row` hasn't been called, so the caller's maps are as they
    // were.
    if (!results) return false;
    const KTColumns columns(*results, columnNames);
    // Declared outside the loop because the value that ends it decides the result: Done means the
    // rows ran out, anything else a failed step. Rows handed over before such a failure are
    // already in the caller's maps, so false doesn't mean that nothing was added.
    KTSQLResultSetStatus status;
    while ((status = results->next(error)) == KTSQLResultSetStatus::Row) row(*results, columns);
    // Closed on both ways out of the loop, before the status is turned into the answer, so the
    // statement doesn't stay open on the shared connection while the next table is read.
    results->close();
    return status == KTSQLResultSetStatus::Done;
}

// Zone names the system knows; a library's name is looked up here first, so that only real zone
// names reach the time-zone database.
const QSet<QByteArray> &knownTimeZoneIDs() {
    // Filled on first use and then kept for the life of the process. Initialising a local static
    // is thread-safe in C++, which matters because parsers may read on worker threads at the same
    // time.
    static const QSet<QByteArray> ids = [] {
        const QList<QByteArray> list = QTimeZone::availableTimeZoneIds();
        return QSet<QByteArray>(list.begin(), list.end());
    }();
    return ids;
}

// The library's database file: the newer location when a file is there, else the older one.
QString databasePath(const QString &libraryFolder, const QString &fileName) {
    // The choice is made for each file by itself. For "Library.apdb" it tries
    // "/Database/apdb/Library.apdb" and then falls back to "/Database/Library.apdb". The fallback
    // isn't tested for existence, so a missing database shows up as a failure to open it.
    const QString newer = libraryFolder + QStringLiteral("/Database/apdb/") + fileName;
    if (QFileInfo::exists(newer)) return newer;
    return libraryFolder + QStringLiteral("/Database/") + fileName;
}

}  // namespace

// Opens all three databases or none. The fetch methods dereference these members without testing
// them, so this must have succeeded before any of them runs.
bool KTILife11Parser::openConnections(KTError *error) {
    const std::shared_ptr<KTLibrary> lib = library();
    const QString folder = lib->securityScopedURL().toLocalFile();
    // This array and `names` below run in parallel: entry i of one is the member that receives the
    // file in entry i of the other. A fourth database needs an entry in both and a higher loop
    // bound.
    std::shared_ptr<KTSQLiteDatabase> *connections[] = {&m_libraryDatabase, &m_imageProxiesDatabase,
                                                        &m_propertiesDatabase};
    const char *names[] = {"Library.apdb", "ImageProxies.apdb", "Properties.apdb"};
    for (int i = 0; i < 3; ++i) {
        auto database = KTSQLiteDatabase::databaseWithURL(
            QUrl::fromLocalFile(databasePath(folder, QString::fromLatin1(names[i]))));
        KTError openError;
        // `toLocalFile()` gives an empty string for a URL that isn't a local file. The path would
        // then start at "/Database" in the root of the file system, so an empty folder is treated
        // as a failed open, with `openError` left at its default.
        if (folder.isEmpty() || !database->openUntrusted(&openError)) {
            qCWarning(lcLibraries).noquote()
                << QStringLiteral("Couldn't read the library at path: \"%1\".")
                       .arg(lib->libraryPath());
            ktplatform::setError(error, KTSQLDatabaseLibrary::libraryReadError(lib->libraryPath(),
                                                                               QUrl(), openError));
            // Connections opened in earlier rounds are already stored in the members. If the third
            // file fails, the first two are closed here; the failed one was not stored and goes
            // with its local pointer.
            closeConnections();
            return false;
        }
        *connections[i] = database;
    }
    return true;
}

// Works with any number of connections open: null members are skipped, and a second call finds
// nothing to do. This is what lets `openConnections` call it halfway through.
void KTILife11Parser::closeConnections() {
    for (std::shared_ptr<KTSQLiteDatabase> *connection :
         {&m_propertiesDatabase, &m_imageProxiesDatabase, &m_libraryDatabase}) {
        // Closed explicitly because `libraryDatabase()` and `imageProxiesDatabase()` hand out
        // shared pointers. Dropping the member alone would leave the connection open for as long
        // as another holder keeps its copy.
        if (*connection) (*connection)->close();
        connection->reset();
    }
}

// Text literals are single-quoted: a double-quoted word names a column whenever the table has
// one of that name, and the tables come from another program's file.
QString KTILife11Parser::fetchAlbumsQuery() const {
    // The conditions apply to RKAlbum only. Membership rows are read without them, so the lists
    // built by `fetchVersionIDToAlbumIDs` can name albums that this statement leaves out. A null
    // in one of the tested columns also leaves the row out, as a comparison with null isn't true
    // in SQL.
    return QStringLiteral(
        "\n SELECT\n   modelId,\n   uuid,\n   name,\n   folderUuid\n FROM RKAlbum\n WHERE "
        "(isInTrash = 0)\n   AND (isHidden = 0)\n   AND (albumType = 1)\n   AND (albumSubclass = "
        "3)");
}

QString KTILife11Parser::fetchFoldersQuery() const {
    // The text depends on the table's actual columns, so the library connection must be open
    // before this is called, not just before the statement is run.
    KTSQLiteDatabase &database = *m_libraryDatabase;
    const QString table = QStringLiteral("RKFolder");
    QString sql = QStringLiteral(
        "\n SELECT\n   modelId,\n   uuid,\n   folderType,\n   name,\n   parentFolderUuid,");
    // Naming a column that the table lacks would make the whole statement fail to compile, and no
    // folder would be read. Selecting NULL under the same name keeps the result's shape, and
    // `dateAt` turns it into an invalid date.
    sql += database.tableExists(table, QStringLiteral("minImageDate"))
               ? QStringLiteral("\n   minImageDate,")
               : QStringLiteral("\n   NULL AS minImageDate,");
    sql += database.tableExists(table, QStringLiteral("maxImageDate"))
               ? QStringLiteral("\n   maxImageDate,")
               : QStringLiteral("\n   NULL AS maxImageDate,");
    sql += database.tableExists(table, QStringLiteral("isHiddenWhenEmpty"))
               ? QStringLiteral("\n   isHiddenWhenEmpty")
               : QStringLiteral("\n   0 AS isHiddenWhenEmpty");
    // These two built-in folders are left out by uuid, so records whose parent or project is one
    // of them find no folder in the map. A row with a null uuid is dropped here too, since `<>`
    // against null isn't true.
    sql += QStringLiteral(
        "\n FROM RKFolder\n WHERE (isInTrash = 0)\n   AND (uuid <> 'BuiltinSmartAlbums')\n   AND "
        "(uuid <> 'RKPhotostreamFolder')");
    return sql;
}

QString KTILife11Parser::fetchMastersQuery() const {
    // `projectUuid <> ...` drops masters with a null project as well as those of the named folder.
    // The type condition admits two values, so `KTILife11Master::mediaType()` can treat whatever
    // isn't "VIDT" as a picture.
    return QStringLiteral(
        "\n SELECT\n   modelId,\n   uuid,\n   name,\n   projectUuid,\n   fileVolumeUuid,\n   "
        "fileName,\n   type,\n   fileIsReference,\n   imagePath,\n   fileSize,\n   duration,\n   "
        "imageDate,\n   fileCreationDate,\n   fileModificationDate,\n   fileAliasData\n FROM "
        "RKMaster\n WHERE (isInTrash = 0)\n   AND (projectUuid <> 'RKPhotostreamFolder')\n   AND "
        "(type = 'IMGT' OR type = 'VIDT')");
}

QString KTILife11Parser::fetchVersionsQuery() const {
    // This text ends without a comma, so the optional column below brings its own in front. A
    // column added to the list must keep it that way.
    QString sql = QStringLiteral(
        "\n SELECT\n   modelId,\n   uuid,\n   name,\n   versionNumber,\n   masterId,\n   "
        "masterUuid,\n   projectUuid,\n   imageTimeZoneName,\n   imageDate,\n   mainRating,\n   "
        "isHidden,\n   isFlagged,\n   isEditable,\n   colorLabelIndex,\n   masterHeight,\n   "
        "masterWidth,\n   processedHeight,\n   processedWidth,\n   rotation,\n   exifLatitude,\n "
        "  exifLongitude");
    // Libraries without the column show every version; the filter below then always holds.
    if (!m_libraryDatabase->tableExists(QStringLiteral("RKVersion"),
                                        QStringLiteral("showInLibrary")))
        sql += QStringLiteral(",\n 1 AS showInLibrary");
    // SQLite lets a WHERE clause use a name given with AS, so `showInLibrary = 1` works both on
    // the real column and on the constant 1 selected above. When the real column exists it is used
    // for filtering without being part of the result.
    sql += QStringLiteral(
        "\n FROM RKVersion\n WHERE (isOriginal = 0)\n   AND (isInTrash = 0)\n   AND "
        "(showInLibrary = 1)");
    return sql;
}

// The AS names are needed because the shared row handler finds its columns by the plain names,
// such as "modelId", and both joined tables have a column of that name. There is no
// `imageTimeZoneName` here, so that cell reads as null and the capture date stays the stored
// instant.
QString KTAperture3Parser::fetchVersionsQuery() const {
    // The master's id comes from the join, matched by uuid. Being an inner join, it drops versions
    // whose master has no row. It doesn't test the master's own trash flag, so a version can still
    // name a master that `fetchMastersQuery` left out, and looking up its `masterID` must allow
    // for null.
    return QStringLiteral(
        "\n SELECT\n   rkv.modelId AS modelId,\n   rkv.uuid AS uuid,\n   rkv.name AS name,\n   "
        "rkv.versionNumber AS versionNumber,\n   rkm.modelId AS masterId,\n   rkv.masterUuid AS "
        "masterUuid,\n   rkv.projectUuid AS projectUuid,\n   rkv.imageDate AS imageDate,\n   "
        "rkv.mainRating AS mainRating,\n   rkv.isInTrash AS isInTrash,\n   rkv.isHidden AS "
        "isHidden,\n   rkv.isFlagged AS isFlagged,\n   rkv.isEditable AS isEditable,\n   "
        "rkv.colorLabelIndex AS colorLabelIndex,\n   rkv.masterHeight AS masterHeight,\n   "
        "rkv.masterWidth AS masterWidth,\n   rkv.processedHeight AS processedHeight,\n   "
        "rkv.processedWidth AS processedWidth,\n   rkv.rotation AS rotation,\n   rkv.exifLatitude "
        "AS exifLatitude,\n   rkv.exifLongitude AS exifLongitude\n FROM RKVersion AS rkv\n   JOIN "
        "RKMaster AS rkm\n     ON (rkv.masterUuid = rkm.uuid)\n WHERE (rkv.isOriginal = 0)\n   "
        "AND (rkv.isInTrash = 0)");
}

bool KTILife11Parser::fetchAlbumUUIDToAlbumMap(QHash<QString, qint64> &albumUUIDToAlbumID,
                                               KTILife11AlbumMap &albumIDToAlbumMap,
                                               KTError *error) {
    // One pass fills both maps, so an album found by uuid can be followed to its record by id. The
    // record's `versionIDs` stay empty here, as membership lies in another table.
    return runQuery(*m_libraryDatabase, fetchAlbumsQuery(), error,
                    {"modelId", "uuid", "name", "folderUuid"},
                    [&](const KTSQLiteResultSet &row, const KTColumns &c) {
                        const std::optional<qint64> modelID = integerAt(row, c[0]);
                        const QString uuid = textAt(row, c[1]);
                        // An unusable row is logged and skipped, and the query goes on: one
                        // damaged record doesn't fail the read, and the method still returns true.
                        // The folder, master, version and volume handlers do the same.
                        if (!modelID || uuid.isNull()) {
                            qCWarning(lcLibraries) << "Invalid record in RKAlbum table.";
                            return;
                        }
                        KTILife11Album album;
                        album.modelID = *modelID;
                        album.uuid = uuid;
                        album.name = textAt(row, c[2]);
                        album.folderUUID = textAt(row, c[3]);
                        // If two rows share a uuid but have different ids, the later id wins in
                        // this map while both records stay in the map by id.
                        albumUUIDToAlbumID.insert(uuid, *modelID);
                        albumIDToAlbumMap.insert(*modelID, std::move(album));
                    });
}

bool KTILife11Parser::fetchFolderUUIDToFolderMap(KTILife11FolderMap &folders, KTError *error) {
    // Folders are keyed by uuid, not by model id like albums, masters and versions, because the
    // other tables refer to them by uuid: `parentFolderUuid`, `folderUuid` and `projectUuid`.
    return runQuery(*m_libraryDatabase, fetchFoldersQuery(), error,
                    {"modelId", "uuid", "folderType", "name", "parentFolderUuid", "minImageDate",
                     "maxImageDate", "isHiddenWhenEmpty"},
                    [&](const KTSQLiteResultSet &row, const KTColumns &c) {
                        const std::optional<qint64> modelID = integerAt(row, c[0]);
                        const QString uuid = textAt(row, c[1]);
                        if (!modelID || uuid.isNull()) {
                            qCWarning(lcLibraries) << "Invalid record in RKFolder table.";
                            return;
                        }
                        KTILife11Folder folder;
                        folder.modelID = *modelID;
                        folder.uuid = uuid;
                        // A null type stays absent and then doesn't equal 2, so `isProject()` is
                        // false and the row counts as a plain folder.
                        folder.folderType = integerAt(row, c[2]);
                        folder.name = textAt(row, c[3]);
                        folder.parentFolderUUID = textAt(row, c[4]);
                        folder.minImageDate = dateAt(row, c[5]);
                        folder.maxImageDate = dateAt(row, c[6]);
                        folder.isHiddenWhenEmpty = integerAt(row, c[7]);
                        // The lists of child folders, albums and versions are still empty.
                        // `buildFolderTreeHierarchy` fills them with pointers into the maps, so it
                        // has to run after the tables are read.
                        folders.insert(uuid, std::move(folder));
                    });
}

bool KTILife11Parser::fetchMasterIDToMasterMap(KTILife11MasterMap &masters, KTError *error) {
    return runQuery(*m_libraryDatabase, fetchMastersQuery(), error,
                    {"modelId", "uuid", "name", "projectUuid", "fileVolumeUuid", "fileName", "type",
                     "fileIsReference", "imagePath", "fileSize", "duration", "imageDate",
                     "fileCreationDate", "fileModificationDate", "fileAliasData"},
                    [&](const KTSQLiteResultSet &row, const KTColumns &c) {
                        const std::optional<qint64> modelID = integerAt(row, c[0]);
                        const QString uuid = textAt(row, c[1]);
                        if (!modelID || uuid.isNull()) {
                            qCWarning(lcLibraries) << "Invalid record in RKMaster table.";
                            return;
                        }
                        KTILife11Master master;
                        master.modelID = *modelID;
                        master.uuid = uuid;
                        master.name = textAt(row, c[2]);
                        master.projectUUID = textAt(row, c[3]);
                        master.fileVolumeUUID = textAt(row, c[4]);
                        master.fileName = textAt(row, c[5]);
                        master.type = textAt(row, c[6]);
                        // Null stays distinct from 0 here, so a comparison with 1 is needed to
                        // recognise a referenced file; testing whether the optional has a value
                        // would also accept 0.
                        master.fileIsReference = integerAt(row, c[7]);
                        master.imagePath = textAt(row, c[8]);
                        master.fileSize = integerAt(row, c[9]);
                        master.duration = realAt(row, c[10]);
                        master.imageDate = dateAt(row, c[11]);
                        master.fileCreationDate = dateAt(row, c[12]);
                        master.fileModificationDate = dateAt(row, c[13]);
                        master.fileAliasData = dataAt(row, c[14]);
                        // `masterPath` is left empty. Working it out needs the volumes' mount
                        // points too, so `updateMasterPaths` does it after all the tables are in.
                        masters.insert(*modelID, std::move(master));
                    });
}

bool KTILife11Parser::fetchVersionIDToVersionMap(KTILife11VersionMap &versions, KTError *error) {
    // Few libraries use more than a handful of zones: each name is looked up once.
    QHash<QString, std::optional<QTimeZone>> zones;
    const auto zoneNamed = [&](const QString &name) -> std::optional<QTimeZone> {
        auto found = zones.constFind(name);
        if (found != zones.constEnd()) return *found;
        std::optional<QTimeZone> zone;
        const QByteArray id = name.toUtf8();
        // A name the system doesn't know leaves `zone` empty. That counts as "no zone", not as an
        // error, and the version keeps its date unshifted.
        if (knownTimeZoneIDs().contains(id)) {
            QTimeZone candidate(id);
            if (candidate.isValid()) zone = candidate;
        }
        // Failures are stored too, as an empty optional, so an unknown name that stands in
        // thousands of rows is also looked up a single time.
        zones.insert(name, zone);
        return zone;
    };
    // `fetchVersionsQuery` is virtual, so this one handler reads the result of either statement. A
    // statement that replaces it must give its columns the names listed here; one it leaves out
    // reads as null.
    return runQuery(*m_libraryDatabase, fetchVersionsQuery(), error,
                    {"modelId",
                     "uuid",
                     "name",
                     "versionNumber",
                     "masterId",
                     "masterUuid",
                     "projectUuid",
                     "imageTimeZoneName",
                     "imageDate",
                     "mainRating",
                     "isHidden",
                     "isFlagged",
                     "isEditable",
                     "colorLabelIndex",
                     "masterHeight",
                     "masterWidth",
                     "processedHeight",
                     "processedWidth",
                     "rotation",
                     "exifLatitude",
                     "exifLongitude"},
                    [&](const KTSQLiteResultSet &row, const KTColumns &c) {
                        const std::optional<qint64> modelID = integerAt(row, c[0]);
                        const QString uuid = textAt(row, c[1]);
                        const std::optional<qint64> masterID = integerAt(row, c[4]);
                        const QString masterUUID = textAt(row, c[5]);
                        const QString projectUUID = textAt(row, c[6]);
                        // More is required here than in the other tables: without a master and a
                        // project the version couldn't be joined to a file or placed in the folder
                        // tree, so the row is skipped.
                        if (!modelID || uuid.isNull() || !masterID || masterUUID.isNull() ||
                            projectUUID.isNull()) {
                            qCWarning(lcLibraries) << "Invalid record in RKVersion table.";
                            return;
                        }
                        KTILife11Version version;
                        version.modelID = *modelID;
                        version.uuid = uuid;
                        version.masterID = *masterID;
                        version.masterUUID = masterUUID;
                        version.projectUUID = projectUUID;
                        version.name = textAt(row, c[2]);
                        version.versionNumber = integerAt(row, c[3]);
                        version.imageDate = dateAt(row, c[8]);
                        version.mainRating = integerAt(row, c[9]);
                        version.isHidden = integerAt(row, c[10]);
                        version.isFlagged = integerAt(row, c[11]);
                        version.isEditable = integerAt(row, c[12]);
                        version.colorLabelIndex = integerAt(row, c[13]);
                        version.masterHeight = integerAt(row, c[14]);
                        version.masterWidth = integerAt(row, c[15]);
                        version.processedHeight = integerAt(row, c[16]);
                        version.processedWidth = integerAt(row, c[17]);
                        version.rotation = integerAt(row, c[18]);
                        version.exifLatitude = realAt(row, c[19]);
                        version.exifLongitude = realAt(row, c[20]);
                        // The capture's wall-clock time, read as UTC: items show it as a local time
                        // whatever zone the computer is in.
                        const QString zoneName = textAt(row, c[7]);
                        if (version.imageDate.isValid() && !zoneName.isEmpty()) {
                            if (const std::optional<QTimeZone> zone = zoneNamed(zoneName)) {
                                // The offset is the one in force at the capture instant, so
                                // daylight saving is taken from that day and not from today. A
                                // photo taken at 12:00 UTC in Europe/Paris in July has an offset
                                // of 7200 seconds and is stored as 14:00; in January it is 3600
                                // seconds and 13:00. The result is no longer the true instant, so
                                // it shouldn't be compared with a master's dates, which aren't
                                // moved.
                                const QDateTime moved = version.imageDate.addSecs(
                                    zone->offsetFromUtc(version.imageDate));
                                // Should the shift leave the range of dates, the unshifted date is
                                // kept instead of losing it.
                                if (moved.isValid()) version.imageDate = moved;
                            }
                        }
                        // `albumIDs`, `keywords` and the three rendering paths are still empty,
                        // since they come from other tables and, for the paths, another database.
                        versions.insert(*modelID, std::move(version));
                    });
}

// Adds paths to versions that are already in the map and creates none, so
// `fetchVersionIDToVersionMap` must have run first. The table layout is probed once, and the shape
// found decides both the statement and how its rows are read.
bool KTILife11Parser::fetchPathsForVersions(KTILife11VersionMap &versions, KTError *error) {
    KTSQLiteDatabase &database = *m_imageProxiesDatabase;
    enum class Shape { ProxyStateThumbnails, MiniThumbnails, PreviewsOnly };
    Shape shape;
    QString sql;
    // The order of the probes matters: when the separate IPImageProxyState table has thumbnail
    // paths, its path is the one used for the small thumbnail, even if RKImageProxyState has a
    // `miniThumbnailPath` column as well.
    if (database.tableExists(QStringLiteral("IPImageProxyState"),
                             QStringLiteral("thumbnailPath"))) {
        shape = Shape::ProxyStateThumbnails;
        // A LEFT JOIN, so a version without a row in IPImageProxyState still delivers its preview
        // and thumbnail; just the small thumbnail is null then. An inner join would lose all
        // three.
        sql = QStringLiteral(
            " SELECT   rki.versionId AS versionId,   rki.versionUuid AS versionUuid,   "
            "rki.fullSizePreviewPath AS fullSizePreviewPath,   rki.thumbnailPath AS thumbnailPath, "
            "  ipi.thumbnailPath AS miniThumbnailPath FROM RKImageProxyState AS rki   LEFT JOIN "
            "IPImageProxyState AS ipi     ON (ipi.versionUuid = rki.versionUuid)");
    } else if (database.tableExists(QStringLiteral("RKImageProxyState"),
                                    QStringLiteral("miniThumbnailPath"))) {
        shape = Shape::MiniThumbnails;
        sql = QStringLiteral(
            " SELECT   rki.versionId AS versionId,   rki.versionUuid AS versionUuid,   "
            "rki.fullSizePreviewPath AS fullSizePreviewPath,   rki.thumbnailPath AS thumbnailPath, "
            "  rki.miniThumbnailPath AS miniThumbnailPath FROM RKImageProxyState AS rki");
    } else {
        // This statement selects no thumbnail column, so `c[3]` and `c[4]` would read as null. The
        // handler checks the shape and derives the small thumbnail from the preview's name
        // instead; `thumbnailPath` stays empty.
        shape = Shape::PreviewsOnly;
        sql = QStringLiteral(
            " SELECT   rki.versionId AS versionId,   rki.versionUuid AS versionUuid,   "
            "rki.fullSizePreviewPath AS fullSizePreviewPath FROM RKImageProxyState AS rki");
    }
    const QString libraryPath = library()->libraryPath();
    const QString previews = libraryPath + QStringLiteral("/Previews");
    const QString thumbnails = libraryPath + QStringLiteral("/Thumbnails");
    // A path the library names stays inside its folder; anything else counts as no path.
    const auto inside = [](const QString &base, const QString &part) -> QString {
        // An empty part must be caught here, because joined to the base it would name the folder
        // itself and not a picture.
        if (part.isEmpty()) return {};
        return ktfoundation::pathInsideBase(base, part).value_or(QString());
    };
    return runQuery(
        database, sql, error,
        {"versionId", "versionUuid", "fullSizePreviewPath", "thumbnailPath", "miniThumbnailPath"},
        [&](const KTSQLiteResultSet &row, const KTColumns &c) {
            const std::optional<qint64> versionID = integerAt(row, c[0]);
            // The uuid has to be present, but it isn't compared with the version's own; the match
            // is made by id alone.
            if (!versionID || textAt(row, c[1]).isNull()) return;
            KTILife11Version *version = versions.find(*versionID);
            // Not a fault worth a log line: the proxies table isn't filtered, so it can hold rows
            // for versions that the versions statement left out, such as those in the trash.
            if (!version) return;
            const QString preview = textAt(row, c[2]);
            // Both forms are kept: `previewPath` is the checked absolute path for the record,
            // while the relative `preview` is needed below to build the name of its neighbour.
            const QString previewPath = inside(previews, preview);
            // Assigned only when there is a usable path, so if a version has several rows, a later
            // one without a path doesn't erase what an earlier one supplied. The thumbnail paths
            // follow the same rule.
            if (!previewPath.isEmpty()) version->fullSizePreviewPath = previewPath;
            if (shape != Shape::PreviewsOnly) {
                const QString thumbnail = inside(thumbnails, textAt(row, c[3]));
                if (!thumbnail.isEmpty()) version->thumbnailPath = thumbnail;
                const QString mini = inside(thumbnails, textAt(row, c[4]));
                if (!mini.isEmpty()) version->miniThumbnailPath = mini;
            } else if (!previewPath.isEmpty()) {
                // Older libraries keep the small thumbnail beside the preview.
                const QFileInfo info(preview);
                // `completeBaseName` removes just the last suffix. For the preview
                // "2011/05/IMG_1.jpg" the name is "thumb_IMG_1.jpg", and for "a.b.jpg" it is
                // "thumb_a.b.jpg". The suffix is jpg whatever the preview's own suffix was.
                const QString thumbName = QStringLiteral("thumb_%1.jpg")
                                              .arg(QFileInfo(info.fileName()).completeBaseName());
                // `QFileInfo::path()` gives "." for a bare file name, hence the test for a slash:
                // without a folder the thumbnail's name is used alone. "2011/05/IMG_1.jpg" gives
                // the folder "2011/05".
                const QString folder = preview.contains(u'/') ? info.path() : QString();
                const QString mini =
                    inside(previews, folder.isEmpty() ? thumbName : folder + u'/' + thumbName);
                if (!mini.isEmpty()) version->miniThumbnailPath = mini;
            }
        });
}

bool KTILife11Parser::fetchVersionIDToAlbumIDs(QHash<qint64, QList<qint64>> &versionIDToAlbumIDs,
                                               QHash<qint64, QList<qint64>> &albumIDToVersionIDs,
                                               KTError *error) {
    return runQuery(*m_libraryDatabase,
                    QStringLiteral("\n SELECT\n   albumId,\n   versionId\n FROM RKAlbumVersion"),
                    error, {"albumId", "versionId"},
                    [&](const KTSQLiteResultSet &row, const KTColumns &c) {
                        const std::optional<qint64> albumID = integerAt(row, c[0]);
                        const std::optional<qint64> versionID = integerAt(row, c[1]);
                        if (!albumID || !versionID) {
                            qCWarning(lcLibraries) << "Invalid record in RKAlbumVersion table.";
                            return;
                        }
                        // Both directions are filled in one pass. The rows (album 7, version 100),
                        // (7, 101) and (8, 100) give version 100 the albums 7 and 8, and album 7
                        // the versions 100 and 101. `operator[]` creates the list on first use,
                        // and a membership row that occurs twice is listed twice.
                        versionIDToAlbumIDs[*versionID].append(*albumID);
                        albumIDToVersionIDs[*albumID].append(*versionID);
                    });
}

bool KTILife11Parser::fetchVolumeUUIDToVolumeMap(KTILife11VolumeMap &volumes, KTError *error) {
    // Keyed by uuid because that is how a master names its volume, in `fileVolumeUUID`.
    return runQuery(
        *m_libraryDatabase,
        QStringLiteral("\n SELECT\n   modelId,\n   uuid,\n   name,\n   diskUUID,\n   label,\n   "
                       "isOffline\n FROM RKVolume"),
        error, {"modelId", "uuid", "name", "diskUuid", "label", "isOffline"},
        [&](const KTSQLiteResultSet &row, const KTColumns &c) {
            const std::optional<qint64> modelID = integerAt(row, c[0]);
            const QString uuid = textAt(row, c[1]);
            if (!modelID || uuid.isNull()) {
                qCWarning(lcLibraries) << "Invalid record in RKVolume table.";
                return;
            }
            KTILife11Volume volume;
            volume.modelID = *modelID;
            volume.uuid = uuid;
            volume.name = textAt(row, c[2]);
            volume.diskUUID = textAt(row, c[3]);
            volume.label = textAt(row, c[4]);
            volume.isOffline = integerAt(row, c[5]);
            // `volumePath` is still empty, as the database doesn't say where a disk is mounted
            // now. `updateVolumeURLs` looks that up from the disk's UUID or the name, and must do
            // so before the paths of referenced masters are worked out.
            volumes.insert(uuid, std::move(volume));
        });
}

bool KTILife11Parser::fetchKeywordIDToKeywordMap(QHash<qint64, QString> &keywords, KTError *error) {
    return runQuery(*m_libraryDatabase, QStringLiteral(" SELECT   modelId,   name FROM RKKeyword"),
                    error, {"modelId", "name"},
                    [&](const KTSQLiteResultSet &row, const KTColumns &c) {
                        const std::optional<qint64> modelID = integerAt(row, c[0]);
                        const QString name = textAt(row, c[1]);
                        // Rows without an id or a name are passed over without a log line. An id
                        // that is missing from this map therefore has no text, and whoever turns
                        // keyword ids into names must expect that.
                        if (modelID && !name.isNull()) keywords.insert(*modelID, name);
                    });
}

bool KTILife11Parser::fetchVersionIDToKeywordIDsMap(QHash<qint64, QList<qint64>> &keywordIDs,
                                                    KTError *error) {
    return runQuery(*m_libraryDatabase,
                    QStringLiteral(" SELECT   versionId,   keywordId FROM RKKeywordForVersion"),
                    error, {"versionId", "keywordId"},
                    [&](const KTSQLiteResultSet &row, const KTColumns &c) {
                        const std::optional<qint64> versionID = integerAt(row, c[0]);
                        const std::optional<qint64> keywordID = integerAt(row, c[1]);
                        // Holds ids and not names, to be matched with the map from
                        // `fetchKeywordIDToKeywordMap`. A version without keywords has no entry at
                        // all, so `contains` or `value` suits a lookup better than `operator[]`,
                        // which would add an empty one.
                        if (versionID && keywordID) keywordIDs[*versionID].append(*keywordID);
                    });
}

bool KTILife11Parser::fetchVersionIDToVersionInfoMap(QHash<qint64, KTILife11VersionInfo> &infos,
                                                     KTError *error) {
    // Reads from the properties database, unlike the other table queries here. The table holds one
    // number per row, so a version's metadata is spread over many rows and collected into one
    // info.
    return runQuery(*m_propertiesDatabase,
                    QStringLiteral("\n SELECT\n   versionId,\n   propertyKey,\n   "
                                   "numberProperty\n FROM RKExifNumberProperty"),
                    error, {"versionId", "propertyKey", "numberProperty"},
                    [&](const KTSQLiteResultSet &row, const KTColumns &c) {
                        const std::optional<qint64> versionID = integerAt(row, c[0]);
                        if (!versionID) return;
                        // The info is looked up before it is created, because inserting again for
                        // the same version would replace it and lose the numbers gathered from
                        // earlier rows. `infos` isn't cleared, so entries the caller passes in are
                        // added to.
                        auto found = infos.find(*versionID);
                        if (found == infos.end())
                            found = infos.insert(*versionID,
                                                 *KTILife11VersionInfo::infoWithID(*versionID));
                        const QString key = textAt(row, c[1]);
                        const QVariant number = numberAt(row, c[2]);
                        // The entry was made before this test, so a version whose rows all lack a
                        // usable key or number still ends up in `infos`, with nothing set from
                        // them. `numberAt` leaves integers and doubles as they are, so the info
                        // receives the number in its stored kind.
                        if (!key.isNull() && number.isValid()) found->setNumber(number, key);
                    });
}
