#include "fileops/ktpathbytes.h"

#include <dirent.h>

#include <memory>

#include <QFile>
#include <QStringList>

namespace {

struct DirectoryCloser {
    void operator()(DIR *directory) const { ::closedir(directory); }
};

// The entries of a folder whose names read as one text.
struct Readings {
    int count = 0;
    // The bytes of the first of them.
    QByteArray bytes;
};

// The entries of `folder` whose name reads as `name`; none when the folder cannot be read.
Readings entriesReadingAs(const QByteArray &folder, const QString &name) {
    Readings readings;
    std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(folder.constData()));
    if (!directory) return readings;
    while (const dirent *entry = ::readdir(directory.get())) {
        const QByteArray bytes(entry->d_name);
        if (QFile::decodeName(bytes) != name) continue;
        if (readings.count++ == 0) readings.bytes = bytes;
    }
    return readings;
}

}  // namespace

namespace ktfileops {

QByteArray pathBytes(const QString &path) {
    if (!path.contains(QChar::ReplacementCharacter)) return QFile::encodeName(path);

    QByteArray bytes;
    const QStringList components = path.split(QLatin1Char('/'));
    for (qsizetype index = 0; index < components.size(); ++index) {
        const QString &component = components[index];
        const QByteArray folder = index == 0 ? QByteArray(".") : bytes.isEmpty() ? "/" : bytes;
        if (index > 0) bytes += '/';
        const QByteArray encoded = QFile::encodeName(component);
        if (!component.contains(QChar::ReplacementCharacter)) {
            bytes += encoded;
            continue;
        }
        // The text does not tell which entry it stands for, even when an entry has exactly its
        // UTF-8 bytes: that entry holds U+FFFD itself, and a name with stray bytes reads the
        // same. So the folder's entries decide.
        const Readings readings = entriesReadingAs(folder, component);
        if (readings.count > 1) return {};
        bytes += readings.count == 1 ? readings.bytes : encoded;
    }
    return bytes;
}

bool namesSeveralEntries(const QString &path) {
    return !path.isEmpty() && pathBytes(path).isEmpty();
}

}  // namespace ktfileops
