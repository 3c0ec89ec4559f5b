#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include "platform/ktpredicate.h"

class QComboBox;
class QLineEdit;
class QWidget;

// One kind of row of a KTPredicateEditor: which key paths its left pop-up offers, which
// operators, and whether the value is typed into a text field or chosen from a pop-up. The editor
// keeps one prototype per kind and gives every row a clone of its own, so a template instance
// belongs to exactly one row and its widgets.
//
// views() are, in order: [0] the left pop-up (item data: the key path), [1] the operator pop-up
// (item data: the KTPredicateOperator as an int), [2] the right view (a text field, or a pop-up
// whose item data is the constant), and whatever templateViews() adds after them. They are made
// on first use without a parent; the row takes them over. A clone never shares them.
//
// Used as it is, a row compares the key path with the typed text or the chosen constant.
// Subclasses override predicate() for rows the plain comparison cannot express, and
// matchForPredicate()/setPredicate() to load stored rules they build differently.
//
// GUI thread only.
class KTPredicateEditorRowTemplate {
    Q_DECLARE_TR_FUNCTIONS(KTPredicateEditorRowTemplate)

public:
    struct Expression {
        QString title;
        QString keyPath;
    };
    struct Operator {
        QString title;
        KTPredicateOperator type;
    };
    // An item of a right pop-up; `value` is the constant it stands for (or its tag).
    struct Constant {
        QString title;
        QVariant value;
    };

    // A text-field row when `constants` is empty, a pop-up row otherwise.
    KTPredicateEditorRowTemplate(QList<Expression> leftExpressions, QList<Operator> operators,
                                 QList<Constant> constants = {},
                                 KTPredicateModifier modifier = KTPredicateModifier::Direct,
                                 KTPredicateOptions options = {});
    virtual ~KTPredicateEditorRowTemplate();
    KTPredicateEditorRowTemplate &operator=(const KTPredicateEditorRowTemplate &) = delete;

    // A fresh instance with the same set-up and no views yet. Every subclass overrides it.
    virtual std::unique_ptr<KTPredicateEditorRowTemplate> clone() const;

    QList<Expression> leftExpressions() const { return m_leftExpressions; }
    QList<Operator> operators() const { return m_operators; }
    QList<Constant> constants() const { return m_constants; }
    KTPredicateModifier modifier() const { return m_modifier; }
    KTPredicateOptions options() const { return m_options; }
    bool hasTextField() const { return m_constants.isEmpty(); }

    QList<QWidget *> views();
    QComboBox *leftPopUp();
    QComboBox *operatorPopUp();
    // The right view as a text field; null for a pop-up row (and the other way round).
    QLineEdit *textField();
    QComboBox *valuePopUp();

    // What the row says now; nullopt when it says nothing a rule can hold (an unknown tag).
    virtual std::optional<KTPredicate> predicate();
    // How well the template shows `predicate`: 0 not at all, up to 1.0.
    virtual double matchForPredicate(const KTPredicate &predicate) const;
    // Sets the row's controls to show `predicate` (one this template matches); controls it
    // does not name keep their choice.
    virtual void setPredicate(const KTPredicate &predicate);

    // The key path and operator chosen now (the first of each before any choice).
    QString selectedKeyPath();
    KTPredicateOperator selectedOperator();
    QVariant selectedConstant();

    // Called after a control of the template's own (templateViews()) changed, so that the editor
    // reloads its predicate and tells its users; the stock controls are watched by the editor.
    void setChangeHandler(std::function<void()> handler) { m_changeHandler = std::move(handler); }

    // The editor's left pop-up lists the left expressions of all its templates; `owner` is the
    // item data (role ownerRole()) that marks this template's own items.
    static int ownerRole();
    void setOwnerIndex(int owner) { m_ownerIndex = owner; }
    int ownerIndex() const { return m_ownerIndex; }

    // The usual titles of the operators, in the given order.
    static QList<Operator> operatorsWithTitles(const QList<KTPredicateOperator> &types);

protected:
    KTPredicateEditorRowTemplate(const KTPredicateEditorRowTemplate &other);

    // Views after the stock three; none by default.
    virtual QList<QWidget *> templateViews() { return {}; }
    // The comparison the stock controls describe, with the template's modifier and options;
    // `constant` in place of the typed text or chosen item.
    std::optional<KTPredicate> comparisonWithConstant(const QVariant &constant);
    std::optional<KTPredicate> comparisonFromControls();
    void selectKeyPath(const QString &keyPath);
    void selectOperator(KTPredicateOperator type);
    bool selectConstant(const QVariant &value);
    void notifyChanged();
    // Owned by the template until a row takes it: deleted with the template when it has no
    // parent, otherwise with the row.
    void adoptView(QWidget *view);

private:
    // The usual title of one operator.
    static QString titleOfOperator(KTPredicateOperator type);
    void makeStockViews();

    QList<Expression> m_leftExpressions;
    QList<Operator> m_operators;
    QList<Constant> m_constants;
    KTPredicateModifier m_modifier;
    KTPredicateOptions m_options;
    int m_ownerIndex = -1;
    std::function<void()> m_changeHandler;

    QPointer<QComboBox> m_leftPopUp;
    QPointer<QComboBox> m_operatorPopUp;
    QPointer<QLineEdit> m_textField;
    QPointer<QComboBox> m_valuePopUp;
    QList<QPointer<QWidget>> m_ownedViews;
};
