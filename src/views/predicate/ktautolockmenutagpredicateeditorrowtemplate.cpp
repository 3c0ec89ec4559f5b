/*
 * Loads stored comparisons into a menu-tag row: matchForPredicate() goes by the left key path
 * alone, and setPredicate() sets key path, operator and value item in turn.
 */
#include "views/predicate/ktautolockmenutagpredicateeditorrowtemplate.h"

#include <QComboBox>

std::unique_ptr<KTPredicateEditorRowTemplate> KTAutoLockMenuTagPredicateEditorRowTemplate::clone()
    const {
    return std::make_unique<KTAutoLockMenuTagPredicateEditorRowTemplate>(*this);
}

double KTAutoLockMenuTagPredicateEditorRowTemplate::matchForPredicate(
    const KTPredicate &predicate) const {
    if (predicate.kind() != KTPredicate::Kind::Comparison) return 0;
    for (const Expression &expression : leftExpressions())
        if (expression.keyPath == predicate.keyPath()) return 1.0;
    return 0;
}

void KTAutoLockMenuTagPredicateEditorRowTemplate::setPredicate(const KTPredicate &predicate) {
    if (predicate.kind() != KTPredicate::Kind::Comparison) return;
    selectKeyPath(predicate.keyPath());
    selectOperator(predicate.operatorType());
    bool isInteger = false;
    const qint64 tag = predicate.constantValue().toLongLong(&isInteger);
    // Key path and operator are already chosen here; only the value item stays as it was.
    if (!isInteger) return;
    QComboBox *popUp = valuePopUp();
    // Without a pop-up the loop ends before its first pass; of items with equal tags the first is
    // chosen.
    for (int index = 0; popUp && index < popUp->count(); ++index) {
        if (popUp->itemData(index).toLongLong() == tag) {
            popUp->setCurrentIndex(index);
            return;
        }
    }
}
