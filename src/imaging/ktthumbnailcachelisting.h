#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QString>

// Which files the folders of the thumbnail cache held when a run of many thumbnails (a
// comparison's preload) first looked into them, so that the run need not look up the cache file
// of every photo one by one. On a first run almost none exists, and each of those lookups of a
// missing name waits for the folder's lock while the cache writer creates files in it: listing a
// folder once costs less than that wait on one photo.
//
// A name that was not listed is taken as absent: a cache file another process makes meanwhile is
// then made again, which gives the same thumbnail. A listed name says only that the file may be
// there; the caller still checks it as usual (freshness, version mark). Names are kept as hashes,
// so a listing costs 8 bytes a file; two names with one hash only cost that check.
//
// Threads: any thread. A folder is listed once, by the first thread that asks about it; others
// asking about the same folder wait for that listing, others go on.
class KTThumbnailCacheListing {
public:
    KTThumbnailCacheListing() = default;
    KTThumbnailCacheListing(const KTThumbnailCacheListing &) = delete;
    KTThumbnailCacheListing &operator=(const KTThumbnailCacheListing &) = delete;

    // False when the folder of the absolute path `cachePath` did not hold a file of its name
    // when first listed (or could not be listed because it did not exist); true otherwise.
    bool mayExist(const QString &cachePath);

    // How many folders have been listed so far.
    std::size_t listedFolderCount() const;

private:
    struct Folder {
        std::once_flag listed;
        bool readable = false;           // the folder could be opened
        std::vector<std::size_t> names;  // hashes of the entries' names, sorted
    };

    std::shared_ptr<Folder> folder(const QByteArray &path);

    mutable std::mutex m_mutex;
    std::map<QByteArray, std::shared_ptr<Folder>> m_folders;  // Guarded by m_mutex.
};
