/*
 * Fixes the ordering rules of the compare functions for strings, numbers, dates and byte arrays.
 * Their shared rule is that a missing value sorts before a present one and equals another missing
 * one. The tables run a pair in both directions and also through the matching isEqual function, so
 * the three answers cannot drift apart. Separate tests cover picking the smaller or larger number,
 * the distance between dates and the clock.
 */
#include "foundation/ktcompare.h"

#include <QList>

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Option = KTStringCompareOption;
using OptString = std::optional<QString>;

// Takes the bytes as unsigned numbers, so zeros and values above 0x7f can be written without
// string escapes or lengths.
QByteArray bytes(std::initializer_list<unsigned char> values) {
    QByteArray result;
    for (unsigned char value : values) result.append(char(value));
    return result;
}

}  // namespace

TEST(KTCompare, Strings) {
    struct Case {
        // An optional keeps a missing string apart from an empty one, which a plain QString in
        // this table would blur.
        OptString first;
        OptString second;
        KTStringCompareOptions options;
        int expected;
    };
    // Numeric compares runs of digits by value: "Album 10" is above "Album 2", though by
    // characters "1" comes before "2". In "img007b" against "IMG7a" the numbers tie and the case
    // is ignored, so "b" against "a" decides. Ignoring case alone leaves "é" above "e"; only the
    // diacritic option makes them equal.
    const Case cases[] = {
        {std::nullopt, std::nullopt, {}, 0},
        {std::nullopt, QString(), {}, -1},  // an empty string is a value, not a missing one
        {QString(""), std::nullopt, {}, 1},
        {QString("a"), QString("b"), {}, -1},
        {QString("B"), QString("a"), {}, -1},  // code-unit order: upper case first
        {QString("B"), QString("a"), Option::CaseInsensitive, 1},
        {QString("Album 10"), QString("Album 2"), {}, -1},
        {QString("Album 10"), QString("Album 2"), Option::Numeric, 1},
        {QString("img007b"), QString("IMG7a"), Option::Numeric | Option::CaseInsensitive, 1},
        {QString("x12"), QString("x12y"), Option::Numeric, -1},
        {QString("file01"), QString("file1"), Option::Numeric, 0},
        {QString::fromUtf8("Élan"), QString("elan"), Option::CaseInsensitive, 1},
        {QString::fromUtf8("Élan"), QString("elan"),
         Option::CaseInsensitive | Option::DiacriticInsensitive, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first.value_or("<nil>").toStdString() << " vs "
                                          << c.second.value_or("<nil>").toStdString() << " options "
                                          << c.options.toInt());
        EXPECT_EQ(ktfoundation::compareString(c.first, c.second, c.options), c.expected);
        // Swapping the operands must flip the sign; a comparison that failed this could not be
        // used for sorting.
        EXPECT_EQ(ktfoundation::compareString(c.second, c.first, c.options), -c.expected);
        EXPECT_EQ(ktfoundation::isEqualString(c.first, c.second, c.options), c.expected == 0);
    }
}

// See #12: an unsigned 64-bit maximum compared as -1, and -1 ordered after an unsigned 1.
TEST(KTCompare, SignedAndUnsignedVariantsCompareByValue) {
    // Has all its bits set, which read as a signed number would be -1. That makes it the sharpest
    // partner for the -1 rows.
    constexpr quint64 kMaxUnsigned = std::numeric_limits<quint64>::max();
    constexpr qint64 kMinSigned = std::numeric_limits<qint64>::min();
    // Neither common type works for these pairs: as unsigned, -1 becomes the largest value, and as
    // signed, the largest unsigned value becomes -1. Signs therefore have to be considered before
    // the values, and the rows mix widths as well as signedness.
    const struct {
        QVariant first;
        QVariant second;
        int expected;
    } cases[] = {
        {QVariant(kMaxUnsigned), QVariant(qint64(-1)), 1},
        {QVariant(kMaxUnsigned), QVariant(-1), 1},
        {QVariant(-1), QVariant(1u), -1},
        {QVariant(qint64(-1)), QVariant(quint64(1)), -1},
        {QVariant(kMinSigned), QVariant(quint64(0)), -1},
        {QVariant(quint64(5)), QVariant(qint64(5)), 0},
        {QVariant(kMaxUnsigned), QVariant(kMaxUnsigned - 1), 1},
        {QVariant(std::numeric_limits<qint64>::max()), QVariant(kMaxUnsigned), -1},
        // Against floating point, still by value.
        {QVariant(kMaxUnsigned), QVariant(-1.0), 1},
        {QVariant(-0.5), QVariant(0u), -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first.toString().toStdString() + " vs " + c.second.toString().toStdString());
        EXPECT_EQ(ktfoundation::compareNumber(c.first, c.second), c.expected);
        EXPECT_EQ(ktfoundation::compareNumber(c.second, c.first), -c.expected);
        EXPECT_EQ(ktfoundation::isEqualNumber(c.first, c.second), c.expected == 0);
    }
}

TEST(KTCompare, NumbersInVariantsAndOptionals) {
    // The fraction has to count: compared as whole numbers after truncation, 2 and 2.5 would tie.
    EXPECT_EQ(ktfoundation::compareNumber(QVariant(2), QVariant(2.5)), -1);
    // The value 2 to the power 40 needs more than 32 bits; cut down to 32 bits it would be 0 and
    // sort below 3.
    EXPECT_EQ(ktfoundation::compareNumber(QVariant(qint64(1) << 40), QVariant(3u)), 1);
    // An invalid QVariant is a missing number, which is below zero and not the same as zero.
    EXPECT_EQ(ktfoundation::compareNumber(QVariant(), QVariant(0)), -1);
    EXPECT_EQ(ktfoundation::compareNumber(QVariant(), QVariant()), 0);
    EXPECT_TRUE(ktfoundation::isEqualNumber(QVariant(2), QVariant(2.0)));
    EXPECT_FALSE(ktfoundation::isEqualNumber(QVariant(), QVariant(0)));

    // Optionals follow the same rule, and a plain number or std::nullopt can stand on the right.
    EXPECT_EQ(ktfoundation::compareNumber(std::optional<qint64>(3), std::nullopt), 1);
    EXPECT_EQ(ktfoundation::compareNumber(std::optional<double>(), 0.0), -1);
    EXPECT_EQ(ktfoundation::compareNumber(std::optional<int>(4), 4), 0);
    EXPECT_TRUE(ktfoundation::isEqualNumber(std::optional<int>(), std::nullopt));
    EXPECT_FALSE(ktfoundation::isEqualNumber(std::optional<int>(0), std::nullopt));

    // A tie answers the receiver, which keeps its own type.
    EXPECT_EQ(ktfoundation::minNumber(QVariant(2), QVariant(2.0)).typeId(), QMetaType::Int);
    EXPECT_EQ(ktfoundation::maxNumber(QVariant(2), QVariant(2.0)).typeId(), QMetaType::Int);
    // When the values differ, the chosen operand comes back as it is: 3.5 is not turned into the
    // receiver's int.
    EXPECT_EQ(ktfoundation::minNumber(QVariant(5), QVariant(3.5)), QVariant(3.5));
    EXPECT_EQ(ktfoundation::maxNumber(QVariant(5), QVariant(7)), QVariant(7));
    EXPECT_EQ(ktfoundation::minNumber(qint64(9), qint64(4)), 4);
    EXPECT_EQ(ktfoundation::maxNumber(9, 4), 9);
}

TEST(KTCompare, MissingDatesSortFirst) {
    const QDateTime early = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    const QDateTime late = QDateTime::fromSecsSinceEpoch(2000, Qt::UTC);
    // Three of the five entries are missing in two different ways, two empty optionals and one
    // invalid QDateTime, and are mixed with the real dates.
    std::vector<std::optional<QDateTime>> dates = {late, std::nullopt, early, QDateTime(),
                                                   std::nullopt};
    // Sorting needs a consistent order, so the two kinds of missing date must compare as equal to
    // each other; "below zero" then serves as less-than.
    std::stable_sort(dates.begin(), dates.end(), [](const auto &a, const auto &b) {
        return ktfoundation::compareDate(a, b) < 0;
    });
    // Accepts either kind of missing date in the first three places. The first test keeps an empty
    // optional from being dereferenced.
    EXPECT_FALSE(dates[0] && dates[0]->isValid());
    EXPECT_FALSE(dates[1] && dates[1]->isValid());
    EXPECT_FALSE(dates[2] && dates[2]->isValid());
    EXPECT_EQ(dates[3], early);
    EXPECT_EQ(dates[4], late);

    // An invalid QDateTime counts as missing.
    EXPECT_TRUE(ktfoundation::isEqualDate(QDateTime(), std::nullopt));
    EXPECT_FALSE(ktfoundation::isEqualDate(early, std::nullopt));
    // The same instant in another zone is the same date.
    EXPECT_TRUE(ktfoundation::isEqualDate(early, early.toOffsetFromUtc(3600)));
}

TEST(KTCompare, DatesInTimeRange) {
    const QDateTime base = QDateTime::fromMSecsSinceEpoch(1'000'000, Qt::UTC);
    // The limit is in seconds and is included: exactly 5 seconds apart is in range, 5001
    // milliseconds is not. The direction does not matter.
    EXPECT_TRUE(ktfoundation::isDateFromDateInTimeRange(base, base.addSecs(5), 5));
    EXPECT_TRUE(ktfoundation::isDateFromDateInTimeRange(base.addSecs(5), base, 5));
    EXPECT_FALSE(ktfoundation::isDateFromDateInTimeRange(base, base.addMSecs(5001), 5));
    // Two missing dates match even with a range of 0, while one missing date does not match a real
    // one even with a huge range.
    EXPECT_TRUE(ktfoundation::isDateFromDateInTimeRange(std::nullopt, std::nullopt, 0));
    EXPECT_FALSE(ktfoundation::isDateFromDateInTimeRange(base, std::nullopt, 1e9));
}

TEST(KTCompare, Data) {
    struct Case {
        std::optional<QByteArray> first;
        std::optional<QByteArray> second;
        int expected;
    };
    // The first differing byte decides before the length does, so ff sorts after 01 00 although it
    // is shorter. If there is no difference, the shorter array comes first: 01 02 is below 01 02
    // 00. With signed bytes, ff would count as -1 and the order would flip.
    const Case cases[] = {
        {bytes({1, 2}), bytes({1, 3}), -1},      {bytes({1, 2}), bytes({1, 2, 0}), -1},
        {bytes({0xff}), bytes({0x01, 0x00}), 1},  // bytes are unsigned
        {bytes({1, 2}), bytes({1, 2}), 0},       {QByteArray(), bytes({0}), -1},
        {std::nullopt, QByteArray(), -1},        {std::nullopt, std::nullopt, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.first.value_or("<nil>").toHex().constData() << " vs "
                                          << c.second.value_or("<nil>").toHex().constData());
        EXPECT_EQ(ktfoundation::compareData(c.first, c.second), c.expected);
        EXPECT_EQ(ktfoundation::compareData(c.second, c.first), -c.expected);
        EXPECT_EQ(ktfoundation::isEqualData(c.first, c.second), c.expected == 0);
    }
    // A default-constructed QByteArray counts as present but empty, so it is above std::nullopt.
    EXPECT_EQ(ktfoundation::compareToData(QByteArray(), std::nullopt), 1);
}

TEST(KTCompare, MonotonicClockNeverGoesBack) {
    const quint64 first = ktfoundation::monotonicClockTicks();
    const quint64 second = ktfoundation::monotonicClockTicks();
    EXPECT_GT(first, 0u);
    // Two calls in a row may fall on the same tick, so equal readings are allowed and only a step
    // back fails.
    EXPECT_GE(second, first);
}
