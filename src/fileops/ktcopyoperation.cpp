/*
 * Supplies what is particular to copying: the Copy kind given to runContexts, a plain-file
 * implementation for a context, and the failure texts. Both message methods go through one helper,
 * so an item that already exists and any other failure are worded by the same rule.
 */
#include "fileops/ktcopyoperation.h"

#include <QCoreApplication>

#include "fileops/ktfileoperationimpl.h"

namespace {

// The error's own description wins, since it can state the cause. A missing key reads as an empty
// string, so that case falls through to the general sentence too.
QString copyFailure(const KTError &error, const KTOperationItem &item, const QString &folderName) {
    const QString description = error.userInfo().value(kKTLocalizedDescriptionKey).toString();
    if (!description.isEmpty()) return description;
    return QCoreApplication::translate("KTCopyOperation", "“%1” could not be copied to “%2”.")
        .arg(item.operationItemTitle(), folderName);
}

}  // namespace

QString KTCopyOperation::messageTextForAlreadyExistsError(const KTError &error,
                                                          const KTOperationItem &item,
                                                          const QString &destinationPath) const {
    return copyFailure(error, item, destinationFolderName(destinationPath));
}

QString KTCopyOperation::messageTextForUnhandledError(const KTError &error,
                                                      const KTOperationItem &item,
                                                      const QString &destinationPath) const {
    return copyFailure(error, item, destinationFolderName(destinationPath));
}

std::unique_ptr<KTFileOperationImpl> KTCopyOperation::operationImplForContext(
    const std::shared_ptr<KTFileOperationContext> &context) {
    return std::make_unique<KTFileOperationImpl>(context, *this);
}

void KTCopyOperation::main() { runContexts(Kind::Copy); }
