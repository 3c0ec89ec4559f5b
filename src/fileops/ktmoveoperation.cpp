/*
 * Runs the base class's contexts as a move and words the alerts for its failures. A message takes
 * the error's own text first and falls back to a sentence built from the item's title and the
 * destination folder's name. For an unhandled error, message and informative text both test the
 * recovery suggestion, so the two choices must change together.
 */
#include "fileops/ktmoveoperation.h"

#include <QCoreApplication>

namespace {

// Both values go into one arg call, which fills the places in a single pass: a title such as
// "a%2.jpg" keeps its "%2" instead of receiving the folder name.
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
    const QString suggestion = error.localizedRecoverySuggestion();
    return suggestion.isEmpty() ? moveFailure(item, destinationFolderName(destinationPath))
                                : suggestion;
}

QString KTMoveOperation::informativeTextForUnhandledError(const KTError &error,
                                                          const KTOperationItem &item,
                                                          const QString &destinationPath) const {
    // See #49: the suggestion as message and again as informative text read "Is a directory. |
    // Is a directory.", and never said which file or why.
    if (!error.localizedRecoverySuggestion().isEmpty()) return rawDescription(error);
    // Reached only without a suggestion, when the message is the move's own sentence.
    return KTFileOperation::informativeTextForUnhandledError(error, item, destinationPath);
}

void KTMoveOperation::main() { runContexts(Kind::Move); }
