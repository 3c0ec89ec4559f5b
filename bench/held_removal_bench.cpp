// Removes from the catalog the photos of a folder that can't be found (the user's "Remove from
// Catalog" of the photos a launch holds), then closes the catalog as a quit right after does:
// the seconds from the removal to the end of the close are what that quit waits. The catalog
// holds that many photos in a root whose place is not known and a folder below it.
// Prints the median seconds and the photos removed.
//   held_removal_bench [photos] [runs]
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "benchstats.h"
#include "benchusage.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktlibrarymanager.h"

namespace {

bool writeCatalog(const QString &path, int photos) {
    const QUrl url = QUrl::fromLocalFile(path);
    KTDatabase::updateDatabaseAtURL(url);
    const auto catalog = KTSQLiteDatabase::databaseWithURL(url);
    if (!catalog->openReadOnly(false)) return false;
    return catalog->executeUpdate(QStringLiteral(
               "INSERT INTO DHFolder (folderID, folderName, folderBookmark, parentFolderID) "
               "VALUES (1, 'Gone', NULL, NULL), (2, 'Sub', NULL, 1)")) &&
           catalog->executeUpdate(
               QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO DHFile (fileID, fileName, fileType, fileSize, parentFolderID) "
                   "SELECT i, 'IMG_' || i || '.JPG', 'public.jpeg', 2000000 + i, 1 + i % 2 "
                   "FROM n"),
               {photos}) &&
           catalog->executeUpdate(QStringLiteral(
               "INSERT INTO DHFileInfo (fileID, width, height) SELECT fileID, 6000, 4000 "
               "FROM DHFile"));
}

}  // namespace

int main(int argc, char **argv) {
    int counts = 0;
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: held_removal_bench [photos] [runs]\n"
            "Removes the [photos] photos (200000) of a folder that can't be found from a catalog\n"
            "and closes it as a quit right after does; prints the median seconds of [runs] runs\n"
            "(5) from the removal to the end of the close, and the photos removed.\n",
            {},
            [&](const char *argument) { return ++counts <= 2 && benchusage::isCount(argument); }))
        return *answer;
    QCoreApplication app(argc, argv);
    const int photos = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    const QString written = dir.filePath(QStringLiteral("written.dhlib"));
    const QString work = dir.filePath(QStringLiteral("Library.dhlib"));
    if (!writeCatalog(written, photos)) {
        std::fprintf(stderr, "could not write the catalog\n");
        return 1;
    }
    std::vector<double> seconds;
    qint64 removed = 0;
    for (int run = 0; run < runs; ++run) {
        QFile::remove(work);
        QFile::copy(written, work);
        KTLibraryManager manager(QUrl::fromLocalFile(work));
        manager.prepareToUse();
        manager.readDataFromDatabase();
        seconds.push_back(benchstats::secondsOf([&] {
            removed = manager.removeUnplacedFiles();
            manager.prepareToTerminate();
        }));
    }
    std::printf("removed %lld held photos and closed: %.3f s (median of %d)\n",
                static_cast<long long>(removed), benchstats::median(seconds), runs);
    return 0;
}
