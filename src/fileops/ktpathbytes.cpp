#include "fileops/ktpathbytes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <memory>
#include <optional>

#include <QFile>
#include <QStringList>

namespace {

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

bool exists(const QByteArray &path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0;
}

// The bytes of the one entry of `folder` whose name reads as `name`.
std::optional<QByteArray> entryReadingAs(const QByteArray &folder, const QString &name) {
    std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.constData()));
    if (!directory) return std::nullopt;
    std::optional<QByteArray> found;
    while (const dirent *entry = ::readdir(directory.get())) {
        const QByteArray bytes(entry->d_name);
        if (QFile::decodeName(bytes) != name) continue;
        // Two names that differ only in their stray bytes read alike: neither is taken.
        if (found) return std::nullopt;
        found = bytes;
    }
    return found;
}

}  // namespace

namespace ktfileops {

QByteArray pathBytes(const QString &path) {
    const QByteArray plain = QFile::encodeName(path);
    if (!path.contains(QChar::ReplacementCharacter) || exists(plain)) return plain;

    QByteArray bytes;
    const QStringList components = path.split(QLatin1Char('/'));
    for (qsizetype index = 0; index < components.size(); ++index) {
        const QString &component = components[index];
        const QByteArray folder = index == 0 ? QByteArray(".") : bytes.isEmpty() ? "/" : bytes;
        if (index > 0) bytes += '/';
        const QByteArray encoded = QFile::encodeName(component);
        if (component.contains(QChar::ReplacementCharacter) && !exists(folder + '/' + encoded)) {
            bytes += entryReadingAs(folder, component).value_or(encoded);
        } else {
            bytes += encoded;
        }
    }
    return bytes;
}

}  // namespace ktfileops
