/*
 * Runs a file operation as a move to the trash by handing the work to runContexts, and words both
 * kinds of item error through one shared helper.
 */
#include "fileops/kttrashoperation.h"

#include <QCoreApplication>

namespace {

QString trashFailure(const KTError &error, const KTOperationItem &item) {
    // A missing key yields an invalid QVariant, whose toString() is empty, so an error without a
    // description falls through to the general sentence.
    const QString description = error.userInfo().value(kKTLocalizedDescriptionKey).toString();
    if (!description.isEmpty()) return description;
    // Translations are looked up by this context and source text; changing either loses them.
    return QCoreApplication::translate("KTTrashOperation", "“%1” could not be moved to the trash.")
        .arg(item.operationItemTitle());
}

}  // namespace

// The destination path is ignored: a name clash reads like any other failure.
QString KTTrashOperation::messageTextForAlreadyExistsError(const KTError &error,
                                                           const KTOperationItem &item,
                                                           const QString &) const {
    return trashFailure(error, item);
}

QString KTTrashOperation::messageTextForUnhandledError(const KTError &error,
                                                       const KTOperationItem &item,
                                                       const QString &) const {
    return trashFailure(error, item);
}

void KTTrashOperation::main() { runContexts(Kind::Trash); }
