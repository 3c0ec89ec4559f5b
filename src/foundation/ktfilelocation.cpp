/*
 * Tells from a path, or from the disk, whether a file lies in a system folder, in a package or on
 * a mounted volume. The system test works on the path's text: it cleans the path, splits it, drops
 * the components that name a volume and looks the first ones left up in fixed name tables. The
 * package test tries the folder's extension before it searches the folder for the marker entry,
 * and the climb through parent folders repeats that test at each level. The URL forms of these
 * tests answer false for anything but a local file.
 */
#include "foundation/ktfilelocation.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QStringList>

#include "foundation/ktfilelookup.h"

namespace ktfoundation {

namespace {

bool isSystemFolderName(const QString &name) {
    // Built on the first call, which the language makes thread-safe, and only read afterwards.
    static const QSet<QString> kFolders = {
        QStringLiteral("bin"), QStringLiteral("boot"), QStringLiteral("dev"),
        QStringLiteral("etc"), QStringLiteral("opt"),  QStringLiteral("proc"),
        QStringLiteral("run"), QStringLiteral("sbin"), QStringLiteral("srv"),
        QStringLiteral("sys"), QStringLiteral("usr"),  QStringLiteral("var"),
    };
    return kFolders.contains(name);
}

// The shared-library folders the system keeps at its root. A volume holds folders of these names
// for other reasons (a photo library, a backup of another disk), and photos in "library" or
// "libretto" are nobody's system files.
bool isSystemLibraryFolderName(const QString &name) {
    static const QSet<QString> kFolders = {
        QStringLiteral("lib"),
        QStringLiteral("lib32"),
        QStringLiteral("lib64"),
        QStringLiteral("libx32"),
    };
    return kFolders.contains(name);
}

bool isPerUserSystemFolderName(const QString &name) {
    return name == QLatin1String(".cache") || name == QLatin1String(".config") ||
           name == QLatin1String(".local");
}

// How many leading components name the root of a mounted volume: /media/<user>/<volume>,
// /run/media/<user>/<volume> or /mnt/<volume>; 0 when the path is not below one.
qsizetype volumeRootDepth(const QStringList &components) {
    const qsizetype n = components.size();
    // /media/ann/Disk/usr gives 3, so only "usr" is judged; /media/ann alone gives 0 and is judged
    // from the disk's root.
    if (n >= 3 && components[0] == QLatin1String("media")) return 3;
    // "run" is itself a system folder name, so without this case everything on a volume below
    // /run/media would count as a system file.
    if (n >= 4 && components[0] == QLatin1String("run") && components[1] == QLatin1String("media"))
        return 4;
    if (n >= 2 && components[0] == QLatin1String("mnt")) return 2;
    return 0;
}

// `components` without the root, as seen from the root of the disk or of a mounted volume.
bool isSystemBelowRoot(const QStringList &components) {
    // Empty for "/" and for the root of a volume itself, neither of which is a system location.
    if (components.isEmpty()) return false;
    if (isSystemFolderName(components[0])) return true;
    // Index 2 is the folder right below the user's: home/ann/.cache matches,
    // home/ann/Pictures/.cache does not.
    return components.size() >= 3 && components[0] == QLatin1String("home") &&
           isPerUserSystemFolderName(components[2]);
}

bool isInCurrentUserSettings(const QString &cleanPath) {
    const QString home = QDir::cleanPath(QDir::homePath());
    // The added slash keeps /home/anna from passing as part of /home/ann.
    if (home == QLatin1String("/") || !cleanPath.startsWith(home + QLatin1Char('/'))) return false;
    const QString rest = cleanPath.mid(home.size() + 1);
    // Only the first component below the home folder counts: ".config/app/x" is judged by
    // ".config".
    return isPerUserSystemFolderName(rest.section(QLatin1Char('/'), 0, 0));
}

bool isPackageExtension(const QString &suffix) {
    // Folders that macOS shows as one item. Photo libraries copied from a Mac keep them.
    static const QSet<QString> kExtensions = {
        QStringLiteral("photolibrary"),
        QStringLiteral("photoslibrary"),
        QStringLiteral("migratedphotolibrary"),
        QStringLiteral("aplibrary"),
        QStringLiteral("migratedaplibrary"),
        QStringLiteral("lrdata"),
        QStringLiteral("lrlibrary"),
        QStringLiteral("imovielibrary"),
        QStringLiteral("fcpbundle"),
        QStringLiteral("app"),
        QStringLiteral("bundle"),
        QStringLiteral("framework"),
        QStringLiteral("plugin"),
        QStringLiteral("kext"),
        QStringLiteral("rtfd"),
        QStringLiteral("pkg"),
        QStringLiteral("mpkg"),
        QStringLiteral("xcodeproj"),
        QStringLiteral("xcworkspace"),
        QStringLiteral("pages"),
        QStringLiteral("numbers"),
        QStringLiteral("key"),
        QStringLiteral("band"),
        QStringLiteral("logicx"),
    };
    // The suffix comes without its dot and is lowered here, so entries in the table must be
    // lower-case to match.
    return kExtensions.contains(suffix.toLower());
}

}  // namespace

bool isSystemFileURL(const QUrl &url) {
    if (!url.isLocalFile()) return false;
    return isSystemFilePath(url.toLocalFile());
}

bool isSystemFilePath(const QString &path) {
    if (!path.startsWith(QLatin1Char('/'))) return false;
    // Cleaning comes before any comparison, so that /home/ann/../../usr/x is judged as /usr/x.
    // Symbolic links are not resolved.
    const QString clean = QDir::cleanPath(path);
    // Asked on the whole path, before a volume prefix is dropped: with a home of /mnt/data/ann,
    // its .config is recognised only here, since isSystemBelowRoot expects a "home" component.
    if (isInCurrentUserSettings(clean)) return true;
    const QStringList components = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const qsizetype depth = volumeRootDepth(components);
    // Depth 0 means the path is not on a volume: /lib/x is a system file, /mnt/disk/lib/x is not.
    if (depth == 0 && !components.isEmpty() && isSystemLibraryFolderName(components[0]))
        return true;
    return isSystemBelowRoot(components.mid(depth));
}

bool isPackageAtURL(const QUrl &url) {
    return url.isLocalFile() && isPackageAtPath(url.toLocalFile());
}

bool isPackageAtPath(const QString &path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    if (!info.isDir()) return false;
    // The name alone may settle it, which saves searching the folder.
    if (hasPackageExtension(info.fileName())) return true;
    return !findEntryIgnoringCase(info.absoluteFilePath(), QStringLiteral("AlbumData.xml"))
                .isEmpty();
}

bool hasPackageExtension(const QString &folderName) {
    // The last dot counts, so "Trip.2008.aplibrary" has the extension "aplibrary". Without a dot
    // this is -1, which the test below refuses too.
    const qsizetype dot = folderName.lastIndexOf(QLatin1Char('.'));
    // The name must be more than the extension: ".app" is a hidden folder, not a bundle.
    return dot > 0 && isPackageExtension(folderName.mid(dot + 1));
}

// Must accept the same name that isPackageAtPath searches for, or callers that list a folder
// themselves would get another answer.
bool isPackageMarkerName(const QString &entryName) {
    return entryName.compare(QLatin1String("AlbumData.xml"), Qt::CaseInsensitive) == 0;
}

bool isInPackageItemAtURL(const QUrl &url) {
    if (!url.isLocalFile()) return false;
    // Made absolute so that the climb can reach the root, and cleaned so that each step up removes
    // a real component and no trailing slash hides the folder's name.
    QFileInfo info(QDir::cleanPath(QFileInfo(url.toLocalFile()).absoluteFilePath()));
    while (info.exists()) {
        if (isPackageAtPath(info.absoluteFilePath())) return true;
        // Tested before stepping up: the root's parent is the root again, and the loop would not
        // end.
        if (info.isRoot()) return false;
        info = QFileInfo(info.absolutePath());
    }
    return false;
}

QUrl urlByResolvingAliasFile(const QUrl &url) { return url; }

bool isMountedVolumeOfItemAtURL(const QUrl &url) {
    if (!url.isLocalFile()) return false;
    return isMountedVolumeOfItemAtPath(url.toLocalFile());
}

bool isMountedVolumeOfItemAtPath(const QString &path) {
    if (path.isEmpty() || !QFileInfo::exists(path)) return false;
    const QStorageInfo volume(path);
    if (!volume.isValid() || !volume.isReady()) return false;
    const QList<QStorageInfo> mounted = QStorageInfo::mountedVolumes();
    return std::any_of(mounted.cbegin(), mounted.cend(), [&](const QStorageInfo &candidate) {
        // Volumes are matched by mount point, against a list read anew on each call.
        return candidate.rootPath() == volume.rootPath();
    });
}

}  // namespace ktfoundation
