#pragma once

#include "views/predicate/ktmenutagpredicateeditorrowtemplate.h"

// The menu-tag row of the locking rule, which also loads stored comparisons of its key paths.
//
// GUI thread only.
class KTAutoLockMenuTagPredicateEditorRowTemplate : public KTMenuTagPredicateEditorRowTemplate {
public:
    using KTMenuTagPredicateEditorRowTemplate::KTMenuTagPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    // 1.0 for a comparison of one of the template's key paths, else 0.
    double matchForPredicate(const KTPredicate &predicate) const override;
    // Chooses the operator and the item whose tag is the constant's integer value; a tag no item
    // has leaves the item as it was.
    void setPredicate(const KTPredicate &predicate) override;
};
