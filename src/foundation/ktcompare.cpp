#include "foundation/ktcompare.h"

#include <QChar>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace ktfoundation {

namespace {

int sign(qint64 value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// 0 when neither is missing; otherwise the order of a missing value against a present one.
template <typename T>
std::optional<int> compareMissing(const std::optional<T> &first, const std::optional<T> &second) {
    if (first && second) return std::nullopt;
    return first ? 1 : (second ? -1 : 0);
}

bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The text the options compare: accents dropped, letters case-folded.
QString comparableForm(const QString &text, KTStringCompareOptions options) {
    QString result = text;
    if (options.testFlag(KTStringCompareOption::DiacriticInsensitive)) {
        const QString decomposed = result.normalized(QString::NormalizationForm_D);
        result.clear();
        for (QChar c : decomposed) {
            if (!c.isMark()) result.append(c);
        }
    }
    if (options.testFlag(KTStringCompareOption::CaseInsensitive)) result = result.toCaseFolded();
    return result;
}

// Compares digit runs by value (leading zeros ignored) and everything else by code unit.
int compareNumerically(const QString &first, const QString &second) {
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
    const qsizetype restFirst = first.size() - i;
    const qsizetype restSecond = second.size() - j;
    return sign(restFirst - restSecond);
}

bool isMissingNumber(const QVariant &value) { return !value.isValid() || value.isNull(); }

bool isMissingDate(const std::optional<QDateTime> &date) { return !date || !date->isValid(); }

}  // namespace

int compareString(const std::optional<QString> &first, const std::optional<QString> &second,
                  KTStringCompareOptions options) {
    if (const auto missing = compareMissing(first, second)) return *missing;
    const QString left = comparableForm(*first, options);
    const QString right = comparableForm(*second, options);
    if (options.testFlag(KTStringCompareOption::Numeric)) return compareNumerically(left, right);
    return sign(left.compare(right));
}

bool isEqualString(const std::optional<QString> &first, const std::optional<QString> &second,
                   KTStringCompareOptions options) {
    if (!first || !second) return !first && !second;
    if (options == KTStringCompareOptions()) return *first == *second;
    return compareString(first, second, options) == 0;
}

int compareNumber(const QVariant &first, const QVariant &second) {
    const bool firstMissing = isMissingNumber(first);
    const bool secondMissing = isMissingNumber(second);
    if (firstMissing || secondMissing) return firstMissing ? (secondMissing ? 0 : -1) : 1;
    const QPartialOrdering order = QVariant::compare(first, second);
    if (order == QPartialOrdering::Less) return -1;
    if (order == QPartialOrdering::Greater) return 1;
    return 0;
}

bool isEqualNumber(const QVariant &first, const QVariant &second) {
    const bool firstMissing = isMissingNumber(first);
    const bool secondMissing = isMissingNumber(second);
    if (firstMissing || secondMissing) return firstMissing && secondMissing;
    return QVariant::compare(first, second) == QPartialOrdering::Equivalent;
}

QVariant minNumber(const QVariant &receiver, const QVariant &argument) {
    return compareNumber(receiver, argument) > 0 ? argument : receiver;
}

QVariant maxNumber(const QVariant &receiver, const QVariant &argument) {
    if (isMissingNumber(receiver)) return receiver;
    return compareNumber(receiver, argument) < 0 ? argument : receiver;
}

int compareDate(const std::optional<QDateTime> &first, const std::optional<QDateTime> &second) {
    const bool firstMissing = isMissingDate(first);
    const bool secondMissing = isMissingDate(second);
    if (firstMissing || secondMissing) return firstMissing ? (secondMissing ? 0 : -1) : 1;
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
    if (bytes != 0) return bytes < 0 ? -1 : 1;
    return sign(data.size() - other->size());
}

quint64 monotonicClockTicks() {
    return quint64(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace ktfoundation
