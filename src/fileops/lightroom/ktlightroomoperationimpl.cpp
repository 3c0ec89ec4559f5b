#include "fileops/lightroom/ktlightroomoperationimpl.h"

#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QRegularExpression>

#include "fileops/ktfilemanager.h"
#include "fileops/ktfileoperation.h"
#include "fileops/ktfiletransfer.h"
#include "fileops/ktresolveaction.h"
#include "fileops/lightroom/ktdatabaseworkingcopy.h"
#include "foundation/ktpathmanager.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "libraries/ktlibrary.h"
#include "platform/ktlogging.h"

namespace {

QString trLightroomOperationImpl(const char *text) {
    return QCoreApplication::translate("KTLightroomOperationImpl", text);
}

const QString kEntityIDCounter = QStringLiteral("Adobe_entityIDCounter");

// Every Lightroom that may hold the catalog open, in the order they are waited for.
const QStringList &lightroomIdentifiers() {
    static const QStringList identifiers = {
        QStringLiteral("com.adobe.Lightroom2"), QStringLiteral("com.adobe.Lightroom3"),
        QStringLiteral("com.adobe.Lightroom4"), QStringLiteral("com.adobe.Lightroom5"),
        QStringLiteral("com.adobe.Lightroom6"), QStringLiteral("com.adobe.Lightroom7")};
    return identifiers;
}

// Error 1 of the application's domain: the catalog could not be changed.
KTError catalogModifyError(const QUrl &libraryURL) {
    return KTError::withDescription(
        kKTErrorDomain, 1,
        trLightroomOperationImpl("“%1” could not be modified because of an unknown error.")
            .arg(KTLibrary::libraryTitleAtURL(libraryURL)),
        trLightroomOperationImpl(
            "Dupehound was unable to get access to the library. Please check if you could open it "
            "using native application, and then try again."));
}

// Error 1 of the application's domain: another program changed the catalog while the operation
// held its working copy, so the copy was not put in its place.
KTError catalogChangedError(const QUrl &libraryURL) {
    return KTError::withDescription(
        kKTErrorDomain, 1,
        trLightroomOperationImpl(
            "“%1” was changed by another program while Dupehound was waiting to change it.")
            .arg(KTLibrary::libraryTitleAtURL(libraryURL)),
        trLightroomOperationImpl("Dupehound left the catalog as that program wrote it, so no "
                                 "photos were moved or put in the trash. You can try again."));
}

// A catalog variable as a 64-bit integer, whichever way the catalog stored it: an integer, a
// floating-point number (as this class writes the counter when it makes the trash) or the
// digits of a text; 0 for anything else.
qint64 int64Value(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            return value.toLongLong();
        case QMetaType::Double: {
            const double number = value.toDouble();
            // Out of range (or not a number) reads as no counter rather than as a wrapped one.
            if (!(number > -9.2e18 && number < 9.2e18)) return 0;
            return qint64(number);
        }
        case QMetaType::QString: {
            static const QRegularExpression leadingInteger(QStringLiteral("^\\s*[-+]?\\d+"));
            const QRegularExpressionMatch match = leadingInteger.match(value.toString());
            return match.hasMatch() ? match.captured().trimmed().toLongLong() : 0;
        }
        default:
            return 0;
    }
}

// The one value of a "SELECT count(*) AS result" query; nothing when the query failed.
std::optional<int> countResult(KTSQLiteDatabase &database, const QString &sql,
                               const QVariantList &values, KTError *error) {
    std::optional<KTSQLiteResultSet> results = database.executeQuery(sql, values, error);
    if (!results) return std::nullopt;
    std::optional<int> count;
    KTError stepError;
    KTSQLResultSetStatus status;
    while ((status = results->next(&stepError)) == KTSQLResultSetStatus::Row)
        count = results->intForColumn(QStringLiteral("result"));
    results->close();
    if (status == KTSQLResultSetStatus::Error) {
        ktplatform::setError(error, stepError);
        return std::nullopt;
    }
    return count.value_or(0);
}

// Removes a copy this class put in a destination for a move that did not happen.
void takeBackCopy(const ktfileops::KTMadeFile &copy) {
    KTError error;
    if (!ktfileops::takeBackMadeFile(copy, &error))
        qCWarning(lcFileOps) << "The copy" << copy.path
                             << "of a photo that was not moved stays:" << error;
}

}  // namespace

bool KTLightroomOperationImpl::startCopyWithContext(KTFileOperationContext &, KTError *) {
    return true;
}

bool KTLightroomOperationImpl::finishCopyWithContext(KTFileOperationContext &, KTError *) {
    return true;
}

bool KTLightroomOperationImpl::moveItem(const std::shared_ptr<KTOperationItem> &item,
                                        const QString &destinationPath, KTError *error) {
    KTError lastError;
    const auto finish = [&](bool success) {
        if (!lastError.isNull()) ktplatform::setError(error, lastError);
        return success;
    };

    const QString sourcePath = item->operationFilePath();
    QString destination = destinationPath;
    // The copy this move made under a name that was free: it goes again if the move does not
    // happen. One that replaced a file of the user's stays, or the destination would lose both.
    std::optional<ktfileops::KTMadeFile> madeCopy;
    if (sourcePath != destination) {
        const auto copy = [&](bool replacing) {
            // A destination that leaves the chosen folder is refused like any failed copy.
            lastError = destinationError(*item, destination);
            if (!lastError.isNull()) return false;
            return replacing ? ktfileops::copyFileReplacing(sourcePath, destination, &lastError)
                             : ktfileops::copyFile(sourcePath, destination, &lastError);
        };
        bool copied = copy(false);
        bool replaced = false;
        while (!copied) {
            switch (errorHandler()(item, destination, lastError)) {
                case KTResolveAction::KeepBoth:
                    destination = ktfileops::uniqueFilePathForPath(destination);
                    if (destination.isEmpty()) return finish(false);
                    copied = copy(false);
                    break;
                case KTResolveAction::Replace:
                    // The file in the way stays whole until the copy takes its place.
                    copied = copy(true);
                    replaced = copied;
                    break;
                case KTResolveAction::TryAgain:
                    copied = copy(false);
                    break;
                default:
                    return finish(false);
            }
        }
        if (!replaced) madeCopy = ktfileops::madeFileAt(destination);
    }

    // The catalog's own file stays where it is; the destination holds a copy.
    lastError = KTError();
    while (!moveToTrashItem(*item, &lastError)) {
        if (errorHandler()(item, destination, lastError) != KTResolveAction::TryAgain) {
            if (madeCopy) takeBackCopy(*madeCopy);
            return finish(false);
        }
        lastError = KTError();
    }
    if (madeCopy) fileContext().madeCopies.push_back(*madeCopy);
    return finish(true);
}

bool KTLightroomOperationImpl::moveToTrashItem(const KTOperationItem &item, KTError *error) {
    KTFileOperationContext &context = fileContext();
    KTSQLiteDatabase *database = context.database.get();
    if (!database) return false;
    const std::optional<qint64> imageID = item.operationLibraryItemVersionID();
    // No image of the catalog: nothing to trash there.
    if (!imageID) return true;

    // Absent or already trashed is done; a lookup that failed is not.
    KTError lookupError;
    const bool exists = existsImageWithID(*imageID, database, &lookupError);
    const bool trashed =
        exists && lookupError.isNull() && isInTrashImageWithID(*imageID, database, &lookupError);
    if (!lookupError.isNull()) {
        ktplatform::setError(error, lookupError);
        return false;
    }
    if (!exists || trashed) return true;

    if (!database->beginTransaction(error)) return false;
    const qint64 entityID = context.lightroomEntityID + 1;
    const bool written =
        database->executeUpdate(
            QStringLiteral("INSERT INTO AgLibraryCollectionImage VALUES (?, ?, ?, 0.0, NULL)"),
            {entityID, context.lightroomTrashID, *imageID}, error) &&
        updateAdobeVariable(kEntityIDCounter, entityID, database, error) &&
        database->executeUpdate(QStringLiteral("UPDATE Adobe_images SET pick = -1.0 WHERE "
                                               "id_local = ?"),
                                {*imageID}, error) &&
        database->commitTransaction(error);
    if (!written) {
        (void)database->rollbackTransaction();
        return false;
    }
    context.lightroomEntityID = entityID;
    context.lightroomImageTrashed = true;
    return true;
}

QVariant KTLightroomOperationImpl::fetchAdobeVariable(const QString &name,
                                                      KTSQLiteDatabase *database,
                                                      KTError *error) const {
    if (name.isEmpty() || !database || !database->goodConnection()) return {};
    std::optional<KTSQLiteResultSet> results = database->executeQuery(
        QStringLiteral("SELECT value FROM Adobe_variablesTable WHERE name = ?"), {name}, error);
    if (!results) return {};
    QVariant value;
    KTError stepError;
    KTSQLResultSetStatus status;
    while ((status = results->next(&stepError)) == KTSQLResultSetStatus::Row)
        value = results->objectForColumnIndex(0);
    results->close();
    if (status == KTSQLResultSetStatus::Error) {
        ktplatform::setError(error, stepError);
        return {};
    }
    return value;
}

bool KTLightroomOperationImpl::updateAdobeVariable(const QString &name, const QVariant &value,
                                                   KTSQLiteDatabase *database,
                                                   KTError *error) const {
    if (!database) return false;
    return database->executeUpdate(
        QStringLiteral("UPDATE Adobe_variablesTable SET value = ? WHERE name = ?"), {value, name},
        error);
}

bool KTLightroomOperationImpl::deleteAdobeVariable(const QString &name, KTSQLiteDatabase *database,
                                                   KTError *error) const {
    if (!database) return false;
    return database->executeUpdate(
        QStringLiteral("DELETE FROM Adobe_variablesTable WHERE name = ?"), {name}, error);
}

qint64 KTLightroomOperationImpl::fetchTrashIDFromDatabase(KTSQLiteDatabase *database,
                                                          KTError *error) const {
    if (!database || !database->goodConnection()) return 0;
    std::optional<KTSQLiteResultSet> results = database->executeQuery(
        QStringLiteral("SELECT id_local FROM AgLibraryCollection WHERE name = 'Trash (Dupehound)'"),
        {}, error);
    if (!results) return 0;
    qint64 trashID = 0;
    KTError stepError;
    KTSQLResultSetStatus status;
    while ((status = results->next(&stepError)) == KTSQLResultSetStatus::Row)
        trashID = int64Value(results->objectForColumnIndex(0));
    results->close();
    if (status == KTSQLResultSetStatus::Error) {
        ktplatform::setError(error, stepError);
        return 0;
    }
    return trashID;
}

qint64 KTLightroomOperationImpl::insertTrashWithID(qint64 id, KTSQLiteDatabase *database,
                                                   KTError *error) const {
    if (!database) return 0;
    const QString number = QString::number(id);
    const QString genealogy = QLatin1Char('/') + QString::number(number.size()) + number;
    const bool written =
        database->executeUpdate(
            QStringLiteral("INSERT INTO AgLibraryCollection VALUES (?, "
                           "'com.adobe.ag.library.collection', ?, NULL, 'Trash (Dupehound)', "
                           "NULL, 0.0)"),
            {id, genealogy}, error) &&
        database->executeUpdate(
            QStringLiteral("INSERT INTO AgLibraryCollectionContent VALUES (?, ?, NULL, "
                           "'com.adobe.ag.library.filter')"),
            {id + 1, id}, error) &&
        database->executeUpdate(
            QStringLiteral("INSERT INTO AgLibraryCollectionContent VALUES (?, ?, 'captureTime', "
                           "'com.adobe.ag.library.sortType')"),
            {id + 2, id}, error) &&
        database->executeUpdate(
            QStringLiteral("INSERT INTO AgLibraryCollectionContent VALUES (?, ?, 'ascending', "
                           "'com.adobe.ag.library.sortDirection')"),
            {id + 3, id}, error);
    return written ? id + 3 : 0;
}

qint64 KTLightroomOperationImpl::createTrashInDatabase(KTSQLiteDatabase *database,
                                                       KTError *error) const {
    if (!database || !database->beginTransaction(error)) return 0;
    const auto giveUp = [&] {
        (void)database->rollbackTransaction();
        return qint64(0);
    };
    const qint64 counter = int64Value(fetchAdobeVariable(kEntityIDCounter, database, error));
    if (counter == 0) return giveUp();
    const qint64 last = insertTrashWithID(counter + 1, database, error);
    if (last == 0) return giveUp();
    // Written as a floating-point number, as the catalog keeps it.
    if (!updateAdobeVariable(kEntityIDCounter, double(last), database, error) ||
        !database->commitTransaction(error))
        return giveUp();
    return counter + 1;
}

bool KTLightroomOperationImpl::existsImageWithID(qint64 imageID, KTSQLiteDatabase *database,
                                                 KTError *error) const {
    if (!database) return false;
    const std::optional<int> count = countResult(
        *database, QStringLiteral("SELECT count(*) AS result FROM Adobe_images WHERE id_local = ?"),
        {imageID}, error);
    return count.value_or(0) > 0;
}

bool KTLightroomOperationImpl::isInTrashImageWithID(qint64 imageID, KTSQLiteDatabase *database,
                                                    KTError *error) const {
    if (!database) return false;
    const std::optional<int> count =
        countResult(*database,
                    QStringLiteral("SELECT count(*) AS result FROM AgLibraryCollectionImage WHERE "
                                   "image = ? AND collection = ?"),
                    {imageID, fileContext().lightroomTrashID}, error);
    return count.value_or(0) > 0;
}

bool KTLightroomOperationImpl::openContextLibrary(KTFileOperationContext &context, KTError *error) {
    if (!KTFileManager::defaultManager().waitUntilApplicationsWithIdentifiersExit(
            lightroomIdentifiers())) {
        ktplatform::setError(error, KTError(kKTCocoaErrorDomain, kKTUserCancelledError));
        return false;
    }

    KTError openError;
    context.tempLibraryURL = KTPathManager::defaultManager().temporaryFileURLAppropriateForURL(
        context.libraryURL, &openError);
    std::shared_ptr<KTSQLiteDatabase> database;
    auto original = std::make_shared<ktfileops::KTDatabaseOriginal>();
    if (!context.tempLibraryURL.isEmpty())
        database = ktfileops::makeDatabaseWorkingCopy(context.libraryURL, context.tempLibraryURL,
                                                      original.get(), &openError);
    if (!database) {
        qCWarning(lcFileOps) << "The Lightroom catalog" << context.libraryURL
                             << "could not be copied:" << openError;
        // The database's own errors name the library as the readers of libraries do.
        ktplatform::setError(
            error, openError.isNull() ? catalogModifyError(context.libraryURL)
                   : openError.domain() == kKTSQLiteErrorDomain
                       ? KTSQLDatabaseLibrary::libraryReadError(context.libraryURL.toLocalFile(),
                                                                context.libraryURL, openError)
                       : openError);
        return false;
    }

    KTError trashError;
    context.lightroomTrashID = fetchTrashIDFromDatabase(database.get(), &trashError);
    if (context.lightroomTrashID == 0)
        context.lightroomTrashID = createTrashInDatabase(database.get(), &trashError);
    if (context.lightroomTrashID != 0)
        context.lightroomEntityID =
            int64Value(fetchAdobeVariable(kEntityIDCounter, database.get(), &trashError));
    if (context.lightroomTrashID != 0 && context.lightroomEntityID != 0) {
        context.database = std::move(database);
        context.originalDatabase = std::move(original);
        context.libraryOpened = true;
        return true;
    }
    // Without a trash collection or a counter nothing can be written: the context is refused,
    // and the user is told which catalog it was.
    qCWarning(lcFileOps) << "No trash collection or entity counter in the Lightroom catalog"
                         << context.libraryURL << trashError;
    ktfileops::closeDatabaseWorkingCopy(*database);
    ktplatform::setError(error, catalogModifyError(context.libraryURL));
    return false;
}

bool KTLightroomOperationImpl::closeContextLibrary(KTFileOperationContext &context,
                                                   KTError *error) {
    if (!context.libraryOpened) return true;
    if (!context.lightroomImageTrashed) {
        // Nothing went (every photo held, or already in the trash, or not in the catalog): the
        // catalog stays byte for byte as it was, with no trash collection made and the
        // selection as the user left it. The copies of moves whose image needed no change in
        // the catalog stay: those moves are done.
        discardWorkingCopy(context);
        context.madeCopies.clear();
        return true;
    }
    KTSQLiteDatabase *database = context.database.get();
    // When Lightroom next opens the catalog, it shows the trash collection with nothing
    // selected.
    if (database && database->beginTransaction()) {
        const bool written =
            updateAdobeVariable(QStringLiteral("AgLibrary_activeSources3"),
                                activeSourcesText(context.lightroomTrashID), database) &&
            updateAdobeVariable(QStringLiteral("Adobe_libraryHasSelection"), qint64(0), database) &&
            updateAdobeVariable(QStringLiteral("Adobe_selectedImages"), QStringLiteral(""),
                                database) &&
            deleteAdobeVariable(QStringLiteral("Adobe_activeImage"), database) &&
            database->commitTransaction();
        if (!written) (void)database->rollbackTransaction();
    }
    if (database) ktfileops::closeDatabaseWorkingCopy(*database);
    context.database.reset();

    KTError replaceError;
    ktfileops::KTDatabaseOriginal original;
    if (context.originalDatabase) original = std::move(*context.originalDatabase);
    context.originalDatabase.reset();
    const bool replaced = ktfileops::replaceWithDatabaseWorkingCopy(
        context.libraryURL, context.tempLibraryURL, original, &replaceError);
    ktfileops::removeDatabaseWorkingCopy(context.tempLibraryURL);
    context.libraryOpened = false;
    std::vector<ktfileops::KTMadeFile> madeCopies = std::exchange(context.madeCopies, {});
    if (!replaced) {
        // The catalog keeps its old content, so none of the context's items were done: neither
        // are their copies in the destination.
        qCWarning(lcFileOps) << "The Lightroom catalog" << context.libraryURL
                             << "could not be replaced:" << replaceError;
        for (const ktfileops::KTMadeFile &copy : madeCopies) takeBackCopy(copy);
        ktplatform::setError(error, ktfileops::isOriginalChangedError(replaceError)
                                        ? catalogChangedError(context.libraryURL)
                                        : replaceError);
        return false;
    }
    return true;
}

void KTLightroomOperationImpl::discardWorkingCopy(KTFileOperationContext &context) {
    if (context.database) ktfileops::closeDatabaseWorkingCopy(*context.database);
    context.database.reset();
    // Closes the connection to the catalog, which read and wrote nothing since the copy.
    context.originalDatabase.reset();
    ktfileops::removeDatabaseWorkingCopy(context.tempLibraryURL);
    context.libraryOpened = false;
}

QString KTLightroomOperationImpl::activeSourcesText(qint64 trashID) {
    return QStringLiteral(
               "s = {\n"
               "\t{\n"
               "\t\ttype = \"collection\",\n"
               "\t\tvalue = {\n"
               "\t\t\tcollectionId = %1,\n"
               "\t\t\tcreationId = \"com.adobe.ag.library.collection\",\n"
               "\t\t\ttableName = \"AgLibraryCollection\",\n"
               "\t\t},\n"
               "\t},\n"
               "}\n")
        .arg(trashID);
}

namespace ktfileops {

void registerLightroomOperationImpl() {
    registerOperationImplMaker(
        QStringLiteral("KTLightroomOperationImpl"),
        [](std::shared_ptr<KTFileOperationContext> context, KTFileOperation &operation) {
            return std::make_unique<KTLightroomOperationImpl>(std::move(context), operation);
        });
}

}  // namespace ktfileops
