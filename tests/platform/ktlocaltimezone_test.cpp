/*
 * Checks that naming the system's zone file in TZ changes no conversion made by Qt or the C
 * library, and that a TZ already set is kept. The first test takes the same conversions before and
 * after the call and compares the two sets, so it needs no fixed values for the machine's own
 * zone.
 */
#include "platform/ktlocaltimezone.h"

#include <ctime>

#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "support/timezonescope.h"

namespace {

// What the zone makes of a few local times, through Qt and through the C library.
struct Conversions {
    QByteArray zoneID;
    qint64 summer = 0;
    qint64 winter = 0;
    time_t fromCLibrary = 0;

    static Conversions now() {
        Conversions c;
        c.zoneID = QTimeZone::systemTimeZoneId();
        c.summer = QDateTime(QDate(2014, 7, 1), QTime(12, 0)).toMSecsSinceEpoch();
        c.winter = QDateTime(QDate(2014, 12, 1), QTime(12, 0)).toMSecsSinceEpoch();
        std::tm tm{};
        // The C library counts years from 1900 and months from 0, so 114, 2 and 30 mean 30 March
        // 2014.
        tm.tm_year = 114;
        tm.tm_mon = 2;
        tm.tm_mday = 30;
        tm.tm_hour = 12;
        // A negative value leaves it to mktime() to work out whether daylight saving time applies.
        tm.tm_isdst = -1;
        c.fromCLibrary = std::mktime(&tm);
        return c;
    }
};

}  // namespace

TEST(KTLocalTimeZone, NamesTheSystemZoneFileAndConvertsAsBefore) {
    const testutils::TimeZoneScope systemZone(nullptr);
    const Conversions before = Conversions::now();

    ktplatform::useLocalTimeZoneReadOnce();
    EXPECT_EQ(qgetenv("TZ"), QByteArray(":/etc/localtime"));
    const Conversions after = Conversions::now();
    EXPECT_EQ(after.zoneID, before.zoneID);
    EXPECT_TRUE(QTimeZone::systemTimeZone().isValid());
    EXPECT_EQ(after.summer, before.summer);
    EXPECT_EQ(after.winter, before.winter);
    EXPECT_EQ(after.fromCLibrary, before.fromCLibrary);
}

TEST(KTLocalTimeZone, LeavesAZoneTheUserChose) {
    const testutils::TimeZoneScope berlin("Europe/Berlin");
    ktplatform::useLocalTimeZoneReadOnce();
    EXPECT_EQ(qgetenv("TZ"), QByteArray("Europe/Berlin"));
    // Noon on 1 July falls in Berlin's summer time, two hours ahead of UTC: 2 * 3600 = 7200 s.
    EXPECT_EQ(QDateTime(QDate(2014, 7, 1), QTime(12, 0)).offsetFromUtc(), 7200);
}
