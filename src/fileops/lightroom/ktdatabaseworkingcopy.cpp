#include "fileops/lightroom/ktdatabaseworkingcopy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include <sqlite3.h>

#include <QFile>
#include <QFileInfo>

#include "fileops/ktfileerror.h"
#include "fileops/ktfilesystemcalls.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "platform/ktlogging.h"

namespace {

// The files SQLite may keep beside a database.
const char *const kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};

QByteArray encodedPath(const QUrl &url) { return QFile::encodeName(url.toLocalFile()); }

// The database layer's error, naming the file it is about.
KTError namingFile(KTError error, const QUrl &url) {
    if (!error.isNull() && !error.userInfo().contains(kKTURLErrorKey)) {
        QVariantMap userInfo = error.userInfo();
        userInfo.insert(kKTURLErrorKey, url);
        error = KTError(error.domain(), error.code(), userInfo);
    }
    return error;
}

KTError sqliteError(int code, int result, const QString &description, const QUrl &url) {
    return namingFile(
        KTSQLDatabaseLibrary::errorWithCode(code, description, QString(), result,
                                            QString::fromUtf8(sqlite3_errstr(result))),
        url);
}

// An empty file for the copy, readable by its owner only until it takes the original's mode.
bool createEmptyFile(const QUrl &originalURL, const QUrl &copyURL, KTError *error) {
    const auto calls = ktfileops::fileSystemCalls();
    const int fd = calls->open(encodedPath(copyURL).constData(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0 || calls->close(fd) != 0) {
        ktplatform::setError(
            error, ktfileops::fileError(errno, KTFileAction::Copy, KTFileSide::Destination,
                                        originalURL.toLocalFile(), copyURL.toLocalFile()));
        return false;
    }
    return true;
}

// Copies every page of `original` into `copy` in one step.
bool backUp(KTSQLiteDatabase &original, KTSQLiteDatabase &copy, KTError *error) {
    sqlite3_backup *backup =
        sqlite3_backup_init(copy.sqliteHandle(), "main", original.sqliteHandle(), "main");
    if (!backup) {
        ktplatform::setError(
            error,
            namingFile(copy.errorWithCode(kKTSQLiteStepError,
                                          QStringLiteral("The database could not be copied.")),
                       original.url()));
        return false;
    }
    const int stepped = sqlite3_backup_step(backup, -1);
    const int finished = sqlite3_backup_finish(backup);
    if (stepped != SQLITE_DONE || finished != SQLITE_OK) {
        const int result = stepped != SQLITE_DONE ? stepped : finished;
        ktplatform::setError(error, sqliteError(kKTSQLiteStepError, result,
                                                QStringLiteral("The database could not be copied."),
                                                original.url()));
        return false;
    }
    return true;
}

// The backup copies pages as they are: a file cut short comes across with its missing pages
// read as zeros. Checking the copy's structure once keeps such a file from being edited and
// written back as if it were whole.
bool checkStructure(KTSQLiteDatabase &copy, const QUrl &originalURL, KTError *error) {
    KTError queryError;
    std::optional<KTSQLiteResultSet> results =
        copy.executeQuery(QStringLiteral("PRAGMA quick_check(1)"), {}, &queryError);
    bool sound = false;
    if (results) {
        if (results->next(&queryError) == KTSQLResultSetStatus::Row)
            sound = results->stringForColumnIndex(0) == QLatin1String("ok");
        results->close();
    }
    if (sound) return true;
    ktplatform::setError(
        error, queryError.isNull()
                   ? sqliteError(kKTSQLiteOpenError, SQLITE_CORRUPT,
                                 QStringLiteral("The SQLite database is damaged."), originalURL)
                   : namingFile(queryError, originalURL));
    return false;
}

bool setJournalMode(KTSQLiteDatabase &database, const QString &mode, KTError *error) {
    std::optional<KTSQLiteResultSet> results =
        database.executeQuery(QStringLiteral("PRAGMA journal_mode = ") + mode, {}, error);
    if (!results) return false;
    const bool set = results->next(error) == KTSQLResultSetStatus::Row &&
                     results->stringForColumnIndex(0).compare(mode, Qt::CaseInsensitive) == 0;
    results->close();
    return set;
}

// SQLite keeps the last transactions of a database in write-ahead-log mode in its "-wal" file
// until a checkpoint copies them into the database. Another program may have left such a log
// behind when it quit; it belongs to the database as it is now, and would be played back onto
// whatever file takes the database's name later.
bool hasWriteAheadLog(const QUrl &url) {
    struct stat wal {};
    return ktfileops::fileSystemCalls()->lstat(encodedPath(url).append("-wal").constData(), &wal) ==
           0;
}

bool walHasFrames(const QUrl &url) {
    struct stat wal {};
    return ktfileops::fileSystemCalls()->lstat(encodedPath(url).append("-wal").constData(), &wal) ==
               0 &&
           wal.st_size > 0;
}

KTError inUseError(const QUrl &url) {
    return sqliteError(
        kKTSQLiteOpenError, SQLITE_BUSY,
        QStringLiteral(
            "The SQLite database could not be opened because another program is using it."),
        url);
}

// Copies the log of `url` into the database and lets SQLite remove the log and its index, which
// it does when the last connection to the database closes. (An index without a log is stale and
// harmless: the next connection in that mode makes it anew.) Fails, as a database in use, when
// another program holds the database open or writes to it meanwhile.
bool foldInWriteAheadLog(const QUrl &url, KTError *error) {
    const auto database = KTSQLiteDatabase::databaseWithURL(url);
    KTError openError;
    if (!database->openUntrustedForWriting(&openError)) {
        ktplatform::setError(error, namingFile(openError, url));
        return false;
    }
    KTError checkpointError;
    std::optional<KTSQLiteResultSet> results = database->executeQuery(
        QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"), {}, &checkpointError);
    bool folded = false;
    if (results) {
        // One row: busy, frames in the log, frames copied. A database in rollback mode answers
        // 0, -1, -1.
        if (results->next(&checkpointError) == KTSQLResultSetStatus::Row)
            folded = results->longLongForColumnIndex(0) == 0;
        results->close();
    }
    database->close();
    if (!folded || hasWriteAheadLog(url)) {
        qCWarning(lcFileOps).noquote()
            << "The log of" << url.toLocalFile()
            << "could not be folded into the database:" << checkpointError;
        ktplatform::setError(error, inUseError(url));
        return false;
    }
    return true;
}

}  // namespace

namespace ktfileops {

std::shared_ptr<KTSQLiteDatabase> makeDatabaseWorkingCopy(const QUrl &originalURL,
                                                          const QUrl &copyURL, KTError *error) {
    removeDatabaseWorkingCopy(copyURL);

    // The copy is made from the database file alone, and will take its name: the log must be in
    // the file first, and gone.
    if (hasWriteAheadLog(originalURL) && !foldInWriteAheadLog(originalURL, error)) return nullptr;

    const auto original = KTSQLiteDatabase::databaseWithURL(originalURL);
    KTError openError;
    if (!original->openUntrusted(&openError)) {
        ktplatform::setError(error, namingFile(openError, originalURL));
        return nullptr;
    }
    if (!createEmptyFile(originalURL, copyURL, error)) return nullptr;

    auto copy = KTSQLiteDatabase::databaseWithURL(copyURL);
    const auto fail = [&](const KTError &failure) -> std::shared_ptr<KTSQLiteDatabase> {
        ktplatform::setError(error, failure);
        copy->close();
        removeDatabaseWorkingCopy(copyURL);
        return nullptr;
    };
    KTError copyError;
    if (!copy->openUntrustedForWriting(&copyError)) return fail(copyError);
    // The copy is scratch until it replaces the original, which syncs it once.
    if (!copy->executeUpdate(QStringLiteral("PRAGMA synchronous = OFF"), {}, &copyError))
        return fail(copyError);
    if (!backUp(*original, *copy, &copyError)) return fail(copyError);
    original->close();
    if (!checkStructure(*copy, originalURL, &copyError)) return fail(copyError);
    // One transaction per item: keeping the journal file between them spares making and
    // removing it each time. Closing the copy removes it again.
    if (!setJournalMode(*copy, QStringLiteral("PERSIST"), &copyError)) return fail(copyError);
    return copy;
}

void closeDatabaseWorkingCopy(KTSQLiteDatabase &copy) {
    // Back to a journal that goes with its last transaction: a journal still beside the copy
    // after this is one SQLite could not roll back.
    if (copy.goodConnection()) (void)setJournalMode(copy, QStringLiteral("DELETE"), nullptr);
    copy.close();
}

bool replaceWithDatabaseWorkingCopy(const QUrl &originalURL, const QUrl &copyURL, KTError *error) {
    const QString originalPath = originalURL.toLocalFile();
    const QString copyPath = copyURL.toLocalFile();
    const auto calls = ktfileops::fileSystemCalls();
    const auto fail = [&](int errnoValue, KTFileSide side) {
        ktplatform::setError(
            error, fileError(errnoValue, KTFileAction::Move, side, copyPath, originalPath));
        return false;
    };

    // A journal left after the connection closed means a transaction that could not be rolled
    // back: the copy alone is not the database.
    for (const char *suffix : kSidecarSuffixes) {
        struct stat sidecar {};
        if (calls->lstat(encodedPath(copyURL).append(suffix).constData(), &sidecar) == 0 &&
            sidecar.st_size > 0) {
            qCWarning(lcFileOps).noquote()
                << "The working copy" << copyPath << "was left with an unfinished transaction";
            return fail(EIO, KTFileSide::Source);
        }
    }

    // A log beside the original would be played back onto the copy once it has the original's
    // name. One with frames holds what another program wrote since the copy was made, which the
    // copy would lose; an empty one, or an index alone, goes when no other program has the
    // original open.
    if (walHasFrames(originalURL)) {
        qCWarning(lcFileOps).noquote()
            << "The database" << originalPath << "was written while its copy was edited";
        ktplatform::setError(error, inUseError(originalURL));
        return false;
    }
    if (hasWriteAheadLog(originalURL) && !foldInWriteAheadLog(originalURL, error)) return false;

    struct stat originalStatus {};
    if (calls->stat(encodedPath(originalURL).constData(), &originalStatus) != 0)
        return fail(errno, KTFileSide::Destination);
    const int fd = calls->open(encodedPath(copyURL).constData(), O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) return fail(errno, KTFileSide::Source);
    if (calls->fchmod(fd, originalStatus.st_mode & 07777) != 0 || calls->fsync(fd) != 0) {
        const int saved = errno;
        calls->close(fd);
        return fail(saved, KTFileSide::Source);
    }
    if (calls->close(fd) != 0) return fail(errno, KTFileSide::Source);
    if (calls->rename(encodedPath(copyURL).constData(), encodedPath(originalURL).constData(), 0) !=
        0)
        return fail(errno, KTFileSide::Destination);

    // The rename itself lasts once the folder's entry is on the disk; a folder that cannot be
    // synced still holds the new catalog.
    const QByteArray folder = QFile::encodeName(QFileInfo(originalPath).absolutePath());
    const int folderFd = calls->open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (folderFd >= 0) {
        calls->fsync(folderFd);
        calls->close(folderFd);
    }
    return true;
}

void removeDatabaseWorkingCopy(const QUrl &copyURL) {
    if (!copyURL.isLocalFile()) return;
    const auto calls = ktfileops::fileSystemCalls();
    const QByteArray path = encodedPath(copyURL);
    calls->unlink(path.constData());
    for (const char *suffix : kSidecarSuffixes)
        calls->unlink(QByteArray(path).append(suffix).constData());
}

}  // namespace ktfileops
