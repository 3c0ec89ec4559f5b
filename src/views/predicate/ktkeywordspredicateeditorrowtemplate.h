#pragma once

#include "views/predicate/ktpredicateeditorrowtemplate.h"

// The keywords row of the search bar: an item matches when any of its keywords (a list under the
// left key path) compares with the text by the operator and the template's options. Evaluated
// by code, so the search bar's predicate has no text while such a row is in it. An empty text
// filters nothing (always-true).
//
// GUI thread only.
class KTKeywordsPredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    std::optional<KTPredicate> predicate() override;
};
