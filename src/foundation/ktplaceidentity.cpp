#include "foundation/ktplaceidentity.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "platform/ktvolumes.h"

namespace {

// The parent of a clean absolute path; empty for the root.
QString parentOf(const QString &path) {
    if (path == QLatin1String("/")) return {};
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

// `path` with every symbolic link resolved as far as something exists on it: the deepest part
// that exists is resolved by the system, the rest joins it as written.
QString resolved(const QString &path) {
    // Names are taken off the end as written: a path cleaned as text first would take "link/.."
    // for the folder that holds the link, where on disk it is the folder that holds the link's
    // target. Only what follows the part that exists is cleaned as text, and none of that exists
    // to be a link.
    QStringList names = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    names.removeAll(QStringLiteral("."));
    for (qsizetype existing = names.size(); existing >= 0; --existing) {
        // Symbolic links and ".." are resolved by the system alone.
        const QString canonical =
            QFileInfo(QLatin1Char('/') + names.first(existing).join(QLatin1Char('/')))
                .canonicalFilePath();
        if (canonical.isEmpty()) continue;
        if (existing == names.size()) return canonical;
        return QDir::cleanPath(canonical + QLatin1Char('/') +
                               names.sliced(existing).join(QLatin1Char('/')));
    }
    return QDir::cleanPath(path);
}

// Whether `path` is `folder` or lies below it, by their texts (both clean and absolute).
bool isAtOrBelow(const QString &path, const QString &folder) {
    if (folder == QLatin1String("/")) return true;
    return path.startsWith(folder) &&
           (path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/'));
}

// The path below `folder` of a path at or below it (isAtOrBelow()): empty for the folder itself.
QString pathBelowText(const QString &path, const QString &folder) {
    if (folder == QLatin1String("/")) return path.mid(1);
    return path.mid(folder.size() + 1);
}

QString joinedPath(const QString &path, const QString &below) {
    if (below.isEmpty()) return path;
    return path.endsWith(QLatin1Char('/')) ? path + below : path + QLatin1Char('/') + below;
}

bool isSameFile(const QString &one, const QString &other) {
    const std::optional<KTPlaceIdentity::FileKey> key = KTPlaceIdentity::fileKeyAt(one);
    return key && key == KTPlaceIdentity::fileKeyAt(other);
}

// A bind mount of a folder inside a file system (one whose root in the mount table is not "/")
// shows that folder at its mount point, and nothing of the folders above it: a path on it climbs
// to the mount point, and then to the folders that hold the mount point. Where another mount of
// the same file system shows the mount's root as well (that of the whole file system, if any),
// answers the path through it that leads to where `path` leads; empty where `path` lies on no
// such mount, or no other mount shows its root.
QString pathThroughAnotherMount(const QString &path) {
    const std::shared_ptr<const std::vector<KTMountEntry>> entries =
        ktplatform::currentMountEntries();
    // The mount `path` lies on: the deepest mount point above it, the last one mounted there.
    const KTMountEntry *on = nullptr;
    for (const KTMountEntry &entry : *entries) {
        if (isAtOrBelow(path, entry.mountPoint) &&
            (!on || entry.mountPoint.size() >= on->mountPoint.size()))
            on = &entry;
    }
    if (!on || on->root == QLatin1String("/")) return {};
    const KTMountEntry *through = nullptr;
    QString rootThere;
    for (const KTMountEntry &other : *entries) {
        if (&other == on || other.deviceNumber != on->deviceNumber ||
            !isAtOrBelow(on->root, other.root))
            continue;
        // The mount that shows the most of the file system above the root.
        if (through && other.root.size() >= through->root.size()) continue;
        const QString candidate = joinedPath(other.mountPoint, pathBelowText(on->root, other.root));
        // Another mount over the way there hides it.
        if (candidate == on->mountPoint || !isSameFile(candidate, on->mountPoint)) continue;
        through = &other;
        rootThere = candidate;
    }
    if (!through) return {};
    return joinedPath(rootThere, pathBelowText(path, on->mountPoint));
}

// The file keys of the place at `path` (clean and absolute) and of each folder above it, the
// place first; none where nothing could be found.
std::vector<std::optional<KTPlaceIdentity::FileKey>> keysAlong(const QString &path) {
    std::vector<std::optional<KTPlaceIdentity::FileKey>> keys;
    for (QString folder = path; !folder.isEmpty(); folder = parentOf(folder))
        keys.push_back(KTPlaceIdentity::fileKeyAt(folder));
    return keys;
}

// Climbs `path`, whose keys are `keys`, to the folder whose key is `folderKey`; what was climbed
// is the path below it.
std::optional<QString> climbTo(const QString &path,
                               const std::vector<std::optional<KTPlaceIdentity::FileKey>> &keys,
                               const KTPlaceIdentity::FileKey &folderKey) {
    QString below;
    QString at = path;
    for (const std::optional<KTPlaceIdentity::FileKey> &key : keys) {
        if (key == folderKey) return below;
        const QString parent = parentOf(at);
        const QString name = at.mid(parent.size() == 1 ? 1 : parent.size() + 1);
        below = below.isEmpty() ? name : name + QLatin1Char('/') + below;
        at = parent;
    }
    return std::nullopt;
}

}  // namespace

std::optional<KTPlaceIdentity::FileKey> KTPlaceIdentity::fileKeyAt(const QString &path) {
    struct stat status {};
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return FileKey{quint64(status.st_dev), quint64(status.st_ino)};
}

KTPlaceIdentity::KTPlaceIdentity(const QString &path) : m_path(path) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return;
    m_resolvedPath = resolved(path);
    m_keys = keysAlong(m_resolvedPath);
    m_pathThroughAnotherMount = pathThroughAnotherMount(m_resolvedPath);
    if (!m_pathThroughAnotherMount.isEmpty())
        m_keysThroughAnotherMount = keysAlong(m_pathThroughAnotherMount);
}

std::optional<QString> KTPlaceIdentity::pathBelow(const KTPlaceIdentity &folder) const {
    if (!isPlace() || !folder.isPlace()) return std::nullopt;
    if (const std::optional<FileKey> &folderKey = folder.m_keys.front()) {
        if (auto below = climbTo(m_resolvedPath, m_keys, *folderKey)) return below;
        if (m_keysThroughAnotherMount.empty()) return std::nullopt;
        return climbTo(m_pathThroughAnotherMount, m_keysThroughAnotherMount, *folderKey);
    }
    // A folder not on disk: by the resolved paths, whole names only.
    for (const QString *path : {&m_resolvedPath, &m_pathThroughAnotherMount}) {
        if (!path->isEmpty() && isAtOrBelow(*path, folder.m_resolvedPath))
            return pathBelowText(*path, folder.m_resolvedPath);
    }
    return std::nullopt;
}

bool KTPlaceIdentity::isSameAs(const KTPlaceIdentity &other) const {
    const std::optional<QString> below = pathBelow(other);
    return below && below->isEmpty();
}

bool KTPlaceIdentity::liesInside(const KTPlaceIdentity &folder) const {
    const std::optional<QString> below = pathBelow(folder);
    return below && !below->isEmpty();
}
