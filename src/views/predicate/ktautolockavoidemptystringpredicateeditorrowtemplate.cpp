/*
 * Swaps the base template's predicate for the always-false one while the text field is empty.
 */
#include "views/predicate/ktautolockavoidemptystringpredicateeditorrowtemplate.h"

#include <QLineEdit>

std::unique_ptr<KTPredicateEditorRowTemplate>
KTAutoLockAvoidEmptyStringPredicateEditorRowTemplate::clone() const {
    return std::make_unique<KTAutoLockAvoidEmptyStringPredicateEditorRowTemplate>(*this);
}

std::optional<KTPredicate> KTAutoLockAvoidEmptyStringPredicateEditorRowTemplate::predicate() {
    // The text is not trimmed: a single space goes on to the base class.
    if (textField() && textField()->text().isEmpty()) return KTPredicate::falsePredicate();
    return KTPredicateEditorRowTemplate::predicate();
}
