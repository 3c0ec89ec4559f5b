// Writes 100,000 DHFile and DHFileInfo rows into a copy of the catalog template in one
// transaction (statements compiled once, rebound per row) and reads them back with the
// whole-table queries: once through our SQLite layer, once written directly on SQLite's C
// interface, side by side. Prints the median rows per second of each and the ratio.
//   sqlite_bench [rows] [runs]
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "benchstats.h"
#include "benchusage.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitepreparedstatement.h"
#include "items/ktcatalogformat.h"
#include "items/ktfileinfo.h"
#include "platform/ktdate.h"

namespace {

// One DHFile row in memory. Both runs build it by position from columns 0 to 10 of the file query,
// so the member order has to match the column order of that query. The insert side binds the
// members in the same order as parameters 1 to 11.
struct FileRow {
    qint64 fileID;
    QString fileName;
    QString fileType;
    qint64 fileSize;
    qint64 fileLabel;
    QDateTime creationDate;
    QDateTime modificationDate;
    qint64 fileFlags;
    // An empty optional is written as SQL NULL and comes back as an empty optional, so a missing
    // parent stays distinct from a parent with ID 0.
    std::optional<qint64> parentFolderID;
    std::optional<qint64> parentLibraryID;
    std::optional<qint64> parentLibraryItemID;
};

// Input shared by both runs. Entry i of files and entry i of infos carry the same file ID, and the
// insert loops index infos with the index of files, so the two vectors must have equal length.
struct Rows {
    std::vector<FileRow> files;
    std::vector<KTFileInfo> infos;
};

// Every value derives from the loop index, so each call with the same count gives identical rows
// and both sides write the same data. IDs start at 1. The parent folder is id / 100 + 1 in integer
// division: IDs 1 to 99 fall in folder 1, and ID 100 starts folder 2.
Rows makeRows(int count) {
    Rows rows;
    const QDateTime base(QDate(2014, 7, 1), QTime(12, 0), Qt::UTC);
    for (int i = 0; i < count; ++i) {
        const qint64 id = i + 1;
        // The index is zero-padded to at least five digits, so i = 7 gives IMG_00007.JPG. Larger
        // indexes simply get longer names.
        rows.files.push_back({id, QStringLiteral("IMG_%1.JPG").arg(i, 5, 10, QLatin1Char('0')),
                              QStringLiteral("public.jpeg"), 2000000 + i * 37, i % 8,
                              base.addSecs(i), base.addSecs(i + 60), i % 4, id / 100 + 1,
                              std::nullopt, std::nullopt});
        KTFileInfo info(id);
        info.setWidth(6000);
        info.setHeight(4000);
        info.setDateTimeOriginal(base.addSecs(i));
        info.setDateTimeDigitized(base.addSecs(i));
        info.setRating(i % 6);
        info.setResolutionX(72.0);
        info.setResolutionY(72.0);
        info.setCameraMaker(QStringLiteral("Maker"));
        info.setCameraModel(QStringLiteral("Model %1").arg(i % 7));
        info.setCameraLensModel(QStringLiteral("50mm f/1.8"));
        info.setColorModel(QStringLiteral("RGB"));
        info.setColorSpace(1);
        info.setExposureTime(1.0 / 250);
        info.setFNumber(2.8);
        info.setFocalLength(50.0);
        info.setFlash(16);
        // Cycles through 100 to 800 in steps of 100: i = 10 gives 10 % 8 = 2, hence 300. The value
        // is a list, which ends up as text in a single column.
        info.setISOSpeedRatings(QList<double>{100.0 * (1 + i % 8)});
        info.setKeywords(QStringList{"beach", "family"});
        info.setOrientation(1);
        info.setGPSLatitude(52.5);
        info.setGPSLatitudeRef(QStringLiteral("N"));
        info.setGPSLongitude(13.4);
        info.setGPSLongitudeRef(QStringLiteral("E"));
        rows.infos.push_back(info);
    }
    return rows;
}

// Gives each run a fresh catalog under the same name, so rows from the run before can't collide
// with the new IDs.
QString copyTemplate(const QTemporaryDir &dir, const QString &name) {
    const QString path = dir.filePath(name);
    // QFile::copy refuses to overwrite an existing file, so the previous run's copy has to go
    // first.
    QFile::remove(path);
    QFile::copy(kKTCatalogTemplateResourcePath, path);
    // The copy inherits the permissions of its source, which are read-only for a Qt resource.
    // Without owner write permission the catalog couldn't be opened for writing.
    QFile::setPermissions(
        path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return path;
}

// Uses the monotonic clock, so a change of system time can't distort a result. Objects local to
// the work are destroyed before the second reading, so their cleanup is part of the measured time.
double secondsOf(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An invalid QVariant stands for the missing value in the layer's parameter list.
QVariant optionalValue(const std::optional<qint64> &value) {
    return value ? QVariant(*value) : QVariant();
}

// Through the layer.
std::pair<double, double> runLayer(const Rows &rows, const QString &path) {
    // Returns the seconds for writing and for reading, in that order. Opening the database stays
    // outside both measurements, as it does in runDirect. Any failure aborts the program, since a
    // partial run would yield a meaningless time.
    auto database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path));
    if (!database->openReadOnly(false)) std::abort();
    const double write = secondsOf([&] {
        // Compiling the statements counts as write time on both sides, but happens only once per
        // run, not per row.
        auto insertFile = database->prepareStatement(kKTCatalogInsertFile);
        auto insertInfo = database->prepareStatement(kKTCatalogInsertFileInfo);
        // Without an enclosing transaction SQLite would commit after each insert, and the time
        // would mostly show the cost of those commits.
        if (!database->beginTransaction()) std::abort();
        for (size_t i = 0; i < rows.files.size(); ++i) {
            const FileRow &file = rows.files[i];
            insertFile->bindParameters({file.fileID, file.fileName, file.fileType, file.fileSize,
                                        file.fileLabel, file.creationDate, file.modificationDate,
                                        file.fileFlags, optionalValue(file.parentFolderID),
                                        optionalValue(file.parentLibraryID),
                                        optionalValue(file.parentLibraryItemID)});
            if (!insertFile->executeUpdate()) std::abort();
            insertInfo->bindParameters(ktitems::fileInfoInsertValues(rows.infos[i]));
            if (!insertInfo->executeUpdate()) std::abort();
        }
        // The commit belongs inside the measurement because it is where the written pages are made
        // durable.
        if (!database->commitTransaction()) std::abort();
    });
    size_t read = 0;
    const double readSeconds = secondsOf([&] {
        std::optional<KTSQLiteResultSet> files = database->executeQuery(kKTCatalogSelectFiles);
        std::vector<FileRow> out;
        // Reserving up front keeps vector growth out of the timed loop; runDirect does the same.
        out.reserve(rows.files.size());
        // The loop ends on any status other than Row, an error included. A result cut short that
        // way is caught by the row count check after the measurement.
        while (files->next() == KTSQLResultSetStatus::Row) {
            out.push_back({files->longLongForColumnIndex(0), files->stringForColumnIndex(1),
                           files->stringForColumnIndex(2), files->longLongForColumnIndex(3),
                           files->longLongForColumnIndex(4), files->dateForColumnIndex(5),
                           files->dateForColumnIndex(6), files->longLongForColumnIndex(7),
                           ktitems::catalogInteger(*files, 8), ktitems::catalogInteger(*files, 9),
                           ktitems::catalogInteger(*files, 10)});
        }
        std::optional<KTSQLiteResultSet> infos = database->executeQuery(kKTCatalogSelectFileInfos);
        std::vector<KTFileInfo> outInfos;
        outInfos.reserve(rows.infos.size());
        while (infos->next() == KTSQLResultSetStatus::Row) {
            // A row that yields no info is left out, which lowers the count and so fails the check
            // below.
            if (auto info = ktitems::fileInfoFromRow(*infos)) outInfos.push_back(std::move(*info));
        }
        // Taking the smaller size means a shortfall in either table is noticed.
        read = std::min(out.size(), outInfos.size());
    });
    if (read != rows.files.size()) std::abort();
    return {write, readSeconds};
}

// Directly on the C interface, with the same values in and out.
void bindText(sqlite3_stmt *statement, int n, const std::optional<QString> &text) {
    // Only a missing value becomes NULL; an empty string is still bound as text of length 0.
    if (!text) {
        sqlite3_bind_null(statement, n);
        return;
    }
    const QByteArray utf8 = text->toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. It is needed because utf8 is
    // destroyed on return, before the statement is stepped.
    sqlite3_bind_text(statement, n, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}
// The type is deduced from the optional itself, so the argument must already be a std::optional.
// The branch is chosen at compile time: floating-point types are stored as REAL, integer types
// widen to 64 bits.
template <typename T>
void bindNumber(sqlite3_stmt *statement, int n, const std::optional<T> &value) {
    if (!value) {
        sqlite3_bind_null(statement, n);
    } else if constexpr (std::is_floating_point_v<T>) {
        sqlite3_bind_double(statement, n, *value);
    } else {
        sqlite3_bind_int64(statement, n, *value);
    }
}
// Dates are stored as a floating-point number of seconds, which columnDate turns back. The plain
// dates of FileRow convert to a filled optional here and are therefore never bound as NULL.
void bindDate(sqlite3_stmt *statement, int n, const std::optional<QDateTime> &date) {
    if (!date) {
        sqlite3_bind_null(statement, n);
    } else {
        sqlite3_bind_double(statement, n, ktplatform::referenceSecondsFromDate(*date));
    }
}
// The type is checked first because sqlite3_column_int64 would turn NULL into 0. Text and
// floating-point values also count as missing.
std::optional<qint64> columnInteger(sqlite3_stmt *statement, int i) {
    if (sqlite3_column_type(statement, i) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_column_int64(statement, i);
}
// Integers are accepted too: a column with integer or numeric affinity stores 72.0 as the integer
// 72, which would otherwise read as missing.
std::optional<double> columnDouble(sqlite3_stmt *statement, int i) {
    const int type = sqlite3_column_type(statement, i);
    if (type != SQLITE_INTEGER && type != SQLITE_FLOAT) return std::nullopt;
    return sqlite3_column_double(statement, i);
}
std::optional<QString> columnText(sqlite3_stmt *statement, int i) {
    if (sqlite3_column_type(statement, i) != SQLITE_TEXT) return std::nullopt;
    // The text must be fetched before its size, because this call converts it to UTF-16 and
    // sqlite3_column_bytes16 then reports the converted length. That length is in bytes, so "RGB"
    // gives 6, and half of it is the number of QChars. QString copies the characters, as the
    // pointer is valid only until the statement moves on.
    const void *text = sqlite3_column_text16(statement, i);
    return QString(static_cast<const QChar *>(text), sqlite3_column_bytes16(statement, i) / 2);
}
std::optional<QDateTime> columnDate(sqlite3_stmt *statement, int i) {
    const auto seconds = columnDouble(statement, i);
    if (!seconds) return std::nullopt;
    return ktplatform::dateFromReferenceSeconds(*seconds);
}

// The caller owns the returned statement and must finalize it.
sqlite3_stmt *prepare(sqlite3 *database, const QString &sql) {
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *statement = nullptr;
    // The length includes the terminating zero that QByteArray keeps after its data, which spares
    // SQLite a copy of the text.
    if (sqlite3_prepare_v2(database, utf8.constData(), int(utf8.size()) + 1, &statement, nullptr) !=
        SQLITE_OK) {
        std::abort();
    }
    return statement;
}

std::pair<double, double> runDirect(const Rows &rows, const QString &path) {
    sqlite3 *database = nullptr;
    // Without the create flag a missing file is an error, so a failed template copy stops here
    // instead of producing an empty database.
    if (sqlite3_open_v2(path.toUtf8().constData(), &database, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        std::abort();
    }
    // Waits up to 5 seconds for a lock held elsewhere before a call fails as busy.
    sqlite3_busy_timeout(database, 5000);
    const double write = secondsOf([&] {
        sqlite3_stmt *insertFile = prepare(database, kKTCatalogInsertFile);
        sqlite3_stmt *insertInfo = prepare(database, kKTCatalogInsertFileInfo);
        // A deferred transaction takes no lock until the first insert. If it failed to start,
        // COMMIT would report an error for lack of an open transaction and abort the run.
        sqlite3_exec(database, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
        for (size_t i = 0; i < rows.files.size(); ++i) {
            const FileRow &file = rows.files[i];
            sqlite3_stmt *s = insertFile;
            // Parameters are numbered from 1, whereas result columns in the read part are numbered
            // from 0.
            sqlite3_bind_int64(s, 1, file.fileID);
            bindText(s, 2, file.fileName);
            bindText(s, 3, file.fileType);
            sqlite3_bind_int64(s, 4, file.fileSize);
            sqlite3_bind_int64(s, 5, file.fileLabel);
            bindDate(s, 6, file.creationDate);
            bindDate(s, 7, file.modificationDate);
            sqlite3_bind_int64(s, 8, file.fileFlags);
            bindNumber(s, 9, file.parentFolderID);
            bindNumber(s, 10, file.parentLibraryID);
            bindNumber(s, 11, file.parentLibraryItemID);
            // An insert returns no rows, so SQLITE_DONE is the only successful outcome.
            if (sqlite3_step(s) != SQLITE_DONE) std::abort();
            // A stepped statement must be reset before it accepts new values. Resetting keeps the
            // old bindings, so every parameter is bound again for each row, with NULL where a
            // value is missing; otherwise the previous row's value would be written.
            sqlite3_reset(s);

            const KTFileInfo &info = rows.infos[i];
            s = insertInfo;
            // Runs from 1 to 39 across the calls below, whose order must follow the parameters of
            // the insert statement. Adding or moving one field shifts all later ones, and the
            // reading code must change along with it.
            int n = 1;
            sqlite3_bind_int64(s, n++, info.fileID());
            bindNumber(s, n++, info.width());
            bindNumber(s, n++, info.height());
            bindDate(s, n++, info.dateTimeOriginal());
            bindDate(s, n++, info.dateTimeDigitized());
            bindNumber(s, n++, info.rating());
            bindNumber(s, n++, info.resolutionX());
            bindNumber(s, n++, info.resolutionY());
            bindText(s, n++, info.cameraFirmware());
            bindText(s, n++, info.cameraLensModel());
            bindText(s, n++, info.cameraMaker());
            bindText(s, n++, info.cameraModel());
            bindText(s, n++, info.colorModel());
            bindNumber(s, n++, info.colorSpace());
            bindNumber(s, n++, info.digitalZoomRatio());
            bindText(s, n++, info.editingSoftware());
            bindNumber(s, n++, info.exposureBias());
            bindNumber(s, n++, info.exposureIndex());
            bindNumber(s, n++, info.exposureMode());
            bindNumber(s, n++, info.exposureProgram());
            bindNumber(s, n++, info.exposureTime());
            bindNumber(s, n++, info.flash());
            bindNumber(s, n++, info.FNumber());
            bindNumber(s, n++, info.focalLength());
            // Lists are flattened to text by the ktitems helpers, and the read part uses their
            // counterparts. A missing list stays NULL instead of becoming an empty text.
            const auto iso = info.ISOSpeedRatings();
            bindText(s, n++,
                     iso ? std::optional(ktitems::catalogTextFromNumberList(*iso)) : std::nullopt);
            const auto keywords = info.keywords();
            bindText(s, n++,
                     keywords ? std::optional(ktitems::catalogTextFromStringList(*keywords))
                              : std::nullopt);
            bindNumber(s, n++, info.lightSource());
            bindNumber(s, n++, info.meteringMode());
            bindNumber(s, n++, info.orientation());
            bindText(s, n++, info.profileName());
            bindNumber(s, n++, info.sceneCaptureType());
            bindNumber(s, n++, info.sensingMethod());
            bindNumber(s, n++, info.whiteBalance());
            bindNumber(s, n++, info.GPSAltitude());
            bindNumber(s, n++, info.GPSAltitudeRef());
            bindNumber(s, n++, info.GPSLatitude());
            bindText(s, n++, info.GPSLatitudeRef());
            bindNumber(s, n++, info.GPSLongitude());
            bindText(s, n++, info.GPSLongitudeRef());
            if (sqlite3_step(s) != SQLITE_DONE) std::abort();
            sqlite3_reset(s);
        }
        if (sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        sqlite3_finalize(insertFile);
        sqlite3_finalize(insertInfo);
    });
    size_t read = 0;
    const double readSeconds = secondsOf([&] {
        sqlite3_stmt *s = prepare(database, kKTCatalogSelectFiles);
        std::vector<FileRow> out;
        out.reserve(rows.files.size());
        while (sqlite3_step(s) == SQLITE_ROW) {
            // The name, type and both dates are dereferenced without a check, so these columns
            // must be filled in every row, as the insert above does.
            out.push_back({sqlite3_column_int64(s, 0), *columnText(s, 1), *columnText(s, 2),
                           sqlite3_column_int64(s, 3), sqlite3_column_int64(s, 4),
                           *columnDate(s, 5), *columnDate(s, 6), sqlite3_column_int64(s, 7),
                           columnInteger(s, 8), columnInteger(s, 9), columnInteger(s, 10)});
        }
        // The first statement is finalized before its variable is reused for the second query, as
        // nothing else would refer to it.
        sqlite3_finalize(s);
        s = prepare(database, kKTCatalogSelectFileInfos);
        std::vector<KTFileInfo> outInfos;
        outInfos.reserve(rows.infos.size());
        while (sqlite3_step(s) == SQLITE_ROW) {
            KTFileInfo info(sqlite3_column_int64(s, 0));
            // Column 0 is the file ID, so the fields start at 1 and end at 38, in the same order
            // as they were bound: the ISO list is parameter 25 there and column 24 here. Each
            // increment sits in its own statement, which keeps the order well defined.
            int i = 1;
            info.setWidth(columnInteger(s, i++));
            info.setHeight(columnInteger(s, i++));
            info.setDateTimeOriginal(columnDate(s, i++));
            info.setDateTimeDigitized(columnDate(s, i++));
            info.setRating(columnInteger(s, i++));
            info.setResolutionX(columnDouble(s, i++));
            info.setResolutionY(columnDouble(s, i++));
            info.setCameraFirmware(columnText(s, i++));
            info.setCameraLensModel(columnText(s, i++));
            info.setCameraMaker(columnText(s, i++));
            info.setCameraModel(columnText(s, i++));
            info.setColorModel(columnText(s, i++));
            info.setColorSpace(columnInteger(s, i++));
            info.setDigitalZoomRatio(columnDouble(s, i++));
            info.setEditingSoftware(columnText(s, i++));
            info.setExposureBias(columnDouble(s, i++));
            info.setExposureIndex(columnDouble(s, i++));
            info.setExposureMode(columnInteger(s, i++));
            info.setExposureProgram(columnInteger(s, i++));
            info.setExposureTime(columnDouble(s, i++));
            info.setFlash(columnInteger(s, i++));
            info.setFNumber(columnDouble(s, i++));
            info.setFocalLength(columnDouble(s, i++));
            const auto iso = columnText(s, i++);
            info.setISOSpeedRatings(iso ? std::optional(ktitems::numberListFromCatalogText(*iso))
                                        : std::nullopt);
            const auto keywords = columnText(s, i++);
            info.setKeywords(keywords ? std::optional(ktitems::stringListFromCatalogText(*keywords))
                                      : std::nullopt);
            info.setLightSource(columnInteger(s, i++));
            info.setMeteringMode(columnInteger(s, i++));
            info.setOrientation(columnInteger(s, i++));
            info.setProfileName(columnText(s, i++));
            info.setSceneCaptureType(columnInteger(s, i++));
            info.setSensingMethod(columnInteger(s, i++));
            info.setWhiteBalance(columnInteger(s, i++));
            info.setGPSAltitude(columnDouble(s, i++));
            info.setGPSAltitudeRef(columnInteger(s, i++));
            info.setGPSLatitude(columnDouble(s, i++));
            info.setGPSLatitudeRef(columnText(s, i++));
            info.setGPSLongitude(columnDouble(s, i++));
            info.setGPSLongitudeRef(columnText(s, i++));
            outInfos.push_back(std::move(info));
        }
        sqlite3_finalize(s);
        read = std::min(out.size(), outInfos.size());
    });
    // Checked outside the measurement: both tables must have delivered enough rows, or the time is
    // not reported.
    if (read != rows.files.size()) std::abort();
    sqlite3_close_v2(database);
    return {write, readSeconds};
}

using benchstats::median;

}  // namespace

int main(int argc, char **argv) {
    int counts = 0;
    // The callback accepts at most two positional arguments, each of which must pass isCount. When
    // an answer comes back, the program ends with it as exit code before any data is built.
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: sqlite_bench [rows] [runs]\n"
            "Writes [rows] catalog file rows (100000) into a copy of the catalog template and\n"
            "reads them back, through the SQLite layer and directly on SQLite's C interface;\n"
            "prints the median rows per second of [runs] runs (5) of each and the ratio.\n",
            {},
            [&](const char *argument) { return ++counts <= 2 && benchusage::isCount(argument); }))
        return *answer;
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    // Built once, outside all measurements, and passed as const to each run, so both sides work
    // from the same rows.
    const Rows rows = makeRows(count);
    // Holds both catalog copies and deletes them with the directory when main returns.
    QTemporaryDir dir;
    std::vector<double> layerWrite, layerRead, directWrite, directRead;
    for (int run = 0; run < runs; ++run) {
        // Alternate the order so that neither side always runs on a warmer cache.
        const auto layer = [&] {
            const auto [w, r] = runLayer(rows, copyTemplate(dir, QStringLiteral("layer.dhlib")));
            layerWrite.push_back(w);
            layerRead.push_back(r);
        };
        const auto direct = [&] {
            const auto [w, r] = runDirect(rows, copyTemplate(dir, QStringLiteral("direct.dhlib")));
            directWrite.push_back(w);
            directRead.push_back(r);
        };
        // Even runs start with the layer, odd runs with the direct side. With 5 runs the layer
        // goes first in runs 0, 2 and 4.
        if (run % 2) {
            direct();
            layer();
        } else {
            layer();
            direct();
        }
    }
    const auto report = [&](const char *what, const std::vector<double> &layer,
                            const std::vector<double> &direct) {
        // Each side gets its own median, so the two times may come from different runs.
        const double l = median(layer), d = median(direct);
        // A row here means one DHFile plus one DHFileInfo. The last figure compares times, not
        // rates, so above 1 the layer is slower: for 100000 rows, 0.5 s against 0.4 s prints
        // 200000 and 250000 rows/s and 1.25x.
        std::printf("%-6s layer %10.0f rows/s   direct %10.0f rows/s   layer/direct time %.2fx\n",
                    what, count / l, count / d, l / d);
    };
    std::printf("%d DHFile + DHFileInfo rows, median of %d runs\n", count, runs);
    report("insert", layerWrite, directWrite);
    report("read", layerRead, directRead);
    return 0;
}
