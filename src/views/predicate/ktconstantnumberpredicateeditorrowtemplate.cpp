#include "views/predicate/ktconstantnumberpredicateeditorrowtemplate.h"

std::unique_ptr<KTPredicateEditorRowTemplate> KTConstantNumberPredicateEditorRowTemplate::clone()
    const {
    return std::make_unique<KTConstantNumberPredicateEditorRowTemplate>(*this);
}

std::optional<KTPredicate> KTConstantNumberPredicateEditorRowTemplate::predicate() {
    const QString text = selectedConstant().toString();
    if (text.isEmpty()) return KTPredicate::truePredicate();
    // A text that is no number reads as 0, as a scanner would read it.
    return comparisonWithConstant(text.trimmed().toDouble());
}
