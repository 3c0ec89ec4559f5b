#pragma once

#include "views/predicate/ktpredicateeditorrowtemplate.h"

// A text row of the locking rule. An empty text locks nothing: the row is the always-false
// predicate, which the auto-lock manager drops when it stores the rule.
//
// GUI thread only.
class KTAutoLockAvoidEmptyStringPredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    std::optional<KTPredicate> predicate() override;
};
