#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QString>
#include <QVariant>

#include <concepts>
#include <optional>
#include <type_traits>

// Comparisons that treat a missing value as a value of its own, so that sorting and grouping by
// optional attributes never fail: a missing value sorts before every present value and equals
// only another missing value. Comparisons answer -1 (ascending), 0 (same) or 1 (descending).
//
// What counts as missing:
//   strings, data   std::nullopt only; an empty (or null) QString or QByteArray is present.
//   numbers         std::nullopt, or a QVariant that is invalid or null.
//   dates           std::nullopt, or an invalid (null) QDateTime, which has no time to order.
//
// Plain functions without state; any thread.

// Options of the string comparisons; the values are the platform's search options.
enum class KTStringCompareOption {
    // Letters compare by their case-folded form.
    CaseInsensitive = 1,
    // Runs of the digits 0-9 compare by their numeric value: "Album 2" before "Album 10".
    Numeric = 64,
    // Letters compare without their accents: "é" as "e".
    DiacriticInsensitive = 128,
};
Q_DECLARE_FLAGS(KTStringCompareOptions, KTStringCompareOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(KTStringCompareOptions)

namespace ktfoundation {

// Without options, the order of the UTF-16 code units.
int compareString(const std::optional<QString> &first, const std::optional<QString> &second,
                  KTStringCompareOptions options = {});
// Without options, plain string equality; with options, true when compareString answers 0.
bool isEqualString(const std::optional<QString> &first, const std::optional<QString> &second,
                   KTStringCompareOptions options = {});

// Numeric order of two numbers held in variants (any mix of integer and floating-point types).
// Values that do not order (NaN, or a variant that is no number) compare the same.
int compareNumber(const QVariant &first, const QVariant &second);
bool isEqualNumber(const QVariant &first, const QVariant &second);

template <typename Number>
requires std::is_arithmetic_v<Number>
int compareNumber(const std::optional<Number> &first,
                  const std::type_identity_t<std::optional<Number>> &second) {
    if (!first || !second) return first ? 1 : (second ? -1 : 0);
    if (*first < *second) return -1;
    return *second < *first ? 1 : 0;
}
template <typename Number>
requires std::is_arithmetic_v<Number>
bool isEqualNumber(const std::optional<Number> &first,
                   const std::type_identity_t<std::optional<Number>> &second) {
    if (!first || !second) return !first && !second;
    return *first == *second;
}

// `argument` when `receiver` compares greater (less for maxNumber), else `receiver`, so a tie
// answers the receiver. A missing receiver answers itself (it sorts first).
QVariant minNumber(const QVariant &receiver, const QVariant &argument);
QVariant maxNumber(const QVariant &receiver, const QVariant &argument);
template <typename Number>
requires std::is_arithmetic_v<Number> Number minNumber(Number receiver, Number argument) {
    return argument < receiver ? argument : receiver;
}
template <typename Number>
requires std::is_arithmetic_v<Number> Number maxNumber(Number receiver, Number argument) {
    return receiver < argument ? argument : receiver;
}

int compareDate(const std::optional<QDateTime> &first, const std::optional<QDateTime> &second);
bool isEqualDate(const std::optional<QDateTime> &first, const std::optional<QDateTime> &second);
// True when both dates are missing, or both are present and at most `rangeSeconds` apart
// (inclusive); false when only one is missing.
bool isDateFromDateInTimeRange(const std::optional<QDateTime> &first,
                               const std::optional<QDateTime> &second, double rangeSeconds);

// Byte-wise order (compareToData) with missing data first.
int compareData(const std::optional<QByteArray> &first, const std::optional<QByteArray> &second);
bool isEqualData(const std::optional<QByteArray> &first, const std::optional<QByteArray> &second);
// Byte-wise order of present data: the first differing byte (unsigned) over the shorter length
// decides; with an equal common part the shorter data comes first. Missing `other` answers 1.
int compareToData(const QByteArray &data, const std::optional<QByteArray> &other);

// The host's monotonic clock in its raw ticks (std::chrono::steady_clock; nanoseconds on Linux).
quint64 monotonicClockTicks();

}  // namespace ktfoundation
