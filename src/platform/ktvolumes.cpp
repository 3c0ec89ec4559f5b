#include "platform/ktvolumes.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <mutex>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringList>

namespace ktplatform {

namespace {

std::mutex s_testingMutex;
// Guarded by s_testingMutex.
std::optional<std::vector<KTMountedVolume>> s_volumesForTesting;
// Guarded by s_testingMutex.
QString s_searchRootForTesting;
// Guarded by s_testingMutex.
std::optional<QByteArray> s_mountInfoForTesting;

bool isOctalDigit(char c) { return c >= '0' && c <= '7'; }

// The kernel writes a space, tab, newline or backslash in a path as a backslash and three octal
// digits.
QByteArray decodeOctalEscapes(const QByteArray &field) {
    QByteArray decoded;
    decoded.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && isOctalDigit(field[i + 1]) &&
            isOctalDigit(field[i + 2]) && isOctalDigit(field[i + 3])) {
            decoded.append(char(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) |
                                (field[i + 3] - '0')));
            i += 3;
        } else {
            decoded.append(field[i]);
        }
    }
    return decoded;
}

// udev writes unsafe characters of a link name under /dev/disk as "\x" and two hex digits.
QString decodeHexEscapes(const QString &name) {
    QByteArray bytes = QFile::encodeName(name);
    QByteArray decoded;
    decoded.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i + 3 < bytes.size() && bytes[i] == '\\' && bytes[i + 1] == 'x' &&
            std::isxdigit(uchar(bytes[i + 2])) && std::isxdigit(uchar(bytes[i + 3]))) {
            decoded.append(char(bytes.mid(i + 2, 2).toInt(nullptr, 16)));
            i += 3;
        } else {
            decoded.append(bytes[i]);
        }
    }
    return QFile::decodeName(decoded);
}

QString deviceNumberOf(const QString &path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISBLK(info.st_mode))
        return {};
    return QStringLiteral("%1:%2").arg(major(info.st_rdev)).arg(minor(info.st_rdev));
}

// The names of the links in a folder of /dev/disk, by the device number of the device each
// leads to and by the device's path.
struct DeviceNames {
    QHash<QString, QString> byDeviceNumber;
    QHash<QString, QString> byDevicePath;

    QString nameFor(const KTMountEntry &entry) const {
        const QString name = byDeviceNumber.value(entry.deviceNumber);
        if (!name.isEmpty() || !entry.source.startsWith(u'/')) return name;
        return byDevicePath.value(QFileInfo(entry.source).canonicalFilePath());
    }
};

DeviceNames deviceNamesIn(const QString &folder) {
    DeviceNames names;
    const QFileInfoList links =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &link : links) {
        const QString device = link.canonicalFilePath();
        if (device.isEmpty()) continue;
        const QString name = decodeHexEscapes(link.fileName());
        const QString number = deviceNumberOf(device);
        if (!number.isEmpty()) names.byDeviceNumber.insert(number, name);
        names.byDevicePath.insert(device, name);
    }
    return names;
}

QString currentUserName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    QByteArray buffer(size > 0 ? size : 16384, '\0');
    struct passwd entry {};
    struct passwd *result = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), size_t(buffer.size()), &result) == 0 &&
        result && result->pw_name)
        return QFile::decodeName(result->pw_name);
    return qEnvironmentVariable("USER");
}

}  // namespace

std::vector<KTMountEntry> mountEntriesFromMountInfo(const QByteArray &text) {
    std::vector<KTMountEntry> entries;
    for (const QByteArray &line : text.split('\n')) {
        // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw": identifiers, the
        // device, root, mount point and options, optional fields up to "-", then the type, the
        // source and the file system's options.
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArray("-"), 6);
        if (fields.size() < 6 || separator < 0 || separator + 2 >= fields.size()) continue;
        KTMountEntry entry;
        entry.deviceNumber = QString::fromLatin1(fields[2]);
        entry.root = QFile::decodeName(decodeOctalEscapes(fields[3]));
        entry.mountPoint = QFile::decodeName(decodeOctalEscapes(fields[4]));
        entry.source = QFile::decodeName(decodeOctalEscapes(fields[separator + 2]));
        if (!entry.mountPoint.startsWith(u'/')) continue;
        entries.push_back(entry);
    }
    return entries;
}

std::vector<KTMountedVolume> mountedVolumesFromMountInfo(const QByteArray &text,
                                                         const QString &diskFolder) {
    const DeviceNames uuids = deviceNamesIn(diskFolder + QStringLiteral("/by-uuid"));
    const DeviceNames labels = deviceNamesIn(diskFolder + QStringLiteral("/by-label"));
    std::vector<KTMountedVolume> volumes;
    QHash<QString, size_t> indexByMountPoint;
    for (const KTMountEntry &entry : mountEntriesFromMountInfo(text)) {
        // A bind mount of a folder inside a file system does not show the volume's root, so
        // paths on the volume would be wrong below it.
        if (entry.root != u"/") continue;
        KTMountedVolume volume;
        volume.mountPoint = entry.mountPoint;
        volume.uuid = uuids.nameFor(entry);
        const QString label = labels.nameFor(entry);
        // Kernel file systems (proc, tmpfs, cgroup…) are no volumes a library can live on.
        if (volume.uuid.isEmpty() && label.isEmpty() && !entry.source.startsWith(u"/dev/"))
            continue;
        volume.name = label.isEmpty() ? QFileInfo(entry.mountPoint).fileName() : label;
        // A later mount on the same folder hides the earlier one.
        const auto found = indexByMountPoint.constFind(volume.mountPoint);
        if (found != indexByMountPoint.constEnd()) {
            volumes[*found] = volume;
        } else {
            indexByMountPoint.insert(volume.mountPoint, volumes.size());
            volumes.push_back(volume);
        }
    }
    return volumes;
}

std::vector<KTMountEntry> mountEntries() {
    {
        std::scoped_lock lock(s_testingMutex);
        if (s_mountInfoForTesting) return mountEntriesFromMountInfo(*s_mountInfoForTesting);
    }
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    return mountEntriesFromMountInfo(table.readAll());
}

std::shared_ptr<const std::vector<KTMountEntry>> currentMountEntries() {
    {
        std::scoped_lock lock(s_testingMutex);
        if (s_mountInfoForTesting)
            return std::make_shared<const std::vector<KTMountEntry>>(
                mountEntriesFromMountInfo(*s_mountInfoForTesting));
    }
    static std::mutex mutex;
    // Guarded by `mutex`: the table as last read, and the descriptor it was read through, which
    // the kernel marks (POLLPRI) once the table changes after that read.
    static std::shared_ptr<const std::vector<KTMountEntry>> entries;
    static int table = -2;
    std::scoped_lock lock(mutex);
    if (table == -2) table = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (table < 0) return std::make_shared<const std::vector<KTMountEntry>>(mountEntries());
    pollfd changed{table, POLLPRI, 0};
    if (entries && ::poll(&changed, 1, 0) == 0) return entries;
    QByteArray text;
    ssize_t count = ::lseek(table, 0, SEEK_SET) == 0 ? 0 : -1;
    char buffer[8192];
    while (count >= 0 && (count = ::read(table, buffer, sizeof buffer)) > 0)
        text.append(buffer, count);
    // A table that could not be read is no table: asked again next time.
    if (count < 0) {
        entries.reset();
        return std::make_shared<const std::vector<KTMountEntry>>(mountEntries());
    }
    entries = std::make_shared<const std::vector<KTMountEntry>>(mountEntriesFromMountInfo(text));
    return entries;
}

void setMountInfoForTesting(std::optional<QByteArray> text) {
    std::scoped_lock lock(s_testingMutex);
    s_mountInfoForTesting = std::move(text);
}

std::vector<KTMountedVolume> mountedVolumes() {
    {
        std::scoped_lock lock(s_testingMutex);
        if (s_volumesForTesting) return *s_volumesForTesting;
    }
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) return {};
    return mountedVolumesFromMountInfo(table.readAll(), QStringLiteral("/dev/disk"));
}

void setMountedVolumesForTesting(std::optional<std::vector<KTMountedVolume>> volumes) {
    std::scoped_lock lock(s_testingMutex);
    s_volumesForTesting = std::move(volumes);
}

QString mountPointForVolumeUUID(const QString &uuid) {
    if (uuid.isEmpty()) return {};
    for (const KTMountedVolume &volume : mountedVolumes()) {
        if (volume.uuid.compare(uuid, Qt::CaseInsensitive) == 0) return volume.mountPoint;
    }
    return {};
}

QString mountPointForVolumeName(const QString &name) {
    // The name becomes one component of a path: anything that could climb out of the folders
    // below, or name no folder at all, finds nothing.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') ||
        name.contains(QChar(u'\0')))
        return {};
    QString root;
    {
        std::scoped_lock lock(s_testingMutex);
        root = s_searchRootForTesting;
    }
    while (root.endsWith(u'/')) root.chop(1);

    QStringList candidates{root + QStringLiteral("/Volumes/") + name};
    const QString user = currentUserName();
    if (!user.isEmpty() && !user.contains(u'/') && user != u"." && user != u"..") {
        candidates.append(root + QStringLiteral("/media/%1/").arg(user) + name);
        candidates.append(root + QStringLiteral("/run/media/%1/").arg(user) + name);
    }
    candidates.append(root + QStringLiteral("/mnt/") + name);
    for (const QString &candidate : candidates) {
        if (QFileInfo(candidate).isDir()) return candidate;
    }
    return {};
}

void setVolumeSearchRootForTesting(const QString &root) {
    std::scoped_lock lock(s_testingMutex);
    s_searchRootForTesting = root;
}

}  // namespace ktplatform
