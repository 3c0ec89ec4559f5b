#include "foundation/ktplaceidentity.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

}  // namespace

KTPlaceIdentity::KTPlaceIdentity(const QString &path) : m_path(path) {
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/'))) return;
    m_resolvedPath = resolved(path);
    for (QString folder = m_resolvedPath; !folder.isEmpty(); folder = parentOf(folder)) {
        struct stat status {};
        if (::stat(QFile::encodeName(folder).constData(), &status) == 0)
            m_keys.push_back(FileKey{quint64(status.st_dev), quint64(status.st_ino)});
        else
            m_keys.push_back(std::nullopt);
    }
}

std::optional<QString> KTPlaceIdentity::pathBelow(const KTPlaceIdentity &folder) const {
    if (!isPlace() || !folder.isPlace()) return std::nullopt;
    const std::optional<FileKey> &folderKey = folder.m_keys.front();
    if (folderKey) {
        // Climbs this place's resolved path to the folder that is `folder` on disk; what was
        // climbed is the path below it.
        QString below;
        QString at = m_resolvedPath;
        for (const std::optional<FileKey> &key : m_keys) {
            if (key == folderKey) return below;
            const QString parent = parentOf(at);
            const QString name = at.mid(parent.size() == 1 ? 1 : parent.size() + 1);
            below = below.isEmpty() ? name : name + QLatin1Char('/') + below;
            at = parent;
        }
        return std::nullopt;
    }
    // A folder not on disk: by the resolved paths, whole names only.
    const QString &outer = folder.m_resolvedPath;
    if (m_resolvedPath == outer) return QString();
    const QString prefix = outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/');
    if (m_resolvedPath.startsWith(prefix)) return m_resolvedPath.mid(prefix.size());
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
