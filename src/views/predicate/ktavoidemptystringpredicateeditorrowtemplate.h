#pragma once

#include "views/predicate/ktpredicateeditorrowtemplate.h"

// A text row of the search bar. An empty text filters nothing: the row is the always-true
// predicate rather than a comparison with "" that would hide items with any value.
//
// GUI thread only.
class KTAvoidEmptyStringPredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    std::optional<KTPredicate> predicate() override;
};
