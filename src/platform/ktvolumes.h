#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>

// The mounted volumes, as photo-library readers need them to find files that a library keeps on
// another disk: by the disk's UUID, else by the volume's name.
struct KTMountedVolume {
    // Where the volume is mounted, without a trailing "/" ("/media/ann/Photos").
    QString mountPoint;
    // The file system's UUID as /dev/disk/by-uuid names it; empty when it has none.
    QString uuid;
    // The volume's name (its label, else the last component of its mount point).
    QString name;
};

// One line of the kernel's mount table (/proc/self/mountinfo).
struct KTMountEntry {
    // The mounted file system's device number, "major:minor" ("8:1").
    QString deviceNumber;
    // The folder of that file system that is mounted here: "/" when the whole of it is, another
    // path for a bind mount of a part.
    QString root;
    // Where it is mounted, with the table's escapes ("\040" for a space) decoded.
    QString mountPoint;
    // What was mounted, as the table names it ("/dev/sda1", "tmpfs").
    QString source;
};

namespace ktplatform {

// The entries of a mount table in the format of /proc/self/mountinfo, in its order; lines that
// do not have that format are passed over.
std::vector<KTMountEntry> mountEntriesFromMountInfo(const QByteArray &text);

// The entries of the kernel's mount table now (or of the text set for testing), in its order.
std::vector<KTMountEntry> mountEntries();
// The entries of mountEntries(), kept between calls: the kernel's table is read again only once
// it tells of a mount or an unmount since the last read, so that a caller may ask for every path
// it looks at. Any thread.
std::shared_ptr<const std::vector<KTMountEntry>> currentMountEntries();
// Replaces the mount table that mountEntries() and currentMountEntries() read with `text`, in the
// format of /proc/self/mountinfo; std::nullopt goes back to the real table.
void setMountInfoForTesting(std::optional<QByteArray> text);

// The volumes mounted now, read from the mount table and /dev/disk/by-uuid (or the list set for
// testing).
std::vector<KTMountedVolume> mountedVolumes();
// The volumes of a mount table in the format of /proc/self/mountinfo: the entries that mount a
// whole file system from a device, named by the links in `diskFolder`'s "by-uuid" and "by-label"
// folders (normally /dev/disk) that lead to the same device. A later mount on the same folder
// replaces an earlier one.
std::vector<KTMountedVolume> mountedVolumesFromMountInfo(const QByteArray &text,
                                                         const QString &diskFolder);
// Replaces what mountedVolumes() answers; std::nullopt goes back to the real list.
void setMountedVolumesForTesting(std::optional<std::vector<KTMountedVolume>> volumes);

// The mount point of the volume whose UUID is `uuid` (compared without regard to case), or an
// empty string.
QString mountPointForVolumeUUID(const QString &uuid);

// The folder where a volume of that name would be mounted: "/Volumes/<name>", then
// "/media/<user>/<name>", "/run/media/<user>/<name>" and "/mnt/<name>"; the first that exists
// wins. Empty when none exists, or when the name is empty, holds a "/", or is "." or "..".
QString mountPointForVolumeName(const QString &name);
// Puts `root` in front of every candidate folder of mountPointForVolumeName() (a temporary
// folder in tests); an empty root goes back to "/".
void setVolumeSearchRootForTesting(const QString &root);

}  // namespace ktplatform
