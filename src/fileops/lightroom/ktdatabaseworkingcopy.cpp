#include "fileops/lightroom/ktdatabaseworkingcopy.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <utility>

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

KTError inUseError(const QUrl &url) {
    return sqliteError(
        kKTSQLiteOpenError, SQLITE_BUSY,
        QStringLiteral(
            "The SQLite database could not be opened because another program is using it."),
        url);
}

// SQLite's own word for a connection whose snapshot another connection has since written over.
KTError changedError(const QUrl &url) {
    return sqliteError(
        kKTSQLiteOpenError, SQLITE_BUSY_SNAPSHOT,
        QStringLiteral("The SQLite database was changed by another program since it was copied."),
        url);
}

std::optional<QString> journalMode(KTSQLiteDatabase &database, KTError *error) {
    std::optional<KTSQLiteResultSet> results =
        database.executeQuery(QStringLiteral("PRAGMA journal_mode"), {}, error);
    if (!results) return std::nullopt;
    std::optional<QString> mode;
    if (results->next(error) == KTSQLResultSetStatus::Row)
        mode = results->stringForColumnIndex(0).toLower();
    results->close();
    return mode;
}

// SQLite's count of the commits other connections made to the database, as this connection last
// read it: it changes whenever another connection, of this process or another, commits.
std::optional<qint64> dataVersion(KTSQLiteDatabase &database, KTError *error) {
    std::optional<KTSQLiteResultSet> results =
        database.executeQuery(QStringLiteral("PRAGMA data_version"), {}, error);
    if (!results) return std::nullopt;
    std::optional<qint64> version;
    if (results->next(error) == KTSQLResultSetStatus::Row)
        version = results->longLongForColumnIndex(0);
    results->close();
    return version;
}

// A database in write-ahead-log mode keeps its last transactions in its "-wal" file until a
// checkpoint copies them into the database, and its readers share a "-shm" index; another program
// may have left both behind when it quit. The copy is made from the database file alone and takes
// its name, and the file is renamed over while this process still holds a connection to it: so
// the log goes into the database first, and the database back to a rollback journal, which SQLite
// keeps only while a transaction writes. Fails, as a database in use, when another program holds
// the database open meanwhile (SQLite changes the mode only for its only connection).
bool leaveWriteAheadLog(KTSQLiteDatabase &database, const QUrl &url, KTError *error) {
    KTError modeError;
    const std::optional<QString> mode = journalMode(database, &modeError);
    if (mode && *mode != QLatin1String("wal")) return true;
    if (mode && setJournalMode(database, QStringLiteral("DELETE"), &modeError)) return true;
    qCWarning(lcFileOps).noquote() << "The log of" << url.toLocalFile()
                                   << "could not be folded into the database:" << modeError;
    ktplatform::setError(error, inUseError(url));
    return false;
}

bool sameFile(const struct stat &status, const ktfileops::KTDatabaseOriginal &original) {
    return status.st_dev == original.device && status.st_ino == original.inode &&
           status.st_size == original.size && status.st_mtim.tv_sec == original.modified.tv_sec &&
           status.st_mtim.tv_nsec == original.modified.tv_nsec;
}

}  // namespace

namespace ktfileops {

bool isOriginalChangedError(const KTError &error) {
    return error.domain() == kKTSQLiteErrorDomain && error.code() == kKTSQLiteOpenError &&
           error.userInfo().value(kKTSQLiteVendorCodeKey).toInt() == SQLITE_BUSY_SNAPSHOT;
}

std::shared_ptr<KTSQLiteDatabase> makeDatabaseWorkingCopy(const QUrl &originalURL,
                                                          const QUrl &copyURL,
                                                          KTDatabaseOriginal *original,
                                                          KTError *error) {
    *original = KTDatabaseOriginal();
    removeDatabaseWorkingCopy(copyURL);

    // Open for writing: a log is folded in through it, and the original's write lock is taken
    // through it before the copy replaces the original.
    const auto source = KTSQLiteDatabase::databaseWithURL(originalURL);
    KTError openError;
    if (!source->openUntrustedForWriting(&openError)) {
        ktplatform::setError(error, namingFile(openError, originalURL));
        return nullptr;
    }
    if (!leaveWriteAheadLog(*source, originalURL, error)) return nullptr;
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

    // The data version, the file's identity and the pages copied are of one moment: while the
    // read transaction lasts, no other connection can commit to the file.
    if (!source->beginTransaction(&copyError)) return fail(namingFile(copyError, originalURL));
    const std::optional<qint64> version = dataVersion(*source, &copyError);
    struct stat status {};
    bool copied = false;
    if (!version) {
        copyError = namingFile(copyError, originalURL);
    } else if (fileSystemCalls()->stat(encodedPath(originalURL).constData(), &status) != 0) {
        copyError = fileError(errno, KTFileAction::Copy, KTFileSide::Source,
                              originalURL.toLocalFile(), copyURL.toLocalFile());
    } else {
        copied = backUp(*source, *copy, &copyError);
    }
    (void)source->rollbackTransaction();
    if (!copied) return fail(copyError);
    if (!checkStructure(*copy, originalURL, &copyError)) return fail(copyError);
    // One transaction per item: keeping the journal file between them spares making and
    // removing it each time. Closing the copy removes it again.
    if (!setJournalMode(*copy, QStringLiteral("PERSIST"), &copyError)) return fail(copyError);

    original->connection = source;
    original->dataVersion = *version;
    original->device = status.st_dev;
    original->inode = status.st_ino;
    original->size = status.st_size;
    original->modified = status.st_mtim;
    return copy;
}

void closeDatabaseWorkingCopy(KTSQLiteDatabase &copy) {
    // Back to a journal that goes with its last transaction: a journal still beside the copy
    // after this is one SQLite could not roll back.
    if (copy.goodConnection()) (void)setJournalMode(copy, QStringLiteral("DELETE"), nullptr);
    copy.close();
}

bool replaceWithDatabaseWorkingCopy(const QUrl &originalURL, const QUrl &copyURL,
                                    KTDatabaseOriginal &original, KTError *error) {
    // Closed whatever happens here: destroying the connection ends its transaction and lock.
    const std::shared_ptr<KTSQLiteDatabase> database = std::exchange(original.connection, nullptr);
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

    // From the check to the rename the original's exclusive lock is held, so no other program
    // commits in between; one that wrote since the copy was made, whatever its journal mode,
    // changed SQLite's data version (or, putting another file in the original's place or
    // writing it without SQLite, the file itself), and its work is kept by leaving the original
    // be. (A program that holds an idle connection to the original in a rollback journal mode
    // holds no lock that tells of it: it goes on with the file renamed over, which is why the
    // writer waits for Lightroom to quit.)
    KTError lockError;
    if (!database || !database->goodConnection() ||
        !database->executeUpdate(QStringLiteral("BEGIN EXCLUSIVE"), {}, &lockError)) {
        qCWarning(lcFileOps).noquote()
            << "The database" << originalPath << "could not be locked:" << lockError;
        ktplatform::setError(error, inUseError(originalURL));
        return false;
    }
    const std::optional<qint64> version = dataVersion(*database, &lockError);
    struct stat lockedStatus {};
    if (!version || *version != original.dataVersion ||
        calls->stat(encodedPath(originalURL).constData(), &lockedStatus) != 0 ||
        !sameFile(lockedStatus, original)) {
        qCWarning(lcFileOps).noquote() << "The database" << originalPath
                                       << "was written while its copy was edited" << lockError;
        // The program that wrote may well have quit since: it is not "using" the file now.
        ktplatform::setError(error, changedError(originalURL));
        return false;
    }
    if (calls->rename(encodedPath(copyURL).constData(), encodedPath(originalURL).constData(), 0) !=
        0)
        return fail(errno, KTFileSide::Destination);
    // The transaction wrote nothing: ending it leaves no journal beside the new file.
    (void)database->rollbackTransaction();
    database->close();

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
