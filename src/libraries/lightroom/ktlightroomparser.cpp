/*
 * Opens a Lightroom catalog and reads it into a library tree, either in the caller's thread or on
 * a background queue. A parser is handed out only after its database has been opened, so both ways
 * of reading can rely on the connection. They share readTree(), which turns database errors,
 * exceptions and an exhausted step budget into one library read error. Both also use the same
 * connection, which takes one thread at a time, so two reads must not overlap.
 */
#include "libraries/lightroom/ktlightroomparser.h"

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqliteexception.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryreaderror.h"
#include "libraries/lightroom/ktlightroomcatalogtree.h"
#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktlogging.h"

std::shared_ptr<KTLibraryParser> KTLightroomParser::parserWithLibrary(
    const std::shared_ptr<KTLibrary> &library, KTError *error) {
    if (!checkLibrary(library, error)) return nullptr;
    std::shared_ptr<KTLightroomParser> parser(new KTLightroomParser(library));
    KTError openError;
    if (!parser->establishConnections(&openError)) {
        qCWarning(lcLibraries).noquote()
            << QStringLiteral("Couldn't init Lightroom parser at URL: “%1”.")
                   .arg(library->libraryPath());
        // A null openError means that the open failed without giving a cause, so a general read
        // error is reported. Otherwise the database's error goes in, together with the library's
        // path and URL.
        ktplatform::setError(
            error, openError.isNull()
                       ? ktlibraries::libraryReadError(*library)
                       : KTSQLDatabaseLibrary::libraryReadError(
                             library->libraryPath(), library->securityScopedURL(), openError));
        return nullptr;
    }
    return parser;
}

KTLightroomParser::~KTLightroomParser() = default;

bool KTLightroomParser::establishConnections(KTError *error) {
    m_libraryDatabase = KTSQLiteDatabase::databaseWithURL(library()->securityScopedURL());
    if (m_libraryDatabase->openUntrusted(error)) return true;
    qCWarning(lcLibraries).noquote()
        << QStringLiteral("Couldn't establish connections to the database: %1")
               .arg(library()->libraryPath());
    return false;
}

// Uses nothing of a parser object but its arguments. The background read passes its own shared
// pointers, so the parser may be destroyed while the read is waiting or running.
std::optional<KTLibraryTree> KTLightroomParser::readTree(
    const std::shared_ptr<KTSQLiteDatabase> &database, const std::shared_ptr<KTLibrary> &library,
    KTError *error) {
    KTError databaseError;
    std::optional<KTLibraryTree> tree;
    try {
        tree = ktlibraries::lightroomCatalogTree(*database, library, &databaseError);
        // A statement stopped for its budget fails the whole read: the folders it left empty
        // would otherwise read as a library that lost its photos.
        if (database->stepBudgetExhausted()) {
            qCWarning(lcLibraries).noquote()
                << "Reading the catalog took too long:" << library->libraryPath();
            databaseError = database->stepBudgetError();
            tree.reset();
        }
    } catch (const KTSQLiteException &exception) {
        // A catalog of an unexpected shape must not end the process from a worker thread.
        qCWarning(lcLibraries).noquote() << "Reading the catalog failed:" << exception.reason();
        databaseError = KTError::withDescription(kKTSQLiteErrorDomain, 0, exception.reason());
        tree.reset();
    }
    if (!tree) ktplatform::setError(error, ktlibraries::libraryReadError(*library, databaseError));
    return tree;
}

std::optional<KTLibraryTree> KTLightroomParser::parseLibrary(KTError *error) {
    std::optional<KTLibraryTree> tree = readTree(m_libraryDatabase, library(), error);
    if (!tree) {
        // A failed read leaves no stale tree behind, as the asynchronous read does.
        const std::shared_ptr<KTLibrary> library = this->library();
        // Waits until the main thread has emptied the library, so the caller sees it cleared on
        // return. A successful tree is only returned here, not stored in the library.
        ktplatform::dispatchMainSync([library] {
            library->setItems(KTLibraryItemMap());
            library->setAlbums(KTLibraryAlbumMap());
        });
    }
    return tree;
}

void KTLightroomParser::parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) {
    ktplatform::dispatchGlobal(
        KTQueuePriority::Low,
        [database = m_libraryDatabase, library = library(), completion = std::move(completion)] {
            KTLibraryParseResult result;
            {
                // Dropped at quit: the result would only go to the palette.
                const KTDroppableRead read;
                result.tree = readTree(database, library, &result.error);
            }
            // Taken before the next line puts an empty tree in place of a missing one; the other
            // way round a failed read would count as a success. The completion thus gets a tree in
            // both cases and has to look at success.
            result.success = result.tree.has_value();
            if (!result.tree) result.tree = KTLibraryTree();
            ktplatform::dispatchMain([completion, result = std::move(result)] {
                // The callback may be empty; the read is then still carried out and its result
                // dropped.
                if (completion) completion(result);
            });
        });
}
