#pragma once

#include <sys/stat.h>

#include <optional>

#include <QHash>
#include <QString>

class KTImage;

// The size and modification date of each photo of a comparison as the disk gave them when the
// comparison examined the file, before it read the contents.
//
// What a comparison grouped rests on the files as they were then. A record's own size and date
// may describe the file as it was long before (a Photo List restored at launch is never read
// again, and another program may have touched its files meanwhile) or after (a refresh), so
// they cannot tell whether a file is still the one compared; the disk then, held against the
// disk now, can.
//
// Threads: immutable after construction; share freely. Photos are looked up by identity: the
// caller holds the photos it asks about.
class KTComparedFiles {
public:
    struct File {
        quint64 size = 0;
        // Nanoseconds since the epoch.
        qint64 modifiedNanoseconds = 0;
        bool isRegular = false;

        bool operator==(const File &) const = default;
        static File fromStatus(const struct stat &status);
    };
    using Files = QHash<const KTImage *, File>;

    explicit KTComparedFiles(Files files) : m_files(std::move(files)) {}

    // How `item` was when the comparison examined it; none for a photo it did not examine.
    std::optional<File> fileOf(const KTImage &item) const;

    // What lies at `path` now, symbolic links followed; none when nothing can be found there.
    static std::optional<File> fileAtPath(const QString &path);

private:
    Files m_files;
};
