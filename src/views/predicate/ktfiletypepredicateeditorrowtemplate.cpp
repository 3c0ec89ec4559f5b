/*
 * Maps the chosen tag to comparisons of one or two yes/no key paths with true. The key path comes
 * from the tag here, not from the left pop-up.
 */
#include "views/predicate/ktfiletypepredicateeditorrowtemplate.h"

std::unique_ptr<KTPredicateEditorRowTemplate> KTFileTypePredicateEditorRowTemplate::clone() const {
    return std::make_unique<KTFileTypePredicateEditorRowTemplate>(*this);
}

std::optional<KTPredicate> KTFileTypePredicateEditorRowTemplate::predicate() {
    const KTPredicateOperator type = selectedOperator();
    // The constant stays true for both operators; "is not" is expressed by the operator, as "not
    // equal to true".
    const auto isFile = [&](const QString &keyPath) {
        return *KTPredicate::comparison(keyPath, type, true, modifier(), options());
    };
    bool isInteger = false;
    const int tag = selectedConstant().toInt(&isInteger);
    if (!isInteger) return std::nullopt;
    switch (tag) {
        case 0:
            return isFile(QStringLiteral("filteredIsJPEGFile"));
        case 1:
            return isFile(QStringLiteral("filteredIsRAWFile"));
        case 2: {
            const QList<KTPredicate> both{isFile(QStringLiteral("filteredIsJPEGFile")),
                                          isFile(QStringLiteral("filteredIsRAWFile"))};
            // With OR, "is not" would let a plain JPEG through, because it is not RAW. Each
            // operator other than NotEqualTo takes the OR branch.
            return type == KTPredicateOperator::NotEqualTo ? KTPredicate::andPredicate(both)
                                                           : KTPredicate::orPredicate(both);
        }
        case 3:
            return isFile(QStringLiteral("filteredIsImageFile"));
        case 4:
            return isFile(QStringLiteral("filteredIsVideoFile"));
        default:
            return std::nullopt;
    }
}
