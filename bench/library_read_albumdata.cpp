/*
 * Builds the single AlbumData.xml case: one function writes a synthetic package, the other fills
 * in a library object from the package's URL, finds a parser for it and counts the items of the
 * parsed tree. The path the writer answers is what the reader is given, and an empty one means
 * nothing was written.
 */
#include <QDir>

#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryparser.h"
#include "library_read_cases.h"
#include "support/albumdatafixture.h"

std::vector<LibraryReadCase> albumDataCases() {
    LibraryReadCase albumData;
    albumData.name = QStringLiteral("AlbumData.xml");
    albumData.write = [](const QString &folder, int itemCount) -> QString {
        const QString library = QDir(folder).filePath(QStringLiteral("Bench.photolibrary"));
        // Written at another place, so that every path is moved to the library's present one.
        const albumdatafixture::Library data =
            albumdatafixture::syntheticLibrary(QStringLiteral("/Users/a/Pictures/Old"), itemCount);
        return albumdatafixture::writeLibrary(library, data) ? library : QString();
    };
    albumData.read = [](const QString &libraryPath) -> qint64 {
        const auto library = KTLibrary::libraryWithID(1);
        const QUrl url = QUrl::fromLocalFile(libraryPath);
        library->setLibraryPath(libraryPath);
        library->setLibraryType(KTLibrary::libraryTypeAtURL(url));
        library->setLibraryVersion(KTLibrary::libraryVersionAtURL(url));
        library->setTitle(KTLibrary::libraryTitleAtURL(url));
        library->setSecurityScopedURL(url);
        const auto parser = library->findParser(nullptr);
        if (!parser) return -1;
        const std::optional<KTLibraryTree> tree = parser->parseLibrary(nullptr);
        // A parse that gives no tree ends as -1, just as a missing parser does, so neither can be
        // mistaken for a library that holds 0 items.
        return tree ? tree->items.count() : -1;
    };
    return {albumData};
}
