#include "fileops/ktmoveoperation.h"

#include <QCoreApplication>

namespace {

QString moveFailure(const KTOperationItem &item, const QString &folderName) {
    return QCoreApplication::translate("KTMoveOperation", "“%1” could not be moved to “%2”.")
        .arg(item.operationItemTitle(), folderName);
}

}  // namespace

QString KTMoveOperation::messageTextForAlreadyExistsError(const KTError &error,
                                                          const KTOperationItem &item,
                                                          const QString &destinationPath) const {
    const QString description = rawDescription(error);
    return description.isEmpty() ? moveFailure(item, destinationFolderName(destinationPath))
                                 : description;
}

QString KTMoveOperation::messageTextForUnhandledError(const KTError &error,
                                                      const KTOperationItem &item,
                                                      const QString &destinationPath) const {
    // The recovery suggestion, not the description: the base informative text repeats it.
    const QString suggestion = error.localizedRecoverySuggestion();
    return suggestion.isEmpty() ? moveFailure(item, destinationFolderName(destinationPath))
                                : suggestion;
}

void KTMoveOperation::main() { runContexts(Kind::Move); }
