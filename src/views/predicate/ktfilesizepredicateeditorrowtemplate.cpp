/*
 * Compares a file size in bytes with a typed number scaled by the unit pop-up. The unit's tag
 * doubles as the exponent of 1000, so the pop-up's item data is part of the arithmetic in
 * predicate().
 */
#include "views/predicate/ktfilesizepredicateeditorrowtemplate.h"

#include <cmath>
#include <limits>

#include <QComboBox>

#include "views/predicate/ktnumberpredicateeditorrowtemplate.h"

// The pop-up is not copied; a clone makes its own on first use.
KTFileSizePredicateEditorRowTemplate::KTFileSizePredicateEditorRowTemplate(
    const KTFileSizePredicateEditorRowTemplate &other)
    : KTPredicateEditorRowTemplate(other) {}

std::unique_ptr<KTPredicateEditorRowTemplate> KTFileSizePredicateEditorRowTemplate::clone() const {
    return std::make_unique<KTFileSizePredicateEditorRowTemplate>(*this);
}

QStringList KTFileSizePredicateEditorRowTemplate::sizeKinds() {
    return {tr("KB"), tr("MB"), tr("GB")};
}

QComboBox *KTFileSizePredicateEditorRowTemplate::sizeKindPopUp() {
    if (!m_sizeKindPopUp) {
        m_sizeKindPopUp = new QComboBox;
        const QStringList titles = sizeKinds();
        // Tags start at 1 because they are exponents: KB is 1000 to the power 1.
        for (int tag = 1; tag <= titles.size(); ++tag)
            m_sizeKindPopUp->addItem(titles[tag - 1], tag);
        m_sizeKindPopUp->setAttribute(Qt::WA_MacSmallSize);
        m_sizeKindPopUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        QObject::connect(m_sizeKindPopUp, &QComboBox::activated, m_sizeKindPopUp,
                         [this] { notifyChanged(); });
        adoptView(m_sizeKindPopUp);
    }
    return m_sizeKindPopUp;
}

QList<QWidget *> KTFileSizePredicateEditorRowTemplate::templateViews() { return {sizeKindPopUp()}; }

std::optional<KTPredicate> KTFileSizePredicateEditorRowTemplate::predicate() {
    const QString text = selectedConstant().toString();
    if (text.isEmpty()) return KTPredicate::truePredicate();
    qsizetype position = 0;
    // Text that does not start with a number counts as 0, and whatever follows the number is
    // ignored.
    const double size = KTNumberPredicateEditorRowTemplate::scanDouble(text, &position).value_or(0);
    const int tag = sizeKindPopUp()->currentData().toInt();
    // "2" with GB (tag 3) gives 2 × 1000³ = 2,000,000,000.
    double bytes = size * std::pow(1000.0, tag);
    // scanDouble() returns finite numbers, but the scaling can still overflow, as 1e305 GB does;
    // the sign is kept.
    if (!std::isfinite(bytes)) bytes = std::copysign(std::numeric_limits<double>::max(), size);
    return comparisonWithConstant(bytes);
}
