#pragma once

#include <QString>
#include <QUrl>

// What kind of place a file lies in: a system folder, a package, a mounted volume. Plain
// functions; any thread. Those that read the disk say so.

namespace ktfoundation {

// True for a file URL in a system location, judged by the path alone (case-sensitive, after
// removing "." and ".." components):
//   - the system folders at the root: /bin /boot /dev /etc /lib* /opt /proc /run /sbin /srv
//     /sys /usr /var;
//   - a user's own settings and caches: .cache, .config and .local in /home/<user> and in the
//     current user's home folder;
//   - the same below the root of a mounted volume: /media/<user>/<volume>,
//     /run/media/<user>/<volume> or /mnt/<volume>, where only the part after the volume counts
//     (so /run/media/<user>/<volume>/Pictures is not a system location).
// /home and /tmp are not system locations. False for a URL that is not a file URL or has a
// relative path.
bool isSystemFileURL(const QUrl &url);
// The same for an absolute path.
bool isSystemFilePath(const QString &path);

// True for an existing folder that macOS would show as one item (a package): its extension is a
// known package extension (photolibrary, aplibrary, migratedphotolibrary, lrdata, app, bundle,
// framework, plugin, rtfd, …; any case, and the name is more than the extension), or it holds an
// entry "AlbumData.xml" directly (any case), as an iPhoto 7 or 8 library without extension does.
// Linux keeps no package flag, so a plain folder that holds "AlbumData.xml" counts as a package
// too. False for a file, a missing item and a URL that is not a file URL. Reads the disk.
bool isPackageAtURL(const QUrl &url);
// The same for a path.
bool isPackageAtPath(const QString &path);
// The two halves of that test, for a caller that lists the folder anyway: whether the folder's
// name alone makes it a package, and whether an entry of that name inside makes it one.
bool hasPackageExtension(const QString &folderName);
bool isPackageMarkerName(const QString &entryName);

// True for a file URL that is a package or lies inside one: from the URL up through its parent
// folders, the first existing folder that is a package (isPackageAtPath) answers true. False as
// soon as an item on the way does not exist, at the root, and for a URL that is not a file URL.
// Reads the disk.
bool isInPackageItemAtURL(const QUrl &url);

// The URL itself: Linux has no Finder alias files, and a symbolic link is not one (it is left
// for the file system to follow).
QUrl urlByResolvingAliasFile(const QUrl &url);

// True when the volume of the item at `url` is among the currently mounted volumes; false for
// an empty or non-file URL and when the volume cannot be read (the item does not exist). Reads
// the mount table.
bool isMountedVolumeOfItemAtURL(const QUrl &url);
bool isMountedVolumeOfItemAtPath(const QString &path);

}  // namespace ktfoundation
