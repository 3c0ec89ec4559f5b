#include "items/ktdatabase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include "foundation/ktsqlitedatabase.h"
#include "items/ktdatabase_p.h"
#include "items/ktdatabasepages.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "platform/ktlogging.h"

// Replacing the catalog file with a successor made whole beside it.

namespace {

// Sidecar files of an SQLite database. A hot journal left beside a catalog that is moved aside
// must go with it: left behind, SQLite would roll it back into the successor put in its place.
const char *const kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};
constexpr int kKeptBrokenCatalogs = 2;
// A moved-aside catalog may hold the only copy of the user's list (one start that could not use
// it, then a few more starts): beyond the newest two, one is deleted only once it is this old.
constexpr int kKeptBrokenCatalogDays = 30;
// A successor that a crash left unfinished is litter once no replacement can still be writing
// it: no connection holds it, and none has written it for a minute (a replacement holds no lock
// on it while it copies the template into it, nor while it renames it into place, each a moment).
constexpr int kLeftoverSuccessorSeconds = 60;

std::function<void(KTDatabase::ReplaceStep)> s_replaceStepHook;
std::function<void()> s_freeListCheckHook;

void reachedStep(KTDatabase::ReplaceStep step) {
    if (s_replaceStepHook) s_replaceStepHook(step);
}

QString brokenCatalogPrefix(const QString &path) { return path + QStringLiteral(".broken-"); }

bool existsUnfollowed(const QString &path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// So that a rename in the folder outlasts a power cut, not only a crash of the program.
void syncFolder(const QString &folder) {
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

// When a catalog was moved aside, from the name it was given then (after `prefixLength`
// characters): "<yyyyMMdd-HHmmss>", or "<yyyyMMdd-HHmmss>-<n>" for the n-th of one second.
// Nothing for any other name: a file named so by someone else (or by hand) tells no time.
struct MovedAside {
    QDateTime time;
    qint64 number = 1;
    QString name;
    bool operator<(const MovedAside &other) const {
        return std::tie(time, number) < std::tie(other.time, other.number);
    }
};

std::optional<MovedAside> movedAsideTime(const QString &name, qsizetype prefixLength) {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{8})-(\\d{6})(?:-([1-9]\\d{0,8}))?$"));
    const QRegularExpressionMatch match = pattern.match(name.mid(prefixLength));
    if (!match.hasMatch()) return std::nullopt;
    const QDate date = QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(match.captured(2), QStringLiteral("HHmmss"));
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    MovedAside movedAside{QDateTime(date, time, QTimeZone::utc()), 1, name};
    if (match.hasCaptured(3)) movedAside.number = match.captured(3).toLongLong();
    return movedAside;
}

// Removes the moved-aside catalogs beyond the newest two that were moved aside more than 30
// days ago.
void pruneMovedAsideCatalogs(const QString &path) {
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    const QString prefix = info.fileName() + QStringLiteral(".broken-");
    // Ours only, by the time in their names: a name without one never takes the place of one of
    // the newest, and is never deleted. A sidecar's name is of another form: it goes only with
    // its catalog.
    std::vector<MovedAside> broken;
    for (const QString &name : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files)) {
        if (std::optional<MovedAside> movedAside = movedAsideTime(name, prefix.size()))
            broken.push_back(std::move(*movedAside));
    }
    std::sort(broken.begin(), broken.end());
    const QDateTime deletable = QDateTime::currentDateTimeUtc().addDays(-kKeptBrokenCatalogDays);
    for (size_t i = 0; i + kKeptBrokenCatalogs < broken.size(); ++i) {
        if (broken[i].time > deletable) continue;
        folder.remove(broken[i].name);
        for (const char *suffix : kSidecarSuffixes)
            folder.remove(broken[i].name + QLatin1String(suffix));
    }
}

// Whether a connection of any process holds SQLite's lock on the database at `path`: it does
// from the first read of a transaction to its end. Only for a file no connection of this process
// has open, since closing any descriptor of a file drops the locks this process holds on it.
bool isLockedBySQLite(const QString &path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (descriptor < 0) return false;
    // SQLite's lock bytes in a rollback-journal database: pending, reserved and shared.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;
    lock.l_len = 2 + 510;
    // An open file description lock conflicts with the locks of every process, this one too.
    const bool locked = ::fcntl(descriptor, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(descriptor);
    return locked;
}

// Gives the catalog at `path` its moved-aside name `target` as a second name, or moves it there
// where the file system has no hard links (or it is a folder): false when neither worked, with
// errno telling why.
bool giveMovedAsideName(const QByteArray &path, const QByteArray &target, bool *linked) {
    *linked = ::link(path.constData(), target.constData()) == 0;
    if (*linked) return true;
    if (errno == EEXIST) return false;
    return ::rename(path.constData(), target.constData()) == 0;
}

}  // namespace

void KTDatabase::setReplaceStepHookForTesting(std::function<void(ReplaceStep)> hook) {
    s_replaceStepHook = std::move(hook);
}

void KTDatabase::setFreeListCheckHookForTesting(std::function<void()> hook) {
    s_freeListCheckHook = std::move(hook);
}

QString KTDatabase::makeSuccessor(const QString &path, KTError *error) {
    QFile source(templatePath());
    if (!source.open(QIODevice::ReadOnly)) {
        ktplatform::setError(
            error, KTError::withDescription(kKTCocoaErrorDomain, kKTFileReadNoSuchFileError,
                                            source.errorString()));
        return QString();
    }
    const QByteArray bytes = source.readAll();
    // mkstemp makes a new file and nothing else: no link or FIFO put under the name is followed.
    QByteArray name = QFile::encodeName(path + QStringLiteral(".new-XXXXXX"));
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) {
        ktplatform::setError(error, KTError::fromErrno(errno, QFileInfo(path).absolutePath()));
        return QString();
    }
    const QString successor = QFile::decodeName(name);
    // A catalog copied into place is the user's to read and write, and others' to read.
    bool written = ::fchmod(descriptor, 0644) == 0;
    for (qsizetype offset = 0; written && offset < bytes.size();) {
        const ssize_t count =
            ::write(descriptor, bytes.constData() + offset, size_t(bytes.size() - offset));
        if (count < 0 && errno == EINTR) continue;
        written = count > 0;
        offset += count;
    }
    written = written && ::fsync(descriptor) == 0;
    const int failure = errno;
    ::close(descriptor);
    if (!written) {
        ::unlink(name.constData());
        ktplatform::setError(error, KTError::fromErrno(failure ? failure : EIO, successor));
        return QString();
    }
    return successor;
}

bool KTDatabase::putSuccessorInPlace(const QString &path, const QString &successor,
                                     QString *movedTo, KTError *error) {
    const QByteArray catalog = QFile::encodeName(path);
    QString target;
    bool linked = false;
    std::vector<const char *> movedSidecars;
    // The catalog stays where it was, under its one name, with its sidecars.
    const auto keepCatalogInPlace = [&] {
        if (target.isEmpty()) return;
        for (const char *suffix : movedSidecars)
            ::rename(QFile::encodeName(target + QLatin1String(suffix)).constData(),
                     QFile::encodeName(path + QLatin1String(suffix)).constData());
        if (linked)
            ::unlink(QFile::encodeName(target).constData());
        else
            ::rename(QFile::encodeName(target).constData(), catalog.constData());
    };
    reachedStep(ReplaceStep::SuccessorWritten);
    if (existsUnfollowed(path)) {
        // A second name first: until the successor takes its place, the catalog's own name still
        // holds it, so a crash leaves it to be replaced again at the next start.
        const QString stamp =
            QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
        for (int n = 1;; ++n) {
            target = brokenCatalogPrefix(path) + stamp;
            if (n > 1) target += QLatin1Char('-') + QString::number(n);
            if (existsUnfollowed(target)) continue;
            if (giveMovedAsideName(catalog, QFile::encodeName(target), &linked)) break;
            if (errno != EEXIST) {
                ktplatform::setError(error, KTError::fromErrno(errno, path));
                return false;
            }
        }
        for (const char *suffix : kSidecarSuffixes) {
            const QByteArray sidecar = QFile::encodeName(path + QLatin1String(suffix));
            if (!existsUnfollowed(QFile::decodeName(sidecar))) continue;
            if (::rename(sidecar.constData(),
                         QFile::encodeName(target + QLatin1String(suffix)).constData()) == 0) {
                movedSidecars.push_back(suffix);
                continue;
            }
            // Left beside the successor, a hot journal would be played back into it.
            const int failure = errno;
            keepCatalogInPlace();
            ktplatform::setError(error, KTError::fromErrno(failure, QFile::decodeName(sidecar)));
            return false;
        }
        reachedStep(ReplaceStep::MovedAside);
    }
    if (::rename(QFile::encodeName(successor).constData(), catalog.constData()) != 0) {
        const int failure = errno;
        keepCatalogInPlace();
        ktplatform::setError(error, KTError::fromErrno(failure, path));
        return false;
    }
    syncFolder(QFileInfo(path).absolutePath());
    reachedStep(ReplaceStep::Replaced);
    if (!target.isEmpty()) {
        qCWarning(lcItems).noquote() << "The catalog was moved aside to" << target;
        *movedTo = target;
    }
    pruneMovedAsideCatalogs(path);
    removeLeftoverSuccessors(path);
    return true;
}

void KTDatabase::removeLeftoverSuccessors(const QString &path) {
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    // The names mkstemp gives, and the sidecars SQLite writes beside them.
    const QRegularExpression successor(
        QLatin1Char('^') + QRegularExpression::escape(info.fileName()) +
        QStringLiteral("(\\.new-[A-Za-z0-9]{6})(-journal|-wal|-shm)?$"));
    const QDateTime leftover = QDateTime::currentDateTimeUtc().addSecs(-kLeftoverSuccessorSeconds);
    for (const QFileInfo &entry :
         folder.entryInfoList({info.fileName() + QStringLiteral(".new-*")}, QDir::Files)) {
        const QRegularExpressionMatch match = successor.match(entry.fileName());
        if (!match.hasMatch() || entry.lastModified() >= leftover) continue;
        // A sidecar goes with its database: never while a connection holds that.
        const QString database = folder.filePath(info.fileName() + match.captured(1));
        if (isLockedBySQLite(database)) continue;
        if (folder.remove(entry.fileName()))
            qCInfo(lcItems).noquote() << "Removed a leftover new catalog:" << entry.filePath();
    }
}

void KTDatabase::removeSuccessor(const QString &successor) {
    QFile::remove(successor);
    for (const char *suffix : kSidecarSuffixes) QFile::remove(successor + QLatin1String(suffix));
}

bool KTDatabase::rebuildFreeListFoundDamaged() {
    bool seenInPages = false;
    {
        std::scoped_lock connection(m_connectionMutex);
        // Only a catalog open for writing is rebuilt.
        if (!m_statements || !m_database->goodConnection()) return true;
        // A log that another program keeps from the file may hold the pages SQLite reads: then
        // the file's pages tell nothing, and SQLite's check is asked alone.
        if (ktitems::checkpointLogIntoFile(*m_database)) {
            if (!ktitems::freeListLooksDamaged(*m_database)) return true;
            seenInPages = true;
        }
    }
    if (seenInPages && s_freeListCheckHook) s_freeListCheckHook();
    return rebuildDamagedFreeList(seenInPages) != FreeListRebuild::NotRebuilt;
}

namespace {

// Whether SQLite's check of each table by itself (its b-tree and its indexes' b-trees, without
// the list of free pages) finds damage, or can't be run.
bool tablesCheckFindsDamage(KTSQLiteDatabase &database) {
    KTError error;
    QStringList tables;
    {
        std::optional<KTSQLiteResultSet> rows = database.executeQuery(
            QStringLiteral("SELECT name FROM sqlite_schema WHERE type = 'table'"), {}, &error);
        if (!rows) return true;
        KTSQLResultSetStatus status;
        while ((status = rows->next(&error)) == KTSQLResultSetStatus::Row)
            tables.append(rows->stringForColumnIndex(0));
        rows->close();
        if (status == KTSQLResultSetStatus::Error) return true;
    }
    for (const QString &table : tables) {
        std::optional<KTSQLiteResultSet> rows = database.executeQuery(
            QStringLiteral("PRAGMA quick_check(\"%1\")")
                .arg(QString(table).replace(QLatin1Char('"'), QStringLiteral("\"\""))),
            {}, &error);
        if (!rows) return true;
        KTSQLResultSetStatus status;
        bool damaged = false;
        while ((status = rows->next(&error)) == KTSQLResultSetStatus::Row)
            damaged = damaged || rows->stringForColumnIndex(0) != QLatin1String("ok");
        rows->close();
        if (damaged || status == KTSQLResultSetStatus::Error) return true;
    }
    return false;
}

}  // namespace

KTDatabase::FreeListRebuild KTDatabase::rebuildDamagedFreeList(bool seenInPages) {
    std::scoped_lock connection(m_connectionMutex);
    // Nothing can be written: the damage seen waits for a replacement.
    if (!m_database->goodConnection())
        return seenInPages ? FreeListRebuild::NotRebuilt : FreeListRebuild::NotDamaged;
    // Which pages the list holds is read from the file only where the file holds what SQLite
    // reads (not from a WAL log that could not be copied into it).
    const bool pagesSeen = seenInPages || ktitems::checkpointLogIntoFile(*m_database);
    const std::unordered_set<qint64> onFreeList =
        pagesSeen ? ktitems::pagesOnFreeList(*m_database) : std::unordered_set<qint64>();
    // What SQLite says of a list of free pages that is damaged: the list itself, and the pages
    // it no longer holds, which nothing else uses either. Any word of a table's pages is damage
    // that rows may share.
    static const QRegularExpression freeListOnly(
        QStringLiteral(
            "^(\\*\\*\\* in database main \\*\\*\\*|.*freelist.*|Page \\d+:? (is )?never "
            "used)$"),
        QRegularExpression::CaseInsensitiveOption);
    // The check reads the list first: a page that the list names and a table uses too is told
    // of where the table meets it, and what lies beneath it there goes unchecked. Where the
    // list's pages can't be read, any page told of twice may be one it names: the tables,
    // checked without the list, then tell whether they are sound.
    static const QRegularExpression secondReference(
        QStringLiteral("(^|: )2nd reference to page (\\d+)$"));
    std::unordered_set<qint64> sharedWithTables;
    bool freeListDamaged = false;
    bool elsewhere = false;
    KTError error;
    KTSQLResultSetStatus status = KTSQLResultSetStatus::Error;
    if (std::optional<KTSQLiteResultSet> rows =
            m_database->executeQuery(QStringLiteral("PRAGMA quick_check"), {}, &error)) {
        while ((status = rows->next(&error)) == KTSQLResultSetStatus::Row) {
            for (const QString &line : rows->stringForColumnIndex(0).split(QLatin1Char('\n'))) {
                const QRegularExpressionMatch shared = secondReference.match(line);
                if (freeListOnly.match(line).hasMatch()) {
                    if (line.contains(QLatin1String("freelist"), Qt::CaseInsensitive))
                        freeListDamaged = true;
                } else if (const qint64 page = shared.captured(2).toLongLong();
                           shared.hasMatch() && (!pagesSeen || onFreeList.contains(page)) &&
                           sharedWithTables.insert(page).second) {
                    freeListDamaged = true;
                } else {
                    elsewhere = true;
                }
            }
        }
        rows->close();
    }
    const bool checked = status == KTSQLResultSetStatus::Done;
    if (!seenInPages && (!checked || !freeListDamaged)) return FreeListRebuild::NotDamaged;
    if (checked &&
        (elsewhere || (!sharedWithTables.empty() && tablesCheckFindsDamage(*m_database)))) {
        qCWarning(lcItems) << "The catalog's list of free pages is damaged, and so is the rest";
        return FreeListRebuild::NotRebuilt;
    }
    // The next write would take what the list names, whatever the check says: the rows were all
    // read, and the file is written anew from them, or replaced.
    if (!checked)
        qCWarning(lcItems).noquote()
            << "The catalog's list of free pages is damaged, and SQLite's check of the file "
               "can't run:"
            << ktitems::describeError(error);
    else if (!freeListDamaged)
        qCWarning(lcItems) << "The catalog's list of free pages is damaged, though SQLite's "
                              "check of the file does not tell of it";
    // The file written anew holds every row and no free page.
    if (!m_database->executeUpdate(QStringLiteral("VACUUM"), {}, &error)) {
        qCWarning(lcItems).noquote() << "Couldn't rebuild the catalog's list of free pages:"
                                     << ktitems::describeError(error);
        return FreeListRebuild::NotRebuilt;
    }
    qCWarning(lcItems) << "The catalog's list of free pages was damaged, and is rebuilt";
    return FreeListRebuild::Rebuilt;
}

QString KTDatabase::replaceDamagedCatalog(const FileMap &files, const FolderMap &folders,
                                          const LibraryMap &libraries, KTError *error,
                                          const std::function<bool()> &dropped, bool *wasDropped) {
    // Asked once more at most after it said so.
    bool droppedSeen = false;
    const auto isDropped = [&] { return droppedSeen || (droppedSeen = dropped && dropped()); };
    KTError failure;
    const auto fail = [&](const char *what) {
        qCWarning(lcItems).noquote() << what << ktitems::describeError(failure);
        ktplatform::setError(error, failure);
    };
    qCWarning(lcItems).noquote() << "The catalog is damaged; the records in memory are written "
                                    "into a new catalog";
    QElapsedTimer timer;
    timer.start();
    const QString path = m_databaseURL.toLocalFile();
    const QString successor = makeSuccessor(path, &failure);
    if (successor.isEmpty()) {
        fail("Couldn't make a new catalog; the damaged one is kept as it is:");
        return QString();
    }
    const auto closeConnection = [this] {
        if (m_statements) m_statements->close();
        m_statements.reset();
        m_database->close();
    };
    closeConnection();
    const std::shared_ptr<KTSQLiteDatabase> catalog = m_database;
    m_database = KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(successor));
    m_database->setAccessSerializedByOwner(true);
    qint64 written = 0;
    bool replaced = m_database->openReadOnly(false, &failure) && prepareStatements(&failure) &&
                    inTransaction(
                        [&](KTError *rowError) {
                            const auto add = [&](RowOutcome outcome) {
                                written += outcome == RowOutcome::Written;
                                return outcome != RowOutcome::Failed;
                            };
                            // A quit drops the mend as it drops the read: it ends at its next
                            // record, and the rows written so far are rolled back.
                            for (const auto &[id, folder] : folders)
                                if (isDropped() || !add(addFolder(*folder, rowError))) return false;
                            for (const auto &[id, library] : libraries)
                                if (isDropped() || !add(addLibrary(*library, rowError)))
                                    return false;
                            for (const auto &[id, file] : files)
                                if (isDropped() || !add(addFile(*file, rowError))) return false;
                            return true;
                        },
                        &failure);
    closeConnection();
    m_database = catalog;
    QString movedTo;
    const bool droppedBeforePlacing = isDropped();
    replaced = replaced && !droppedBeforePlacing &&
               putSuccessorInPlace(path, successor, &movedTo, &failure);
    if (droppedBeforePlacing) {
        removeSuccessor(successor);
        qCInfo(lcItems) << "The catalog's mend was dropped; the damaged catalog is left as it is";
        if (wasDropped) *wasDropped = true;
    } else if (replaced) {
        qCInfo(lcItems).noquote() << QStringLiteral(
                                         "Wrote %1 records into the new catalog in %2 seconds")
                                         .arg(written)
                                         .arg(ktitems::secondsSince(timer), 0, 'f', 4);
    } else {
        removeSuccessor(successor);
        fail("Couldn't replace the damaged catalog; it is kept as it is:");
    }
    KTError openError;
    if (!m_database->openReadOnly(false, &openError) || !prepareStatements(&openError)) {
        qCWarning(lcItems) << "Couldn't open the catalog for writing again:" << openError;
        m_database->close();
    }
    return replaced ? movedTo : QString();
}
