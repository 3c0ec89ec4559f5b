/*
 * Builds the SQL texts of the catalog's tables and converts values between KTFileInfo records and
 * SQLite columns. The two column arrays generate the file statements, and their order is a
 * contract: metadataValues() binds and fileInfoFromRow() reads by position, so a change to
 * kFileInfoColumns must be made in all three places. On the way out a missing value becomes an
 * invalid QVariant; on the way in a column of an unsuitable type becomes none. Lists are stored as
 * one text, and KTCatalogTextPool lets the rows that are read share equal texts and lists.
 */
#include "items/ktcatalogformat.h"

#include <cmath>
#include <span>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include "foundation/ktsqliteresultset.h"
#include "items/ktfileinfo.h"
#include "platform/ktdate.h"
#include "platform/ktlogging.h"

namespace {

// The columns of DHFile after fileID, in the order of the bound values of the file statements.
constexpr const char *kFileColumns[] = {
    "fileName",         "fileType",
    "fileSize",         "fileLabel",
    "fileCreationDate", "fileModificationDate",
    "fileFlags",        "parentFolderID",
    "parentLibraryID",  "parentLibraryItemID",
};

// The columns of DHFileInfo after fileID, in the order of metadataValues() below.
constexpr const char *kFileInfoColumns[] = {
    "width",          "height",        "dateTimeOriginal", "dateTimeDigitized", "rating",
    "resolutionX",    "resolutionY",   "cameraFirmware",   "cameraLensModel",   "cameraMaker",
    "cameraModel",    "colorModel",    "colorSpace",       "digitalZoomRatio",  "editingSoftware",
    "exposureBias",   "exposureIndex", "exposureMode",     "exposureProgram",   "exposureTime",
    "flash",          "FNumber",       "focalLength",      "ISOSpeedRatings",   "keywords",
    "lightSource",    "meteringMode",  "orientation",      "profileName",       "sceneCaptureType",
    "sensingMethod",  "whiteBalance",  "GPSAltitude",      "GPSAltitudeRef",    "GPSLatitude",
    "GPSLatitudeRef", "GPSLongitude",  "GPSLongitudeRef",
};

// The columns one a line, indented as the statements are written, each followed by `suffix`,
// all but the last by a comma.
QString columnLines(std::span<const char *const> columns, const char *suffix = "") {
    QString lines;
    for (const char *column : columns) {
        if (!lines.isEmpty()) lines += QStringLiteral(",\n");
        lines += QStringLiteral("    ") + QLatin1String(column) + QLatin1String(suffix);
    }
    return lines;
}

// The statements of a table keyed by fileID; each lists the columns once per row.
QString columnsByFileID(std::span<const char *const> columns) {
    // Puts fileID at result index 0, so the n-th column of the array is read at index n.
    return QStringLiteral("\n SELECT\n    fileID,\n") + columnLines(columns);
}

QString selectByFileID(const char *table, std::span<const char *const> columns) {
    return columnsByFileID(columns) + QStringLiteral("\n FROM ") + QLatin1String(table);
}

// The selected columns and then the rowid, of the rows with the bound rowid.
QString selectAtRow(const QString &columns, const char *table) {
    // The rowid comes last so that the other columns keep the indexes they have without it: for
    // DHFileInfo, fileID is 0, the metadata 1 to 38 and the rowid 39.
    return columns + QStringLiteral(",\n    rowid\n FROM ") + QLatin1String(table) +
           QStringLiteral("\n WHERE rowid = ?");
}

// The same, of the rows from the first bound rowid to the second, in rowid order.
QString selectInRange(const QString &columns, const char *table) {
    // BETWEEN includes both bounds, so ranges read one after another must start one past the
    // previous end, or a row is read twice.
    return columns + QStringLiteral(",\n    rowid\n FROM ") + QLatin1String(table) +
           QStringLiteral("\n WHERE rowid BETWEEN ? AND ?\n ORDER BY rowid");
}

// Must stay above the statements that append to it: objects at namespace scope in one file are
// initialised in the order they are defined, and a later definition would still be empty when they
// are built.
const QString kFolderColumns =
    QStringLiteral("SELECT folderID, folderName, folderBookmark, parentFolderID");
const QString kLibraryColumns =
    QStringLiteral("SELECT libraryID, libraryType, libraryName, libraryBookmark");

// The values the file statements bind, numbered: the n-th column's value is ?n (the insert
// binds fileID first), so that one value may be named twice. A photo's folder is named only when
// the folder's row is in the file (written before, or earlier in the same transaction), or when
// nothing else would place the photo: a photo that its library places is no longer tied to a
// folder row that a quit or a kill kept from being written, until a later write names it.
QString fileColumnValue(std::span<const char *const> columns, qsizetype index, int first) {
    // Gives a column's parameter number from its place in the array. parentFolderID is at index 7,
    // so it is ?9 in the insert, which counts from 2, and ?8 in the update, which counts from 1.
    const auto number = [&](const char *column) {
        for (qsizetype i = 0; i < qsizetype(columns.size()); ++i)
            if (qstrcmp(columns[size_t(i)], column) == 0) return QString::number(first + i);
        return QString();
    };
    const char *column = columns[size_t(index)];
    // DHFileInfo has no such column, so its statements get plain numbered parameters throughout.
    if (qstrcmp(column, "parentFolderID") != 0) return QLatin1Char('?') + number(column);
    const QString folder = QLatin1Char('?') + number("parentFolderID");
    const QString library = QLatin1Char('?') + number("parentLibraryID");
    // A CASE without ELSE gives NULL. In the insert, with ?9 the folder and ?10 the library, a
    // photo with library 3 and folder 7 gets a NULL folder while DHFolder has no row 7; with ?10
    // NULL it keeps folder 7 either way.
    return QStringLiteral(
               "CASE WHEN %2 IS NULL OR EXISTS (SELECT 1 FROM DHFolder WHERE "
               "folderID = %1) THEN %1 END")
        .arg(folder, library);
}

QString insertByFileID(const char *table, std::span<const char *const> columns) {
    // The fileID takes ?1, hence the 2 passed below as the number of the first column.
    QStringList values{QStringLiteral("?1")};
    for (qsizetype i = 0; i < qsizetype(columns.size()); ++i)
        values.append(fileColumnValue(columns, i, 2));
    return QStringLiteral("\n INSERT INTO ") + QLatin1String(table) +
           QStringLiteral(" (\n    fileID,\n") + columnLines(columns) +
           QStringLiteral(")\n VALUES (") + values.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString updateByFileID(const char *table, std::span<const char *const> columns) {
    QString lines;
    for (qsizetype i = 0; i < qsizetype(columns.size()); ++i) {
        if (!lines.isEmpty()) lines += QStringLiteral(",\n");
        lines += QStringLiteral("    ") + QLatin1String(columns[size_t(i)]) +
                 QStringLiteral(" = ") + fileColumnValue(columns, i, 1);
    }
    // The fileID follows the last column: ?11 for the 10 columns of DHFile, ?39 for the 38 of
    // DHFileInfo. The values must therefore be bound with the ID at the end, unlike for the
    // insert.
    return QStringLiteral("\n UPDATE ") + QLatin1String(table) + QStringLiteral(" SET\n") + lines +
           QStringLiteral("\n WHERE fileID = ?") + QString::number(qsizetype(columns.size()) + 1);
}

}  // namespace

const QString kKTCatalogSelectVersion =
    QStringLiteral("SELECT value FROM DHAdminData WHERE key = ?");
const QString kKTCatalogSelectFiles = selectByFileID("DHFile", kFileColumns);
const QString kKTCatalogSelectFileInfos = selectByFileID("DHFileInfo", kFileInfoColumns);
const QString kKTCatalogSelectFolders = kFolderColumns + QStringLiteral(" FROM DHFolder");
const QString kKTCatalogSelectLibraries = kLibraryColumns + QStringLiteral(" FROM DHLibrary");
const KTCatalogRowQueries kKTCatalogFileRows{
    selectAtRow(columnsByFileID(kFileColumns), "DHFile"),
    selectInRange(columnsByFileID(kFileColumns), "DHFile")};
const KTCatalogRowQueries kKTCatalogFileInfoRows{
    selectAtRow(columnsByFileID(kFileInfoColumns), "DHFileInfo"),
    selectInRange(columnsByFileID(kFileInfoColumns), "DHFileInfo")};
const KTCatalogRowQueries kKTCatalogFolderRows{selectAtRow(kFolderColumns, "DHFolder"),
                                               selectInRange(kFolderColumns, "DHFolder")};
const KTCatalogRowQueries kKTCatalogLibraryRows{selectAtRow(kLibraryColumns, "DHLibrary"),
                                                selectInRange(kLibraryColumns, "DHLibrary")};
const QString kKTCatalogInsertFile = insertByFileID("DHFile", kFileColumns);
const QString kKTCatalogInsertFileInfo = insertByFileID("DHFileInfo", kFileInfoColumns);
const QString kKTCatalogInsertFolder = QStringLiteral(
    "\n"
    " INSERT INTO DHFolder (\n"
    "    folderID,\n"
    "    folderName,\n"
    "    folderBookmark,\n"
    "    parentFolderID)\n"
    " VALUES (?, ?, ?, ?)");
// Takes the name before the type, while kLibraryColumns selects the type before the name, so
// values read by index from a row cannot be bound here in the same order.
const QString kKTCatalogInsertLibrary = QStringLiteral(
    "\n"
    " INSERT INTO DHLibrary (\n"
    "    libraryID,\n"
    "    libraryName,\n"
    "    libraryType,\n"
    "    libraryBookmark)\n"
    " VALUES (?, ?, ?, ?)");
const QString kKTCatalogUpdateFile = updateByFileID("DHFile", kFileColumns);
const QString kKTCatalogUpdateFileInfo = updateByFileID("DHFileInfo", kFileInfoColumns);
// A folder that was a root (its row holds a bookmark) names its new parent only once the
// parent's row is in the file; until then it stays a root at its own place, so that a quit or a
// kill before the parent's row is written leaves no row that names a folder row never written.
const QString kKTCatalogUpdateFolder = QStringLiteral(
    "\n"
    " UPDATE DHFolder SET\n"
    "    folderName = ?1,\n"
    "    parentFolderID = CASE WHEN folderBookmark IS NULL OR\n"
    "        EXISTS (SELECT 1 FROM DHFolder WHERE folderID = ?2) THEN ?2 END\n"
    " WHERE folderID = ?3");
// Leaves libraryBookmark as the insert stored it. The parameters are unnumbered, so the order is
// name, type, then the ID.
const QString kKTCatalogUpdateLibrary = QStringLiteral(
    "\n"
    " UPDATE DHLibrary SET\n"
    "    libraryName = ?,\n"
    "    libraryType = ?\n"
    " WHERE libraryID = ?");
const QString kKTCatalogDeleteFile = QStringLiteral("DELETE FROM DHFile WHERE fileID = ?");
const QString kKTCatalogDeleteFileInfo = QStringLiteral("DELETE FROM DHFileInfo WHERE fileID = ?");
const QString kKTCatalogDeleteFolder = QStringLiteral("DELETE FROM DHFolder WHERE folderID = ?");
const QString kKTCatalogDeleteLibrary = QStringLiteral("DELETE FROM DHLibrary WHERE libraryID = ?");
const QString kKTCatalogDeleteAllFiles = QStringLiteral("DELETE FROM DHFile");
const QString kKTCatalogDeleteAllFileInfos = QStringLiteral("DELETE FROM DHFileInfo");
const QString kKTCatalogDeleteAllFolders = QStringLiteral("DELETE FROM DHFolder");
// Root folders have a NULL parent and stay.
const QString kKTCatalogDeleteChildFolders =
    QStringLiteral("DELETE FROM DHFolder WHERE parentFolderID NOT NULL");
const QString kKTCatalogDeleteAllLibraries = QStringLiteral("DELETE FROM DHLibrary");
// Binds three JSON arrays: the held folders, the files to drop from them, and the held libraries.
// With folders [7] and files [12], file 13 in folder 7 stays and file 12 goes. A row that names a
// folder not held goes even if its library is held, since the library counts only when the folder
// is NULL. The coalesce calls turn the NULL that a NULL parent gives into 0; otherwise the whole
// NOT could be NULL, and the row would stay.
const QString kKTCatalogDeleteFilesNotHeld = QStringLiteral(
    "DELETE FROM DHFile WHERE NOT (\n"
    "    (coalesce(parentFolderID IN (SELECT value FROM json_each(?)), 0) AND\n"
    "     fileID NOT IN (SELECT value FROM json_each(?))) OR\n"
    "    (parentFolderID IS NULL AND\n"
    "     coalesce(parentLibraryID IN (SELECT value FROM json_each(?)), 0)))");
// Compares with DHFile as it stands at that moment, so it has to run after the file rows are
// deleted to catch their metadata.
const QString kKTCatalogDeleteFileInfosWithoutFile =
    QStringLiteral("DELETE FROM DHFileInfo WHERE fileID NOT IN (SELECT fileID FROM DHFile)");
// The array lists the folders to keep, so an empty array removes all child folders. Roots stay
// whether listed or not.
const QString kKTCatalogDeleteChildFoldersNotHeld = QStringLiteral(
    "DELETE FROM DHFolder WHERE parentFolderID NOT NULL AND\n"
    "    folderID NOT IN (SELECT value FROM json_each(?))");
// The IDs are bound as one JSON text such as [4,8,15], so a single prepared statement serves any
// number of them without reaching SQLite's limit on parameters.
const QString kKTCatalogDeleteFilesWithIDs =
    QStringLiteral("DELETE FROM DHFile WHERE fileID IN (SELECT value FROM json_each(?))");
const QString kKTCatalogDeleteFileInfosWithIDs =
    QStringLiteral("DELETE FROM DHFileInfo WHERE fileID IN (SELECT value FROM json_each(?))");
const QString kKTCatalogDeleteFoldersWithIDs =
    QStringLiteral("DELETE FROM DHFolder WHERE folderID IN (SELECT value FROM json_each(?))");

namespace ktitems {

namespace {

// The 38 metadata values of a record, in the order of the DHFileInfo statements.
QVariantList metadataValues(const KTFileInfo &info) {
    // Nothing checks these values against the column names: two swapped lines of the same type
    // would store each value in the other's column without an error.
    return {
        catalogValue(info.width()),
        catalogValue(info.height()),
        catalogValue(info.dateTimeOriginal()),
        catalogValue(info.dateTimeDigitized()),
        catalogValue(info.rating()),
        catalogValue(info.resolutionX()),
        catalogValue(info.resolutionY()),
        catalogValue(info.cameraFirmware()),
        catalogValue(info.cameraLensModel()),
        catalogValue(info.cameraMaker()),
        catalogValue(info.cameraModel()),
        catalogValue(info.colorModel()),
        catalogValue(info.colorSpace()),
        catalogValue(info.digitalZoomRatio()),
        catalogValue(info.editingSoftware()),
        catalogValue(info.exposureBias()),
        catalogValue(info.exposureIndex()),
        catalogValue(info.exposureMode()),
        catalogValue(info.exposureProgram()),
        catalogValue(info.exposureTime()),
        catalogValue(info.flash()),
        catalogValue(info.FNumber()),
        catalogValue(info.focalLength()),
        catalogValue(info.ISOSpeedRatings()),
        catalogValue(info.keywords()),
        catalogValue(info.lightSource()),
        catalogValue(info.meteringMode()),
        catalogValue(info.orientation()),
        catalogValue(info.profileName()),
        catalogValue(info.sceneCaptureType()),
        catalogValue(info.sensingMethod()),
        catalogValue(info.whiteBalance()),
        catalogValue(info.GPSAltitude()),
        catalogValue(info.GPSAltitudeRef()),
        catalogValue(info.GPSLatitude()),
        catalogValue(info.GPSLatitudeRef()),
        catalogValue(info.GPSLongitude()),
        catalogValue(info.GPSLongitudeRef()),
    };
}

bool needsEscapedForm(const QStringList &list) {
    // A single empty element would be written as the empty text, which is the empty list.
    if (list.size() == 1 && list.first().isEmpty()) return true;
    // Joined plainly, a text that starts with a bracket could be taken for JSON when read: the
    // single element ["x"] would come back as x.
    if (!list.isEmpty() && list.first().startsWith(QLatin1Char('['))) return true;
    for (const QString &element : list) {
        // A plain join would turn the one element "a,b" into two on reading.
        if (element.contains(QLatin1Char(','))) return true;
    }
    return false;
}

}  // namespace

QByteArray catalogTemplateData() {
    // A resource that cannot be opened gives an empty array, so the caller has to check for that
    // before using the data as a catalog.
    QFile file(kKTCatalogTemplateResourcePath);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    return file.readAll();
}

// Keeps none apart from a known 0, which is stored as a number. The overloads below do the same
// for their types.
QVariant catalogValue(const std::optional<qint64> &number) {
    return number ? QVariant(*number) : QVariant();
}

QVariant catalogValue(const std::optional<double> &number) {
    return number ? QVariant(*number) : QVariant();
}

QVariant catalogValue(const std::optional<QString> &text) {
    return text ? QVariant(*text) : QVariant();
}

QVariant catalogValue(const std::optional<QDateTime> &date) {
    // An invalid date has no moment to convert to seconds, so it counts as none.
    if (!date || !date->isValid()) return QVariant();
    return QVariant(ktplatform::referenceSecondsFromDate(*date));
}

QVariant catalogValue(const std::optional<QStringList> &list) {
    // An empty list is stored as an empty text and none as no value, so the two stay distinct when
    // read back.
    return list ? QVariant(catalogTextFromStringList(*list)) : QVariant();
}

QVariant catalogValue(const std::optional<QList<double>> &list) {
    return list ? QVariant(catalogTextFromNumberList(*list)) : QVariant();
}

// Writes the plain form where it can be split again without loss: {"a", "b"} becomes a,b.
// Otherwise it writes a JSON array: {"a,b", "c"} becomes ["a,b","c"]. stringListFromCatalogText()
// reads both forms.
QString catalogTextFromStringList(const QStringList &list) {
    // An empty QString would be a null one, which binds as NULL.
    if (list.isEmpty()) return QStringLiteral("");
    if (!needsEscapedForm(list)) return list.join(QLatin1Char(','));
    return QString::fromUtf8(
        QJsonDocument(QJsonArray::fromStringList(list)).toJson(QJsonDocument::Compact));
}

QStringList stringListFromCatalogText(const QString &text) {
    // Splitting an empty text would give a list with one empty element instead of an empty list.
    if (text.isEmpty()) return {};
    if (text.startsWith(QLatin1Char('['))) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error == QJsonParseError::NoError && document.isArray()) {
            QStringList list;
            bool allStrings = true;
            for (const QJsonValue &element : document.array()) {
                // toString() gives an empty string for an element that is not a string, so one
                // such element makes the parsed list unusable.
                allStrings = allStrings && element.isString();
                list.append(element.toString());
            }
            if (allStrings) return list;
        }
    }
    // Also reached by a text that starts with a bracket but is not a JSON array of strings: [1,2]
    // is split into "[1" and "2]".
    return text.split(QLatin1Char(','));
}

QString catalogTextFromNumberList(const QList<double> &list) {
    QStringList texts;
    texts.reserve(list.size());
    for (double number : list) {
        // The shortest form that still reads back as the same double, so 0.1 is stored as 0.1.
        // QString::number ignores the user's locale; a decimal comma would clash with the
        // separator.
        texts.append(QString::number(number, 'g', QLocale::FloatingPointShortest));
    }
    return texts.isEmpty() ? QStringLiteral("") : texts.join(QLatin1Char(','));
}

QList<double> numberListFromCatalogText(const QString &text) {
    QList<double> numbers;
    for (const QString &element : stringListFromCatalogText(text)) {
        bool ok = false;
        const double number = element.trimmed().toDouble(&ok);
        // An element that is no number is dropped without notice, so the list may be shorter than
        // the text suggests: "100, x, 200" gives 100 and 200.
        if (ok) numbers.append(number);
    }
    return numbers;
}

std::optional<qint64> catalogInteger(const KTSQLiteResultSet &row, int index) {
    switch (row.columnTypeAtIndex(index)) {
        case KTSQLiteColumnType::Integer:
            return row.longLongForColumnIndex(index);
        case KTSQLiteColumnType::Float: {
            const double value = row.doubleForColumnIndex(index);
            // A real counts as an integer only when it is whole: 5.0 gives 5, 5.5 gives none. The
            // bound lies just under 2^63, about 9.223e18, beyond which the cast to qint64 would be
            // undefined; the finite test keeps out infinities and NaN.
            if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 9.2e18) {
                return qint64(value);
            }
            return std::nullopt;
        }
        default:
            return std::nullopt;
    }
}

std::optional<double> catalogDouble(const KTSQLiteResultSet &row, int index) {
    switch (row.columnTypeAtIndex(index)) {
        case KTSQLiteColumnType::Integer:
            // Whole numbers may be stored as integers, so they are accepted too. Above 2^53 a
            // double cannot hold each integer exactly, and the result is rounded.
            return double(row.longLongForColumnIndex(index));
        case KTSQLiteColumnType::Float:
            return row.doubleForColumnIndex(index);
        default:
            return std::nullopt;
    }
}

std::optional<QString> catalogText(const KTSQLiteResultSet &row, int index) {
    // A number in a text column is not converted but reads as none, as NULL does.
    if (row.columnTypeAtIndex(index) != KTSQLiteColumnType::Text) return std::nullopt;
    return row.stringForColumnIndex(index);
}

std::optional<QString> catalogText(const KTSQLiteResultSet &row, int index,
                                   KTCatalogTextPool *pool) {
    std::optional<QString> text = catalogText(row, index);
    // Without a pool each row keeps the text it read.
    if (text && pool) return pool->shared(*text);
    return text;
}

std::optional<QDateTime> catalogDate(const KTSQLiteResultSet &row, int index) {
    const KTSQLiteColumnType type = row.columnTypeAtIndex(index);
    // A date held as text is not parsed; it reads as none.
    if (type != KTSQLiteColumnType::Integer && type != KTSQLiteColumnType::Float) {
        return std::nullopt;
    }
    return row.dateForColumnIndex(index);
}

std::optional<QStringList> catalogStringList(const KTSQLiteResultSet &row, int index) {
    const std::optional<QString> text = catalogText(row, index);
    if (!text) return std::nullopt;
    return stringListFromCatalogText(*text);
}

std::optional<QList<double>> catalogNumberList(const KTSQLiteResultSet &row, int index) {
    const std::optional<QString> text = catalogText(row, index);
    if (!text) return std::nullopt;
    return numberListFromCatalogText(*text);
}

QByteArray catalogBookmark(const KTSQLiteResultSet &row, int index) {
    // Unlike the readers above, this one does not look at the column's type and has no separate
    // answer for none.
    return row.dataForColumnIndex(index);
}

QVariantList fileInfoInsertValues(const KTFileInfo &info) {
    QVariantList values = metadataValues(info);
    // Gives 39 values: the fileID for ?1, then the metadata for ?2 to ?39.
    values.prepend(info.fileID());
    return values;
}

QVariantList fileInfoUpdateValues(const KTFileInfo &info) {
    QVariantList values = metadataValues(info);
    // Here the metadata takes ?1 to ?38 and the fileID, used by the WHERE clause, ?39.
    values.append(info.fileID());
    return values;
}

std::optional<KTFileInfo> fileInfoFromRow(const KTSQLiteResultSet &row, KTCatalogTextPool *pool) {
    const std::optional<qint64> fileID = catalogInteger(row, 0);
    // A record without an ID cannot be matched to its file, so the row is given up. Other unusable
    // columns just leave their value unset.
    if (!fileID) {
        qCWarning(lcItems) << "Invalid record in DHFileInfo table.";
        return std::nullopt;
    }
    KTFileInfo info(*fileID);
    // Shared by the lambdas below, which each move it on by one even when the value is none. The
    // setters must therefore run in column order, and a skipped or added call shifts everything
    // after it. Keep one read per statement, since C++ does not fix the order in which a call's
    // arguments are evaluated.
    int index = 1;
    const auto integer = [&] { return catalogInteger(row, index++); };
    const auto real = [&] { return catalogDouble(row, index++); };
    const auto text = [&] { return catalogText(row, index++, pool); };
    const auto date = [&] { return catalogDate(row, index++); };
    info.setWidth(integer());
    info.setHeight(integer());
    info.setDateTimeOriginal(date());
    info.setDateTimeDigitized(date());
    info.setRating(integer());
    info.setResolutionX(real());
    info.setResolutionY(real());
    info.setCameraFirmware(text());
    info.setCameraLensModel(text());
    info.setCameraMaker(text());
    info.setCameraModel(text());
    info.setColorModel(text());
    info.setColorSpace(integer());
    info.setDigitalZoomRatio(real());
    info.setEditingSoftware(text());
    info.setExposureBias(real());
    info.setExposureIndex(real());
    info.setExposureMode(integer());
    info.setExposureProgram(integer());
    info.setExposureTime(real());
    info.setFlash(integer());
    info.setFNumber(real());
    info.setFocalLength(real());
    // With a pool the raw text of columns 24 and 25 serves as the key to a list parsed earlier, so
    // repeated ratings and keywords are not parsed again. Both branches must move the index on by
    // two.
    if (pool) {
        const std::optional<QString> numbers = catalogText(row, index++);
        info.setISOSpeedRatings(numbers ? std::optional(pool->numberList(*numbers)) : std::nullopt);
        const std::optional<QString> words = catalogText(row, index++);
        info.setKeywords(words ? std::optional(pool->stringList(*words)) : std::nullopt);
    } else {
        info.setISOSpeedRatings(catalogNumberList(row, index++));
        info.setKeywords(catalogStringList(row, index++));
    }
    info.setLightSource(integer());
    info.setMeteringMode(integer());
    info.setOrientation(integer());
    info.setProfileName(text());
    info.setSceneCaptureType(integer());
    info.setSensingMethod(integer());
    info.setWhiteBalance(integer());
    info.setGPSAltitude(real());
    info.setGPSAltitudeRef(integer());
    info.setGPSLatitude(real());
    info.setGPSLatitudeRef(text());
    info.setGPSLongitude(real());
    info.setGPSLongitudeRef(text());
    // Photos of one camera repeat these values: rows with the same ones share one block.
    info.shareValues();
    return info;
}

}  // namespace ktitems

// Returns the copy stored first. QString shares its data between copies, so equal texts from many
// rows then take the memory of one. The pool's methods take no lock, so threads must not use one
// pool at the same time.
QString KTCatalogTextPool::shared(const QString &text) {
    const auto found = m_texts.constFind(text);
    if (found != m_texts.constEnd()) return *found;
    m_texts.insert(text);
    return text;
}

QStringList KTCatalogTextPool::stringList(const QString &text) {
    const auto found = m_stringLists.constFind(text);
    if (found != m_stringLists.constEnd()) return *found;
    QStringList list = ktitems::stringListFromCatalogText(text);
    // The elements are pooled as well, so the different lists "beach,sun" and "sun,sky" still
    // share the text "sun".
    for (QString &element : list) element = shared(element);
    m_stringLists.insert(text, list);
    return list;
}

// The key is the text as stored, so "100,200" and "100, 200" are kept as two entries although
// their numbers are equal.
QList<double> KTCatalogTextPool::numberList(const QString &text) {
    const auto found = m_numberLists.constFind(text);
    if (found != m_numberLists.constEnd()) return *found;
    const QList<double> list = ktitems::numberListFromCatalogText(text);
    m_numberLists.insert(text, list);
    return list;
}
