#pragma once

#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class KTFileInfo;
class KTSQLiteResultSet;

// The catalog file "Library.dhlib": its statements, how values are written to it and read back,
// and the empty template the application ships. docs/catalog-format.md describes the format;
// src/items/catalog/schema.sql is the template's schema. When the statements run is up to the
// catalog's owner.
//
// Pure functions and constants; any thread.

// The name of the catalog file, and the entry of DHAdminData that holds its version.
inline const QString kKTCatalogFileName = QStringLiteral("Library.dhlib");
inline const QString kKTCatalogVersionKey = QStringLiteral("version");
inline constexpr qint64 kKTCatalogCurrentVersion = 1;

// The empty catalog, compiled into the program as a Qt resource. A file copied out of a Qt
// resource (QFile::copy) is read-only: whoever copies the template must give the copy mode 0644
// (QFile::setPermissions) before opening it read-write.
inline const QString kKTCatalogTemplateResourcePath =
    QStringLiteral(":/dupehound/catalog/Library.dhlib");

// The statement texts, used as they stand. "?" parameters are bound in the order of the
// columns in the text; an update binds its SET columns in order and the id last.
extern const QString kKTCatalogSelectVersion;  // bound with kKTCatalogVersionKey
extern const QString kKTCatalogSelectFiles;
extern const QString kKTCatalogSelectFileInfos;
extern const QString kKTCatalogSelectFolders;
extern const QString kKTCatalogSelectLibraries;  // id, type, name, bookmark
// The same columns and then the rowid, of one row or of a range of rows by rowid: a read goes
// on with these past rows that SQLite finds damaged.
struct KTCatalogRowQueries {
    QString atRow;    // bound with the rowid
    QString inRange;  // bound with the first and the last rowid; in rowid order
};
extern const KTCatalogRowQueries kKTCatalogFileRows;
extern const KTCatalogRowQueries kKTCatalogFileInfoRows;
extern const KTCatalogRowQueries kKTCatalogFolderRows;
extern const KTCatalogRowQueries kKTCatalogLibraryRows;
extern const QString kKTCatalogInsertFile;
extern const QString kKTCatalogInsertFileInfo;
extern const QString kKTCatalogInsertFolder;
extern const QString kKTCatalogInsertLibrary;  // id, name, type, bookmark
extern const QString kKTCatalogUpdateFile;
extern const QString kKTCatalogUpdateFileInfo;
extern const QString kKTCatalogUpdateFolder;
extern const QString kKTCatalogUpdateLibrary;
extern const QString kKTCatalogDeleteFile;
extern const QString kKTCatalogDeleteFileInfo;
extern const QString kKTCatalogDeleteFolder;
extern const QString kKTCatalogDeleteLibrary;
extern const QString kKTCatalogDeleteAllFiles;      // with kKTCatalogDeleteAllFileInfos, in one
extern const QString kKTCatalogDeleteAllFileInfos;  // transaction
extern const QString kKTCatalogDeleteAllFolders;
extern const QString kKTCatalogDeleteChildFolders;  // every folder but the roots
// The clears that keep the rows of the places a read could not find: the files but those of the
// folders given, less the files given, and those of no folder in the libraries given (three JSON
// arrays of ids, in that order), the metadata of files that are gone, the folders with a parent
// but those given (one JSON array).
extern const QString kKTCatalogDeleteFilesNotHeld;
extern const QString kKTCatalogDeleteFileInfosWithoutFile;
extern const QString kKTCatalogDeleteChildFoldersNotHeld;
// The rows of many records at once, by their ids (one JSON array): the files with their metadata,
// the folders.
extern const QString kKTCatalogDeleteFilesWithIDs;
extern const QString kKTCatalogDeleteFileInfosWithIDs;
extern const QString kKTCatalogDeleteFoldersWithIDs;
extern const QString kKTCatalogDeleteAllLibraries;

// Hands out one shared copy of each distinct text or list read through it. A catalog's records
// repeat the same camera, lens, type and keyword texts thousands of times; sharing them keeps a
// whole catalog's records in a fraction of the memory, which is most of what reading it costs.
// Not thread-safe: one pool per read.
class KTCatalogTextPool {
public:
    QString shared(const QString &text);
    // The list read from `text` (stringListFromCatalogText, numberListFromCatalogText).
    QStringList stringList(const QString &text);
    QList<double> numberList(const QString &text);

private:
    QSet<QString> m_texts;
    QHash<QString, QStringList> m_stringLists;
    QHash<QString, QList<double>> m_numberLists;
};

namespace ktitems {

// The template's bytes, from the resource.
QByteArray catalogTemplateData();

// Writing values: each gives the QVariant to bind. An absent value gives an invalid QVariant,
// which the SQLite layer stores as NULL.
QVariant catalogValue(const std::optional<qint64> &number);
QVariant catalogValue(const std::optional<double> &number);
QVariant catalogValue(const std::optional<QString> &text);
// A REAL: seconds since 2001-01-01 00:00:00 UTC.
QVariant catalogValue(const std::optional<QDateTime> &date);
// Lists as TEXT (see catalogTextFromStringList).
QVariant catalogValue(const std::optional<QStringList> &list);
QVariant catalogValue(const std::optional<QList<double>> &list);

// A list as catalog text. The elements joined with "," when none holds a comma and the text
// cannot be mistaken for the escaped form; otherwise the escaped form, a JSON array of strings
// (it begins with "["). The empty list is the empty text.
QString catalogTextFromStringList(const QStringList &list);
// Reads either form back: a text that begins with "[" and parses as a JSON array of strings is
// that array; any other text is split at every ","; the empty text is the empty list.
QStringList stringListFromCatalogText(const QString &text);
// Numbers are written in their shortest exact decimal form ("100", "6.4"), so they never need
// the escaped form; reading drops an element that is not a number.
QString catalogTextFromNumberList(const QList<double> &list);
QList<double> numberListFromCatalogText(const QString &text);

// Reading values from column `index` of the current row. NULL reads as absent in every kind.
// An integer accepts a REAL that holds a whole number; a real and a date accept an INTEGER.
std::optional<qint64> catalogInteger(const KTSQLiteResultSet &row, int index);
std::optional<double> catalogDouble(const KTSQLiteResultSet &row, int index);
std::optional<QString> catalogText(const KTSQLiteResultSet &row, int index);
std::optional<QDateTime> catalogDate(const KTSQLiteResultSet &row, int index);
std::optional<QStringList> catalogStringList(const KTSQLiteResultSet &row, int index);
std::optional<QList<double>> catalogNumberList(const KTSQLiteResultSet &row, int index);
// The same through a pool, when one is given.
std::optional<QString> catalogText(const KTSQLiteResultSet &row, int index,
                                   KTCatalogTextPool *pool);
// A bookmark blob; an empty QByteArray when the column is NULL.
QByteArray catalogBookmark(const KTSQLiteResultSet &row, int index);

// The 39 values of kKTCatalogInsertFileInfo (the file id first) and of
// kKTCatalogUpdateFileInfo (the file id last).
QVariantList fileInfoInsertValues(const KTFileInfo &info);
QVariantList fileInfoUpdateValues(const KTFileInfo &info);
// The record of the current row of kKTCatalogSelectFileInfos. A row without a file id gives
// nothing, after logging "Invalid record in DHFileInfo table.". With a pool, its texts and lists
// share the storage of equal ones read before.
std::optional<KTFileInfo> fileInfoFromRow(const KTSQLiteResultSet &row,
                                          KTCatalogTextPool *pool = nullptr);

}  // namespace ktitems
