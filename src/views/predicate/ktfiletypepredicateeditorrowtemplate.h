#pragma once

#include "views/predicate/ktpredicateeditorrowtemplate.h"

// The file-type row of the search bar: pop-up tags 0 JPEG, 1 RAW, 2 JPEG or RAW, 3 image,
// 4 video. Tag 2 is two comparisons: joined by OR for "is" (either kind), by AND for "is not"
// (neither kind).
//
// GUI thread only.
class KTFileTypePredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    // Nothing for a tag outside 0–4.
    std::optional<KTPredicate> predicate() override;
};
