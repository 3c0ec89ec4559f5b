/*
 * Orders and tests equality of optional strings, variant numbers, dates and byte arrays, and reads
 * a monotonic clock. A comparison settles missing values first and only then looks at the
 * contents, so the later steps can dereference both sides. Strings pass through folding before
 * they are compared, by code unit or by digit runs. Variant numbers are first sorted into signed,
 * unsigned or floating, which picks a comparison that loses no precision. Nothing is kept between
 * calls.
 */
#include "foundation/ktcompare.h"

#include <QChar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "platform/ktstringfolding.h"

namespace ktfoundation {

namespace {

// Takes 64 bits so that a difference of two sizes reaches it without being narrowed to int, which
// could change its sign.
int sign(qint64 value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// 0 when neither is missing; otherwise the order of a missing value against a present one.
template <typename T>
std::optional<int> compareMissing(const std::optional<T> &first, const std::optional<T> &second) {
    // Here nullopt means "not decided yet", while an engaged 0 means both are missing. Callers
    // must therefore test whether the result is engaged, not whether it is non-zero.
    if (first && second) return std::nullopt;
    return first ? 1 : (second ? -1 : 0);
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The text the options compare: accents dropped, letters case-folded.
QString comparableForm(const QString &text, KTStringCompareOptions options) {
    return ktplatform::foldedString(text, options.testFlag(KTStringCompareOption::CaseInsensitive),
                                    options.testFlag(KTStringCompareOption::DiacriticInsensitive));
}

// Compares digit runs by value (leading zeros ignored) and everything else by code unit.
int compareNumerically(const QString &first, const QString &second) {
    // Both indexes stand at the start of a digit run or at a single character on each pass. For
    // "img007" and "img12" the runs are trimmed to "7" and "12", and the lengths 1 and 2 already
    // give -1. "img007" and "img7" compare as 0 although the texts differ. Trimming stops before a
    // run's last digit, so "000" still leaves one "0" to compare.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < first.size() && j < second.size()) {
        if (isAsciiDigit(first[i]) && isAsciiDigit(second[j])) {
            qsizetype endI = i;
            qsizetype endJ = j;
            while (endI < first.size() && isAsciiDigit(first[endI])) ++endI;
            while (endJ < second.size() && isAsciiDigit(second[endJ])) ++endJ;
            while (i < endI - 1 && first[i] == QLatin1Char('0')) ++i;
            while (j < endJ - 1 && second[j] == QLatin1Char('0')) ++j;
            // A longer run without leading zeros is the greater number.
            if (endI - i != endJ - j) return endI - i < endJ - j ? -1 : 1;
            // Both runs now have the same length and no leading zeros, so text order is also
            // numeric order. No integer is ever built, so a run of any length cannot overflow.
            const int digits =
                QStringView(first).mid(i, endI - i).compare(QStringView(second).mid(j, endJ - j));
            if (digits != 0) return sign(digits);
            i = endI;
            j = endJ;
            continue;
        }
        if (first[i] != second[j]) return first[i] < second[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // At least one text is used up here, and the one with characters left sorts later: "a1b"
    // against "a1" leaves 1 and 0 and answers 1.
    const qsizetype restFirst = first.size() - i;
    const qsizetype restSecond = second.size() - j;
    return sign(restFirst - restSecond);
}

bool isMissingNumber(const QVariant &value) { return !value.isValid() || value.isNull(); }

// A number held in a variant, kept exact: 64-bit integers do not fit a double.
struct Number {
    // The kind tells which one of the three value fields is filled; the others stay 0. Other means
    // that none is, and such a number must not be compared through these fields.
    enum class Kind { Signed, Unsigned, Floating, Other } kind = Kind::Other;
    qint64 signedValue = 0;
    quint64 unsignedValue = 0;
    long double floatingValue = 0;
};

Number numberOf(const QVariant &value) {
    Number number;
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
        case QMetaType::Char:
        case QMetaType::SChar:
            number.kind = Number::Kind::Signed;
            number.signedValue = value.toLongLong();
            break;
        case QMetaType::UInt:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UShort:
        case QMetaType::UChar:
            number.kind = Number::Kind::Unsigned;
            number.unsignedValue = value.toULongLong();
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            number.kind = Number::Kind::Floating;
            number.floatingValue = value.toDouble();
            break;
        // Types not listed, such as a bool or a string, stay Other and are left to
        // QVariant::compare by orderOfNumbers.
        default:
            break;
    }
    return number;
}

long double floatingOf(const Number &number) {
    switch (number.kind) {
        case Number::Kind::Signed:
            return static_cast<long double>(number.signedValue);
        case Number::Kind::Unsigned:
            return static_cast<long double>(number.unsignedValue);
        default:
            return number.floatingValue;
    }
}

// The order of two present numbers by value, whatever their types; nullopt when they do not
// order (NaN, or a variant that is no number). QVariant::compare takes an unsigned 64-bit
// maximum for -1 and orders a negative number after an unsigned one.
std::optional<int> orderOfNumbers(const QVariant &first, const QVariant &second) {
    using Kind = Number::Kind;
    const Number a = numberOf(first);
    const Number b = numberOf(second);
    if (a.kind == Kind::Other || b.kind == Kind::Other) {
        const QPartialOrdering order = QVariant::compare(first, second);
        if (order == QPartialOrdering::Less) return -1;
        if (order == QPartialOrdering::Greater) return 1;
        if (order == QPartialOrdering::Equivalent) return 0;
        return std::nullopt;
    }
    const auto orderOf = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (a.kind == Kind::Floating || b.kind == Kind::Floating) {
        // The long double of x86-64 holds every 64-bit integer exactly.
        const long double x = floatingOf(a);
        // One floating side is enough to bring both here. With a 64-bit mantissa the integer
        // 9007199254740993 stays greater than the double 9007199254740992.0, whereas as doubles
        // the two would tie.
        const long double y = floatingOf(b);
        // NaN is neither less nor greater than anything, so without this check orderOf would
        // answer 0 and call it equal to every number.
        if (std::isnan(x) || std::isnan(y)) return std::nullopt;
        return orderOf(x, y);
    }
    if (a.kind == Kind::Signed && b.kind == Kind::Signed)
        return orderOf(a.signedValue, b.signedValue);
    if (a.kind == Kind::Unsigned && b.kind == Kind::Unsigned)
        return orderOf(a.unsignedValue, b.unsignedValue);
    // The sign is tested before the cast, because a negative value cast to quint64 turns huge: -1
    // would become 18446744073709551615 and sort after 5. Once negatives are answered, the cast
    // keeps the value.
    if (a.kind == Kind::Signed)
        return a.signedValue < 0 ? -1 : orderOf(quint64(a.signedValue), b.unsignedValue);
    return b.signedValue < 0 ? 1 : orderOf(a.unsignedValue, quint64(b.signedValue));
}

bool isMissingDate(const std::optional<QDateTime> &date) { return !date || !date->isValid(); }

}  // namespace

int compareString(const std::optional<QString> &first, const std::optional<QString> &second,
                  KTStringCompareOptions options) {
    if (const auto missing = compareMissing(first, second)) return *missing;
    const QString left = comparableForm(*first, options);
    const QString right = comparableForm(*second, options);
    // Runs on the folded texts, so numeric order combines with the case and accent options.
    if (options.testFlag(KTStringCompareOption::Numeric)) return compareNumerically(left, right);
    return sign(left.compare(right));
}

bool isEqualString(const std::optional<QString> &first, const std::optional<QString> &second,
                   KTStringCompareOptions options) {
    if (!first || !second) return !first && !second;
    // Without options the texts are compared directly, which avoids building two folded copies.
    if (options == KTStringCompareOptions()) return *first == *second;
    return compareString(first, second, options) == 0;
}

int compareNumber(const QVariant &first, const QVariant &second) {
    const bool firstMissing = isMissingNumber(first);
    const bool secondMissing = isMissingNumber(second);
    if (firstMissing || secondMissing) return firstMissing ? (secondMissing ? 0 : -1) : 1;
    // Two values without an order answer 0 here, so NaN ties with every present number. Sorting a
    // list that contains NaN therefore has no consistent order to rely on.
    return orderOfNumbers(first, second).value_or(0);
}

bool isEqualNumber(const QVariant &first, const QVariant &second) {
    const bool firstMissing = isMissingNumber(first);
    const bool secondMissing = isMissingNumber(second);
    if (firstMissing || secondMissing) return firstMissing && secondMissing;
    // An empty optional is not equal to 0, so NaN is unequal even to itself here, although
    // compareNumber answers 0 for the same pair.
    return orderOfNumbers(first, second) == 0;
}

QVariant minNumber(const QVariant &receiver, const QVariant &argument) {
    // A missing argument sorts below a present receiver, so it is what comes back: the minimum of
    // 3 and a missing value is the missing value.
    return compareNumber(receiver, argument) > 0 ? argument : receiver;
}

QVariant maxNumber(const QVariant &receiver, const QVariant &argument) {
    // Needed because a missing receiver compares less than a present argument, and the last line
    // would then return the argument.
    if (isMissingNumber(receiver)) return receiver;
    return compareNumber(receiver, argument) < 0 ? argument : receiver;
}

int compareDate(const std::optional<QDateTime> &first, const std::optional<QDateTime> &second) {
    const bool firstMissing = isMissingDate(first);
    const bool secondMissing = isMissingDate(second);
    if (firstMissing || secondMissing) return firstMissing ? (secondMissing ? 0 : -1) : 1;
    // QDateTime orders by instant, so 12:00 UTC and 13:00 at UTC+1 compare as the same date.
    if (*first < *second) return -1;
    return *second < *first ? 1 : 0;
}

bool isEqualDate(const std::optional<QDateTime> &first, const std::optional<QDateTime> &second) {
    return compareDate(first, second) == 0;
}

bool isDateFromDateInTimeRange(const std::optional<QDateTime> &first,
                               const std::optional<QDateTime> &second, double rangeSeconds) {
    const bool firstMissing = isMissingDate(first);
    const bool secondMissing = isMissingDate(second);
    if (firstMissing || secondMissing) return firstMissing && secondMissing;
    // The absolute value makes the order of the dates irrelevant. Dates 1500 ms apart are within a
    // range of 1.5 seconds, while a negative range matches no two present dates, not even
    // identical ones.
    const double apartMilliseconds = std::abs(double(first->msecsTo(*second)));
    return apartMilliseconds <= rangeSeconds * 1000.0;
}

int compareData(const std::optional<QByteArray> &first, const std::optional<QByteArray> &second) {
    if (const auto missing = compareMissing(first, second)) return *missing;
    return compareToData(*first, second);
}

bool isEqualData(const std::optional<QByteArray> &first, const std::optional<QByteArray> &second) {
    if (!first || !second) return !first && !second;
    return *first == *second;
}

int compareToData(const QByteArray &data, const std::optional<QByteArray> &other) {
    if (!other) return 1;
    const qsizetype common = std::min(data.size(), other->size());
    // memcmp orders bytes as unsigned char.
    const int bytes =
        common > 0 ? std::memcmp(data.constData(), other->constData(), size_t(common)) : 0;
    // memcmp promises only the sign of its result, so it is reduced to -1 or 1. Bytes 01 against
    // 01 00 tie over the common byte, and the sizes 1 and 2 then give -1.
    if (bytes != 0) return bytes < 0 ? -1 : 1;
    return sign(data.size() - other->size());
}

quint64 monotonicClockTicks() {
    // The clock's starting point is unspecified, so only the difference between two readings from
    // the same run of the system means anything.
    return quint64(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace ktfoundation
