#pragma once

#include "views/predicate/ktpredicateeditorrowtemplate.h"

// The file-type row of the locking rule: pop-up tags 0 JPEG, 1 RAW, 2 video, each the comparison
// of "autoLockIsJPEGFile", "autoLockIsRAWFile" or "autoLockIsVideoFile" with true.
//
// GUI thread only.
class KTAutoLockFileTypePredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    // Nothing for a tag outside 0–2.
    std::optional<KTPredicate> predicate() override;
    // 1.0 for a comparison of one of the three key paths, else 0.
    double matchForPredicate(const KTPredicate &predicate) const override;
    // Chooses the item of the key path, and the operator.
    void setPredicate(const KTPredicate &predicate) override;
};
