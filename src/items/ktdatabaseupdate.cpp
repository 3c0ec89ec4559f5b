#include "items/ktdatabase.h"

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimeZone>

#include "foundation/ktpathmanager.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktcatalogformat.h"
#include "items/ktdatabase_p.h"
#include "platform/ktlogging.h"

// Bringing the catalog file into a usable state before it is opened.

namespace {

using ktitems::describeError;

// Sidecar files of an SQLite database. A hot journal left beside a catalog that is moved aside
// must go with it: left behind, SQLite would roll it back into the template copied in its place.
const char *const kSidecarSuffixes[] = {"-journal", "-wal", "-shm"};
constexpr int kKeptBrokenCatalogs = 2;
// A moved-aside catalog may hold the only copy of the user's list (one start that could not use
// it, then a few more starts): beyond the newest two, one is deleted only once it is this old.
constexpr int kKeptBrokenCatalogDays = 30;

QString templatePath() {
    const QUrl url = KTPathManager::defaultManager().databaseTemplateURL();
    if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
    return url.toLocalFile();
}

QString brokenCatalogPrefix(const QString &path) { return path + QStringLiteral(".broken-"); }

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

// Moves the catalog and its sidecars to "<path>.broken-<date>" (its new path in `movedTo`), then
// removes those beyond the newest two that were moved aside more than 30 days ago. False when
// the catalog itself could not be moved.
bool moveCatalogAside(const QString &path, QString *movedTo, QString *failure) {
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = brokenCatalogPrefix(path) + stamp;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = brokenCatalogPrefix(path) + stamp + QLatin1Char('-') + QString::number(n);
    QFile catalog(path);
    if (!catalog.rename(target)) {
        *failure = catalog.errorString();
        return false;
    }
    for (const char *suffix : kSidecarSuffixes) {
        const QString sidecar = path + QLatin1String(suffix);
        if (QFileInfo::exists(sidecar)) QFile::rename(sidecar, target + QLatin1String(suffix));
    }
    qCWarning(lcItems).noquote() << "The catalog was moved aside to" << target;
    *movedTo = target;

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
    return true;
}

// A catalog the user may not read or write is kept as it is: it may be whole, and replacing it
// would lose the list it holds.
bool isPermissionError(const KTError &error) {
    return error.domain() == kKTCocoaErrorDomain && (error.code() == kKTFileReadNoPermissionError ||
                                                     error.code() == kKTFileWriteNoPermissionError);
}

// Whether a failure proves the catalog unusable: SQLite finds no database or a damaged one, or
// the schema lacks a table or column of our statements. Anything else (the file busy or locked
// by another program, no permission, a failing disk, no memory) says nothing about the catalog,
// which may well hold the user's list.
bool provesUnusable(const KTError &error) {
    return KTSQLDatabaseLibrary::isDamagedDatabaseError(error) ||
           KTSQLDatabaseLibrary::isStatementRefusedError(error);
}

}  // namespace

QString KTDatabase::updateDatabaseAtURL(const QUrl &url) {
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) {
        copyDatabaseTemplateToURL(url);
        return QString();
    }
    KTDatabase database(url);
    FileFinding finding = FileFinding::Unusable;
    if (info.isFile()) {
        finding = database.examineFile();
    } else {
        // Something other than a file (a folder) in the catalog's place is no catalog of ours.
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't open database at URL: %1 Error: not a file")
                   .arg(url.toString());
    }
    switch (finding) {
        case FileFinding::UpToDate:
            qCInfo(lcItems) << "Database is up to date";
            break;
        case FileFinding::Kept:
            break;
        case FileFinding::Unusable:
            database.close();
            return replaceDatabaseTemplateAtURL(url);
        case FileFinding::OtherVersion:
            return updateDatabaseToVersion(database, kKTCatalogCurrentVersion);
        case FileFinding::StatementsRefused:
            return fixDatabase(database);
    }
    database.close();
    return QString();
}

KTDatabase::FileFinding KTDatabase::examineFile() {
    std::scoped_lock lock(m_mutex);
    std::scoped_lock connection(m_connectionMutex);
    const QString url = m_databaseURL.toString();
    const auto warn = [&url](const char *what, const KTError &error) {
        qCWarning(lcItems).noquote() << QStringLiteral("%1 at URL: %2 Error: %3")
                                            .arg(QLatin1String(what), url, describeError(error));
    };
    // Only what proves the catalog unusable has it replaced; it is kept as it is otherwise.
    const auto unusableOrKept = [&url](const KTError &error) {
        if (provesUnusable(error)) return FileFinding::Unusable;
        qCWarning(lcItems).noquote()
            << QStringLiteral("The database at URL: %1 is kept as it is").arg(url);
        return FileFinding::Kept;
    };

    // Opened for writing first: only a connection that may write rolls back the journal that a
    // save cut short (a crash, a kill, a power cut) leaves beside the catalog, which brings back
    // the last finished save. A read-only connection refuses such a catalog.
    KTError error;
    const bool writable = m_database->openReadOnly(false, &error);
    if (!writable) {
        warn("Couldn't open database for writing", error);
        // One the user may only read can still give back its list: it is checked all the same.
        if (!isPermissionError(error)) return unusableOrKept(error);
        if (!m_database->openReadOnly(true, &error)) {
            warn("Couldn't open database for reading", error);
            return unusableOrKept(error);
        }
    }

    // Another version, or none: no DHAdminData row or table. A query that failed for another
    // reason has said nothing about the version.
    QVariant version;
    if (!fetchAdminDataValueForKey(kKTCatalogVersionKey, &version, &error)) {
        warn("Couldn't read the database version", error);
        // A missing table (or a damaged file) is an answer: the version is absent.
        if (!provesUnusable(error)) return unusableOrKept(error);
    }
    m_databaseVersion = version;
    bool isInteger = false;
    const qint64 number = version.toLongLong(&isInteger);
    if (!version.isValid() || !isInteger || number != kKTCatalogCurrentVersion)
        return FileFinding::OtherVersion;

    if (!writable) return FileFinding::Kept;
    if (!prepareStatements(&error)) {
        warn("Couldn't open database for writing", error);
        return provesUnusable(error) ? FileFinding::StatementsRefused : unusableOrKept(error);
    }
    return FileFinding::UpToDate;
}

void KTDatabase::copyDatabaseTemplateToURL(const QUrl &url) {
    qCInfo(lcItems) << "Copying database template to Application Support";
    const QString path = url.toLocalFile();
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't create directory in Application Support: %1")
                   .arg(QFileInfo(path).absolutePath());
        return;
    }
    QFile source(templatePath());
    if (!source.copy(path)) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't copy database to Application Support: %1")
                   .arg(source.errorString());
        return;
    }
    // A copy of a Qt resource is read-only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    qCInfo(lcItems) << "Database was copied to Application Support";
}

QString KTDatabase::replaceDatabaseTemplateAtURL(const QUrl &url) {
    qCInfo(lcItems) << "Replacing database in Application Support...";
    const QString path = url.toLocalFile();
    QString failure;
    QString movedTo;
    if (QFileInfo::exists(path) && !moveCatalogAside(path, &movedTo, &failure)) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't remove database from Application Support: %1").arg(failure);
        return QString();
    }
    QFile source(templatePath());
    if (!source.copy(path)) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't copy database to Application Support: %1")
                   .arg(source.errorString());
        return movedTo;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    qCInfo(lcItems) << "Database was replaced in Application Support";
    return movedTo;
}

QString KTDatabase::updateDatabaseToVersion(KTDatabase &database, qint64 version) {
    qCWarning(lcItems).noquote() << QStringLiteral("Updating database: %1 -> %2")
                                        .arg(database.databaseVersion().toLongLong())
                                        .arg(version);
    database.close();
    return replaceDatabaseTemplateAtURL(database.databaseURL());
}

QString KTDatabase::fixDatabase(KTDatabase &database) {
    qCWarning(lcItems).noquote()
        << QStringLiteral("Fixing database: %1").arg(database.databaseVersion().toLongLong());
    database.close();
    return replaceDatabaseTemplateAtURL(database.databaseURL());
}
