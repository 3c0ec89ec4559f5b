/*
 * Turns the pop-up's integer tag into a comparison of a boolean key path with true, and a stored
 * comparison back into the pop-up's choice. Both directions read one list, in which a key path's
 * position is its tag.
 */
#include "views/predicate/ktautolockfiletypepredicateeditorrowtemplate.h"

#include <QStringList>

namespace {

// By tag.
const QStringList &fileTypeKeyPaths() {
    // The order is the mapping: a new key path goes at the end, or the tags after it shift.
    static const QStringList keyPaths{QStringLiteral("autoLockIsJPEGFile"),
                                      QStringLiteral("autoLockIsRAWFile"),
                                      QStringLiteral("autoLockIsVideoFile")};
    return keyPaths;
}

}  // namespace

std::unique_ptr<KTPredicateEditorRowTemplate> KTAutoLockFileTypePredicateEditorRowTemplate::clone()
    const {
    return std::make_unique<KTAutoLockFileTypePredicateEditorRowTemplate>(*this);
}

std::optional<KTPredicate> KTAutoLockFileTypePredicateEditorRowTemplate::predicate() {
    bool isInteger = false;
    const int tag = selectedConstant().toInt(&isInteger);
    // A constant that is no integer converts to 0, a valid tag, so the flag is tested besides the
    // range.
    if (!isInteger || tag < 0 || tag >= fileTypeKeyPaths().size()) return std::nullopt;
    return KTPredicate::comparison(fileTypeKeyPaths()[tag], selectedOperator(), true, modifier(),
                                   options());
}

double KTAutoLockFileTypePredicateEditorRowTemplate::matchForPredicate(
    const KTPredicate &predicate) const {
    return predicate.kind() == KTPredicate::Kind::Comparison &&
                   fileTypeKeyPaths().contains(predicate.keyPath())
               ? 1.0
               : 0;
}

void KTAutoLockFileTypePredicateEditorRowTemplate::setPredicate(const KTPredicate &predicate) {
    // Gives -1 for a key path not in the list, and the row then stays as it was.
    const int tag = fileTypeKeyPaths().indexOf(predicate.keyPath());
    if (predicate.kind() != KTPredicate::Kind::Comparison || tag < 0) return;
    selectConstant(tag);
    // A stored "is not" must come back as "is not", or the reloaded rule would lock the opposite.
    selectOperator(predicate.operatorType());
}
