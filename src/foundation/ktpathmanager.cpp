#include "foundation/ktpathmanager.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStorageInfo>

#include "foundation/ktdirectoryremoval.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"

namespace {

// Hidden, because it may be made at the root of a volume or beside the user's own photos.
const QString kVolumeDirectoryTemplate = QStringLiteral(".dupehound-XXXXXX");
const QString kFallbackDirectoryTemplate = QStringLiteral("dupehound-XXXXXX");

QUrl childURL(const QString &folderPath, const QString &name) {
    if (folderPath.isEmpty()) return {};
    return QUrl::fromLocalFile(QDir::cleanPath(folderPath + QLatin1Char('/') + name));
}

QUrl childURL(const QUrl &folder, const QString &name) {
    return childURL(folder.toLocalFile(), name);
}

KTPathManager::FileSystem systemFileSystem() {
    KTPathManager::FileSystem fileSystem;
    // stat follows symbolic links, as a rename into the folder would.
    fileSystem.deviceNumber = [](const QString &path) -> std::optional<quint64> {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
        return quint64(info.st_dev);
    };
    fileSystem.mountRoot = [](const QString &path) {
        const QStorageInfo volume(path);
        return volume.isValid() ? volume.rootPath() : QString();
    };
    fileSystem.isWritableDirectory = [](const QString &path) {
        return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) == 0;
    };
    return fileSystem;
}

// A new folder of mode 0700 under an unguessable name in `parentPath`, so that nobody else can
// place or swap a file in it; empty on failure.
QString makePrivateDirectory(const QString &parentPath, const QString &nameTemplate,
                             KTError *error) {
    QByteArray path = QFile::encodeName(parentPath + QLatin1Char('/') + nameTemplate);
    if (!::mkdtemp(path.data())) {
        ktplatform::setError(error, KTError::fromErrno(errno, parentPath));
        return {};
    }
    return QFile::decodeName(path);
}

// A folder of ours on a volume: its name made from kVolumeDirectoryTemplate.
bool isVolumeDirectoryName(const QString &name) {
    static const QRegularExpression pattern(QStringLiteral("^\\.dupehound-[A-Za-z0-9]{6}$"));
    return pattern.match(name).hasMatch();
}

// The file that marks a folder as one of ours: written into each folder we make, as soon as we
// hold its lock. Only a folder that holds it, as we wrote it, is ever removed as stale: a folder
// of the user's that happens to have such a name is not ours, whatever it holds.
const char kMarkName[] = ".dupehound-temporary-folder";
const QByteArray kMarkText = QByteArrayLiteral(
    "Dupehound keeps temporary files in this folder and removes it when done with it.\n");

// Opens the folder `name` of the open folder `parent` (AT_FDCWD with a full path for a path) and
// takes its lock, which its manager holds for as long as it uses the folder. -1 with errno when
// the folder is not a real folder of this user (or is gone: ENOENT) or its lock is held
// (EWOULDBLOCK).
int lockDirectoryAt(int parent, const QByteArray &name) {
    const int fd =
        ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {
    }, named{};
    int failure = 0;
    if (::fstat(fd, &opened) != 0 || opened.st_uid != ::geteuid())
        failure = EPERM;
    else if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        failure = errno;
    // The lock must be on the folder the name still leads to: one removed meanwhile is no use.
    else if (::fstatat(parent, name.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
             named.st_dev != opened.st_dev || named.st_ino != opened.st_ino)
        failure = ENOENT;
    if (failure == 0) return fd;
    ::close(fd);
    errno = failure;
    return -1;
}

int lockDirectory(const QString &path) {
    return lockDirectoryAt(AT_FDCWD, QFile::encodeName(path));
}

// Marks the open folder `directory`, just made, as ours.
bool writeMark(int directory) {
    const int fd =
        ::openat(directory, kMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool written =
        ::write(fd, kMarkText.constData(), size_t(kMarkText.size())) == ssize_t(kMarkText.size());
    return ::close(fd) == 0 && written;
}

// Whether the open folder `directory` holds our mark: a file of this user with our text.
bool hasMark(int directory) {
    const int fd =
        ::openat(directory, kMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status {};
    QByteArray text(kMarkText.size() + 1, '\0');
    const bool marked = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                        status.st_uid == ::geteuid() && status.st_size == kMarkText.size() &&
                        ::pread(fd, text.data(), size_t(text.size()), 0) == kMarkText.size() &&
                        text.left(kMarkText.size()) == kMarkText;
    ::close(fd);
    return marked;
}

// Removes from `parentPath` the temporary folders that managers of earlier runs left when they
// did not end normally (a crash, a kill): ours by name, owner and mark, with no manager holding
// their lock. They may hold a whole copy of a photo library's database. Each is emptied through
// the descriptor that was checked, so a folder put in its place meanwhile is never touched.
void removeStaleDirectories(const QString &parentPath) {
    QStringList names = QDir(parentPath)
                            .entryList({QStringLiteral(".dupehound-*")},
                                       QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    names.removeIf([](const QString &name) { return !isVolumeDirectoryName(name); });
    if (names.isEmpty()) return;
    const int parent =
        ::open(QFile::encodeName(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) return;
    for (const QString &name : std::as_const(names)) {
        const QByteArray encoded = QFile::encodeName(name);
        const int fd = lockDirectoryAt(parent, encoded);
        if (fd < 0) continue;
        if (!hasMark(fd)) {
            ::close(fd);
            continue;
        }
        // The mark goes last: a folder that could not be emptied stays ours for the next sweep.
        const bool removed = ktfoundation::removeDirectoryContents(fd, kMarkName) &&
                             ::unlinkat(fd, kMarkName, 0) == 0 &&
                             ::unlinkat(parent, encoded.constData(), AT_REMOVEDIR) == 0;
        const QString path = parentPath + QLatin1Char('/') + name;
        if (removed)
            qCInfo(lcFoundation).noquote() << "Removed the stale temporary folder" << path;
        else
            qCWarning(lcFoundation).noquote()
                << "Couldn't remove the stale temporary folder" << path << strerror(errno);
        ::close(fd);
    }
    ::close(parent);
}

}  // namespace

KTPathManager &KTPathManager::defaultManager() {
    static KTPathManager s_manager;
    return s_manager;
}

KTPathManager::KTPathManager(const QString &resourcesDirectoryPath)
    : m_fileSystem(systemFileSystem()) {
    const QString applicationName = QCoreApplication::applicationName();
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);

    m_applicationSupportURL = childURL(data, applicationName);
    m_databaseDirectoryURL = childURL(m_applicationSupportURL, QStringLiteral("Database"));
    m_databaseURL = childURL(m_databaseDirectoryURL, QStringLiteral("Library.dhlib"));
    m_cachesURL = childURL(caches, applicationName);
    m_thumbnailsURL = childURL(m_cachesURL, QStringLiteral("Thumbnails"));

    // The resources compiled into the program are a folder of Qt's resource system (":/…"),
    // reached through "qrc:" URLs; any other folder is a folder on disk.
    const QString templatePath =
        QDir::cleanPath(resourcesDirectoryPath + QStringLiteral("/Library.dhlib"));
    if (QFileInfo(templatePath).isFile()) {
        m_databaseTemplateURL = templatePath.startsWith(QLatin1Char(':'))
                                    ? QUrl(QStringLiteral("qrc") + templatePath)
                                    : QUrl::fromLocalFile(templatePath);
    }
}

KTPathManager::~KTPathManager() {
    for (const auto &[device, path] : m_directoriesByDevice) QDir(path).removeRecursively();
    for (const int fd : m_directoryLocks) ::close(fd);
    if (!m_fallbackDirectory.isEmpty()) QDir(m_fallbackDirectory).removeRecursively();
}

QString KTPathManager::defaultResourcesDirectoryPath() {
    return QStringLiteral(":/dupehound/catalog");
}

QUrl KTPathManager::temporaryFileURLAppropriateForURL(const QUrl &url, KTError *error) {
    const QString path = url.isLocalFile() ? QDir::cleanPath(url.toLocalFile()) : QString();
    const QFileInfo info(path);
    if (!info.isAbsolute() || info.fileName().isEmpty()) {
        ktplatform::setError(error, KTError::fromErrno(EINVAL, url.toDisplayString()));
        return {};
    }

    const QString parentPath = info.path();
    QString directory;
    if (const std::optional<quint64> device = m_fileSystem.deviceNumber(parentPath))
        directory = directoryForDevice(*device, parentPath);
    if (directory.isEmpty()) {
        directory = fallbackDirectory(error);
        if (directory.isEmpty()) return {};
    }
    return QUrl::fromLocalFile(directory + QLatin1Char('/') + info.fileName());
}

void KTPathManager::setFileSystemForTesting(FileSystem fileSystem) {
    std::scoped_lock lock(m_mutex);
    Q_ASSERT(m_directoriesByDevice.empty() && m_fallbackDirectory.isEmpty());
    m_fileSystem = std::move(fileSystem);
}

QString KTPathManager::directoryForDevice(quint64 device, const QString &parentPath) {
    {
        std::scoped_lock lock(m_mutex);
        const auto found = m_directoriesByDevice.find(device);
        if (found != m_directoriesByDevice.end()) return found->second;
    }

    // The folder is made outside the lock: the disk may be slow, and other volumes need not
    // wait for it.
    const QString cachesPath = m_cachesURL.toLocalFile();
    if (!cachesPath.isEmpty()) QDir().mkpath(cachesPath);
    const QString candidates[] = {cachesPath, m_fileSystem.mountRoot(parentPath), parentPath};
    QString made;
    int lockFd = -1;
    KTError error;
    for (const QString &candidate : candidates) {
        if (candidate.isEmpty() || m_fileSystem.deviceNumber(candidate) != device ||
            !m_fileSystem.isWritableDirectory(candidate))
            continue;
        // An earlier run under the same conditions made its folder here too.
        removeStaleDirectories(candidate);
        // Held while the folder is in use, so that another run does not take it for stale. A run
        // that sweeps between the making and the locking holds the lock or has removed the new
        // folder already: then another is made.
        for (int attempt = 0; attempt < 3; ++attempt) {
            made = makePrivateDirectory(candidate, kVolumeDirectoryTemplate, &error);
            if (made.isEmpty()) break;
            lockFd = lockDirectory(made);
            if (lockFd >= 0) {
                // Without its mark the folder serves, but a later run never removes it.
                if (!writeMark(lockFd))
                    qCWarning(lcFoundation).noquote()
                        << "Couldn't mark" << made << "as a temporary folder" << strerror(errno);
                break;
            }
            if (errno != EWOULDBLOCK && errno != ENOENT) {
                // A file system without locks: the folder serves, unprotected.
                qCWarning(lcFoundation).noquote() << "Couldn't lock" << made << strerror(errno);
                break;
            }
            made.clear();
        }
        if (!made.isEmpty()) break;
    }
    if (made.isEmpty()) {
        qCWarning(lcFoundation) << "No temporary folder on the file system of" << parentPath
                                << error;
        return {};
    }

    std::scoped_lock lock(m_mutex);
    const auto [stored, inserted] = m_directoriesByDevice.try_emplace(device, made);
    // Another thread made a folder for this file system first: keep one folder per file system.
    if (!inserted) {
        if (lockFd >= 0) ::unlinkat(lockFd, kMarkName, 0);
        QDir().rmdir(made);
        if (lockFd >= 0) ::close(lockFd);
    } else if (lockFd >= 0) {
        m_directoryLocks.push_back(lockFd);
    }
    return stored->second;
}

QString KTPathManager::fallbackDirectory(KTError *error) {
    std::scoped_lock lock(m_mutex);
    if (m_fallbackDirectory.isEmpty()) {
        KTError madeError;
        m_fallbackDirectory =
            makePrivateDirectory(QDir::tempPath(), kFallbackDirectoryTemplate, &madeError);
        if (m_fallbackDirectory.isEmpty()) {
            qCWarning(lcFoundation) << "No private temporary folder:" << madeError;
            ktplatform::setError(error, madeError);
        }
    }
    return m_fallbackDirectory;
}
