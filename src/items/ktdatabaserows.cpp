/*
 * Turns files, folders and libraries held in memory into lists of values and runs them through
 * prepared insert, update and delete statements. Each operation fetches its statement, fills the
 * values in binding order and passes both to one shared step, which reports the row as written,
 * absent or failed. A file is spread over two rows, so a failure at the second leaves the first
 * written unless the caller rolls its transaction back. The statements must have been prepared on
 * the open connection first; replacing a damaged catalog prepares them on the successor and fills
 * it through the same add operations.
 */
#include "items/ktdatabase.h"

#include <map>
#include <optional>

#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "items/ktcatalogformat.h"
#include "items/ktdatabase_p.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "platform/ktbookmark.h"
#include "platform/ktlogging.h"

// The rows each record is written as, one statement execution at a time.

namespace {

// An absent value becomes an empty QVariant and not 0, so a size of 0 and an unknown size stay
// apart in the row.
QVariant optionalValue(const std::optional<qint64> &value) {
    return value ? QVariant(*value) : QVariant();
}

QVariant optionalValue(const std::optional<int> &value) {
    return value ? QVariant(qint64(*value)) : QVariant();
}

QVariant optionalValue(const std::optional<quint64> &value) {
    // SQLite's integers are signed, so a value above 2^63 - 1 is stored as a negative one:
    // 18446744073709551615 becomes -1. Casting back to quint64 restores it.
    return value ? QVariant(qint64(*value)) : QVariant();
}

// The bookmark of a row written for a root folder or a library: the one its row held, kept in
// `kept` under the record's id, else one made from the record's URL and kept there from then on.
// A place that can't be found has no URL, and nothing can be made of its path any more: only the
// bytes its row held lead a later launch back to it.
QVariant bookmarkValue(std::map<qint64, QByteArray> &kept, std::optional<qint64> id,
                       const QUrl &url) {
    if (id) {
        // The kept bytes win even when the record now has a usable URL, so a catalog written anew
        // gets the bookmarks its old rows held.
        if (const auto found = kept.find(*id); found != kept.end()) return found->second;
    }
    const QByteArray made =
        url.isLocalFile() ? ktplatform::createBookmarkData(url.toLocalFile()) : QByteArray();
    // Nothing is kept when no bookmark could be made, so a later call with a usable URL tries
    // again.
    if (made.isEmpty()) return {};
    if (id) kept[*id] = made;
    return made;
}

// The id is left out because inserting needs it first and updating needs it last. The order here
// is the binding order for both statements, so a change must be made in both.
QVariantList fileRowValues(const KTImage &file) {
    return {file.fileName(),
            file.fileType(),
            optionalValue(file.fileSize()),
            optionalValue(file.fileLabel()),
            file.fileCreationDate(),
            file.fileModificationDate(),
            optionalValue(file.fileFlags()),
            optionalValue(file.parentFolderID()),
            optionalValue(file.parentLibraryID()),
            optionalValue(file.parentLibraryItemID())};
}

}  // namespace

// Per-row operations, on the queue with the connection held.

KTDatabase::RowOutcome KTDatabase::executeRow(
    const std::shared_ptr<KTSQLitePreparedStatement> &statement, const QVariantList &values,
    KTError *error) {
    if (!statement) {
        ktplatform::setError(error, KTError::withDescription(
                                        kKTSQLiteErrorDomain, 1,
                                        QStringLiteral("The catalog is not open for writing.")));
        return RowOutcome::Failed;
    }
    statement->bindParameters(values);
    const bool done = statement->executeUpdate(error);
    // Cleared after a failure too, so the next row run through this statement starts with none of
    // these values.
    statement->clearBindings();
    if (!done) return RowOutcome::Failed;
    // The count belongs to the latest change on the connection, so it is read before anything else
    // runs. An update or delete that matches no row succeeds with 0 changes, which is Absent and
    // not Failed.
    return m_database->changes() > 0 ? RowOutcome::Written : RowOutcome::Absent;
}

KTDatabase::RowOutcome KTDatabase::addFile(const KTImage &file, KTError *error) {
    // Checked before the first insert, so a file without metadata leaves no half-written pair
    // behind.
    const auto info = file.fileInfo();
    if (!info) {
        ktplatform::setError(
            error, KTError::withDescription(kKTSQLiteErrorDomain, 1,
                                            QStringLiteral("A file without picture metadata.")));
        return RowOutcome::Failed;
    }
    QVariantList values = fileRowValues(file);
    values.prepend(file.fileID());
    // Only a failure ends the work here; the outcome returned is that of the metadata row.
    if (executeRow(statement(&Statements::insertFile), values, error) == RowOutcome::Failed)
        return RowOutcome::Failed;
    QVariantList infoValues = ktitems::fileInfoInsertValues(*info);
    // The file's own id replaces whatever the metadata put first, which ties the two rows
    // together.
    infoValues[0] = file.fileID();
    return executeRow(statement(&Statements::insertFileInfo), infoValues, error);
}

KTDatabase::RowOutcome KTDatabase::updateFile(const KTImage &file, KTError *error) {
    QVariantList values = fileRowValues(file);
    values.append(file.fileID());
    const RowOutcome outcome = executeRow(statement(&Statements::updateFile), values, error);
    if (outcome == RowOutcome::Failed) return outcome;
    const auto info = file.fileInfo();
    // Missing metadata is no failure here, unlike when adding: the file's row alone is updated.
    if (!info) return outcome;
    QVariantList infoValues = ktitems::fileInfoUpdateValues(*info);
    // The id comes last in an update's values, where an insert has it first.
    infoValues.last() = file.fileID();
    if (executeRow(statement(&Statements::updateFileInfo), infoValues, error) == RowOutcome::Failed)
        return RowOutcome::Failed;
    return outcome;
}

KTDatabase::RowOutcome KTDatabase::removeFile(const KTImage &file, KTError *error) {
    const RowOutcome outcome =
        executeRow(statement(&Statements::deleteFile), {file.fileID()}, error);
    // An absent file row doesn't stop the work: its metadata row is still deleted.
    if (outcome == RowOutcome::Failed || !file.fileInfo()) return outcome;
    if (executeRow(statement(&Statements::deleteFileInfo), {file.fileID()}, error) ==
        RowOutcome::Failed)
        return RowOutcome::Failed;
    return outcome;
}

KTDatabase::RowOutcome KTDatabase::addFolder(const KTFolder &folder, KTError *error) {
    // Only a folder without a parent gets a bookmark; for a subfolder an empty value is written
    // and the kept bookmarks stay untouched.
    const std::optional<qint64> parentID = folder.parentFolderID();
    const QVariant bookmark =
        parentID ? QVariant()
                 : bookmarkValue(m_rootBookmarks, folder.folderID(), folder.securityScopedURL());
    const QString name = folder.folderName();
    return executeRow(statement(&Statements::insertFolder),
                      {folder.folderID(), name, bookmark, optionalValue(parentID)}, error);
}

KTDatabase::RowOutcome KTDatabase::updateFolder(const KTFolder &folder, KTError *error) {
    return executeRow(
        statement(&Statements::updateFolder),
        {folder.folderName(), optionalValue(folder.parentFolderID()), folder.folderID()}, error);
}

KTDatabase::RowOutcome KTDatabase::removeFolder(const KTFolder &folder, KTError *error) {
    return executeRow(statement(&Statements::deleteFolder), {folder.folderID()}, error);
}

KTDatabase::RowOutcome KTDatabase::addLibrary(const KTLibraryInterface &library, KTError *error) {
    const std::optional<qint64> libraryID = library.libraryID();
    return executeRow(
        statement(&Statements::insertLibrary),
        {optionalValue(libraryID), library.libraryName(), optionalValue(library.libraryType()),
         bookmarkValue(m_libraryBookmarks, libraryID, library.securityScopedURL())},
        error);
}

KTDatabase::RowOutcome KTDatabase::updateLibrary(const KTLibraryInterface &library,
                                                 KTError *error) {
    return executeRow(statement(&Statements::updateLibrary),
                      {library.libraryName(), optionalValue(library.libraryType()),
                       optionalValue(library.libraryID())},
                      error);
}

KTDatabase::RowOutcome KTDatabase::removeLibrary(const KTLibraryInterface &library,
                                                 KTError *error) {
    const std::optional<qint64> libraryID = library.libraryID();
    // Without an id no row can be named, so this fails before a statement runs.
    if (!libraryID) {
        qCWarning(lcItems) << "Trying to remove a bad library";
        ktplatform::setError(error,
                             KTError::withDescription(kKTSQLiteErrorDomain, 1,
                                                      QStringLiteral("A library without an id.")));
        return RowOutcome::Failed;
    }
    return executeRow(statement(&Statements::deleteLibrary), {*libraryID}, error);
}

// Gives null while no statements are prepared, which executeRow turns into a failed row with an
// error. The returned copy shares ownership of the statement for as long as the caller holds it.
std::shared_ptr<KTSQLitePreparedStatement> KTDatabase::statement(
    std::shared_ptr<KTSQLitePreparedStatement> Statements::*which) const {
    return m_statements ? (*m_statements).*which : nullptr;
}
