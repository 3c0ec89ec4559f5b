#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

class KTError;

// The one place that knows where the application keeps its files, and the source of temporary
// locations from which a finished file can be renamed into place.
//
// Folders (file URLs, fixed at construction; nothing is created for them here, their users
// create them when they write):
//   applicationSupportURL  <user's data folder>/<application name>    (~/.local/share/Dupehound)
//   databaseDirectoryURL   applicationSupportURL/Database
//   databaseURL            databaseDirectoryURL/Library.dhlib
//   cachesURL              <user's cache folder>/<application name>    (~/.cache/Dupehound)
//   thumbnailsURL          cachesURL/Thumbnails
// The live thumbnail cache is ".thumbnails" in cachesURL (KTThumbnailCache), not thumbnailsURL.
//
// Temporary locations: each file system (told apart by its device number) gets one private
// folder (mode 0700), made on first use in the first of these that lies on that file system and
// takes new entries: cachesURL, the file system's mount root, the file's own folder. A file
// written there can be renamed over its destination atomically. The folders are removed, with
// whatever they still hold, when the manager is destroyed (for the shared one, at exit). The
// manager holds a lock (flock) on each of its folders until then, and marks each with a file of
// its own; before it makes the folder of a file system it removes the folders of earlier runs
// that ended without removing theirs (a crash, a kill) from those places: ".dupehound-XXXXXX"
// folders of this user that carry the mark and that no manager holds. Any other folder, whatever
// its name, is the user's and stays.
//
// Threads: any thread; locks internally.
class KTPathManager {
public:
    // What the temporary locations ask of the disk. Tests replace it to play several file
    // systems, or a folder that refuses new entries, on one disk and as any user.
    struct FileSystem {
        // The device number of the file system that holds the existing item at a path; none
        // when the item cannot be read.
        std::function<std::optional<quint64>(const QString &path)> deviceNumber;
        // The folder at which the file system that holds `path` is mounted; empty when unknown.
        std::function<QString(const QString &path)> mountRoot;
        // True when the folder at `path` takes new entries from us.
        std::function<bool(const QString &path)> isWritableDirectory;
    };

    // The manager of the application, made on first use and kept for the life of the process.
    static KTPathManager &defaultManager();

    // The folders of the running application (QStandardPaths' generic data and cache
    // locations and the application name), with the catalog template looked up in
    // `resourcesDirectoryPath`.
    explicit KTPathManager(const QString &resourcesDirectoryPath = defaultResourcesDirectoryPath());
    KTPathManager(const KTPathManager &) = delete;
    KTPathManager &operator=(const KTPathManager &) = delete;
    // Removes the temporary folders made by this manager.
    ~KTPathManager();

    // Where the application keeps its read-only resources: ":/dupehound/catalog", the folder of
    // the Qt resources compiled into the program (the empty catalog comes with the items).
    static QString defaultResourcesDirectoryPath();

    QUrl applicationSupportURL() const { return m_applicationSupportURL; }
    QUrl cachesURL() const { return m_cachesURL; }
    QUrl databaseDirectoryURL() const { return m_databaseDirectoryURL; }
    QUrl databaseURL() const { return m_databaseURL; }
    // The empty catalog "Library.dhlib" among the resources ("qrc:/dupehound/catalog/…" for the
    // compiled-in one); an empty URL when it is missing. A copy made of a Qt resource is
    // read-only: give it mode 0644 before opening it read-write.
    QUrl databaseTemplateURL() const { return m_databaseTemplateURL; }
    QUrl thumbnailsURL() const { return m_thumbnailsURL; }

    // A location with the same file name as `url`, inside this process's temporary folder on the
    // file system of `url`'s parent folder. When that parent cannot be read, or no folder can be
    // made on its file system, the location lies in a private folder of this process in the
    // system's temporary folder instead (and a rename from there may copy). Nothing is created
    // at the location itself; callers remove what they leave there.
    // Returns an empty URL, and sets `*error`, when `url` is not a file URL with a file name or
    // when no private folder can be made at all.
    QUrl temporaryFileURLAppropriateForURL(const QUrl &url, KTError *error = nullptr);

    // Test hooks.
    // Replaces the disk queries of the temporary locations.
    // REQUIRES: no temporary location has been asked for yet.
    void setFileSystemForTesting(FileSystem fileSystem);

private:
    // The temporary folder of the file system `device`, made on first use; empty when none can
    // be made there.
    QString directoryForDevice(quint64 device, const QString &parentPath);
    // The private folder in the system's temporary folder, made on first use; empty on failure.
    QString fallbackDirectory(KTError *error);

    // Fixed at construction.
    QUrl m_applicationSupportURL;
    QUrl m_cachesURL;
    QUrl m_databaseDirectoryURL;
    QUrl m_databaseURL;
    QUrl m_databaseTemplateURL;
    QUrl m_thumbnailsURL;
    FileSystem m_fileSystem;

    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::map<quint64, QString> m_directoriesByDevice;
    // Guarded by m_mutex.
    QString m_fallbackDirectory;
    // Open descriptors of the folders above, each holding the folder's lock. Guarded by m_mutex.
    std::vector<int> m_directoryLocks;
};
