#pragma once

#include <QString>

#include "platform/kterror.h"

// The errors of the file operations. An errno value becomes an error of the file layer
// (kKTCocoaErrorDomain) with the POSIX error as its underlying error, the way the resolution of
// file-operation errors expects them: a file in the way is code 516 over POSIX 17, a missing
// volume Trash is code 3328 over the OS status -120. Each names its file and its cause. A name
// that reads as several files (ktpathbytes.h), which the system calls answer as missing, is told
// as such, over POSIX ENOTUNIQ.

// What the failed step was doing, for the description.
enum class KTFileAction { Copy, Move, Remove, Trash };
// Which file the failed call was about: the one read or the one written. For a move to the
// Trash: the file's own folder, or the Trash.
enum class KTFileSide { Source, Destination };
// Why a file cannot go to the Trash: its volume has no usable Trash, or its name leaves no room
// for the name of its entry in the Trash's info folder.
enum class KTNoTrashReason { NoTrash, NameTooLong };

// Codes of the file layer, beside those kterror.h names.
inline constexpr int kKTFileReadUnknownError = 256;
inline constexpr int kKTFileWriteUnknownError = 512;
inline constexpr int kKTFileWriteInvalidFileNameError = 514;
inline constexpr int kKTFileWriteFileExistsError = 516;
inline constexpr int kKTFileWriteOutOfSpaceError = 640;
inline constexpr int kKTFileWriteVolumeReadOnlyError = 642;
inline constexpr int kKTFeatureUnsupportedError = 3328;
// The OS status of a volume without a Trash.
inline constexpr int kKTNoTrashStatus = -120;

namespace ktfileops {

// The error of `action` on `sourcePath` (towards `destinationPath`, for a copy or a move) that
// failed with `errnoValue` on `side`. The description names the file, the destination folder
// and the cause; the recovery suggestion is the system's text of the cause.
KTError fileError(int errnoValue, KTFileAction action, KTFileSide side, const QString &sourcePath,
                  const QString &destinationPath = {});
// The error of a file that cannot go to the Trash (see KTNoTrashReason): the same code, and so
// the same choices, whatever the reason; the description says which.
KTError noTrashError(const QString &path, KTNoTrashReason reason = KTNoTrashReason::NoTrash);
// The error of a destination whose name `name` is not a plain file name.
KTError invalidFileNameError(const QString &sourcePath, const QString &name);

// True for a name that stands for one entry of a folder: not empty, not "." or "..", and
// without "/" or NUL.
bool isPlainFileName(const QString &name);

}  // namespace ktfileops
