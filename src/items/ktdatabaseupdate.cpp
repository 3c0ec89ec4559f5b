#include "items/ktdatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/ktpathmanager.h"
#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktcatalogformat.h"
#include "items/ktdatabase_p.h"
#include "platform/ktlogging.h"

// Bringing the catalog file into a usable state before it is opened.

namespace {

using ktitems::describeError;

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

QString KTDatabase::updateDatabaseAtURL(const QUrl &url, std::function<bool()> stopped) {
    // Each the size of the catalog, left by replacements that a crash or a kill cut short.
    removeLeftoverSuccessors(url.toLocalFile());
    const QFileInfo info(url.toLocalFile());
    if (!info.exists()) {
        copyDatabaseTemplateToURL(url);
        return QString();
    }
    KTDatabase database(url);
    if (stopped) database.setReadDropped(std::move(stopped));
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

QString KTDatabase::templatePath() {
    const QUrl url = KTPathManager::defaultManager().databaseTemplateURL();
    if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
    return url.toLocalFile();
}

void KTDatabase::copyDatabaseTemplateToURL(const QUrl &url) {
    // Named by its path, which tells the user where the catalog lives.
    const QString path = url.toLocalFile();
    qCInfo(lcItems).noquote() << QStringLiteral("Copying database template to %1").arg(path);
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't create directory %1").arg(QFileInfo(path).absolutePath());
        return;
    }
    QFile source(templatePath());
    if (!source.copy(path)) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't copy database to %1: %2").arg(path, source.errorString());
        return;
    }
    // A copy of a Qt resource is read-only.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    qCInfo(lcItems).noquote() << QStringLiteral("Database was copied to %1").arg(path);
}

QString KTDatabase::replaceDatabaseTemplateAtURL(const QUrl &url) {
    const QString path = url.toLocalFile();
    qCInfo(lcItems).noquote() << QStringLiteral("Replacing database %1...").arg(path);
    KTError error;
    const QString successor = makeSuccessor(path, &error);
    if (successor.isEmpty()) {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't copy database to %1: %2").arg(path, describeError(error));
        return QString();
    }
    QString movedTo;
    if (!putSuccessorInPlace(path, successor, &movedTo, &error)) {
        removeSuccessor(successor);
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't remove database %1: %2").arg(path, describeError(error));
        return QString();
    }
    qCInfo(lcItems).noquote() << QStringLiteral("Database %1 was replaced").arg(path);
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
