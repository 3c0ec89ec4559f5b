/*
 * Finds the "AlbumData.xml" of a library, reads it as a property list and has albumDataTree build
 * the tree from its dictionary. The direct and the background read share the static readTree,
 * which uses no state of the reader; they differ in what a failure hands back: std::nullopt, or an
 * empty tree with success false.
 */
#include "libraries/iphoto/ktiphotoparser.h"

#include "foundation/ktfilelookup.h"
#include "foundation/ktpropertylist.h"
#include "libraries/iphoto/ktalbumdatatree.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryreaderror.h"
#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktlogging.h"

std::shared_ptr<KTLibraryParser> KTIPhotoParser::parserWithLibrary(
    const std::shared_ptr<KTLibrary> &library, KTError *error) {
    if (!checkLibrary(library, error)) return nullptr;
    return std::shared_ptr<KTLibraryParser>(new KTIPhotoParser(library));
}

std::optional<QVariantMap> KTIPhotoParser::readLibraryDictionary(const KTLibrary &library) {
    const QUrl url = library.securityScopedURL();
    // For any other URL toLocalFile() is empty and would name no library folder.
    if (!url.isLocalFile()) return std::nullopt;
    // Libraries copied from a Mac keep whatever case iPhoto gave the name.
    const QString path =
        ktfoundation::findEntryIgnoringCase(url.toLocalFile(), QStringLiteral("AlbumData.xml"));
    if (path.isEmpty()) return std::nullopt;
    return ktfoundation::readPropertyListDictionary(path);
}

std::optional<KTLibraryTree> KTIPhotoParser::readTree(const std::shared_ptr<KTLibrary> &library,
                                                      KTError *error) {
    const std::optional<QVariantMap> top = readLibraryDictionary(*library);
    if (!top) {
        qCWarning(lcLibraries).noquote()
            << "Couldn't read the album data of" << library->description();
        ktplatform::setError(error, ktlibraries::libraryReadError(*library));
        return std::nullopt;
    }
    // A dictionary that was read gives a tree even when it is empty, with the three categories
    // alone, so std::nullopt means the read itself failed.
    return ktlibraries::albumDataTree(*top, library);
}

std::optional<KTLibraryTree> KTIPhotoParser::parseLibrary(KTError *error) {
    return readTree(library(), error);
}

void KTIPhotoParser::parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) {
    // The lambda holds the library, not `this`, so the reader may be gone before the read starts.
    ktplatform::dispatchGlobal(
        KTQueuePriority::Low, [library = library(), completion = std::move(completion)] {
            KTLibraryParseResult result;
            {
                // Dropped at quit: the result would only go to the palette.
                const KTDroppableRead read;
                result.tree = readTree(library, &result.error);
            }
            // Taken before the next line fills in an empty tree, after which has_value() would be
            // true for a failed read too.
            result.success = result.tree.has_value();
            if (!result.tree) result.tree = KTLibraryTree();
            ktplatform::dispatchMain([completion, result = std::move(result)] {
                if (completion) completion(result);
            });
        });
}
