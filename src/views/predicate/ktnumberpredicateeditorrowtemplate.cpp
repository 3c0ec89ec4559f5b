/*
 * Reads numbers and ratios from typed text and compares the key path with the result; it can also
 * show an existing numeric comparison in its controls. scanDouble() does the reading and hands
 * back the position after the number, which is how expressionFromString() finds the slash and the
 * divisor. Results pass through finiteNumber(), so a predicate built here does not hold an
 * infinity or NaN.
 */
#include "views/predicate/ktnumberpredicateeditorrowtemplate.h"

#include <cmath>
#include <limits>

#include <QLineEdit>
#include <QLocale>

namespace {

// NaN becomes 0; an infinity becomes the largest finite number of the same sign.
double finiteNumber(double value) {
    if (std::isnan(value)) return 0;
    if (std::isinf(value)) return std::copysign(std::numeric_limits<double>::max(), value);
    return value;
}

}  // namespace

std::unique_ptr<KTPredicateEditorRowTemplate> KTNumberPredicateEditorRowTemplate::clone() const {
    return std::make_unique<KTNumberPredicateEditorRowTemplate>(*this);
}

std::optional<double> KTNumberPredicateEditorRowTemplate::scanDouble(const QString &text,
                                                                     qsizetype *position) {
    qsizetype start = *position;
    while (start < text.size() && text[start].isSpace()) ++start;
    // The longest prefix that reads as a number: sign, digits, one point, an exponent.
    qsizetype end = start;
    if (end < text.size() && (text[end] == u'+' || text[end] == u'-')) ++end;
    // Counts digits on both sides of the point, so ".5" and "5." are numbers while "-" or "."
    // alone is not. Only ASCII digits are taken, as isDigit() alone also accepts those of other
    // scripts.
    qsizetype digits = 0;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128) ++end, ++digits;
    if (end < text.size() && text[end] == u'.') {
        ++end;
        while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
            ++end, ++digits;
    }
    if (digits == 0) return std::nullopt;
    // The exponent belongs to the number only when it has digits: "1e3" reads as 1000, but "2em"
    // reads as 2 and leaves the position at the "e".
    if (end < text.size() && (text[end] == u'e' || text[end] == u'E')) {
        qsizetype exponent = end + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        qsizetype exponentDigits = exponent;
        while (exponentDigits < text.size() && text[exponentDigits].isDigit() &&
               text[exponentDigits].unicode() < 128)
            ++exponentDigits;
        if (exponentDigits > exponent) end = exponentDigits;
    }
    bool ok = false;
    // toDouble() fails on overflow; the text is a number all the same, only too large.
    const QStringView number = QStringView(text).mid(start, end - start);
    double value = number.toDouble(&ok);
    // For "1e999" strtod() returns infinity, which finiteNumber() then turns into the largest
    // finite number.
    if (!ok) value = std::strtod(number.toLatin1().constData(), nullptr);
    *position = end;
    return finiteNumber(value);
}

// For "1/250" the first scan gives 1 and stops at the slash, the second gives 250, and the result
// is 0.004.
double KTNumberPredicateEditorRowTemplate::expressionFromString(const QString &text) {
    qsizetype position = 0;
    const std::optional<double> dividend = scanDouble(text, &position);
    if (!dividend) return 0;
    while (position < text.size() && text[position].isSpace()) ++position;
    if (position < text.size() && text[position] == u'/') {
        ++position;
        const std::optional<double> divisor = scanDouble(text, &position);
        // Dividing two finite numbers can still overflow, as 1e300/1e-300 does.
        if (divisor && *divisor != 0) return finiteNumber(*dividend / *divisor);
    }
    // Other text after the number is ignored: "50 mm" gives 50.
    return *dividend;
}

std::optional<KTPredicate> KTNumberPredicateEditorRowTemplate::predicate() {
    const QString text = selectedConstant().toString();
    if (text.isEmpty()) return KTPredicate::truePredicate();
    return comparisonWithConstant(expressionFromString(text));
}

double KTNumberPredicateEditorRowTemplate::matchForPredicate(const KTPredicate &predicate) const {
    if (predicate.kind() != KTPredicate::Kind::Comparison) return 0;
    const QVariant constant = predicate.constantValue();
    // Strings and booleans are ruled out by type because QVariant would convert them too: "5" to 5
    // and true to 1.
    const bool isNumber = constant.typeId() != QMetaType::QString &&
                          constant.typeId() != QMetaType::Bool && constant.canConvert<double>();
    if (!isNumber) return 0;
    const auto keyPaths = leftExpressions();
    const auto types = operators();
    return std::any_of(keyPaths.begin(), keyPaths.end(),
                       [&](const Expression &e) { return e.keyPath == predicate.keyPath(); }) &&
                   std::any_of(
                       types.begin(), types.end(),
                       [&](const Operator &o) { return o.type == predicate.operatorType(); })
               ? 1.0
               : 0;
}

void KTNumberPredicateEditorRowTemplate::setPredicate(const KTPredicate &predicate) {
    if (predicate.kind() != KTPredicate::Kind::Comparison) return;
    selectKeyPath(predicate.keyPath());
    selectOperator(predicate.operatorType());
    // Writes the shortest digits that read back as the same number. A ratio comes back as its
    // value, so "1/250" shows as 0.004. setText() does not emit textEdited, so this reports no
    // edit.
    if (QLineEdit *field = textField())
        field->setText(QString::number(predicate.constantValue().toDouble(), 'g',
                                       QLocale::FloatingPointShortest));
}
