/*
 * Compares the key path with the chosen item's tag, read as a 64-bit integer.
 */
#include "views/predicate/ktmenutagpredicateeditorrowtemplate.h"

std::unique_ptr<KTPredicateEditorRowTemplate> KTMenuTagPredicateEditorRowTemplate::clone() const {
    return std::make_unique<KTMenuTagPredicateEditorRowTemplate>(*this);
}

std::optional<KTPredicate> KTMenuTagPredicateEditorRowTemplate::predicate() {
    bool isInteger = false;
    const qint64 tag = selectedConstant().toLongLong(&isInteger);
    // Without this check a missing choice would convert to 0 and be compared as tag 0.
    if (!isInteger) return std::nullopt;
    return comparisonWithConstant(tag);
}
