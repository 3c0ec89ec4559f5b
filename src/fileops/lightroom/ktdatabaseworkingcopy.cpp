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

}  // namespace

namespace ktfileops {

std::shared_ptr<KTSQLiteDatabase> makeDatabaseWorkingCopy(const QUrl &originalURL,
                                                          const QUrl &copyURL, KTError *error) {
    removeDatabaseWorkingCopy(copyURL);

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
    if (!copy->openReadOnly(false, &copyError)) return fail(copyError);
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
