#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Where a predicate finds the values it tests: one value per key path. Items answer through a
// table of their key paths; the predicate layer knows nothing of items.
class KTPredicateValueSource {
public:
    virtual ~KTPredicateValueSource() = default;

    // The value under that key path: a QString, a bool, an integer or a double, a QDateTime or
    // a QStringList; an invalid QVariant when the source has no such key path.
    virtual QVariant valueForKeyPath(const QString &keyPath) const = 0;
};

// Operator types of a comparison; the numbers are those the rule editors store.
enum class KTPredicateOperator : qint32 {
    LessThan = 0,
    LessThanOrEqualTo = 1,
    GreaterThan = 2,
    GreaterThanOrEqualTo = 3,
    EqualTo = 4,
    NotEqualTo = 5,
    BeginsWith = 8,
    EndsWith = 9,
    Contains = 99,
};

// How the left value is taken: as it is, or element by element of a list (true when any
// element matches).
enum class KTPredicateModifier : qint32 { Direct = 0, Any = 2 };

// String options of a comparison ("[c]", "[d]", "[cd]"); other values ignore them.
enum class KTPredicateOption {
    CaseInsensitive = 1,
    DiacriticInsensitive = 2,
};
Q_DECLARE_FLAGS(KTPredicateOptions, KTPredicateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(KTPredicateOptions)

// A rule that filters or locks items: comparisons of a key path with a constant, joined by AND,
// OR and NOT, plus the always-true and always-false predicates and one kind evaluated by code.
// Its text form is what the rule editors store, e.g.
//
//   autoLockRating >= 3 OR ANY autoLockKeywords CONTAINS[cd] "paris"
//
// The text form, as written by predicateFormat() and read by predicateWithFormat():
//   comparison   [ANY ]keyPath op[options] constant   op: < <= > >= == != CONTAINS BEGINSWITH
//                                                      ENDSWITH; options: [c] [d] [cd]
//   constant     "text" with the escapes \\ \" \' \n \r \t \uXXXX ('text' is read too); a
//                number (123, -1.5, 2.5e-3); YES or NO; CAST(<seconds since 2001>, "NSDate")
//   compound     a AND b AND c, a OR b, NOT a; an operand that is itself compound is written in
//                parentheses; NOT binds tighter than AND, AND tighter than OR
//   constants    TRUEPREDICATE, FALSEPREDICATE
// Keywords are written in capitals. A text the formatter wrote reads back to an equal predicate
// and formats to the same text.
//
// Evaluation never fails: a key path the source does not answer, or values that cannot be
// compared by the operator (a number CONTAINS, a string < a date), compare false, for != too.
//
// Immutable after construction; share freely (a code-evaluated predicate's function is called
// on the evaluating thread).
class KTPredicate {
public:
    enum class Kind { True, False, Comparison, And, Or, Not, Code };
    using Function = std::function<bool(const KTPredicateValueSource &)>;

    // Nesting deeper than this (parentheses and NOT) is refused by the reader.
    static constexpr int kMaximumNesting = 100;

    // The always-true predicate.
    KTPredicate();
    static KTPredicate truePredicate();
    static KTPredicate falsePredicate();
    // A comparison of the value under `keyPath` with `constant`; nullopt when the key path is
    // empty or the constant is not a QString, a bool, a finite number or a valid QDateTime. A
    // date is kept to the millisecond.
    static std::optional<KTPredicate> comparison(
        const QString &keyPath, KTPredicateOperator operatorType, const QVariant &constant,
        KTPredicateModifier modifier = KTPredicateModifier::Direct,
        KTPredicateOptions options = {});
    // The conjunction (disjunction) of the subpredicates, in their order. No subpredicate gives
    // the always-true (always-false) predicate and a single one gives that subpredicate, so
    // every compound has at least two operands and reads back as itself.
    static KTPredicate andPredicate(const QList<KTPredicate> &subpredicates);
    static KTPredicate orPredicate(const QList<KTPredicate> &subpredicates);
    static KTPredicate notPredicate(const KTPredicate &subpredicate);
    // A predicate evaluated by `function` (the search panel's keyword row). It has no text and
    // is never stored: predicateFormat() of it, or of a compound holding it, is empty. A null
    // function evaluates false.
    static KTPredicate codePredicate(Function function);

    // Reads a text of the form above. Every key path must be one of `keyPaths`. Anything else
    // (unknown key paths or keywords, functions, variables, other operators, nesting deeper
    // than kMaximumNesting, trailing text) gives nullopt and logs one warning; the same text
    // is not logged again.
    static std::optional<KTPredicate> predicateWithFormat(const QString &format,
                                                          const QStringList &keyPaths);
    // The text form; empty for a predicate that holds a code-evaluated part.
    QString predicateFormat() const;

    bool evaluate(const KTPredicateValueSource &source) const;

    Kind kind() const;
    // Of a comparison; empty, EqualTo, Direct, no options and an invalid QVariant otherwise.
    QString keyPath() const;
    KTPredicateOperator operatorType() const;
    KTPredicateModifier modifier() const;
    KTPredicateOptions options() const;
    QVariant constantValue() const;
    // The operands of AND and OR, the one operand of NOT; empty for the other kinds.
    QList<KTPredicate> subpredicates() const;

    // Same structure and constants; numbers equal by value (3 and 3.0), code-evaluated parts
    // only when they are the same predicate.
    bool operator==(const KTPredicate &other) const;

    // One comparison as a comparison predicate makes it, for code that applies it to values
    // of its own (each keyword of an item). False for values the operator cannot compare.
    static bool compareValues(const QVariant &left, KTPredicateOperator operatorType,
                              const QVariant &right, KTPredicateOptions options);

private:
    struct Node;
    explicit KTPredicate(std::shared_ptr<const Node> node);
    static bool evaluateNode(const Node &node, const KTPredicateValueSource &source);
    static bool evaluateComparison(const Node &node, const KTPredicateValueSource &source);
    static KTPredicate compound(Kind kind, const QList<KTPredicate> &subpredicates);

    std::shared_ptr<const Node> m_node;
};
