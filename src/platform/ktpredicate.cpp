/*
 * Builds predicate trees, evaluates them against a value source, writes them as text and compares
 * them. The factories fill a Node and hand it over as shared const, so a tree does not change once
 * it is built. comparison() normalises its constant first, and evaluation, formatting and equality
 * rely on that form. evaluateNode() walks the tree and leaves comparisons to evaluateComparison(),
 * which reads the source once and sorts values by valueKind(). Values whose kinds cannot be
 * compared make a comparison false; no error is raised.
 */
#include "platform/ktpredicate.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include <QDateTime>
#include <QLocale>

#include "platform/ktdate.h"
#include "platform/ktpredicateescapes_p.h"
#include "platform/ktstringfolding.h"
#include "platform/ktvariantnumber.h"

// One node of the tree; its kind decides which fields count. And, Or and Not use subpredicates,
// Code uses function, and Comparison uses the fields from keyPath to foldedConstant. The defaults
// describe a true predicate, which the default constructor relies on.
struct KTPredicate::Node {
    Kind kind = Kind::True;
    QString keyPath;
    KTPredicateOperator operatorType = KTPredicateOperator::EqualTo;
    KTPredicateModifier modifier = KTPredicateModifier::Direct;
    KTPredicateOptions options;
    // In a comparison node this has been through normalizedConstant(), so it is text, a boolean, a
    // number or a valid date, never a list or null.
    QVariant constant;
    // A text constant as the comparison's options fold it, made once: a rule is run over every
    // item of a list, and folds only the item's side.
    QString foldedConstant;
    // And and Or nodes hold at least two operands, because compound() reduces shorter lists; a Not
    // node holds exactly one.
    QList<KTPredicate> subpredicates;
    Function function;
};

namespace {

// None stands for null, an invalid date or a type that cannot be compared. It matches nothing, so
// even != is false for it.
enum class ValueKind { None, String, Boolean, Number, Date, List };

// Goes by the stored type, not by what QVariant could convert: the text "12" is a String and never
// equals the number 12.
ValueKind valueKind(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::QString:
            return ValueKind::String;
        case QMetaType::Bool:
            return ValueKind::Boolean;
        case QMetaType::QDateTime:
            // An invalid date counts as no value; otherwise it would take part in ordering against
            // real dates.
            return value.toDateTime().isValid() ? ValueKind::Date : ValueKind::None;
        case QMetaType::QStringList:
        case QMetaType::QVariantList:
            return ValueKind::List;
        default:
            return ktplatform::isNumericVariant(value) ? ValueKind::Number : ValueKind::None;
    }
}

// Booleans compare with numbers as 1 and 0, so a stored true satisfies == 1 and > 0.
bool isNumberLike(ValueKind kind) {
    return kind == ValueKind::Number || kind == ValueKind::Boolean;
}

// Long double holds every 64-bit integer exactly, so integers and doubles order correctly.
long double numberValue(const QVariant &value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        case QMetaType::Double:
        case QMetaType::Float:
            return value.toDouble();
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            // Read as unsigned so that values above the qint64 maximum keep their size.
            return static_cast<long double>(value.toULongLong());
        default:
            return static_cast<long double>(value.toLongLong());
    }
}

// `order` is negative, zero or positive as the left value is below, equal to or above the right
// one. For 2 against 5 it is -1, which satisfies <, <= and !=.
bool orderSatisfies(int order, KTPredicateOperator operatorType) {
    switch (operatorType) {
        case KTPredicateOperator::LessThan:
            return order < 0;
        case KTPredicateOperator::LessThanOrEqualTo:
            return order <= 0;
        case KTPredicateOperator::GreaterThan:
            return order > 0;
        case KTPredicateOperator::GreaterThanOrEqualTo:
            return order >= 0;
        case KTPredicateOperator::EqualTo:
            return order == 0;
        case KTPredicateOperator::NotEqualTo:
            return order != 0;
        default:
            // The string operators do not apply to ordered values.
            return false;
    }
}

// Both sides already folded by the comparison's options; `sensitivity` CaseInsensitive stands
// for folding the first side's case (plain ASCII only, where that is all folding does).
bool compareFoldedStrings(const QString &first, KTPredicateOperator operatorType,
                          const QString &second,
                          Qt::CaseSensitivity sensitivity = Qt::CaseSensitive) {
    switch (operatorType) {
        case KTPredicateOperator::BeginsWith:
            return first.startsWith(second, sensitivity);
        case KTPredicateOperator::EndsWith:
            return first.endsWith(second, sensitivity);
        case KTPredicateOperator::Contains:
            return first.contains(second, sensitivity);
        default: {
            // QString::compare goes by character codes, not by the locale, so with case kept "Z"
            // sorts before "a" on every desktop.
            const int order = QString::compare(first, second, sensitivity);
            return orderSatisfies(order < 0 ? -1 : (order > 0 ? 1 : 0), operatorType);
        }
    }
}

QString foldedString(const QString &text, KTPredicateOptions options) {
    return ktplatform::foldedString(text, options.testFlag(KTPredicateOption::CaseInsensitive),
                                    options.testFlag(KTPredicateOption::DiacriticInsensitive));
}

// Folds both sides on each call. evaluateComparison() avoids this for text against a text constant
// by using the constant that comparison() folded beforehand.
bool compareStrings(const QString &left, KTPredicateOperator operatorType, const QString &right,
                    KTPredicateOptions options) {
    return compareFoldedStrings(foldedString(left, options), operatorType,
                                foldedString(right, options));
}

// Gives both list types one shape, so that evaluateComparison() can treat the texts of a
// QStringList like the elements of a QVariantList.
QVariantList listElements(const QVariant &value) {
    if (value.typeId() == QMetaType::QStringList) {
        QVariantList elements;
        for (const QString &text : value.toStringList()) elements.append(text);
        return elements;
    }
    return value.toList();
}

// Writes table characters as a backslash and a letter, and remaining control characters as a
// backslash, u and four hex digits, so that code 0x1 ends in 0001.
QString quotedString(const QString &text) {
    QString quoted = QStringLiteral("\"");
    quoted.reserve(text.size() + 2);
    const auto *const end = std::end(kKTPredicateEscapes);
    for (QChar c : text) {
        // In a table entry, `first` is the letter written after the backslash and `second` the
        // character it stands for; writing looks up by the character.
        const auto *const escape = std::find_if(kKTPredicateEscapes, end, [c](const auto &entry) {
            return c == QLatin1Char(entry.second);
        });
        if (escape != end) {
            quoted += QLatin1Char('\\');
            quoted += QLatin1Char(escape->first);
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            // Other control characters would not survive an editor or a log line intact.
            quoted += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        } else {
            quoted += c;
        }
    }
    quoted += QLatin1Char('"');
    return quoted;
}

QString operatorText(KTPredicateOperator operatorType) {
    switch (operatorType) {
        case KTPredicateOperator::LessThan:
            return QStringLiteral("<");
        case KTPredicateOperator::LessThanOrEqualTo:
            return QStringLiteral("<=");
        case KTPredicateOperator::GreaterThan:
            return QStringLiteral(">");
        case KTPredicateOperator::GreaterThanOrEqualTo:
            return QStringLiteral(">=");
        case KTPredicateOperator::EqualTo:
            return QStringLiteral("==");
        case KTPredicateOperator::NotEqualTo:
            return QStringLiteral("!=");
        case KTPredicateOperator::BeginsWith:
            return QStringLiteral("BEGINSWITH");
        case KTPredicateOperator::EndsWith:
            return QStringLiteral("ENDSWITH");
        case KTPredicateOperator::Contains:
            return QStringLiteral("CONTAINS");
    }
    return {};
}

// The suffix follows the operator without a space, as in CONTAINS[cd]. Both flags are tested
// together first, since each single test would also hold and lose the other letter.
QString optionsText(KTPredicateOptions options) {
    const bool caseInsensitive = options.testFlag(KTPredicateOption::CaseInsensitive);
    const bool diacriticInsensitive = options.testFlag(KTPredicateOption::DiacriticInsensitive);
    if (caseInsensitive && diacriticInsensitive) return QStringLiteral("[cd]");
    if (caseInsensitive) return QStringLiteral("[c]");
    if (diacriticInsensitive) return QStringLiteral("[d]");
    return {};
}

// The shortest text that reads back to the same double; whole numbers without exponent or
// fraction as far as a double counts them exactly.
QString numberText(double value) {
    // The bound also keeps the cast in range, as converting a double beyond qint64 is undefined.
    // So 3.0 gives 3, while 2.5 and 1e20 take the shortest form below.
    if (std::trunc(value) == value && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString constantText(const QVariant &constant) {
    switch (valueKind(constant)) {
        case ValueKind::String:
            return quotedString(constant.toString());
        case ValueKind::Boolean:
            return constant.toBool() ? QStringLiteral("YES") : QStringLiteral("NO");
        // The stored date has already been through this same seconds form in normalizedConstant(),
        // so the text is made from a value that form has carried once.
        case ValueKind::Date:
            return QStringLiteral("CAST(%1, \"NSDate\")")
                .arg(numberText(ktplatform::referenceSecondsFromDate(constant.toDateTime())));
        default:
            // A qint64 is printed as an integer instead of through numberText(): 9007199254740993
            // would end in 2 after a trip through double.
            if (constant.typeId() == QMetaType::Double) return numberText(constant.toDouble());
            return QString::number(constant.toLongLong());
    }
}

// Compound operands are written in parentheses, so every text reads back with the grouping it
// was written with.
bool needsParentheses(const KTPredicate &operand) {
    const auto kind = operand.kind();
    return kind == KTPredicate::Kind::And || kind == KTPredicate::Kind::Or ||
           kind == KTPredicate::Kind::Not;
}

// Empty optional when a code-evaluated part has no text.
std::optional<QString> formatNode(const KTPredicate &predicate) {
    switch (predicate.kind()) {
        case KTPredicate::Kind::True:
            return QStringLiteral("TRUEPREDICATE");
        case KTPredicate::Kind::False:
            return QStringLiteral("FALSEPREDICATE");
        case KTPredicate::Kind::Code:
            return std::nullopt;
        case KTPredicate::Kind::Comparison: {
            QString text;
            if (predicate.modifier() == KTPredicateModifier::Any) text = QStringLiteral("ANY ");
            // Gives text such as ANY keywords CONTAINS[cd] "sea". The key path is written as it
            // stands, without quoting.
            text += predicate.keyPath() + QLatin1Char(' ') +
                    operatorText(predicate.operatorType()) + optionsText(predicate.options()) +
                    QLatin1Char(' ') + constantText(predicate.constantValue());
            return text;
        }
        case KTPredicate::Kind::And:
        case KTPredicate::Kind::Or:
        case KTPredicate::Kind::Not: {
            QStringList parts;
            for (const KTPredicate &operand : predicate.subpredicates()) {
                const auto part = formatNode(operand);
                // One operand without text leaves the whole compound without text; skipping it
                // would write a rule that matches different items.
                if (!part) return std::nullopt;
                // An Or inside an And becomes a == 1 AND (b == 2 OR c == 3).
                parts.append(needsParentheses(operand) ? QLatin1Char('(') + *part + QLatin1Char(')')
                                                       : *part);
            }
            if (predicate.kind() == KTPredicate::Kind::Not)
                return QStringLiteral("NOT ") + parts.constFirst();
            return parts.join(predicate.kind() == KTPredicate::Kind::And ? QStringLiteral(" AND ")
                                                                         : QStringLiteral(" OR "));
        }
    }
    return std::nullopt;
}

// Stricter than compareValues(): the kinds must be the same, so true and 1 differ here although
// they evaluate as equal. The numbers 10 and 10.0 are the same constant, and text is compared
// without folding.
bool equalConstants(const QVariant &first, const QVariant &second) {
    const ValueKind kind = valueKind(first);
    if (kind != valueKind(second)) return false;
    switch (kind) {
        case ValueKind::String:
            return first.toString() == second.toString();
        case ValueKind::Boolean:
            return first.toBool() == second.toBool();
        case ValueKind::Number:
            return numberValue(first) == numberValue(second);
        case ValueKind::Date:
            return first.toDateTime() == second.toDateTime();
        default:
            return false;
    }
}

// The constant as the predicate keeps it: integers as qint64, other numbers as double, dates to
// the millisecond in UTC; an invalid QVariant for a value that has no text form.
QVariant normalizedConstant(const QVariant &constant) {
    switch (valueKind(constant)) {
        case ValueKind::String:
            return constant.toString();
        case ValueKind::Boolean:
            return constant.toBool();
        case ValueKind::Date: {
            const QDateTime date = ktplatform::dateFromReferenceSeconds(
                ktplatform::referenceSecondsFromDate(constant.toDateTime()));
            return date.isValid() ? QVariant(date) : QVariant();
        }
        case ValueKind::Number: {
            const int type = constant.typeId();
            if (type == QMetaType::Double || type == QMetaType::Float) {
                const double value = constant.toDouble();
                // Infinity and NaN give an invalid QVariant, on which comparison() returns
                // nullopt.
                return std::isfinite(value) ? QVariant(value) : QVariant();
            }
            const long double value = numberValue(constant);
            // An unsigned value above 9223372036854775807 does not fit qint64 and would turn
            // negative. As a double it keeps its size but loses low digits: 18446744073709551615
            // becomes 18446744073709551616.
            if (value > static_cast<long double>(std::numeric_limits<qint64>::max()))
                return QVariant(static_cast<double>(value));
            return QVariant(constant.toLongLong());
        }
        default:
            return {};
    }
}

}  // namespace

// Even a default-made predicate gets a node, which is why the accessors and evaluate() read m_node
// without a null check.
KTPredicate::KTPredicate() : m_node(std::make_shared<Node>()) {}

KTPredicate::KTPredicate(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}

KTPredicate KTPredicate::truePredicate() { return KTPredicate(); }

KTPredicate KTPredicate::falsePredicate() {
    auto node = std::make_shared<Node>();
    node->kind = Kind::False;
    return KTPredicate(std::move(node));
}

// Returns nullopt for an empty key path or a constant that normalizedConstant() refuses, such as a
// list or null. Comparison nodes can therefore be evaluated and written without repeating these
// checks.
std::optional<KTPredicate> KTPredicate::comparison(const QString &keyPath,
                                                   KTPredicateOperator operatorType,
                                                   const QVariant &constant,
                                                   KTPredicateModifier modifier,
                                                   KTPredicateOptions options) {
    if (keyPath.isEmpty()) return std::nullopt;
    QVariant value = normalizedConstant(constant);
    if (!value.isValid()) return std::nullopt;
    auto node = std::make_shared<Node>();
    node->kind = Kind::Comparison;
    node->keyPath = keyPath;
    node->operatorType = operatorType;
    node->modifier = modifier;
    node->options = options;
    node->constant = std::move(value);
    // Asked of the normalised constant, as evaluateComparison() does. For other kinds
    // foldedConstant stays empty and is not read.
    if (valueKind(node->constant) == ValueKind::String)
        node->foldedConstant = foldedString(node->constant.toString(), options);
    return KTPredicate(std::move(node));
}

KTPredicate KTPredicate::compound(Kind kind, const QList<KTPredicate> &subpredicates) {
    // An empty And is true and an empty Or is false, the same answers that all_of and any_of give
    // over no elements.
    if (subpredicates.isEmpty()) return kind == Kind::And ? truePredicate() : falsePredicate();
    // A group of one is the operand itself, so it formats without extra parentheses and equals
    // that operand.
    if (subpredicates.size() == 1) return subpredicates.constFirst();
    auto node = std::make_shared<Node>();
    node->kind = kind;
    node->subpredicates = subpredicates;
    return KTPredicate(std::move(node));
}

KTPredicate KTPredicate::andPredicate(const QList<KTPredicate> &subpredicates) {
    return compound(Kind::And, subpredicates);
}

KTPredicate KTPredicate::orPredicate(const QList<KTPredicate> &subpredicates) {
    return compound(Kind::Or, subpredicates);
}

// Nothing is simplified: negating twice gives two nested Not nodes, which match the same items as
// the operand but are not equal to it.
KTPredicate KTPredicate::notPredicate(const KTPredicate &subpredicate) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::Not;
    node->subpredicates = {subpredicate};
    return KTPredicate(std::move(node));
}

// The function cannot be written as text or compared, so a tree containing this node formats as an
// empty string. An empty function is accepted and evaluates to false.
KTPredicate KTPredicate::codePredicate(Function function) {
    auto node = std::make_shared<Node>();
    node->kind = Kind::Code;
    node->function = std::move(function);
    return KTPredicate(std::move(node));
}

// An empty result means that a Code predicate sits somewhere in the tree.
QString KTPredicate::predicateFormat() const { return formatNode(*this).value_or(QString()); }

bool KTPredicate::evaluate(const KTPredicateValueSource &source) const {
    return evaluateNode(*m_node, source);
}

bool KTPredicate::evaluateNode(const Node &node, const KTPredicateValueSource &source) {
    switch (node.kind) {
        case Kind::True:
            return true;
        case Kind::False:
            return false;
        case Kind::Comparison:
            return evaluateComparison(node, source);
        case Kind::And:
            // Stops at the first false operand, as the Or case stops at the first true one, so the
            // order of operands decides which values are read and which functions are called.
            return std::all_of(
                node.subpredicates.cbegin(), node.subpredicates.cend(),
                [&](const KTPredicate &operand) { return evaluateNode(*operand.m_node, source); });
        case Kind::Or:
            return std::any_of(
                node.subpredicates.cbegin(), node.subpredicates.cend(),
                [&](const KTPredicate &operand) { return evaluateNode(*operand.m_node, source); });
        case Kind::Not:
            // Negation also turns the false of a value that cannot be compared into true: when the
            // source gives null for rating, NOT rating > 3 holds while rating <= 3 does not.
            return !evaluateNode(*node.subpredicates.constFirst().m_node, source);
        case Kind::Code:
            // Calling an empty std::function would throw, so it is tested first.
            return node.function ? node.function(source) : false;
    }
    return false;
}

// Chooses by the shape of the value: with Any it must be a list, a list without Any accepts only
// Contains, and a single value is compared directly.
bool KTPredicate::evaluateComparison(const Node &node, const KTPredicateValueSource &source) {
    const QVariant left = source.valueForKeyPath(node.keyPath);
    const bool textConstant = valueKind(node.constant) == ValueKind::String;
    // Text against a text constant uses the constant folded in advance; the rest goes to
    // compareValues(). The two paths must agree for text, so a change to string comparison belongs
    // in compareFoldedStrings(), which both use.
    const auto compare = [&](const QVariant &value, KTPredicateOperator operatorType) {
        if (textConstant && valueKind(value) == ValueKind::String)
            return compareFoldedStrings(foldedString(value.toString(), node.options), operatorType,
                                        node.foldedConstant);
        return compareValues(value, operatorType, node.constant, node.options);
    };
    const bool isList = valueKind(left) == ValueKind::List;
    if (node.modifier == KTPredicateModifier::Any) {
        if (!isList) return false;
        const QVariantList elements = listElements(left);
        // One matching element is enough: over 2 and 5, ANY > 4 holds because of the 5, and ANY !=
        // 2 holds too. An empty list gives false.
        return std::any_of(elements.cbegin(), elements.cend(), [&](const QVariant &element) {
            return compare(element, node.operatorType);
        });
    }
    if (isList) {
        // A list CONTAINS a value when one of its elements equals it; a list orders with nothing.
        if (node.operatorType != KTPredicateOperator::Contains) return false;
        const QVariantList elements = listElements(left);
        return std::any_of(elements.cbegin(), elements.cend(), [&](const QVariant &element) {
            // Equality, not substring search: a list holding only "seaside" does not CONTAINS
            // "sea", whereas ANY with CONTAINS applies the operator to the element and matches.
            return compare(element, KTPredicateOperator::EqualTo);
        });
    }
    return compare(left, node.operatorType);
}

// The accessors return the node's field whatever its kind. An And node reports an empty key path
// and EqualTo, so callers check kind() before relying on the others.
KTPredicate::Kind KTPredicate::kind() const { return m_node->kind; }

QString KTPredicate::keyPath() const { return m_node->keyPath; }

KTPredicateOperator KTPredicate::operatorType() const { return m_node->operatorType; }

KTPredicateModifier KTPredicate::modifier() const { return m_node->modifier; }

KTPredicateOptions KTPredicate::options() const { return m_node->options; }

// This is the normalised constant, which may differ in type from the one passed in: an int 5 comes
// back as a qint64.
QVariant KTPredicate::constantValue() const { return m_node->constant; }

QList<KTPredicate> KTPredicate::subpredicates() const { return m_node->subpredicates; }

// Compares structure, not meaning: the same operands in another order make a different predicate.
bool KTPredicate::operator==(const KTPredicate &other) const {
    // Besides saving the walk, this is the only way a Code predicate equals another, because the
    // Code case below answers false.
    if (m_node == other.m_node) return true;
    const Node &first = *m_node;
    const Node &second = *other.m_node;
    if (first.kind != second.kind) return false;
    switch (first.kind) {
        case Kind::True:
        case Kind::False:
            return true;
        case Kind::Code:
            return false;
        case Kind::Comparison:
            return first.keyPath == second.keyPath && first.operatorType == second.operatorType &&
                   first.modifier == second.modifier && first.options == second.options &&
                   equalConstants(first.constant, second.constant);
        case Kind::And:
        case Kind::Or:
        case Kind::Not:
            return first.subpredicates == second.subpredicates;
    }
    return false;
}

// Compares text with text, numbers or booleans with each other, and dates with dates. Other pairs,
// such as text with a number, are false for every operator, != included.
bool KTPredicate::compareValues(const QVariant &left, KTPredicateOperator operatorType,
                                const QVariant &right, KTPredicateOptions options) {
    const ValueKind leftKind = valueKind(left);
    const ValueKind rightKind = valueKind(right);
    if (leftKind == ValueKind::String && rightKind == ValueKind::String)
        return compareStrings(left.toString(), operatorType, right.toString(), options);
    if (isNumberLike(leftKind) && isNumberLike(rightKind)) {
        const long double first = numberValue(left);
        const long double second = numberValue(right);
        // NaN is neither below nor above anything, so without this test the order would come out
        // as 0 and NaN would equal every number.
        if (std::isnan(first) || std::isnan(second)) return false;
        return orderSatisfies(first < second ? -1 : (second < first ? 1 : 0), operatorType);
    }
    if (leftKind == ValueKind::Date && rightKind == ValueKind::Date) {
        // Milliseconds since the epoch do not depend on the zone, so one instant given in two time
        // zones compares as equal.
        const qint64 first = left.toDateTime().toMSecsSinceEpoch();
        const qint64 second = right.toDateTime().toMSecsSinceEpoch();
        return orderSatisfies(first < second ? -1 : (second < first ? 1 : 0), operatorType);
    }
    return false;
}
