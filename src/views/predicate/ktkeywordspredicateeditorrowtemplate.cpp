/*
 * Builds a predicate that runs code for each item, testing the item's keywords one by one against
 * the typed text.
 */
#include "views/predicate/ktkeywordspredicateeditorrowtemplate.h"

#include <QLineEdit>

std::unique_ptr<KTPredicateEditorRowTemplate> KTKeywordsPredicateEditorRowTemplate::clone() const {
    return std::make_unique<KTKeywordsPredicateEditorRowTemplate>(*this);
}

std::optional<KTPredicate> KTKeywordsPredicateEditorRowTemplate::predicate() {
    const QString text = selectedConstant().toString();
    if (text.isEmpty()) return KTPredicate::truePredicate();
    const QString keyPath = selectedKeyPath();
    const KTPredicateOperator type = selectedOperator();
    const KTPredicateOptions compareOptions = options();
    // Captures copies, not the row, since the predicate may be evaluated after this call has
    // returned. An item without keywords matches nothing, whatever the operator.
    return KTPredicate::codePredicate([=](const KTPredicateValueSource &source) {
        const QStringList keywords = source.valueForKeyPath(keyPath).toStringList();
        return std::any_of(keywords.begin(), keywords.end(), [&](const QString &keyword) {
            return KTPredicate::compareValues(keyword, type, text, compareOptions);
        });
    });
}
