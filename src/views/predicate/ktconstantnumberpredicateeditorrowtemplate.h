#pragma once

#include "views/predicate/ktpredicateeditorrowtemplate.h"

// A row whose pop-up items hold numbers as texts (the constants' values are QStrings): left,
// operator, the text's number. An empty text filters nothing (always-true).
//
// GUI thread only.
class KTConstantNumberPredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    std::optional<KTPredicate> predicate() override;
};
