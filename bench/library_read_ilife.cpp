// An Aperture 3.3 package: projects of 100 photos each, every tenth photo in one of ten albums,
// previews and thumbnails for all, two keywords on every photo and every fifth master on a
// volume.
#include <algorithm>

#include <QUrl>

#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryparser.h"
#include "library_read_cases.h"
#include "support/ilifefixture.h"

namespace {

// Fills the whole library in memory and writes it in one go at the end. Rows refer to each other
// by the ids and uuids built here, so a changed pattern such as "m%1" must change wherever it is
// used.
QString writeAperture(const QString &folder, int itemCount) {
    ilifefixture::Library library = ilifefixture::emptyLibrary(ilifefixture::Kind::Aperture, "3.3");
    library.volumes.append({1, "vol", "Photos", "0000-1111"});
    // At least one project, because the loop below takes a remainder by this number and fewer than
    // 100 items would make it 0.
    const int projects = std::max(1, itemCount / 100);
    for (int p = 0; p < projects; ++p)
        library.folders.append({1000 + p, QStringLiteral("project%1").arg(p), 2,
                                QStringLiteral("Project %1").arg(p), "AllProjectsItem"});
    for (int a = 0; a < 10; ++a)
        library.albums.append({100 + a, QStringLiteral("album%1").arg(a),
                               QStringLiteral("Album %1").arg(a), "TopLevelAlbums"});
    library.keywords = {{1, "holiday"}, {2, "family"}};
    library.masters.reserve(itemCount);
    library.versions.reserve(itemCount);
    for (int i = 0; i < itemCount; ++i) {
        const qint64 id = 10000 + i;
        // The remainder keeps the index within the projects that exist when the count is no
        // multiple of 100. With 250 items there are 2 projects, and item 230 gives 230 / 100 = 2,
        // then 2 % 2 = 0, so it goes to project0.
        const QString project = QStringLiteral("project%1").arg(i / 100 % projects);
        const bool referenced = i % 5 == 0;
        library.masters.append(
            {id, QStringLiteral("m%1").arg(i), QStringLiteral("IMG_%1.JPG").arg(i), project,
             referenced ? "vol" : QString(), QStringLiteral("IMG_%1.JPG").arg(i), "IMGT",
             referenced ? 1 : 0, QStringLiteral("2012/%1/IMG_%2.JPG").arg(i / 100).arg(i)});
        ilifefixture::Version version;
        version.modelID = id;
        version.uuid = QStringLiteral("v%1").arg(i);
        version.name = QStringLiteral("Photo %1").arg(i);
        version.masterID = id;
        version.masterUUID = QStringLiteral("m%1").arg(i);
        version.projectUUID = project;
        version.imageTimeZoneName = "Europe/Berlin";
        version.imageDate = 363110400.0 + i * 37;
        // Runs through -1 to 4: item 0 gets -1, item 5 gets 4 and item 6 starts again at -1.
        version.mainRating = i % 6 - 1;
        version.processedWidth = 4000;
        version.processedHeight = 3000;
        library.versions.append(version);
        library.proxies.append(
            {id, version.uuid, QStringLiteral("p/%1/v%2.jpg").arg(i / 100).arg(i),
             QStringLiteral("t/v%1.jpg").arg(i), QStringLiteral("m/v%1.jpg").arg(i)});
        library.versionKeywords.append({id, 1});
        library.versionKeywords.append({id, 2});
        // Items 0, 10, 20 up to 90 go to albums 100 to 109 in turn, and item 100 is back at album
        // 100. Item 230 gives 230 / 10 = 23, then 23 % 10 = 3, so album 103.
        if (i % 10 == 0) library.albumVersions.append({100 + i / 10 % 10, id});
    }
    const QString path = folder + QStringLiteral("/Bench.aplibrary");
    return ilifefixture::writeLibrary(path, library) ? path : QString();
}

// Sets the library type directly instead of detecting it from the URL, while the version is still
// read from the package. Both a missing parser and a failed parse answer -1.
qint64 readLibrary(const QString &path) {
    auto library = KTLibrary::libraryWithID(1);
    const QUrl url = QUrl::fromLocalFile(path);
    library->setLibraryType(2);
    library->setLibraryVersion(KTLibrary::libraryVersionAtURL(url));
    library->setLibraryPath(path);
    library->setSecurityScopedURL(url);
    KTError error;
    const auto parser = library->findParser(&error);
    if (!parser) return -1;
    const auto tree = parser->parseLibrary(&error);
    return tree ? tree->items.count() : -1;
}

}  // namespace

std::vector<LibraryReadCase> iLifeCases() {
    return {{QStringLiteral("Aperture 3.3"), &writeAperture, &readLibrary}};
}
