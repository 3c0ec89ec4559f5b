#pragma once

#include <QString>

class KTError;

// Moving files to the freedesktop.org Trash, so that the desktop's file manager lists them and
// can put them back. A file on the volume of the user's home Trash ($XDG_DATA_HOME/Trash, by
// default ~/.local/share/Trash, which may be a link) goes there; a file on another volume goes
// to that volume's $topdir/.Trash/$uid (only when $topdir/.Trash is a real folder with the
// sticky bit) or else to $topdir/.Trash-$uid, made when missing. $topdir is the deepest mount
// point of the kernel's mount table above the file, its folder's links resolved, so a file
// reached through a link to another disk goes to that disk's Trash. Each trashed file gets its
// "<name>.trashinfo" in the Trash's info folder with its original path (its bytes
// percent-encoded; relative to $topdir, links resolved, on another volume) and its deletion
// date, written before the file moves in. Names taken in the Trash get a number: "a 2.jpg".
//
// Threads: any thread. Works through the file-system call table (ktfilesystemcalls.h).
namespace ktfileops {

// Moves the file at `path` to the Trash; on success `*trashedPath` (when given) is where it
// lies now. A volume without a usable Trash, or a name too long for its "<name>.trashinfo",
// fails with the no-trash error (code 3328 over the OS status -120), and the file stays where
// it was; so does it on every other failure.
[[nodiscard]] bool moveToTrash(const QString &path, QString *trashedPath = nullptr,
                               KTError *error = nullptr);

// The folder of the user's home Trash.
QString homeTrashPath();

}  // namespace ktfileops
