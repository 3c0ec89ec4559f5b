/*
 * Builds the widgets of one rule row on first use, turns the choices in them into a comparison,
 * and sets them from a stored one. Reads and selections go through accessors that call
 * makeStockViews(), so callers need no set-up step. On the way out, the selected key path,
 * operator and value meet in comparisonWithConstant(); on the way in, matchForPredicate() scores a
 * rule and setPredicate() moves the controls. Widgets are held by QPointer because a row may take
 * them over and delete them first.
 */
#include "views/predicate/ktpredicateeditorrowtemplate.h"

#include <QComboBox>
#include <QLineEdit>

KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate(QList<Expression> leftExpressions,
                                                           QList<Operator> operators,
                                                           QList<Constant> constants,
                                                           KTPredicateModifier modifier,
                                                           KTPredicateOptions options)
    : m_leftExpressions(std::move(leftExpressions)),
      m_operators(std::move(operators)),
      m_constants(std::move(constants)),
      m_modifier(modifier),
      m_options(options) {}

// A clone starts without views: each row must own its widgets.
KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate(
    const KTPredicateEditorRowTemplate &other)
    : m_leftExpressions(other.m_leftExpressions),
      m_operators(other.m_operators),
      m_constants(other.m_constants),
      m_modifier(other.m_modifier),
      m_options(other.m_options),
      m_ownerIndex(other.m_ownerIndex) {}

KTPredicateEditorRowTemplate::~KTPredicateEditorRowTemplate() {
    // Views a row took over go with the row; the others would leak.
    for (const QPointer<QWidget> &view : m_ownedViews)
        if (view && !view->parent()) delete view.data();
}

// Uses new because the copy constructor is protected and std::make_unique could not reach it.
std::unique_ptr<KTPredicateEditorRowTemplate> KTPredicateEditorRowTemplate::clone() const {
    return std::unique_ptr<KTPredicateEditorRowTemplate>(new KTPredicateEditorRowTemplate(*this));
}

// One above Qt::UserRole, which already holds the key path, so an item can carry both values.
int KTPredicateEditorRowTemplate::ownerRole() { return Qt::UserRole + 1; }

QString KTPredicateEditorRowTemplate::titleOfOperator(KTPredicateOperator type) {
    switch (type) {
        case KTPredicateOperator::LessThan:
            return tr("is less than");
        case KTPredicateOperator::LessThanOrEqualTo:
            return tr("is less than or equal to");
        case KTPredicateOperator::GreaterThan:
            return tr("is greater than");
        case KTPredicateOperator::GreaterThanOrEqualTo:
            return tr("is greater than or equal to");
        case KTPredicateOperator::EqualTo:
            return tr("is");
        case KTPredicateOperator::NotEqualTo:
            return tr("is not");
        case KTPredicateOperator::BeginsWith:
            return tr("begins with");
        case KTPredicateOperator::EndsWith:
            return tr("ends with");
        case KTPredicateOperator::Contains:
            return tr("contains");
    }
    return {};
}

// The order matters: a combo box selects the first item added to it, so the first type here is
// what a new row starts with.
QList<KTPredicateEditorRowTemplate::Operator> KTPredicateEditorRowTemplate::operatorsWithTitles(
    const QList<KTPredicateOperator> &types) {
    QList<Operator> operators;
    for (const KTPredicateOperator type : types) operators.append({titleOfOperator(type), type});
    return operators;
}

void KTPredicateEditorRowTemplate::adoptView(QWidget *view) { m_ownedViews.append(view); }

void KTPredicateEditorRowTemplate::makeStockViews() {
    // The left pop-up stands for the whole stock set, so a second call leaves the existing widgets
    // and their choices alone.
    if (m_leftPopUp) return;
    m_leftPopUp = new QComboBox;
    for (const Expression &expression : m_leftExpressions)
        m_leftPopUp->addItem(expression.title, expression.keyPath);
    adoptView(m_leftPopUp);
    m_operatorPopUp = new QComboBox;
    for (const Operator &op : m_operators)
        m_operatorPopUp->addItem(op.title, static_cast<int>(op.type));
    adoptView(m_operatorPopUp);
    // Just one kind of right view is made. The other pointer stays null, and selectedConstant(),
    // setPredicate() and selectConstant() rely on that to tell the two kinds of row apart.
    if (hasTextField()) {
        m_textField = new QLineEdit;
        m_textField->setMinimumWidth(96);
        adoptView(m_textField);
    } else {
        m_valuePopUp = new QComboBox;
        for (const Constant &constant : m_constants)
            m_valuePopUp->addItem(constant.title, constant.value);
        adoptView(m_valuePopUp);
    }
}

QList<QWidget *> KTPredicateEditorRowTemplate::views() {
    makeStockViews();
    QList<QWidget *> result{m_leftPopUp, m_operatorPopUp};
    result.append(m_textField ? static_cast<QWidget *>(m_textField.data()) : m_valuePopUp.data());
    const QList<QWidget *> own = templateViews();
    for (QWidget *view : own) {
        // templateViews() runs on each call and may return widgets already adopted; the check
        // keeps m_ownedViews free of repeats.
        if (!m_ownedViews.contains(view)) adoptView(view);
        result.append(view);
    }
    return result;
}

QComboBox *KTPredicateEditorRowTemplate::leftPopUp() {
    makeStockViews();
    return m_leftPopUp;
}

QComboBox *KTPredicateEditorRowTemplate::operatorPopUp() {
    makeStockViews();
    return m_operatorPopUp;
}

QLineEdit *KTPredicateEditorRowTemplate::textField() {
    makeStockViews();
    return m_textField;
}

QComboBox *KTPredicateEditorRowTemplate::valuePopUp() {
    makeStockViews();
    return m_valuePopUp;
}

QString KTPredicateEditorRowTemplate::selectedKeyPath() {
    return leftPopUp()->currentData().toString();
}

KTPredicateOperator KTPredicateEditorRowTemplate::selectedOperator() {
    // With no current item, currentData() is an invalid QVariant whose toInt() would give 0, so
    // that case is mapped to EqualTo explicitly.
    const QVariant type = operatorPopUp()->currentData();
    return type.isValid() ? static_cast<KTPredicateOperator>(type.toInt())
                          : KTPredicateOperator::EqualTo;
}

// Typed text comes back as a QString, a chosen item in the type its constant was given, for
// example a bool or an int.
QVariant KTPredicateEditorRowTemplate::selectedConstant() {
    if (QLineEdit *field = textField()) return field->text();
    return valuePopUp()->currentData();
}

std::optional<KTPredicate> KTPredicateEditorRowTemplate::comparisonWithConstant(
    const QVariant &constant) {
    return KTPredicate::comparison(selectedKeyPath(), selectedOperator(), constant, m_modifier,
                                   m_options);
}

std::optional<KTPredicate> KTPredicateEditorRowTemplate::comparisonFromControls() {
    return comparisonWithConstant(selectedConstant());
}

std::optional<KTPredicate> KTPredicateEditorRowTemplate::predicate() {
    return comparisonFromControls();
}

// Key path, operator and value must each be on offer; one miss gives 0. If the template lists just
// EqualTo with the constants true and false, a stored EqualTo true scores 1.0 and NotEqualTo true
// scores 0. Modifier and options are not compared.
double KTPredicateEditorRowTemplate::matchForPredicate(const KTPredicate &predicate) const {
    if (predicate.kind() != KTPredicate::Kind::Comparison) return 0;
    const auto hasKeyPath = [&](const Expression &e) { return e.keyPath == predicate.keyPath(); };
    const auto hasOperator = [&](const Operator &o) { return o.type == predicate.operatorType(); };
    if (std::none_of(m_leftExpressions.begin(), m_leftExpressions.end(), hasKeyPath) ||
        std::none_of(m_operators.begin(), m_operators.end(), hasOperator))
        return 0;
    // Without constants the value's type decides: a QString gives 1.0 through the bool conversion,
    // a number gives 0.
    if (m_constants.isEmpty()) return predicate.constantValue().typeId() == QMetaType::QString;
    const auto hasConstant = [&](const Constant &c) {
        return c.value == predicate.constantValue();
    };
    return std::any_of(m_constants.begin(), m_constants.end(), hasConstant) ? 1.0 : 0;
}

void KTPredicateEditorRowTemplate::setPredicate(const KTPredicate &predicate) {
    if (predicate.kind() != KTPredicate::Kind::Comparison) return;
    selectKeyPath(predicate.keyPath());
    selectOperator(predicate.operatorType());
    if (QLineEdit *field = textField())
        field->setText(predicate.constantValue().toString());
    else
        selectConstant(predicate.constantValue());
}

void KTPredicateEditorRowTemplate::selectKeyPath(const QString &keyPath) {
    QComboBox *popUp = leftPopUp();
    for (int index = 0; index < popUp->count(); ++index) {
        // The pop-up may list items of several templates, even with the same key path. With
        // m_ownerIndex 1, an item marked 0 is skipped and one marked 1 can be taken. Items without
        // a mark, as makeStockViews() adds them, are accepted.
        const QVariant owner = popUp->itemData(index, ownerRole());
        if (owner.isValid() && owner.toInt() != m_ownerIndex) continue;
        if (popUp->itemData(index).toString() == keyPath) {
            popUp->setCurrentIndex(index);
            return;
        }
    }
}

void KTPredicateEditorRowTemplate::selectOperator(KTPredicateOperator type) {
    QComboBox *popUp = operatorPopUp();
    // findData() gives -1 for an operator not listed; setting that index would clear the
    // selection, so the old choice stays.
    const int index = popUp->findData(static_cast<int>(type));
    if (index >= 0) popUp->setCurrentIndex(index);
}

bool KTPredicateEditorRowTemplate::selectConstant(const QVariant &value) {
    QComboBox *popUp = valuePopUp();
    if (!popUp) return false;
    for (int index = 0; index < popUp->count(); ++index) {
        if (popUp->itemData(index) == value) {
            popUp->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

void KTPredicateEditorRowTemplate::notifyChanged() {
    // Calling an empty std::function throws, and there is no handler until setChangeHandler() sets
    // one.
    if (m_changeHandler) m_changeHandler();
}
