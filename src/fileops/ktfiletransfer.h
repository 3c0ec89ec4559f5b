#pragma once

#include <sys/types.h>

#include <ctime>
#include <functional>
#include <optional>

#include <QString>

class KTError;

// Copying, moving and removing single files through the file-system call table
// (ktfilesystemcalls.h), so that no failure loses a file or leaves a partial one under its final
// name:
//  - a copy is written to a file without a name (O_TMPFILE) in the destination folder and
//    named only when complete, with the source's mode and times, so a process that dies in the
//    middle leaves nothing behind; where the file system has no such files, to a hidden
//    ".dhpart-<16 hex digits>" file, locked while it is written and renamed into place when
//    complete, and the partial files that earlier copies left (unlocked ones) are removed from
//    the folder first;
//  - without replacing, a file is put in place with renameat2(RENAME_NOREPLACE), or, where the
//    file system refuses that flag, with link() and unlink(), or, where it has no hard links
//    either, with a rename over an empty file made exclusively under the name and found still
//    there: never a plain rename over a name not claimed, so a file that appears at the
//    destination meanwhile is never overwritten;
//  - a move across file systems copies, syncs the copy to the disk, and only then removes the
//    source; when the source cannot be removed the copy is taken back, so the file stays where
//    it was.
// Every failure is reported as a file-layer error naming the file and the cause (ktfileerror.h);
// a file already at the destination is code 516 over POSIX 17. A copy asked to stop midway
// (the program is ending, and a large file would hold the end up) takes its partial file back,
// leaves the source as it was, and fails with the user-cancelled error (3072).
//
// Threads: any thread; the functions keep no state.
namespace ktfileops {

// Asked before each piece of a file's copy; true stops the copy there.
using KTTransferStop = std::function<bool()>;

// Copies the file at `sourcePath` to `destinationPath`, where nothing may be.
[[nodiscard]] bool copyFile(const QString &sourcePath, const QString &destinationPath,
                            KTError *error = nullptr);
// Copies as copyFile, then puts the copy in the place of whatever file is at `destinationPath`
// in one step; until then the old file stays whole.
[[nodiscard]] bool copyFileReplacing(const QString &sourcePath, const QString &destinationPath,
                                     KTError *error = nullptr);
// Moves the file at `sourcePath` to `destinationPath`, where nothing may be; across file
// systems as described above.
[[nodiscard]] bool moveFile(const QString &sourcePath, const QString &destinationPath,
                            KTError *error = nullptr);
// Moves the file into the place of whatever file is at `destinationPath`: in one rename on one
// file system; across file systems through a synced copy that replaces the destination, after
// which the source is removed (a failed removal is reported, the source then stays).
[[nodiscard]] bool moveFileReplacing(const QString &sourcePath, const QString &destinationPath,
                                     KTError *error = nullptr);
// The same four, asking `stop` before each piece of the data they copy.
[[nodiscard]] bool copyFile(const QString &sourcePath, const QString &destinationPath,
                            const KTTransferStop &stop, KTError *error = nullptr);
[[nodiscard]] bool copyFileReplacing(const QString &sourcePath, const QString &destinationPath,
                                     const KTTransferStop &stop, KTError *error = nullptr);
[[nodiscard]] bool moveFile(const QString &sourcePath, const QString &destinationPath,
                            const KTTransferStop &stop, KTError *error = nullptr);
[[nodiscard]] bool moveFileReplacing(const QString &sourcePath, const QString &destinationPath,
                                     const KTTransferStop &stop, KTError *error = nullptr);
// Deletes the file at `path` for good.
[[nodiscard]] bool removeFile(const QString &path, KTError *error = nullptr);

// A file that an operation put somewhere, as it was then: what lets the operation take it back
// later without touching a file that has taken its place since. A file made after ours was
// deleted may get its inode at once (ext4 hands a freed inode to the next file), so the inode
// alone does not tell the two apart: what a new file cannot share with ours is kept too.
struct KTMadeFile {
    QString path;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    // The last change of the inode, which the system sets at every write or change of metadata
    // and no program can set back.
    struct timespec changed {};
    // When the inode was made, where the file system keeps it.
    std::optional<struct timespec> born;
};
// The file at `path` as it is now (a link as the link); nothing when there is none.
std::optional<KTMadeFile> madeFileAt(const QString &path);
// Removes the file `made` when its path still leads to it, unchanged; a file that is there
// instead, or ours written or changed since, stays. True when it is gone.
[[nodiscard]] bool takeBackMadeFile(const KTMadeFile &made, KTError *error = nullptr);

// True when something (a dangling link included) is at `path`.
bool fileExistsAtPath(const QString &path);
// `path` when nothing is there; else the first free "<path without extension> <n>.<extension>"
// for n = 2, 3, …; empty when the counter runs out.
QString uniqueFilePathForPath(const QString &path);

}  // namespace ktfileops
