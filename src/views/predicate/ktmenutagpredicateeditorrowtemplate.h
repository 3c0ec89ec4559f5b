#pragma once

#include "views/predicate/ktpredicateeditorrowtemplate.h"

// A row whose value is the tag of a pop-up item (a rating, a colour label): left, operator, the
// tag as an integer. The constants' values are the tags.
//
// GUI thread only.
class KTMenuTagPredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    // Nothing when no item is chosen or its tag is not an integer.
    std::optional<KTPredicate> predicate() override;
};
