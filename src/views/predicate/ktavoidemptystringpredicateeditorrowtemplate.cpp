/*
 * Gives the always-true predicate while the text field is empty, otherwise the base template's
 * own.
 */
#include "views/predicate/ktavoidemptystringpredicateeditorrowtemplate.h"

#include <QLineEdit>

std::unique_ptr<KTPredicateEditorRowTemplate> KTAvoidEmptyStringPredicateEditorRowTemplate::clone()
    const {
    return std::make_unique<KTAvoidEmptyStringPredicateEditorRowTemplate>(*this);
}

std::optional<KTPredicate> KTAvoidEmptyStringPredicateEditorRowTemplate::predicate() {
    // A row without a text field skips the test and uses the base class.
    if (textField() && textField()->text().isEmpty()) return KTPredicate::truePredicate();
    return KTPredicateEditorRowTemplate::predicate();
}
