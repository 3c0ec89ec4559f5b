#include "fileops/ilife/ktilifeoperationimpl.h"

#include <optional>

#include <QCoreApplication>
#include <QFileInfo>

#include "fileops/ktfilemanager.h"
#include "fileops/ktfileoperation.h"
#include "fileops/ktfiletransfer.h"
#include "fileops/ktresolveaction.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "libraries/ktlibrary.h"
#include "platform/ktlogging.h"

namespace {

QString trILifeOperationImpl(const char *text) {
    return QCoreApplication::translate("KTILifeOperationImpl", text);
}

// The applications that own these libraries; the database is edited only while neither runs.
const QStringList &owningApplications() {
    static const QStringList identifiers{QStringLiteral("com.apple.iPhoto"),
                                         QStringLiteral("com.apple.Aperture")};
    return identifiers;
}

// Every statement binds its values; the table and column names are fixed.
const QString kVersionQuery =
    QStringLiteral("SELECT modelId, versionNumber, isInTrash FROM RKVersion WHERE uuid = ?");
const QString kOtherVersionsQuery = QStringLiteral(
    "SELECT isInTrash FROM RKVersion   WHERE masterUuid IN (SELECT masterUuid FROM RKVersion "
    "WHERE uuid = ?)     AND versionNumber <> ?     AND versionNumber <> 0");
const QString kTrashVersion =
    QStringLiteral("UPDATE RKVersion SET isInTrash = 1, stackUuid = NULL WHERE uuid = ?");
const QString kTrashAllVersions = QStringLiteral(
    "UPDATE RKVersion SET isInTrash = 1, stackUuid = NULL WHERE masterUuid IN (SELECT masterUuid "
    "FROM RKVersion WHERE uuid = ?)");
const QString kTrashMaster = QStringLiteral(
    "UPDATE RKMaster SET isInTrash = 1 WHERE uuid IN (SELECT masterUuid FROM RKVersion WHERE "
    "uuid = ?)");
const QString kCountProject = QStringLiteral(
    "UPDATE RKFolder SET versionCount = versionCount - 1 WHERE uuid IN (SELECT projectUuid FROM "
    "RKVersion WHERE uuid = ?)");
const QString kCountAlbums = QStringLiteral(
    "UPDATE RKAlbum SET versionCount = versionCount - 1 WHERE modelId IN (SELECT albumId FROM "
    "RKAlbumVersion WHERE versionId = ?)");
const QString kLeaveStack = QStringLiteral("DELETE FROM RKStackContent WHERE versionUuid = ?");

QVariant optionalValue(const std::optional<qint64> &value) {
    return value ? QVariant(*value) : QVariant();
}

// The library could not be opened and the database layer said nothing more.
KTError unknownLibraryError(const QUrl &libraryURL) {
    return KTError::withDescription(
        kKTErrorDomain, 1,
        trILifeOperationImpl("“%1” could not be modified because of an unknown error.")
            .arg(KTLibrary::libraryTitleAtURL(libraryURL)),
        trILifeOperationImpl(
            "Dupehound was unable to get access to the library. Please check if you could open it "
            "using native application, and then try again."));
}

// The layer's error about the database file, made to name the library the user knows instead of
// a file inside its package.
KTError errorNamingLibrary(const KTError &error, const QUrl &databaseURL, const QUrl &libraryURL) {
    QVariantMap userInfo = error.userInfo();
    const QVariant url = userInfo.value(kKTURLErrorKey);
    if (!url.isValid() || url.toUrl() == databaseURL) userInfo.insert(kKTURLErrorKey, libraryURL);
    return KTError(error.domain(), error.code(), userInfo);
}

// An item whose version the database does not hold as the item describes it.
KTError versionNotFoundError(const KTOperationItem &item) {
    return KTError::withDescription(kKTErrorDomain, 1,
                                    trILifeOperationImpl("“%1” could not be moved to the trash.")
                                        .arg(item.operationItemTitle()));
}

// Ends the transaction of a failed edit; the edit's own error is the one reported, so a failing
// rollback (none active after a failed commit) adds nothing.
void rollBack(KTSQLiteDatabase &database) {
    KTError ignored;
    (void)database.rollbackTransaction(&ignored);
}

}  // namespace

std::unique_ptr<KTFileOperationImpl> KTILifeOperationImpl::make(
    std::shared_ptr<KTFileOperationContext> context, KTFileOperation &operation) {
    return std::make_unique<KTILifeOperationImpl>(std::move(context), operation);
}

QString KTILifeOperationImpl::libraryDatabasePath(const QUrl &libraryURL) {
    const QString folder = libraryURL.toLocalFile();
    const QString newer = folder + QStringLiteral("/Database/apdb/Library.apdb");
    if (QFileInfo::exists(newer)) return newer;
    return folder + QStringLiteral("/Database/Library.apdb");
}

bool KTILifeOperationImpl::openContextLibrary(KTFileOperationContext &context, KTError *error) {
    if (!KTFileManager::defaultManager().waitUntilApplicationsWithIdentifiersExit(
            owningApplications())) {
        ktplatform::setError(error, KTError(kKTCocoaErrorDomain, kKTUserCancelledError));
        return false;
    }
    // Without a local package there is no database path to speak of (an empty URL would
    // otherwise name a file under the root folder).
    if (!context.libraryURL.isLocalFile() || context.libraryURL.toLocalFile().isEmpty()) {
        ktplatform::setError(error, unknownLibraryError(context.libraryURL));
        return false;
    }
    const QUrl databaseURL = QUrl::fromLocalFile(libraryDatabasePath(context.libraryURL));
    const std::shared_ptr<KTSQLiteDatabase> database =
        KTSQLiteDatabase::databaseWithURL(databaseURL);
    KTError failure;
    if (!database->openUntrustedForWriting(&failure)) {
        ktplatform::setError(
            error, failure.isNull() ? unknownLibraryError(context.libraryURL)
                   : failure.domain() == kKTSQLiteErrorDomain
                       ? KTSQLDatabaseLibrary::libraryReadError(context.libraryURL.toLocalFile(),
                                                                context.libraryURL, failure)
                       : errorNamingLibrary(failure, databaseURL, context.libraryURL));
        return false;
    }
    if (!database->beginTransaction(&failure)) {
        database->close();
        ktplatform::setError(error, errorNamingLibrary(failure, databaseURL, context.libraryURL));
        return false;
    }
    // The applications rebuild their row-id indexes from the tables when these are empty, so
    // they never look up a row the edits moved. A library with neither table is left as it is.
    bool edited = true;
    for (const QString &table :
         {QStringLiteral("RKVersion_RidIndexes"), QStringLiteral("RKMaster_RidIndexes")}) {
        if (edited && database->tableExists(table))
            edited = database->executeUpdate(QStringLiteral("DELETE FROM ") + table, {}, &failure);
    }
    if (!edited || !database->commitTransaction(&failure)) {
        rollBack(*database);
        database->close();
        ktplatform::setError(error, errorNamingLibrary(failure, databaseURL, context.libraryURL));
        return false;
    }
    context.database = database;
    context.libraryOpened = true;
    return true;
}

bool KTILifeOperationImpl::closeContextLibrary(KTFileOperationContext &context, KTError *) {
    if (context.isLibraryOpened()) {
        if (context.database) context.database->close();
        context.database.reset();
        context.libraryOpened = false;
    }
    return !context.isLibraryOpened();
}

bool KTILifeOperationImpl::moveToTrashItem(const KTOperationItem &item, KTError *error) {
    KTFileOperationContext &context = fileContext();
    if (!context.isLibraryOpened() || !context.database) {
        ktplatform::setError(error, unknownLibraryError(context.libraryURL));
        return false;
    }
    KTSQLiteDatabase &database = *context.database;
    const QString uuid = item.operationLibraryItemVersionUUID();
    const std::optional<qint64> versionID = item.operationLibraryItemVersionID();
    const std::optional<qint64> versionNumber = item.operationLibraryItemVersionNumber();

    KTError failure;
    if (!database.beginTransaction(&failure)) {
        ktplatform::setError(error, failure);
        return false;
    }
    const auto fail = [&] {
        rollBack(database);
        ktplatform::setError(error, failure);
        return false;
    };

    // The version itself, as the item knows it. Every edit below finds its rows through the
    // uuid, except the album counts, which go by the id: both must name the same version, or the
    // counts of another version's albums would drop.
    bool found = false;
    bool alreadyInTrash = false;
    {
        std::optional<KTSQLiteResultSet> rows =
            database.executeQuery(kVersionQuery, {uuid.isNull() ? QVariant() : uuid}, &failure);
        if (!rows) return fail();
        const KTSQLResultSetStatus status = rows->next(&failure);
        if (status == KTSQLResultSetStatus::Row) {
            found = versionID && versionNumber &&
                    rows->columnTypeAtIndex(0) == KTSQLiteColumnType::Integer &&
                    rows->longLongForColumnIndex(0) == *versionID &&
                    rows->columnTypeAtIndex(1) == KTSQLiteColumnType::Integer &&
                    rows->longLongForColumnIndex(1) == *versionNumber;
            alreadyInTrash = rows->boolForColumnIndex(2);
        }
        rows->close();
        if (status == KTSQLResultSetStatus::Error) return fail();
    }
    if (!found) {
        failure = versionNotFoundError(item);
        return fail();
    }
    if (alreadyInTrash) {
        // Trashed before (by the application or an earlier run): its counts dropped then.
        rollBack(database);
        return true;
    }

    // The other versions of the same master, the original (number 0) excepted: is one still out
    // of the trash? A failed read ends the edit: the master is never trashed on a guess.
    bool otherVersionLive = false;
    {
        std::optional<KTSQLiteResultSet> rows =
            database.executeQuery(kOtherVersionsQuery, {uuid, *versionNumber}, &failure);
        if (!rows) return fail();
        KTSQLResultSetStatus status;
        while ((status = rows->next(&failure)) == KTSQLResultSetStatus::Row) {
            if (!rows->boolForColumn(QStringLiteral("isInTrash"))) {
                otherVersionLive = true;
                break;
            }
        }
        rows->close();
        if (status == KTSQLResultSetStatus::Error) return fail();
    }

    const QVariantList byUUID{uuid};
    bool edited = otherVersionLive ? database.executeUpdate(kTrashVersion, byUUID, &failure)
                                   : database.executeUpdate(kTrashAllVersions, byUUID, &failure) &&
                                         database.executeUpdate(kTrashMaster, byUUID, &failure);
    // One version less per trashed item, also when its whole master went.
    edited = edited && database.executeUpdate(kCountProject, byUUID, &failure) &&
             database.executeUpdate(kCountAlbums, {optionalValue(versionID)}, &failure) &&
             database.executeUpdate(kLeaveStack, byUUID, &failure) &&
             database.commitTransaction(&failure);
    if (!edited) return fail();
    return true;
}

bool KTILifeOperationImpl::copyForMove(const std::shared_ptr<KTOperationItem> &item,
                                       QString &destinationPath, KTError &error, bool *replaced) {
    *replaced = false;
    using Copy = bool (*)(const QString &, const QString &, KTError *);
    const QString sourcePath = item->operationFilePath();
    const auto attempt = [&](Copy copy) {
        error = destinationError(*item, destinationPath);
        return error.isNull() && copy(sourcePath, destinationPath, &error);
    };
    bool copied = attempt(&ktfileops::copyFile);
    while (!copied) {
        switch (errorHandler()(item, destinationPath, error)) {
            case KTResolveAction::KeepBoth: {
                const QString unique = ktfileops::uniqueFilePathForPath(destinationPath);
                if (unique.isEmpty()) return false;
                destinationPath = unique;
                copied = attempt(&ktfileops::copyFile);
                break;
            }
            case KTResolveAction::Replace:
                // The file in the way stays whole until the copy takes its place in one step.
                copied = attempt(&ktfileops::copyFileReplacing);
                *replaced = copied;
                break;
            case KTResolveAction::TryAgain:
                copied = attempt(&ktfileops::copyFile);
                break;
            default:
                return false;
        }
    }
    return true;
}

bool KTILifeOperationImpl::moveItem(const std::shared_ptr<KTOperationItem> &item,
                                    const QString &destinationPath, KTError *error) {
    QString destination = destinationPath;
    KTError failure;
    // The copy made under a free name goes again when the item is not trashed: the move did not
    // happen. One that replaced a file of the user's stays, or the destination would lose both.
    std::optional<ktfileops::KTMadeFile> madeCopy;
    if (item->operationFilePath() != destination) {
        bool replaced = false;
        if (!copyForMove(item, destination, failure, &replaced)) {
            ktplatform::setError(error, failure);
            return false;
        }
        if (!replaced) madeCopy = ktfileops::madeFileAt(destination);
    }
    bool trashed = moveToTrashItem(*item, &failure);
    while (!trashed && errorHandler()(item, destination, failure) == KTResolveAction::TryAgain) {
        failure = KTError();
        trashed = moveToTrashItem(*item, &failure);
    }
    if (!trashed) {
        KTError takeBackError;
        if (madeCopy && !ktfileops::takeBackMadeFile(*madeCopy, &takeBackError))
            qCWarning(lcFileOps) << "The copy" << madeCopy->path
                                 << "of a photo that was not moved stays:" << takeBackError;
        ktplatform::setError(error, failure);
    }
    return trashed;
}

namespace ktfileops {

void registerILifeOperationImplMaker() {
    registerOperationImplMaker(QStringLiteral("KTILifeOperationImpl"), &KTILifeOperationImpl::make);
}

}  // namespace ktfileops
