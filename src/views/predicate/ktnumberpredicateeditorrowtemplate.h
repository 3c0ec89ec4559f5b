#pragma once

#include <QString>

#include "views/predicate/ktpredicateeditorrowtemplate.h"

// A row whose typed value is a number or a ratio ("1/250" for an exposure time, "4/3"). An empty
// text filters nothing (always-true).
//
// GUI thread only.
class KTNumberPredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    std::optional<KTPredicate> predicate() override;
    // 1.0 for a comparison of one of the template's key paths and operators with a number.
    double matchForPredicate(const KTPredicate &predicate) const override;
    // Shows the number in the text field.
    void setPredicate(const KTPredicate &predicate) override;

    // The number at the start of `text` after white space, 0 when there is none; "a/b" gives
    // a ÷ b unless b is missing or 0, which keeps a. Never infinite or NaN: an overflowing
    // number reads as the largest finite one.
    static double expressionFromString(const QString &text);
    // The leading number of `text` after white space from `*position` on, which it moves past
    // the number; nullopt (position kept) when none starts there.
    static std::optional<double> scanDouble(const QString &text, qsizetype *position);
};
