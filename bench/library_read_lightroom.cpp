#include <QDir>

#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryparser.h"
#include "library_read_cases.h"
#include "support/lightroomfixture.h"

std::vector<LibraryReadCase> lightroomCases() {
    LibraryReadCase catalog;
    catalog.name = QStringLiteral("Lightroom catalog");
    catalog.write = [](const QString &folder, int itemCount) -> QString {
        // 2,000 folders at every size: the cost of the folders stays the same, so the time per
        // item shows how reading images grows.
        return lightroomfixture::writeCatalog(
            folder, QStringLiteral("Bench"),
            lightroomfixture::syntheticCatalog(QDir(folder).filePath(QStringLiteral("Photos")),
                                               itemCount, 2000));
    };
    catalog.read = [](const QString &catalogPath) -> qint64 {
        const auto library = KTLibrary::libraryWithID(1);
        const QUrl url = QUrl::fromLocalFile(catalogPath);
        library->setLibraryPath(catalogPath);
        library->setLibraryType(KTLibrary::libraryTypeAtURL(url));
        library->setLibraryVersion(KTLibrary::libraryVersionAtURL(url));
        library->setTitle(KTLibrary::libraryTitleAtURL(url));
        library->setSecurityScopedURL(url);
        const auto parser = library->findParser(nullptr);
        if (!parser) return -1;
        const std::optional<KTLibraryTree> tree = parser->parseLibrary(nullptr);
        return tree ? tree->items.count() : -1;
    };
    return {catalog};
}
