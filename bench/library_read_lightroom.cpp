#include <algorithm>

#include <QDir>

#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryparser.h"
#include "library_read_cases.h"
#include "support/lightroomfixture.h"

std::vector<LibraryReadCase> lightroomCases() {
    LibraryReadCase catalog;
    catalog.name = QStringLiteral("Lightroom catalog");
    catalog.write = [](const QString &folder, int itemCount) -> QString {
        // One folder for every five images, as catalogs sorted by day have: the folders grow
        // with the images (2,000 at 10,000 images, 32,000 at 160,000), so the time per item is
        // also the time per folder, and a step that grows with the square of the folders shows.
        return lightroomfixture::writeCatalog(
            folder, QStringLiteral("Bench"),
            lightroomfixture::syntheticCatalog(QDir(folder).filePath(QStringLiteral("Photos")),
                                               itemCount, std::max(1, itemCount / 5)));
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
