#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QtGlobal>

// What a place on disk (a folder, a library's package or file) is, however its path is spelled:
// the one rule by which the catalog, the take-back of held places and the import decide that two
// paths name one place, or that one place lies inside another.
//
// Two places are one when both exist and have the same device and inode, whatever way their
// paths take there (a symbolic link anywhere on the way, "..", a bind mount of the same folder).
// Where one of them does not exist, they are one when their paths are the same once every
// symbolic link in them is resolved (a path is resolved as far as something exists on it; the
// rest is taken as written). A place lies inside a folder when one of the folders above it on its
// resolved path is that folder by the same rule; so a place reached through a bind mount of a
// folder lies inside that folder, and one reached through a symbolic link lies inside the folder
// the link leads into. A bind mount of a folder inside a file system shows nothing of the folders
// above that folder: a place on one also lies inside the folders above it on the path through
// another mount of the file system that shows them (the mount table says which), so that a bind
// mount of D/DCIM, wherever it is mounted, lies inside D.
//
// An identity is made by looking at the disk once (the path resolved, one stat of the place and
// of each folder above it, and the mount table, which is read again only once it changed); its
// answers compare what was read then. A path made of other
// text than an absolute one (empty, relative) is no place: it is one with nothing. A value; any
// thread.
class KTPlaceIdentity {
public:
    KTPlaceIdentity() = default;
    // Looks at the disk.
    explicit KTPlaceIdentity(const QString &path);

    // The path as it was given.
    const QString &path() const { return m_path; }
    // The path with every symbolic link on it resolved, as far as something exists on it.
    const QString &resolvedPath() const { return m_resolvedPath; }
    bool isPlace() const { return !m_resolvedPath.isEmpty(); }

    // Where this place lies in `folder`: an empty path when it is `folder` itself, its path below
    // `folder` (names joined by "/", as on the resolved path) when it lies inside it; none when it
    // is neither, or either is no place.
    std::optional<QString> pathBelow(const KTPlaceIdentity &folder) const;
    bool isSameAs(const KTPlaceIdentity &other) const;
    // Strictly inside: a place is not inside itself.
    bool liesInside(const KTPlaceIdentity &folder) const;

    // What a file or folder is on disk.
    struct FileKey {
        quint64 device = 0;
        quint64 inode = 0;
        auto operator<=>(const FileKey &) const = default;
    };
    // What the place at `path` is on disk, by one look, without resolving anything else: two
    // places that both exist are one exactly when their keys are equal. None where nothing is.
    static std::optional<FileKey> fileKeyAt(const QString &path);

private:
    QString m_path;
    QString m_resolvedPath;
    // The file keys of the place and of each folder above it on the resolved path, the place
    // first and the root of the file system last; none where nothing could be found.
    std::vector<std::optional<FileKey>> m_keys;
    // For a place on a bind mount of a folder inside a file system, the path to it through
    // another mount of the file system that shows the folders above that folder, and the keys
    // along it; empty otherwise.
    QString m_pathThroughAnotherMount;
    std::vector<std::optional<FileKey>> m_keysThroughAnotherMount;
};
