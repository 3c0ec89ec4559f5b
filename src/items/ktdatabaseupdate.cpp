#include "items/ktdatabase.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "foundation/ktpathmanager.h"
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

QString templatePath() {
    const QUrl url = KTPathManager::defaultManager().databaseTemplateURL();
    if (url.scheme() == QLatin1String("qrc")) return QLatin1Char(':') + url.path();
    return url.toLocalFile();
}

QString brokenCatalogPrefix(const QString &path) { return path + QStringLiteral(".broken-"); }

// Moves the catalog and its sidecars to "<path>.broken-<date>" (its new path in `movedTo`), then
// removes all but the newest two of those. False when the catalog itself could not be moved.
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
    const QString pattern = info.fileName() + QStringLiteral(".broken-*");
    QStringList broken;
    for (const QString &name : folder.entryList({pattern}, QDir::Files, QDir::Name)) {
        bool sidecar = false;
        for (const char *suffix : kSidecarSuffixes) sidecar |= name.endsWith(QLatin1String(suffix));
        if (!sidecar) broken.append(name);
    }
    // The stamps sort by time in name order.
    for (qsizetype i = 0; i + kKeptBrokenCatalogs < broken.size(); ++i) {
        folder.remove(broken[i]);
        for (const char *suffix : kSidecarSuffixes)
            folder.remove(broken[i] + QLatin1String(suffix));
    }
    return true;
}

// A catalog the user may not read or write is kept as it is: it may be whole, and replacing it
// would lose the list it holds.
bool isPermissionError(const KTError &error) {
    return error.domain() == kKTCocoaErrorDomain && (error.code() == kKTFileReadNoPermissionError ||
                                                     error.code() == kKTFileWriteNoPermissionError);
}

}  // namespace

QString KTDatabase::updateDatabaseAtURL(const QUrl &url) {
    if (!QFileInfo::exists(url.toLocalFile())) {
        copyDatabaseTemplateToURL(url);
        return QString();
    }
    KTDatabase database(url);
    KTError error;
    if (!database.openReadOnly(true, &error)) {
        qCWarning(lcItems).noquote() << QStringLiteral(
                                            "Couldn't open database for reading at URL: %1 "
                                            "Error: %2")
                                            .arg(url.toString(), describeError(error));
        if (isPermissionError(error)) return QString();
        return replaceDatabaseTemplateAtURL(url);
    }
    const QVariant version = database.databaseVersion();
    bool isInteger = false;
    const qint64 number = version.toLongLong(&isInteger);
    if (!version.isValid() || !isInteger || number != kKTCatalogCurrentVersion)
        return updateDatabaseToVersion(database, kKTCatalogCurrentVersion);
    database.close();
    QString movedTo;
    if (database.openReadOnly(false, &error)) {
        qCInfo(lcItems) << "Database is up to date";
    } else {
        qCWarning(lcItems).noquote()
            << QStringLiteral("Couldn't open database for writing at URL: %1 Error: %2")
                   .arg(url.toString(), describeError(error));
        if (!isPermissionError(error)) movedTo = fixDatabase(database);
    }
    database.close();
    return movedTo;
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
