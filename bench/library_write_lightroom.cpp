/*
 * Times the trashing of 10,000 images in a synthetic Lightroom catalog of 100,000, once through
 * the file manager and once through plain SQLite calls, and prints both rates and their ratio. A
 * master catalog is written once and never edited; each timed run gets its own copy of it under
 * the same working name. The direct run makes a second copy, edits that and renames it over the
 * working catalog. A negative time stands for a failed run and ends the case.
 */
#include "library_write_lightroom.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "benchstats.h"
#include "fileops/ktfilemanager.h"
#include "fileops/kttrashoperation.h"
#include "fileops/lightroom/ktlightroomoperationimpl.h"
#include "support/lightroomfixture.h"

namespace {

// The quotient of the two counts, 10, is the step between trashed images, so the first should stay
// a multiple of the second.
constexpr int kImageCount = 100000;
constexpr int kTrashCount = 10000;
constexpr int kRuns = 3;

// An image of the catalog, as the trash request hands it over.
struct CatalogItem : KTOperationItem {
    // The parameters hide the members of the same name, so std::move takes from the parameter and
    // fills the member.
    CatalogItem(QUrl catalog, qint64 id) : catalog(std::move(catalog)), id(id) {}
    QUrl catalog;
    qint64 id;
    QString operationItemTitle() const override { return QString::number(id); }
    QDateTime operationItemDate() const override { return {}; }
    QString operationFilePath() const override { return {}; }
    QString operationFileName() const override { return {}; }
    QString operationFileType() const override { return {}; }
    std::optional<qint64> operationFileID() const override { return std::nullopt; }
    std::optional<qint64> operationParentLibraryID() const override { return 1; }
    QUrl operationParentLibraryURL() const override { return catalog; }
    QString operationParentLibraryVersion() const override { return QStringLiteral("3.0"); }
    std::optional<qint64> operationLibraryItemVersionID() const override { return id; }
    QString operationLibraryItemVersionUUID() const override { return {}; }
    std::optional<qint64> operationLibraryItemVersionNumber() const override {
        return std::nullopt;
    }
    QString operationLibraryItemUUID() const override { return {}; }
    KTMediaSource operationMediaSource() const override { return KTMediaSource::Lightroom; }
};

using benchstats::median;

// The image ids trashed: every tenth image of the synthetic catalog (whose ids start at 100).
std::vector<qint64> trashedIDs() {
    // Gives 100, 110, 120 and so on up to 100,090.
    std::vector<qint64> ids;
    for (int i = 0; i < kTrashCount; ++i)
        ids.push_back(100 + qint64(i) * (kImageCount / kTrashCount));
    return ids;
}

bool freshCopy(const QString &master, const QString &copy) {
    // QFile::copy refuses to overwrite, hence the removal. Its result is ignored because on the
    // first run there is nothing to remove; a file that could not be removed makes the copy fail
    // instead.
    QFile::remove(copy);
    return QFile::copy(master, copy);
}

// Seconds to trash the items through the file manager; negative when not all were done.
double trashThroughFileManager(const QString &catalogPath) {
    const QUrl url = QUrl::fromLocalFile(catalogPath);
    KTOperationItemList items;
    for (qint64 id : trashedIDs()) items.push_back(std::make_shared<CatalogItem>(url, id));
    KTFileManager manager;
    // Empty until the completion callback has run, which is what the wait below looks for; a plain
    // 0 could not be told from a finished run that did no item. The callback writes it through a
    // reference, so the function must not return earlier.
    std::optional<size_t> processed;
    QElapsedTimer timer;
    timer.start();
    manager.asyncMoveItemsToTrash(
        items, [&](const KTOperationItemList &done) { processed = done.size(); });
    while (!processed) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const double seconds = timer.nsecsElapsed() / 1e9;
    return *processed == items.size() ? seconds : -1.0;
}

// The same work written directly: cp of the catalog, the same statements per item on SQLite's
// C interface (each prepared once), one sync and a rename.
double trashDirectly(const QString &master, const QString &catalogPath) {
    // Placed beside the catalog so that the rename at the end stays within one file system.
    const QString copy = catalogPath + QStringLiteral(".work");
    QElapsedTimer timer;
    timer.start();
    // The copy is part of the measured time. A cp that cannot be started also gives a value other
    // than 0.
    if (QProcess::execute(QStringLiteral("cp"), {master, copy}) != 0) return -1.0;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(copy).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return -1.0;
    // The same settings as the working copy: no sync per transaction, the journal kept.
    sqlite3_exec(db, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = PERSIST", nullptr, nullptr, nullptr);
    const char *const texts[] = {
        "SELECT count(*) AS result FROM Adobe_images WHERE id_local = ?",
        "SELECT count(*) AS result FROM AgLibraryCollectionImage WHERE image = ? AND "
        "collection = ?",
        "INSERT INTO AgLibraryCollectionImage VALUES (?, ?, ?, 0.0, NULL)",
        "UPDATE Adobe_variablesTable SET value = ? WHERE name = 'Adobe_entityIDCounter'",
        "UPDATE Adobe_images SET pick = -1.0 WHERE id_local = ?",
    };
    // A statement that fails to prepare stays null. Stepping it then gives an error code instead
    // of a row or SQLITE_DONE, which turns ok false below.
    sqlite3_stmt *statements[5] = {};
    for (int i = 0; i < 5; ++i) sqlite3_prepare_v2(db, texts[i], -1, &statements[i], nullptr);
    const qint64 trash = 1;
    // Must equal the Adobe_entityIDCounter that lightroomTrashCase puts in the catalog, since it
    // is not read from there.
    qint64 entity = 200000;
    bool ok = true;
    for (qint64 id : trashedIDs()) {
        sqlite3_bind_int64(statements[0], 1, id);
        sqlite3_bind_int64(statements[1], 1, id);
        sqlite3_bind_int64(statements[1], 2, trash);
        for (int i = 0; i < 2; ++i) {
            // A count(*) query gives exactly one row even when it counts 0, so this checks that
            // the query ran, not that the image was found.
            ok &= sqlite3_step(statements[i]) == SQLITE_ROW;
            sqlite3_reset(statements[i]);
        }
        sqlite3_exec(db, "BEGIN DEFERRED", nullptr, nullptr, nullptr);
        // Raised before use, so the new collection row and the stored counter get the same number:
        // 200,001 for the first item and 210,000 for the last.
        ++entity;
        sqlite3_bind_int64(statements[2], 1, entity);
        sqlite3_bind_int64(statements[2], 2, trash);
        sqlite3_bind_int64(statements[2], 3, id);
        sqlite3_bind_int64(statements[3], 1, entity);
        sqlite3_bind_int64(statements[4], 1, id);
        for (int i = 2; i < 5; ++i) {
            // These three change data and return no rows, so success is SQLITE_DONE here and not
            // SQLITE_ROW as above.
            ok &= sqlite3_step(statements[i]) == SQLITE_DONE;
            sqlite3_reset(statements[i]);
        }
        ok &= sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    for (sqlite3_stmt *statement : statements) sqlite3_finalize(statement);
    // Leaving the PERSIST mode deletes the journal file, which would otherwise stay behind under
    // the working name after the rename.
    sqlite3_exec(db, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    QFile file(copy);
    // The one sync of the run, as the transactions were not synced. It comes before the rename, so
    // that the catalog's name is not given to data that has yet to reach the disk.
    ok &= file.open(QIODevice::ReadWrite) && ::fsync(file.handle()) == 0;
    file.close();
    // The C function replaces an existing target in one step, whereas QFile::rename refuses when
    // the target exists.
    ok &= ::rename(QFile::encodeName(copy).constData(),
                   QFile::encodeName(catalogPath).constData()) == 0;
    const double seconds = timer.nsecsElapsed() / 1e9;
    return ok ? seconds : -1.0;
}

}  // namespace

int lightroomTrashCase() {
    // Done once, ahead of the first run through the file manager.
    ktfileops::registerLightroomOperationImpl();
    QTemporaryDir folder;
    lightroomfixture::Catalog catalog = lightroomfixture::syntheticCatalog(
        QDir(folder.path()).filePath(QStringLiteral("Photos")), kImageCount, 2000);
    // The starting value the baseline counts on from; change both together.
    catalog.variables = {{QStringLiteral("Adobe_entityIDCounter"), 200000.0}};
    const QString master =
        lightroomfixture::writeCatalog(folder.path(), QStringLiteral("Master"), catalog);
    if (master.isEmpty()) {
        std::fprintf(stderr, "could not write the catalog\n");
        return 1;
    }
    const QString work = QDir(folder.path()).filePath(QStringLiteral("Work.lrcat"));
    std::vector<double> ours, direct;
    for (int run = 0; run < kRuns; ++run) {
        if (!freshCopy(master, work)) return 1;
        const double seconds = trashThroughFileManager(work);
        // The file manager has already trashed images in the working catalog, so the baseline gets
        // an untouched one to replace.
        if (!freshCopy(master, work)) return 1;
        const double baseline = trashDirectly(master, work);
        if (seconds <= 0 || baseline <= 0) {
            std::fprintf(stderr, "run %d failed\n", run);
            return 1;
        }
        ours.push_back(kTrashCount / seconds);
        direct.push_back(kTrashCount / baseline);
    }
    const double oursMedian = median(ours), directMedian = median(direct);
    std::printf("Lightroom trash, %d of %d images (%lld bytes), median of %d:\n", kTrashCount,
                kImageCount, qlonglong(QFileInfo(master).size()), kRuns);
    std::printf("  file manager:               %9.0f items/s\n", oursMedian);
    std::printf("  cp + direct SQLite baseline: %9.0f items/s\n", directMedian);
    std::printf("  ratio (ours / baseline):     %9.2f\n", oursMedian / directMedian);
    // The result also depends on speed: below 1,000 items per second, which is more than 10 s for
    // the 10,000 images, the case answers 1 even though every run succeeded.
    return oursMedian >= 1000 ? 0 : 1;
}
