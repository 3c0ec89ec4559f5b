/*
 * Turns a failed file operation into an error a user can read and a caller can test. fileError
 * takes an errno value with the action and the side that failed, first corrects the value where it
 * would mislead, then derives the sentence, the code and the underlying error from that same
 * value. Two further makers cover failures that come without an errno: no usable Trash and an
 * unacceptable file name. The functions keep no state between calls.
 */
#include "fileops/ktfileerror.h"

#include <cerrno>
#include <cstring>

#include <QCoreApplication>

#include "fileops/ktpathbytes.h"

namespace {

QString trFileError(const char *text) { return QCoreApplication::translate("KTFileError", text); }

QString trimmedLastComponent(const QString &path) {
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/'))) trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? trimmed : trimmed.mid(slash + 1);
}

// Takes the path of the item at its destination, not of the folder: “/Volumes/Out/a.jpg” gives
// “Out”. A path without a slash names no folder and gives an empty text.
QString folderName(const QString &path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) return {};
    return trimmedLastComponent(slash == 0 ? QStringLiteral("/") : path.left(slash));
}

// Makes only the first half of a sentence, without a full stop; the callers add the reason and the
// stop. The destination is used for Copy and Move alone, so noTrashError can pass an empty one.
QString subject(KTFileAction action, const QString &sourcePath, const QString &destinationPath) {
    const QString name = trimmedLastComponent(sourcePath);
    switch (action) {
        case KTFileAction::Copy:
            // Both names go in through one arg call. With chained calls, a file named “%2.jpg”
            // would have part of its own name replaced by the folder.
            return trFileError("“%1” couldn’t be copied to “%2”")
                .arg(name, folderName(destinationPath));
        case KTFileAction::Move:
            return trFileError("“%1” couldn’t be moved to “%2”")
                .arg(name, folderName(destinationPath));
        case KTFileAction::Remove:
            return trFileError("“%1” couldn’t be removed").arg(name);
        case KTFileAction::Trash:
            return trFileError("“%1” couldn’t be moved to the trash").arg(name);
    }
    return {};
}

QString cause(int errnoValue, KTFileAction action, KTFileSide side) {
    // Moving a file to the Trash reads nothing: it takes the file out of its folder and writes
    // an entry in the Trash, so a refusal is about writing one of the two.
    if (action == KTFileAction::Trash && (errnoValue == EACCES || errnoValue == EPERM))
        return side == KTFileSide::Source
                   ? trFileError("you don’t have permission to move it out of its folder")
                   : trFileError("you don’t have permission to write to the Trash");
    switch (errnoValue) {
        // fileError puts this value in place of ENOENT when a name matches several entries.
        case ENOTUNIQ:
            return side == KTFileSide::Source
                       ? trFileError("its name matches more than one file")
                       : trFileError("the destination’s name matches more than one item");
        case EEXIST:
            return trFileError("an item with the same name already exists");
        case ENOENT:
            return side == KTFileSide::Source ? trFileError("it no longer exists")
                                              : trFileError("the destination folder doesn’t exist");
        case EACCES:
        case EPERM:
            return side == KTFileSide::Source
                       ? trFileError("you don’t have permission to read it")
                       : trFileError("you don’t have permission to write there");
        case ENOSPC:
        case EDQUOT:
            return trFileError("there isn’t enough space");
        case EROFS:
            return trFileError("the volume is read only");
        case EISDIR:
            // Only a file's contents are copied; a library keeps some originals as folders.
            if (side == KTFileSide::Source) return trFileError("the item’s original is a folder");
            return QString::fromLocal8Bit(std::strerror(errnoValue));
        default:
            return QString::fromLocal8Bit(std::strerror(errnoValue));
    }
}

// Keep the special case for the Trash in step with the one in cause(): a refusal there is a write
// error even on the source side, where the switch below would report a read error. ENOTUNIQ has no
// case of its own and gets the unknown code of its side, so only the texts and the underlying
// error tell it apart.
int cocoaCode(int errnoValue, KTFileAction action, KTFileSide side) {
    if (action == KTFileAction::Trash && (errnoValue == EACCES || errnoValue == EPERM))
        return kKTFileWriteNoPermissionError;
    if (side == KTFileSide::Source) {
        switch (errnoValue) {
            case ENOENT:
                return kKTFileReadNoSuchFileError;
            case EACCES:
            case EPERM:
                return kKTFileReadNoPermissionError;
            default:
                return kKTFileReadUnknownError;
        }
    }
    switch (errnoValue) {
        case EEXIST:
            return kKTFileWriteFileExistsError;
        case ENOENT:
            return kKTFileNoSuchFileError;
        case EACCES:
        case EPERM:
            return kKTFileWriteNoPermissionError;
        case ENOSPC:
        case EDQUOT:
            return kKTFileWriteOutOfSpaceError;
        case EROFS:
            return kKTFileWriteVolumeReadOnlyError;
        case ENAMETOOLONG:
            return kKTFileWriteInvalidFileNameError;
        default:
            return kKTFileWriteUnknownError;
    }
}

}  // namespace

namespace ktfileops {

// For example, ENOSPC while copying “/a/x.jpg” to “/Volumes/Out/x.jpg”, on the destination side,
// reads “x.jpg” couldn’t be copied to “Out” because there isn’t enough space. Its code is
// kKTFileWriteOutOfSpaceError.
KTError fileError(int errnoValue, KTFileAction action, KTFileSide side, const QString &sourcePath,
                  const QString &destinationPath) {
    // A name that reads as several files names none of them for the system calls, which then
    // answer that nothing is there; the user is told what is really the matter.
    if (errnoValue == ENOENT) {
        const QString &named = side == KTFileSide::Source ? sourcePath
                               : action == KTFileAction::Copy || action == KTFileAction::Move
                                   ? destinationPath
                                   : QString();
        // Has to happen before anything is built from the value, so that the reason, the
        // suggestion, the code and the underlying error agree.
        if (namesSeveralEntries(named)) errnoValue = ENOTUNIQ;
    }
    QVariantMap info;
    info.insert(kKTLocalizedDescriptionKey, subject(action, sourcePath, destinationPath) +
                                                trFileError(" because ") +
                                                cause(errnoValue, action, side) + QLatin1Char('.'));
    // Two cases have advice to give; for the others the system's own text for the value stands
    // here.
    info.insert(kKTLocalizedRecoverySuggestionKey,
                errnoValue == EISDIR && side == KTFileSide::Source
                    ? trFileError("Only files can be copied.")
                : errnoValue == ENOTUNIQ
                    ? trFileError("Their names differ only in characters that can’t be shown. "
                                  "Rename one of them, then try again.")
                    : QString::fromLocal8Bit(std::strerror(errnoValue)) + QLatin1Char('.'));
    // Names the side that failed, but falls back to the source when there is no destination path,
    // so the key isn't left empty by a failure on the Trash's side.
    info.insert(kKTFilePathErrorKey, side == KTFileSide::Source || destinationPath.isEmpty()
                                         ? sourcePath
                                         : destinationPath);
    info.insert(kKTUnderlyingErrorKey, QVariant::fromValue(KTError::fromErrno(errnoValue)));
    return KTError(kKTCocoaErrorDomain, cocoaCode(errnoValue, action, side), info);
}

// Both reasons share one code and one underlying status, so only the description tells them apart.
KTError noTrashError(const QString &path, KTNoTrashReason reason) {
    QVariantMap info;
    info.insert(kKTLocalizedDescriptionKey,
                subject(KTFileAction::Trash, path, {}) +
                    (reason == KTNoTrashReason::NameTooLong
                         ? trFileError(" because its name is too long for the Trash to record it.")
                         : trFileError(" because its volume has no usable Trash.")));
    info.insert(kKTFilePathErrorKey, path);
    info.insert(kKTUnderlyingErrorKey,
                QVariant::fromValue(KTError(kKTOSStatusErrorDomain, kKTNoTrashStatus)));
    return KTError(kKTCocoaErrorDomain, kKTFeatureUnsupportedError, info);
}

KTError invalidFileNameError(const QString &sourcePath, const QString &name) {
    QString shown = name;
    // Makes a null character visible as a backslash and a zero; left as it is, it would not show
    // in the message.
    shown.replace(QChar(0), QStringLiteral("\\0"));
    QVariantMap info;
    info.insert(
        kKTLocalizedDescriptionKey,
        trFileError("“%1” couldn’t be written under the name “%2” because that is not a plain "
                    "file name.")
            .arg(trimmedLastComponent(sourcePath), shown));
    info.insert(kKTLocalizedRecoverySuggestionKey,
                trFileError("A file name can’t be empty, “.” or “..”, or hold “/”."));
    info.insert(kKTFilePathErrorKey, sourcePath);
    return KTError(kKTCocoaErrorDomain, kKTFileWriteInvalidFileNameError, info);
}

// A slash would lead into another folder, and a null character would end the name early in a
// system call. Length is not checked, and names such as “...” or “.a” pass.
bool isPlainFileName(const QString &name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

}  // namespace ktfileops
