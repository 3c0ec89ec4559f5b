// Reads a catalog of 100,000 photos with ten of its DHFile and DHFileInfo leaf pages zeroed, as
// a start does, against the same read of the undamaged catalog and against the sqlite3 shell's
// .dump of the damaged file into a new database (its .recover needs the sqlite_dbpage table,
// which Debian's SQLite leaves out), side by side. Also a start of the undamaged catalog with
// the last 1% of its photos removed, whose list of free pages the start checks against every
// page in use, and of that catalog with one free page replaced in the list by a files leaf in
// use, which the start rebuilds in place; and the check of the list of free pages alone, that a
// start of a sound catalog runs.
// Prints the median seconds of each, and the photos each kept.
//   catalog_damage_bench [photos] [runs]
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include "benchstats.h"
#include "benchusage.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase.h"
#include "items/ktdatabasepages.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"

namespace {

constexpr qint64 kPageSize = 4096;

void writeCatalog(const QString &path, int photos) {
    const QUrl url = QUrl::fromLocalFile(path);
    KTDatabase::updateDatabaseAtURL(url);
    KTDatabase database(url);
    if (!database.openReadOnly(false)) return;
    database.allFiles();
    auto folder = database.createFolder();
    folder->setFolderName(QStringLiteral("Photos"));
    folder->setSecurityScopedURL(QUrl::fromLocalFile(QDir::tempPath()));
    database.addFolders({folder});
    KTImageList files;
    const QDateTime base(QDate(2014, 7, 1), QTime(12, 0), QTimeZone::utc());
    for (int i = 0; i < photos; ++i) {
        auto file = database.createFile();
        file->setFileName(QStringLiteral("IMG_%1.JPG").arg(i, 6, 10, QLatin1Char('0')));
        file->setFileType(QStringLiteral("public.jpeg"));
        file->setFileSize(2000000 + i * 37);
        file->setFileCreationDate(base.addSecs(i));
        file->setFileModificationDate(base.addSecs(i + 60));
        folder->addFile(file);
        file->updateFileInfo([&](KTFileInfo &info) {
            info.setWidth(6000);
            info.setHeight(4000);
            info.setDateTimeOriginal(base.addSecs(i));
            info.setCameraMaker(QStringLiteral("Maker"));
            info.setCameraModel(QStringLiteral("Model %1").arg(i % 7));
            info.setCameraLensModel(QStringLiteral("50mm f/1.8"));
            info.setExposureTime(1.0 / 250);
            info.setFNumber(2.8);
            info.setFocalLength(50.0);
            info.setKeywords(QStringList{QStringLiteral("beach"), QStringLiteral("family")});
        });
        files.append(file);
    }
    database.addFiles(files);
    database.close();
}

// The leaf pages of `table` in the order of their rowids.
std::vector<qint64> leafPages(const QString &path, const char *table) {
    std::vector<qint64> pages;
    const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    if (!database->openReadOnly(true)) return pages;
    auto rows = database->executeQuery(
        QStringLiteral("SELECT pageno FROM dbstat WHERE name = ? AND pagetype = 'leaf' "
                       "ORDER BY path"),
        {QString::fromLatin1(table)});
    while (rows && rows->next() == KTSQLResultSetStatus::Row)
        pages.push_back(rows->longLongForColumnIndex(0));
    return pages;
}

// Zeroes five leaves of each table, spread over it, the first of the files and the last of the
// metadata among them.
void damage(const QString &path) {
    QFile file(path);
    file.open(QIODevice::ReadWrite);
    for (const bool files : {true, false}) {
        const std::vector<qint64> leaves = leafPages(path, files ? "DHFile" : "DHFileInfo");
        if (leaves.size() < 5) return;
        for (size_t i = 0; i < 5; ++i) {
            const size_t step = leaves.size() / 5;
            const size_t at = files ? i * step : leaves.size() - 1 - i * step;
            file.seek((leaves[at] - 1) * kPageSize);
            file.write(QByteArray(kPageSize, '\0'));
        }
    }
}

// Removes the last 1% of the photos, whose pages go on the list of free pages.
void removeLastPhotos(const QString &path, int photos) {
    const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    if (!database->openReadOnly(false)) return;
    for (const char *table : {"DHFile", "DHFileInfo"})
        (void)database->executeUpdate(
            QStringLiteral("DELETE FROM %1 WHERE fileID > ?").arg(QLatin1String(table)),
            {photos - photos / 100});
}

// Names the middle leaf of the files in place of the first free page that the first trunk of the
// list of free pages lists.
void nameALeafInUseAsFree(const QString &path) {
    const std::vector<qint64> leaves = leafPages(path, "DHFile");
    QFile file(path);
    if (leaves.empty() || !file.open(QIODevice::ReadWrite)) return;
    file.seek(32);
    const QByteArray trunk = file.read(4);
    const qint64 page = qint64(uchar(trunk[0])) << 24 | uchar(trunk[1]) << 16 |
                        uchar(trunk[2]) << 8 | uchar(trunk[3]);
    const quint32 leaf = quint32(leaves[leaves.size() / 2]);
    const char number[4] = {char(leaf >> 24), char(leaf >> 16), char(leaf >> 8), char(leaf)};
    file.seek((page - 1) * kPageSize + 8);
    file.write(number, 4);
}

// The seconds of the check of the list of free pages of the catalog at `path`, as a start runs it
// after its read: the median of 21.
double checkFreeList(const QString &path, bool *damaged) {
    const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    if (!database->openReadOnly(true)) return -1;
    // The file is opened at the first statement that reads.
    auto rows = database->executeQuery(QStringLiteral("SELECT COUNT(*) FROM DHFolder"));
    if (rows) rows->close();
    std::vector<double> times;
    for (int i = 0; i < 21; ++i)
        times.push_back(
            benchstats::secondsOf([&] { *damaged = ktitems::freeListLooksDamaged(*database); }));
    return benchstats::median(times);
}

void copyOver(const QString &from, const QString &to) {
    QFile::remove(to);
    for (const char *suffix : {"-journal", ".new"}) QFile::remove(to + QLatin1String(suffix));
    QFile::copy(from, to);
    QFile::setPermissions(to, QFile::ReadOwner | QFile::WriteOwner);
}

// A start's read of the catalog at `path`: read-only, the read alone; read-write, with the new
// catalog written that replaces a damaged one.
qint64 readAsAStart(const QString &path, bool writable) {
    KTDatabase database(QUrl::fromLocalFile(path));
    if (!database.openReadOnly(!writable)) return -1;
    const qint64 photos = database.allFiles().size();
    database.close();
    return photos;
}

qint64 dumpWithShell(const QString &path, const QString &into) {
    QFile::remove(into);
    QProcess shell;
    shell.start(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("sqlite3 -readonly \"$0\" .dump | "
                                "sed 's/^ROLLBACK; -- due to errors$/COMMIT;/' | sqlite3 \"$1\""),
                 path, into});
    shell.waitForFinished(-1);
    const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(into));
    if (!database->openReadOnly(true)) return -1;
    auto rows = database->executeQuery(QStringLiteral("SELECT COUNT(*) FROM DHFile"));
    return rows && rows->next() == KTSQLResultSetStatus::Row ? rows->longLongForColumnIndex(0) : -1;
}

// The photos whose DHFile row SQLite reads by its rowid, one query a row: what a read past the
// damage can keep at best.
qint64 readOneByOne(const QString &path, int photos) {
    const auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    if (!database->openReadOnly(true)) return -1;
    qint64 readable = 0;
    for (qint64 rowID = 1; rowID <= photos; ++rowID) {
        auto rows =
            database->executeQuery(QStringLiteral("SELECT * FROM DHFile WHERE rowid = ?"), {rowID});
        readable += rows && rows->next() == KTSQLResultSetStatus::Row;
    }
    return readable;
}

}  // namespace

int main(int argc, char **argv) {
    int counts = 0;
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: catalog_damage_bench [photos] [runs]\n"
            "Starts from a catalog of [photos] photos (100000) with ten of its file leaf pages\n"
            "zeroed, beside the undamaged catalog, one with free pages and sqlite3's .dump of\n"
            "the damaged one; prints the median seconds of [runs] runs (5) and the photos kept.\n",
            {},
            [&](const char *argument) { return ++counts <= 2 && benchusage::isCount(argument); }))
        return *answer;
    QCoreApplication app(argc, argv);
    const int photos = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("sound.dhlib"));
    const QString damaged = dir.filePath(QStringLiteral("damaged.dhlib"));
    const QString work = dir.filePath(QStringLiteral("Library.dhlib"));
    writeCatalog(sound, photos);
    QFile::copy(sound, damaged);
    damage(damaged);
    const QString freePages = dir.filePath(QStringLiteral("free.dhlib"));
    const QString sharedPage = dir.filePath(QStringLiteral("shared.dhlib"));
    QFile::copy(sound, freePages);
    removeLastPhotos(freePages, photos);
    QFile::copy(freePages, sharedPage);
    nameALeafInUseAsFree(sharedPage);

    std::vector<double> soundRead, soundStart, freeStart, sharedStart, damagedRead, damagedStart,
        recovered, oneByOne;
    qint64 soundPhotos = 0, soundStartPhotos = 0, freePhotos = 0, sharedPhotos = 0,
           damagedPhotos = 0, startPhotos = 0, recoveredPhotos = 0, readablePhotos = 0;
    for (int run = 0; run < runs; ++run) {
        copyOver(sound, work);
        soundRead.push_back(
            benchstats::secondsOf([&] { soundPhotos = readAsAStart(work, false); }));
        copyOver(sound, work);
        soundStart.push_back(
            benchstats::secondsOf([&] { soundStartPhotos = readAsAStart(work, true); }));
        copyOver(freePages, work);
        freeStart.push_back(benchstats::secondsOf([&] { freePhotos = readAsAStart(work, true); }));
        copyOver(sharedPage, work);
        sharedStart.push_back(
            benchstats::secondsOf([&] { sharedPhotos = readAsAStart(work, true); }));
        copyOver(damaged, work);
        damagedRead.push_back(
            benchstats::secondsOf([&] { damagedPhotos = readAsAStart(work, false); }));
        copyOver(damaged, work);
        damagedStart.push_back(
            benchstats::secondsOf([&] { startPhotos = readAsAStart(work, true); }));
        copyOver(damaged, work);
        recovered.push_back(benchstats::secondsOf(
            [&] { recoveredPhotos = dumpWithShell(work, work + QStringLiteral(".new")); }));
        copyOver(damaged, work);
        oneByOne.push_back(
            benchstats::secondsOf([&] { readablePhotos = readOneByOne(work, photos); }));
    }
    std::printf("%d photos, ten leaves zeroed, median of %d runs\n", photos, runs);
    const auto report = [&](const char *what, const std::vector<double> &times, qint64 kept) {
        std::printf("%-44s %7.3f s  %7lld photos  %.2fx the undamaged read\n", what,
                    benchstats::median(times), static_cast<long long>(kept),
                    benchstats::median(times) / benchstats::median(soundRead));
    };
    bool damagedList = false;
    const double soundCheck = checkFreeList(sound, &damagedList);
    std::printf("%-44s %7.2f ms  (no free page%s)\n", "check of the free list, none",
                soundCheck * 1000, damagedList ? ", found damaged" : "");
    const double freeCheck = checkFreeList(freePages, &damagedList);
    std::printf("%-44s %7.2f ms  (%s)\n", "check of the free list of 1% removed", freeCheck * 1000,
                damagedList ? "found damaged" : "sound");
    report("read of the undamaged catalog", soundRead, soundPhotos);
    report("start of the undamaged catalog", soundStart, soundStartPhotos);
    report("start of it with 1% removed (free pages)", freeStart, freePhotos);
    report("start of that, a leaf in use listed as free", sharedStart, sharedPhotos);
    report("read of the damaged catalog", damagedRead, damagedPhotos);
    report("read of the damaged catalog and its mending", damagedStart, startPhotos);
    report("sqlite3 .dump of it into a new database", recovered, recoveredPhotos);
    report("DHFile rows SQLite reads one by one", oneByOne, readablePhotos);
    return 0;
}
