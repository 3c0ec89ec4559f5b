/*
 * Checks the conversion between QDateTime and seconds counted from 2001-01-01 UTC in both
 * directions, including fractions, moments before that date and input that stands for no date.
 */
#include "platform/ktdate.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

TEST(KTDate, ConvertsAroundTheReferenceDate) {
    struct Case {
        double seconds;
        const char *iso;
    };
    const Case cases[] = {
        {0.0, "2001-01-01T00:00:00.000Z"},           {-978307200.0, "1970-01-01T00:00:00.000Z"},
        {0.5, "2001-01-01T00:00:00.500Z"},           {-0.25, "2000-12-31T23:59:59.750Z"},
        {444700800.123, "2015-02-04T00:00:00.123Z"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.iso);
        const QDateTime date = ktplatform::dateFromReferenceSeconds(c.seconds);
        EXPECT_EQ(date.toUTC().toString(Qt::ISODateWithMs), QString::fromLatin1(c.iso));
        EXPECT_NEAR(ktplatform::referenceSecondsFromDate(date), c.seconds, 1e-6);
    }
}

TEST(KTDate, MillisecondsSurviveARoundTripAndTimeZonesDoNotMatter) {
    // Two hours east of UTC, so the instant is 10:00:00.007 UTC. The fraction .007 has no exact
    // binary form, and cutting instead of rounding could give 6 ms.
    const QDateTime local(QDate(2020, 6, 1), QTime(12, 0, 0, 7), Qt::OffsetFromUTC, 7200);
    const double seconds = ktplatform::referenceSecondsFromDate(local);
    EXPECT_EQ(ktplatform::dateFromReferenceSeconds(seconds), local);  // same instant
    EXPECT_EQ(ktplatform::dateFromReferenceSeconds(seconds).time().msec(), 7);
}

TEST(KTDate, InvalidInputs) {
    // An invalid date gives the same 0.0 as the reference date itself, so the result alone does
    // not tell the two apart.
    EXPECT_EQ(ktplatform::referenceSecondsFromDate(QDateTime()), 0.0);
    EXPECT_FALSE(
        ktplatform::dateFromReferenceSeconds(std::numeric_limits<double>::quiet_NaN()).isValid());
    EXPECT_FALSE(
        ktplatform::dateFromReferenceSeconds(std::numeric_limits<double>::infinity()).isValid());
    // Finite, but far beyond what a 64-bit count of milliseconds holds.
    EXPECT_FALSE(ktplatform::dateFromReferenceSeconds(1e300).isValid());
}
