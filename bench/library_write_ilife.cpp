// Trashes 10,000 items of a synthetic Aperture 3.3 library of 100,000 versions (projects of 100,
// ten albums, every version in a stack, the uuid indexes a real library carries) through
// KTILifeOperationImpl, one transaction per item as the application does, against the same
// statements prepared once and run directly on SQLite.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include "benchstats.h"
#include "fileops/ilife/ktilifeoperationimpl.h"
#include "fileops/kttrashoperation.h"
#include "library_write_cases.h"
#include "support/ilifefixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The first count should stay a multiple of the second: their quotient, 10 here, is the step
// between trashed versions, and it is an integer division.
constexpr int kVersions = 100000;
constexpr int kTrashed = 10000;

using benchstats::median;

// Answers the package's path and stores the path of its Library.apdb in database. When writing
// fails the answer is empty and database is left as it was.
QString writeLibrary(const QString &folder, QString *database) {
    ilifefixture::Library library = ilifefixture::emptyLibrary(ilifefixture::Kind::Aperture, "3.3");
    // The baseline's statements look versions up by uuid, and without an index each lookup would
    // have to scan up to 100,000 rows.
    library.uuidIndexes = true;
    const int projects = kVersions / 100;
    // The closing 100 is the number of versions each project really holds, 100,000 spread over
    // 1,000 projects.
    for (int p = 0; p < projects; ++p)
        library.folders.append({1000 + p,
                                QStringLiteral("project%1").arg(p),
                                2,
                                QStringLiteral("Project %1").arg(p),
                                "AllProjectsItem",
                                {},
                                {},
                                0,
                                0,
                                100});
    // The last value matches the links made below: every tenth of 100,000 versions is 10,000
    // links, shared by ten albums, so 1,000 each.
    for (int a = 0; a < 10; ++a)
        library.albums.append({100 + a, QStringLiteral("album%1").arg(a),
                               QStringLiteral("Album %1").arg(a), "TopLevelAlbums", 1, 3, 0, 0,
                               kVersions / 100});
    library.masters.reserve(kVersions);
    library.versions.reserve(kVersions);
    for (int i = 0; i < kVersions; ++i) {
        const qint64 id = 10000 + i;
        const QString project = QStringLiteral("project%1").arg(i / 100);
        library.masters.append({id,
                                QStringLiteral("m%1").arg(i),
                                QStringLiteral("IMG_%1.JPG").arg(i),
                                project,
                                {},
                                QStringLiteral("IMG_%1.JPG").arg(i),
                                "IMGT",
                                0,
                                QStringLiteral("2012/IMG_%1.JPG").arg(i),
                                {}});
        ilifefixture::Version version;
        version.modelID = id;
        version.uuid = QStringLiteral("v%1").arg(i);
        version.masterID = id;
        version.masterUUID = QStringLiteral("m%1").arg(i);
        version.projectUUID = project;
        // Two neighbours share a stack: versions 0 and 1 are in s0, versions 2 and 3 in s1. As
        // only every tenth version is trashed, a stack loses at most one of its two members.
        version.stackUUID = QStringLiteral("s%1").arg(i / 2);
        library.versions.append(version);
        library.stackContents.append({version.stackUUID, version.uuid});
        // These are the same versions that trashedVersions picks, so every trashed item also has
        // an album link and an album count to update. Version 230 gives 230 / 10 % 10 = 3, so
        // album 103.
        if (i % 10 == 0) library.albumVersions.append({100 + i / 10 % 10, id});
    }
    const QString path = folder + QStringLiteral("/Bench.aplibrary");
    if (!ilifefixture::writeLibrary(path, library)) return {};
    *database = ilifefixture::databasePath(path, library, QStringLiteral("Library.apdb"));
    return path;
}

// Every tenth version, as (uuid, id).
std::vector<std::pair<QString, qint64>> trashedVersions() {
    std::vector<std::pair<QString, qint64>> versions;
    for (int i = 0; i < kTrashed; ++i) {
        // For i = 3 the step of 10 gives n = 30, so uuid v30 and id 10030. Both patterns must stay
        // equal to those in writeLibrary, or the edits would find no rows.
        const int n = i * (kVersions / kTrashed);
        versions.emplace_back(QStringLiteral("v%1").arg(n), 10000 + n);
    }
    return versions;
}

// The least an item must tell the writer: its uuid and id vary, the library's id, version and
// source are fixed, and the rest is empty. The version text has to agree with the "3.3" the
// library is written with.
struct BenchItem : KTOperationItem {
    QString uuid;
    qint64 id = 0;
    QString operationItemTitle() const override { return uuid; }
    QDateTime operationItemDate() const override { return {}; }
    QString operationFilePath() const override { return {}; }
    QString operationFileName() const override { return {}; }
    QString operationFileType() const override { return {}; }
    std::optional<qint64> operationFileID() const override { return {}; }
    std::optional<qint64> operationParentLibraryID() const override { return 1; }
    QUrl operationParentLibraryURL() const override { return {}; }
    QString operationParentLibraryVersion() const override { return QStringLiteral("3.3"); }
    std::optional<qint64> operationLibraryItemVersionID() const override { return id; }
    QString operationLibraryItemVersionUUID() const override { return uuid; }
    std::optional<qint64> operationLibraryItemVersionNumber() const override { return 1; }
    QString operationLibraryItemUUID() const override { return {}; }
    KTMediaSource operationMediaSource() const override { return KTMediaSource::Aperture; }
};

// Seconds to trash the items through the writer; -1 when an item failed.
double trashWithWriter(const QString &package) {
    // The implementation is given this operation by reference, so it is held here until the
    // function returns, after the thread has been joined.
    auto operation = std::make_shared<KTTrashOperation>();
    auto context = std::make_shared<KTFileOperationContext>();
    context->source = KTMediaSource::Aperture;
    context->libraryURL = QUrl::fromLocalFile(package);
    KTILifeOperationImpl impl(context, *operation);
    KTOperationItemList items;
    for (const auto &[uuid, id] : trashedVersions()) {
        auto item = std::make_shared<BenchItem>();
        item->uuid = uuid;
        item->id = id;
        items.push_back(item);
    }
    // Counted through a reference by the error handler and read only after the join, so it needs
    // no lock. The handler answers Skip, but a single failure is enough to turn the whole result
    // into -1.
    int failed = 0;
    impl.setErrorHandler([&](const auto &, const QString &, const KTError &) {
        ++failed;
        return int(KTResolveAction::Skip);
    });
    impl.setProgressHandler([](const auto &, const QString &, bool) { return false; });
    // Stays at -1 when the start or the finish step answers false, because the thread then returns
    // before it sets a time.
    double seconds = -1;
    // The wait for the photo applications runs off the GUI thread, as on the file manager's queue.
    std::thread([&] {
        // The clock covers the start and finish steps as well as the items, just as the baseline's
        // time runs from opening the database to closing it.
        const auto start = Clock::now();
        if (!impl.startMoveToTrashWithContext(*context)) return;
        impl.moveToTrashItems(items);
        if (!impl.finishMoveToTrashWithContext(*context)) return;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }).join();
    return failed ? -1 : seconds;
}

// The same edits on SQLite's C interface, statements prepared once.
double trashWithSQLite(const QString &database) {
    sqlite3 *db = nullptr;
    const auto start = Clock::now();
    if (sqlite3_open_v2(database.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must still be closed.
        // Closing a null one does nothing.
        sqlite3_close(db);
        return -1;
    }
    // Done once, in a transaction of its own, before the first item.
    bool ok = sqlite3_exec(db,
                           "BEGIN; DELETE FROM RKVersion_RidIndexes; DELETE FROM "
                           "RKMaster_RidIndexes; COMMIT",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    // The order matters to the loop below, which binds by position: the statement at index 5, the
    // album update, takes the version's numeric id, and the other six take its uuid. A statement
    // added before it means changing that index too.
    const char *sql[] = {
        "SELECT isInTrash FROM RKVersion WHERE uuid = ?",
        "SELECT isInTrash FROM RKVersion WHERE masterUuid IN (SELECT masterUuid FROM RKVersion "
        "WHERE uuid = ?) AND versionNumber <> 1 AND versionNumber <> 0",
        "UPDATE RKVersion SET isInTrash = 1, stackUuid = NULL WHERE masterUuid IN (SELECT "
        "masterUuid FROM RKVersion WHERE uuid = ?)",
        "UPDATE RKMaster SET isInTrash = 1 WHERE uuid IN (SELECT masterUuid FROM RKVersion WHERE "
        "uuid = ?)",
        "UPDATE RKFolder SET versionCount = versionCount - 1 WHERE uuid IN (SELECT projectUuid "
        "FROM RKVersion WHERE uuid = ?)",
        "UPDATE RKAlbum SET versionCount = versionCount - 1 WHERE modelId IN (SELECT albumId FROM "
        "RKAlbumVersion WHERE versionId = ?)",
        "DELETE FROM RKStackContent WHERE versionUuid = ?",
    };
    std::vector<sqlite3_stmt *> statements;
    for (const char *text : sql) {
        // Stays null once anything has failed, and is stored all the same. Finalizing a null
        // statement does nothing, so the clean-up needs no check.
        sqlite3_stmt *statement = nullptr;
        ok = ok && sqlite3_prepare_v2(db, text, -1, &statement, nullptr) == SQLITE_OK;
        statements.push_back(statement);
    }
    for (const auto &[uuid, id] : trashedVersions()) {
        if (!ok) break;
        // SQLITE_STATIC tells SQLite to keep the pointer without copying the text, so these bytes
        // have to live until the item's last statement has been stepped.
        const QByteArray utf8 = uuid.toUtf8();
        ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
        for (size_t s = 0; s < statements.size() && ok; ++s) {
            if (s == 5)
                sqlite3_bind_int64(statements[s], 1, id);
            else
                sqlite3_bind_text(statements[s], 1, utf8.constData(), int(utf8.size()),
                                  SQLITE_STATIC);
            int status;
            // Rows are read and thrown away, since only the work of fetching them counts. Whatever
            // ends the loop other than SQLITE_DONE, such as a busy database, is an error.
            while ((status = sqlite3_step(statements[s])) == SQLITE_ROW) {
            }
            ok = status == SQLITE_DONE;
            // A statement must be reset before it can take the next item's value; binding to one
            // that is still running is refused.
            sqlite3_reset(statements[s]);
        }
        // After a failed statement there is no commit. The transaction stays open until the
        // connection is closed, which rolls it back.
        ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    // Finalized before the close, because sqlite3_close refuses a connection that still has
    // statements.
    for (sqlite3_stmt *statement : statements) sqlite3_finalize(statement);
    sqlite3_close(db);
    return ok ? std::chrono::duration<double>(Clock::now() - start).count() : -1;
}

}  // namespace

// Writes the library once, then in each round times the writer and the baseline. Until the rounds
// begin ok is still false, so the early returns report a failure.
LibraryWriteFigures aperture3TrashCase(int rounds, const QString &parent) {
    LibraryWriteFigures figures;
    figures.name = QStringLiteral("Aperture 3.3 trash");
    figures.itemCount = kTrashed;
    // The path is only a prefix: QTemporaryDir adds a random ending, and removes the folder with
    // everything in it on return.
    QTemporaryDir folder(parent.isEmpty() ? QDir::tempPath() + QStringLiteral("/library_write")
                                          : parent + QStringLiteral("/library_write"));
    QString database;
    const QString package = writeLibrary(folder.path(), &database);
    if (package.isEmpty()) return figures;
    // Writing 100,000 versions is the slow part, so the untouched database is set aside and copied
    // back before each run. Only this file is restored, not the rest of the package.
    const QString pristine = database + QStringLiteral(".pristine");
    if (!QFile::copy(database, pristine)) return figures;
    // QFile::copy does not overwrite, so the used database has to be removed first.
    const auto restore = [&] { return QFile::remove(database) && QFile::copy(pristine, database); };

    std::vector<double> writer, baseline;
    figures.ok = true;
    // Side by side: each round runs both on a fresh copy of the same database.
    for (int round = 0; round < rounds && figures.ok; ++round) {
        // Each step runs only if those before it worked. A failed round still adds a meaningless
        // rate to the lists, but the check after the loop returns before either list is used.
        figures.ok = restore();
        const double ours = figures.ok ? trashWithWriter(package) : -1;
        figures.ok = figures.ok && ours > 0 && restore();
        const double theirs = figures.ok ? trashWithSQLite(database) : -1;
        figures.ok = figures.ok && theirs > 0;
        // Turns seconds into a rate: 10,000 items in 4 s are 2,500 items per second.
        writer.push_back(kTrashed / ours);
        baseline.push_back(kTrashed / theirs);
    }
    if (!figures.ok) return figures;
    figures.itemsPerSecond = median(writer);
    figures.baselineItemsPerSecond = median(baseline);
    return figures;
}
