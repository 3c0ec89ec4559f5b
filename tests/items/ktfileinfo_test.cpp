/*
 * Checks the metadata record of a picture: parsing EXIF dates, turning values into the texts shown
 * to the user, and filling a record from property maps or from image files. A reload replaces the
 * values that come from the image, a merge takes over those of another record, and both leave the
 * record's file ID alone. Values are optional, and much of the code here guards the difference
 * between a zero or empty value and an absent one. Large tables drive the formatter and presence
 * tests, with a new record for each row so that no value leaks into the next. Other tests make
 * sure that records with equal values, and copies of a record, can be changed without affecting
 * one another.
 */
#include "items/ktfileinfo.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <iterator>

#include "imaging/ktimageproperties.h"
#include "support/dngfixture.h"
#include "support/metadatafixtures.h"
#include "support/testutils.h"
#include "support/timezonescope.h"

namespace {

// EXIF date texts carry no time zone and are read as local time, so the expected dates are built
// in local time too.
QDateTime local(int year, int month, int day, int hour, int minute, int second) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

// The accepted form is six numbers with colons inside the date and inside the time. Single digits,
// extra spaces and text after the seconds are allowed; dashes, a missing field or numbers too
// large for a date give no value.
TEST(KTFileInfo, DateFromStringParsesExifDates) {
    struct Case {
        QString text;
        std::optional<QDateTime> expected;
    } const cases[] = {
        {QStringLiteral("2014:07:01 12:30:05"), local(2014, 7, 1, 12, 30, 5)},
        {QStringLiteral("2014:07:01 12:30:05 trailing"), local(2014, 7, 1, 12, 30, 5)},
        {QStringLiteral("2014:7:1  9:5:0"), local(2014, 7, 1, 9, 5, 0)},
        // Fields out of range roll over as a calendar does.
        {QStringLiteral("2014:13:01 00:00:00"), local(2015, 1, 1, 0, 0, 0)},
        {QStringLiteral("2014:03:00 24:00:00"), local(2014, 3, 1, 0, 0, 0)},
        {QStringLiteral("2014:01:01 00:00:-1"), local(2013, 12, 31, 23, 59, 59)},
        {QStringLiteral("2014-07-01 12:30:05"), std::nullopt},
        {QStringLiteral("2014:07:01 12:30"), std::nullopt},
        {QStringLiteral("    :  :     :  :  "), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("99999999999:01:01 00:00:00"), std::nullopt},
        {QStringLiteral("2147483647:2147483647:2147483647 2147483647:2147483647:2147483647"),
         std::nullopt},
        {QStringLiteral("-2147483648:-2147483648:1 0:0:0"), std::nullopt},
        // Regression: cameras write all zeros for an unknown date; it used to become a date in
        // 2 BC that grouped unrelated photos as a series.
        {QStringLiteral("0000:00:00 00:00:00"), std::nullopt},
    };
    // How the rows out of range roll over: month 13 of 2014 is January 2015. Day 0 of March is 28
    // February, and hour 24 moves that on to 1 March. Second -1 of New Year's Day is 23:59:59 on
    // 31 December 2013.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto parsed = KTFileInfo::dateFromString(c.text);
        // An assertion that stops the test, since the comparison below reads both values and needs
        // them to be there.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (parsed) {
            EXPECT_EQ(*parsed, *c.expected);
        }
    }
}

// See #12: an EXIF time inside the spring daylight-saving gap read as no date at all.
TEST(KTFileInfo, DateFromStringRollsATimeInADaylightSavingGapForward) {
    // The UTC times below hold only in this zone, where the clocks went from 02:00 to 03:00 on 30
    // March 2014. The scope has to be in place before the first date is parsed.
    const testutils::TimeZoneScope berlin("Europe/Berlin");
    const auto utc = [](int hour, int minute, int second) {
        return QDateTime(QDate(2014, 3, 30), QTime(hour, minute, second), Qt::UTC);
    };

    // 02:30 did not exist on that day. Taken with the offset before the change, one hour, it is
    // 01:30 UTC, and that moment reads 03:30 with the summer offset of two hours.
    const auto gap = KTFileInfo::dateFromString(QStringLiteral("2014:03:30 02:30:00"));
    ASSERT_TRUE(gap.has_value());
    EXPECT_EQ(gap->time(), QTime(3, 30));
    EXPECT_EQ(gap->toUTC(), utc(1, 30, 0));
    // The edges of the gap are untouched.
    const auto beforeGap = KTFileInfo::dateFromString(QStringLiteral("2014:03:30 01:59:59"));
    // One second before the gap the offset is still one hour, so 01:59:59 is 00:59:59 UTC.
    ASSERT_TRUE(beforeGap.has_value());
    EXPECT_EQ(beforeGap->toUTC(), utc(0, 59, 59));
    const auto afterGap = KTFileInfo::dateFromString(QStringLiteral("2014:03:30 03:00:00"));
    ASSERT_TRUE(afterGap.has_value());
    // The first time after the gap has the two-hour offset: 03:00 is 01:00 UTC, one second after
    // the time checked above.
    EXPECT_EQ(afterGap->toUTC(), utc(1, 0, 0));
}

TEST(KTFileInfo, StringFromDateUsesMediumStyles) {
    EXPECT_EQ(KTFileInfo::stringFromDate(local(2014, 7, 1, 12, 30, 5)),
              QStringLiteral("Jul 1, 2014 12:30:05 PM"));
    // Five past midnight is written as 12:05 AM on the twelve-hour clock, and minutes and seconds
    // keep their leading zeros.
    EXPECT_EQ(KTFileInfo::stringFromDate(local(2009, 12, 24, 0, 5, 9)),
              QStringLiteral("Dec 24, 2009 12:05:09 AM"));
    // No date gives a null string here. The dashes for an absent date are added by the record's
    // own formatter, checked next.
    EXPECT_TRUE(KTFileInfo::stringFromDate(std::nullopt).isNull());

    KTFileInfo info(1);
    EXPECT_EQ(info.dateTimeOriginalString(), QStringLiteral("---"));
    info.setDateTimeOriginal(local(2014, 7, 1, 12, 30, 5));
    EXPECT_EQ(info.dateTimeOriginalString(), QStringLiteral("Jul 1, 2014 12:30:05 PM"));
}

TEST(KTFileInfo, InfoWithIDNeedsAnID) {
    // Neither an empty variant nor a text that is no number can serve as an ID, so no record is
    // made.
    EXPECT_FALSE(KTFileInfo::infoWithID(QVariant()).has_value());
    EXPECT_FALSE(KTFileInfo::infoWithID(QVariant(QStringLiteral("abc"))).has_value());
    const auto info = KTFileInfo::infoWithID(QVariant(qint64(42)));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->fileID(), 42);
    // A new record holds its ID and no width: absent, not 0.
    EXPECT_FALSE(info->width().has_value());
}

// Each case sets some values on an empty record and expects one formatter's text.
struct FormatterCase {
    const char *name;
    // Gets an empty record, so a case has to set whatever its text depends on, such as a GPS
    // reference along with the coordinate.
    std::function<void(KTFileInfo &)> set;
    // A pointer to a member function, so that one loop can call a different formatter for each
    // case.
    QString (KTFileInfoInterface::*formatter)() const;
    QString expected;
};

// Flash is read by its lowest bit: 16 is even, so the flash did not fire, while 25 is odd, so it
// did. A coordinate or altitude is shown only together with its reference, because the number
// alone doesn't tell north from south or above from below.
TEST(KTFileInfo, FormattersGiveTheirTexts) {
    using I = KTFileInfoInterface;
    // The text for a value that is absent. A few values that are there use it as well: a rating of
    // 0, a digital zoom of 0, exposure program 0 and sensing method 1. Codes without a text of
    // their own give "Unknown" instead, as do light source 0 and a focal length of 0.
    const QString dash = QStringLiteral("---");
    // Short exposures are shown as a fraction: 0.004 is 1/250 and 0.25 is 1/4, while 2 is written
    // as 2.00. A time of 0 has no such fraction and becomes "Unknown", yet the f-number after it
    // is still shown. Digital zoom is cut to one decimal, where 1.25 lies exactly halfway and is
    // expected as 1.2.
    const FormatterCase cases[] = {
        {"exposure time and f-number",
         [](KTFileInfo &i) { i.setExposureTime(0.004), i.setFNumber(2.8); }, &I::exposureString,
         QStringLiteral("1/250 sec at f/2.8")},
        {"long exposure", [](KTFileInfo &i) { i.setExposureTime(2); }, &I::exposureString,
         QStringLiteral("2.00 sec")},
        {"quarter second", [](KTFileInfo &i) { i.setExposureTime(0.25); }, &I::exposureString,
         QStringLiteral("1/4 sec")},
        {"f-number alone", [](KTFileInfo &i) { i.setFNumber(8); }, &I::exposureString,
         QStringLiteral("f/8.0")},
        {"zero time with f-number", [](KTFileInfo &i) { i.setExposureTime(0), i.setFNumber(4); },
         &I::exposureString, QStringLiteral("Unknown at f/4.0")},
        {"no exposure", [](KTFileInfo &) {}, &I::exposureString, dash},
        {"latitude",
         [](KTFileInfo &i) { i.setGPSLatitude(48.8584), i.setGPSLatitudeRef(QStringLiteral("N")); },
         &I::GPSLatitudeString, QStringLiteral("48° 51' 30.24'' N")},
        {"longitude",
         [](KTFileInfo &i) {
             // Worked through: 0.2945 of a degree is 17.67 minutes, and 0.67 of a minute is 40.20
             // seconds. The seconds have to be rounded before the minutes are split off, or 33.9
             // degrees, whose fraction is a hair off 54 minutes in binary, could show 60.00
             // seconds.
             i.setGPSLongitude(2.2945), i.setGPSLongitudeRef(QStringLiteral("E"));
         },
         &I::GPSLongitudeString, QStringLiteral("2° 17' 40.20'' E")},
        // Whole minutes used to show as 59.99… of the minute before: 33° 53' 60.00''.
        {"whole minutes",
         [](KTFileInfo &i) { i.setGPSLatitude(33.9), i.setGPSLatitudeRef(QStringLiteral("S")); },
         &I::GPSLatitudeString, QStringLiteral("33° 54' 0.00'' S")},
        {"latitude without reference", [](KTFileInfo &i) { i.setGPSLatitude(48.8584); },
         &I::GPSLatitudeString, dash},
        {"altitude below", [](KTFileInfo &i) { i.setGPSAltitude(35.5), i.setGPSAltitudeRef(1); },
         &I::GPSAltitudeString, QStringLiteral("35.50 m below sea level")},
        {"altitude above", [](KTFileInfo &i) { i.setGPSAltitude(35.5), i.setGPSAltitudeRef(0); },
         &I::GPSAltitudeString, QStringLiteral("35.50 m above sea level")},
        {"altitude without reference", [](KTFileInfo &i) { i.setGPSAltitude(35.5); },
         &I::GPSAltitudeString, dash},
        {"flash not fired", [](KTFileInfo &i) { i.setFlash(16); }, &I::flashFiredString,
         QStringLiteral("No")},
        {"flash fired", [](KTFileInfo &i) { i.setFlash(25); }, &I::flashFiredString,
         QStringLiteral("Yes")},
        {"no flash", [](KTFileInfo &) {}, &I::flashFiredString, dash},
        {"light source 12", [](KTFileInfo &i) { i.setLightSource(12); }, &I::lightSourceString,
         QStringLiteral("Daylight fluorescent (D 5700 \u2013 7100K)")},
        {"light source 3", [](KTFileInfo &i) { i.setLightSource(3); }, &I::lightSourceString,
         QStringLiteral("Tungsten (incandescent light)")},
        {"light source 24", [](KTFileInfo &i) { i.setLightSource(24); }, &I::lightSourceString,
         QStringLiteral("ISO studio tungsten")},
        {"light source 255", [](KTFileInfo &i) { i.setLightSource(255); }, &I::lightSourceString,
         QStringLiteral("Other")},
        {"light source 0", [](KTFileInfo &i) { i.setLightSource(0); }, &I::lightSourceString,
         QStringLiteral("Unknown")},
        {"light source 16", [](KTFileInfo &i) { i.setLightSource(16); }, &I::lightSourceString,
         QStringLiteral("Unknown")},
        {"three stars", [](KTFileInfo &i) { i.setRating(3); }, &I::ratingString,
         QStringLiteral("\u2605\u2605\u2605")},
        {"zero stars", [](KTFileInfo &i) { i.setRating(0); }, &I::ratingString, dash},
        {"colour space 1", [](KTFileInfo &i) { i.setColorSpace(1); }, &I::colorSpaceString,
         QStringLiteral("sRGB")},
        {"colour space 65535", [](KTFileInfo &i) { i.setColorSpace(65535); }, &I::colorSpaceString,
         QStringLiteral("Uncalibrated")},
        {"colour space 2", [](KTFileInfo &i) { i.setColorSpace(2); }, &I::colorSpaceString,
         QStringLiteral("Unknown")},
        {"orientation 6", [](KTFileInfo &i) { i.setOrientation(6); }, &I::orientationString,
         QStringLiteral("6 (Rotated 90° CCW)")},
        {"orientation 4", [](KTFileInfo &i) { i.setOrientation(4); }, &I::orientationString,
         QStringLiteral("4 (Rotated 180°, Flipped)")},
        {"orientation 9", [](KTFileInfo &i) { i.setOrientation(9); }, &I::orientationString,
         QStringLiteral("Unknown")},
        {"sensing method 1", [](KTFileInfo &i) { i.setSensingMethod(1); }, &I::sensingMethodString,
         dash},
        {"sensing method 7", [](KTFileInfo &i) { i.setSensingMethod(7); }, &I::sensingMethodString,
         QStringLiteral("Trilinear sensor")},
        {"sensing method 6", [](KTFileInfo &i) { i.setSensingMethod(6); }, &I::sensingMethodString,
         QStringLiteral("Unknown")},
        {"exposure program 0", [](KTFileInfo &i) { i.setExposureProgram(0); },
         &I::exposureProgramString, dash},
        {"exposure program 3", [](KTFileInfo &i) { i.setExposureProgram(3); },
         &I::exposureProgramString, QStringLiteral("Aperture priority")},
        {"exposure program 9", [](KTFileInfo &i) { i.setExposureProgram(9); },
         &I::exposureProgramString, QStringLiteral("Unknown")},
        {"exposure mode 2", [](KTFileInfo &i) { i.setExposureMode(2); }, &I::exposureModeString,
         QStringLiteral("Auto bracket")},
        {"metering mode 2", [](KTFileInfo &i) { i.setMeteringMode(2); }, &I::meteringModeString,
         QStringLiteral("Center-weighted average")},
        {"scene capture 3", [](KTFileInfo &i) { i.setSceneCaptureType(3); },
         &I::sceneCaptureTypeString, QStringLiteral("Night scene")},
        {"exposure bias", [](KTFileInfo &i) { i.setExposureBias(-2.0 / 3); },
         &I::exposureBiasString, QStringLiteral("-0.7 EV")},
        {"focal length", [](KTFileInfo &i) { i.setFocalLength(35); }, &I::focalLengthString,
         QStringLiteral("35.0 mm")},
        {"zero focal length", [](KTFileInfo &i) { i.setFocalLength(0); }, &I::focalLengthString,
         QStringLiteral("Unknown")},
        {"digital zoom", [](KTFileInfo &i) { i.setDigitalZoomRatio(1.25); },
         &I::digitalZoomRatioString, QStringLiteral("1.2")},
        {"zero digital zoom", [](KTFileInfo &i) { i.setDigitalZoomRatio(0); },
         &I::digitalZoomRatioString, dash},
        {"ISO",
         [](KTFileInfo &i) {
             // The text takes the first speed of the list, so 800 is not shown.
             i.setISOSpeedRatings(QList<double>{400, 800});
         },
         &I::ISOSpeedRatingString, QStringLiteral("ISO 400")},
        {"empty ISO list", [](KTFileInfo &i) { i.setISOSpeedRatings(QList<double>{}); },
         &I::ISOSpeedRatingString, dash},
        {"keywords",
         [](KTFileInfo &i) {
             // Keywords are joined with a comma and a space. A list that is there but empty shows
             // dashes, like an absent one.
             i.setKeywords(QStringList{QStringLiteral("a"), QStringLiteral("b")});
         },
         &I::keywordsString, QStringLiteral("a, b")},
        {"empty keywords", [](KTFileInfo &i) { i.setKeywords(QStringList{}); }, &I::keywordsString,
         dash},
        {"camera maker", [](KTFileInfo &i) { i.setCameraMaker(QStringLiteral("Quillcam")); },
         &I::cameraMakerString, QStringLiteral("Quillcam")},
        {"no lens", [](KTFileInfo &) {}, &I::cameraLensModelString, dash},
    };
    for (const FormatterCase &c : cases) {
        SCOPED_TRACE(c.name);
        KTFileInfo info(1);
        c.set(info);
        // Compared as standard strings, so that a mismatch is printed as readable text. A null and
        // an empty string count as equal this way.
        EXPECT_EQ((info.*c.formatter)().toStdString(), c.expected.toStdString());
    }
}

// Builds the nested map a reload takes. The EXIF dictionary is put in even when it is empty, the
// other two only when they hold something, so a test can leave them out by passing nothing.
QVariantMap exifOnly(const QVariantMap &exif, const QVariantMap &tiff = {},
                     const QVariantMap &iptc = {}) {
    QVariantMap properties;
    properties.insert(kKTImagePropertyExifDictionary, exif);
    if (!tiff.isEmpty()) properties.insert(kKTImagePropertyTIFFDictionary, tiff);
    if (!iptc.isEmpty()) properties.insert(kKTImagePropertyIPTCDictionary, iptc);
    return properties;
}

TEST(KTFileInfo, ReloadFallsBackForDatesAndFNumber) {
    KTFileInfo info(1);
    // With no original date, the TIFF date is preferred to the digitized one: 2 July is expected
    // although 1 July is at hand. With no f-number, the aperture value supplies it.
    info.reloadWithImageMetadata(
        exifOnly({{kKTImagePropertyExifDateTimeDigitized, QStringLiteral("2014:07:01 12:30:06")},
                  {kKTImagePropertyExifApertureValue, 4.0}},
                 {{kKTImagePropertyTIFFDateTime, QStringLiteral("2014:07:02 08:00:00")}}));
    EXPECT_EQ(info.dateTimeOriginal(), local(2014, 7, 2, 8, 0, 0));
    EXPECT_EQ(info.dateTimeDigitized(), local(2014, 7, 1, 12, 30, 6));
    ASSERT_TRUE(info.FNumber().has_value());
    EXPECT_DOUBLE_EQ(*info.FNumber(), 4.0);

    // An original date of all zeros counts as absent, and without a TIFF date the digitized one is
    // next in line. The record is used again on purpose: an aperture of 0 gives no f-number, and
    // the 4.0 of the first reload must not remain.
    info.reloadWithImageMetadata(
        exifOnly({{kKTImagePropertyExifDateTimeDigitized, QStringLiteral("2014:07:01 12:30:06")},
                  {kKTImagePropertyExifDateTimeOriginal, QStringLiteral("0000:00:00 00:00:00")},
                  {kKTImagePropertyExifApertureValue, 0.0}}));
    EXPECT_EQ(info.dateTimeOriginal(), local(2014, 7, 1, 12, 30, 6));
    EXPECT_FALSE(info.FNumber().has_value());
}

// Ratings outside the range are dropped, not moved to the nearest end: 6 becomes absent, not 5. A
// number given as text is converted, and a key with an empty variant counts as no rating, which
// differs from a rating of 0.
TEST(KTFileInfo, ReloadTakesOnlyRatingsFromZeroToFive) {
    struct Case {
        QVariant stars;
        std::optional<qint64> expected;
    } const cases[] = {
        {0, 0},
        {5, 5},
        {6, std::nullopt},
        {-1, std::nullopt},
        {QStringLiteral("3"), 3},
        {QVariant(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stars.toString().toStdString());
        KTFileInfo info(1);
        info.reloadWithImageMetadata(exifOnly({}, {}, {{kKTImagePropertyIPTCStarRating, c.stars}}));
        EXPECT_EQ(info.rating(), c.expected);
    }
}

TEST(KTFileInfo, ReloadClearsImageValuesButKeepsExposureIndex) {
    KTFileInfo info(7);
    // The exposure index is not among the values a reload replaces, so it has to survive even a
    // reload from an empty map, which clears the maker, keywords and width set beside it.
    info.setExposureIndex(3.5);
    info.setCameraMaker(QStringLiteral("Old"));
    info.setKeywords(QStringList{QStringLiteral("old")});
    info.setWidth(10);
    info.reloadWithImageMetadata({});
    EXPECT_EQ(info.exposureIndex(), 3.5);
    EXPECT_FALSE(info.cameraMaker().has_value());
    EXPECT_FALSE(info.keywords().has_value());
    EXPECT_FALSE(info.width().has_value());
    EXPECT_EQ(info.fileID(), 7);
}

TEST(KTFileInfo, MergeCopiesEveryValueAbsentOnesToo) {
    // The source sets a number, a text and a list, so that values of different kinds are copied.
    // It has no camera model and no height, which the target does have.
    KTFileInfo source(1);
    source.setWidth(640);
    source.setFNumber(5.6);
    source.setGPSLatitudeRef(QStringLiteral("S"));
    source.setISOSpeedRatings(QList<double>{100});
    source.setExposureIndex(2);

    KTFileInfo target(2);
    target.setCameraModel(QStringLiteral("Kept?"));
    target.setHeight(480);
    // A merge makes the target's values equal to the source's instead of filling gaps: the
    // target's model and height are gone afterwards. Unlike a reload it carries the exposure index
    // over too. The ID stays 2, because it says which file the record belongs to.
    target.mergeWithFileInfo(source);
    EXPECT_EQ(target.fileID(), 2);
    EXPECT_EQ(target.width(), 640);
    EXPECT_EQ(target.FNumber(), 5.6);
    EXPECT_EQ(target.GPSLatitudeRef(), QStringLiteral("S"));
    EXPECT_EQ(target.ISOSpeedRatings(), QList<double>{100});
    EXPECT_EQ(target.exposureIndex(), 2);
    EXPECT_FALSE(target.cameraModel().has_value());
    EXPECT_FALSE(target.height().has_value());
}

// One row a value: its name, how to set it to its zero or empty value, and whether it is there.
struct PresenceRow {
    const char *name;
    // Zero here means the emptiest value of the type: 0, a null string, an invalid date or an
    // empty list. Setting one has to make the value present all the same.
    std::function<void(KTFileInfo &)> setZero;
    std::function<bool(const KTFileInfo &)> isThere;
};

// The macro takes the row's name from the getter, so a failure names the value concerned. A getter
// paired with another value's setter would fail its own row.
TEST(KTFileInfo, EachValueKeepsItsZeroApartFromAbsentAndFromTheOthers) {
// clang-format off
#define KT_VALUE_ROW(getter, setter, zero)                                    \
    PresenceRow{#getter, [](KTFileInfo &i) { i.setter(zero); },               \
                [](const KTFileInfo &i) { return i.getter().has_value(); }}
    // clang-format on
    const PresenceRow rows[] = {
        KT_VALUE_ROW(width, setWidth, 0),
        KT_VALUE_ROW(height, setHeight, 0),
        KT_VALUE_ROW(dateTimeOriginal, setDateTimeOriginal, QDateTime()),
        KT_VALUE_ROW(dateTimeDigitized, setDateTimeDigitized, QDateTime()),
        KT_VALUE_ROW(rating, setRating, 0),
        KT_VALUE_ROW(resolutionX, setResolutionX, 0),
        KT_VALUE_ROW(resolutionY, setResolutionY, 0),
        KT_VALUE_ROW(cameraFirmware, setCameraFirmware, QString()),
        KT_VALUE_ROW(cameraLensModel, setCameraLensModel, QString()),
        KT_VALUE_ROW(cameraMaker, setCameraMaker, QString()),
        KT_VALUE_ROW(cameraModel, setCameraModel, QString()),
        KT_VALUE_ROW(colorModel, setColorModel, QString()),
        KT_VALUE_ROW(colorSpace, setColorSpace, 0),
        KT_VALUE_ROW(digitalZoomRatio, setDigitalZoomRatio, 0),
        KT_VALUE_ROW(editingSoftware, setEditingSoftware, QString()),
        KT_VALUE_ROW(exposureBias, setExposureBias, 0),
        KT_VALUE_ROW(exposureIndex, setExposureIndex, 0),
        KT_VALUE_ROW(exposureMode, setExposureMode, 0),
        KT_VALUE_ROW(exposureProgram, setExposureProgram, 0),
        KT_VALUE_ROW(exposureTime, setExposureTime, 0),
        KT_VALUE_ROW(flash, setFlash, 0),
        KT_VALUE_ROW(FNumber, setFNumber, 0),
        KT_VALUE_ROW(focalLength, setFocalLength, 0),
        KT_VALUE_ROW(ISOSpeedRatings, setISOSpeedRatings, QList<double>()),
        KT_VALUE_ROW(keywords, setKeywords, QStringList()),
        KT_VALUE_ROW(lightSource, setLightSource, 0),
        KT_VALUE_ROW(meteringMode, setMeteringMode, 0),
        KT_VALUE_ROW(orientation, setOrientation, 0),
        KT_VALUE_ROW(profileName, setProfileName, QString()),
        KT_VALUE_ROW(sceneCaptureType, setSceneCaptureType, 0),
        KT_VALUE_ROW(sensingMethod, setSensingMethod, 0),
        KT_VALUE_ROW(whiteBalance, setWhiteBalance, 0),
        KT_VALUE_ROW(GPSAltitude, setGPSAltitude, 0),
        KT_VALUE_ROW(GPSAltitudeRef, setGPSAltitudeRef, 0),
        KT_VALUE_ROW(GPSLatitude, setGPSLatitude, 0),
        KT_VALUE_ROW(GPSLatitudeRef, setGPSLatitudeRef, QString()),
        KT_VALUE_ROW(GPSLongitude, setGPSLongitude, 0),
        KT_VALUE_ROW(GPSLongitudeRef, setGPSLongitudeRef, QString()),
    };
#undef KT_VALUE_ROW
    // A value added to the record needs a row above, and this count has to be raised with it.
    ASSERT_EQ(std::size(rows), 38u);
    for (const PresenceRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Starts from an empty record, so exactly one of the 38 values may be present after the
        // setter. The inner loop asks for all of them and expects true just where both rows are
        // the same element, which shows up two values that share a place or a presence mark.
        KTFileInfo info(1);
        row.setZero(info);
        for (const PresenceRow &other : rows)
            EXPECT_EQ(other.isThere(info), &other == &row) << other.name;
        // A copy keeps it; clearing the copy leaves the original as it was.
        KTFileInfo copy = info;
        EXPECT_TRUE(row.isThere(copy));
        // Merging with an empty record clears the copy. The value must still be in the original
        // afterwards, so the two may not write to common storage.
        copy.mergeWithFileInfo(KTFileInfo(2));
        EXPECT_FALSE(row.isThere(copy));
        EXPECT_TRUE(row.isThere(info));
    }
}

TEST(KTFileInfo, RecordsWithTheSameCameraValuesChangeApart) {
    // Both records are filled from the same properties, so they hold equal camera values, which
    // records may share in memory. A change to one must then stay out of the other.
    const QVariantMap properties = {
        {kKTImagePropertyTIFFDictionary,
         QVariantMap{{kKTImagePropertyTIFFMake, QStringLiteral("Quillcam")},
                     {kKTImagePropertyTIFFModel, QStringLiteral("QC-5")}}},
        {kKTImagePropertyExifDictionary,
         QVariantMap{{kKTImagePropertyExifExposureMode, 1}, {kKTImagePropertyExifFNumber, 2.8}}},
    };
    KTFileInfo first(1);
    KTFileInfo second(2);
    first.reloadWithImageMetadata(properties);
    second.reloadWithImageMetadata(properties);

    // One value is replaced and one cleared, as both are writes that have to leave the second
    // record alone. The model, which was not touched, has to stay in the first record.
    first.setCameraMaker(QStringLiteral("Other"));
    first.setExposureMode(std::nullopt);
    EXPECT_EQ(second.cameraMaker(), QStringLiteral("Quillcam"));
    EXPECT_EQ(second.exposureMode(), 1);
    EXPECT_EQ(first.cameraModel(), QStringLiteral("QC-5"));

    // A copy and its original change apart, whichever changes first.
    KTFileInfo copy = first;
    // The copy is written to first and the original after it, so a write is tried from both sides:
    // the keywords must not reach the original, nor the new model the copy.
    copy.setKeywords(QStringList{QStringLiteral("copy")});
    first.setCameraModel(QStringLiteral("QC-6"));
    EXPECT_FALSE(first.keywords().has_value());
    EXPECT_EQ(copy.cameraModel(), QStringLiteral("QC-5"));
    EXPECT_EQ(copy.cameraMaker(), QStringLiteral("Other"));

    // Sharing the values again changes none of them.
    copy.shareValues();
    // Checks a value set on the copy, one it took over and one that was cleared, since sharing
    // must not bring an absent value back.
    EXPECT_EQ(copy.keywords(), QStringList{QStringLiteral("copy")});
    EXPECT_EQ(copy.cameraMaker(), QStringLiteral("Other"));
    EXPECT_FALSE(copy.exposureMode().has_value());
    // Another write after the values were shared again. The merge into a third record shows that
    // the cleared keywords stay absent, while the f-number from the first reload has come through
    // the copy, the sharing and the merge.
    copy.setKeywords(std::nullopt);
    KTFileInfo again(3);
    again.mergeWithFileInfo(copy);
    EXPECT_FALSE(again.keywords().has_value());
    EXPECT_EQ(again.FNumber(), 2.8);
}

TEST(KTFileInfo, ReloadFromCameraJPEG) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    ASSERT_TRUE(metadatafixtures::writeJPEG(path, metadatafixtures::cameraImage()));

    KTFileInfo info(1);
    // Reads a real file, so this covers the whole way from the stored tags to the values and their
    // texts, where the tests above start from property maps.
    info.reloadWithImageAtURL(QUrl::fromLocalFile(path));
    EXPECT_EQ(info.width(), 120);
    EXPECT_EQ(info.height(), 80);
    EXPECT_EQ(info.dateTimeOriginal(), local(2014, 7, 1, 12, 30, 5));
    EXPECT_EQ(info.dateTimeDigitized(), local(2014, 7, 1, 12, 30, 6));
    EXPECT_EQ(info.rating(), 4);
    EXPECT_EQ(info.resolutionX(), 300);
    EXPECT_EQ(info.resolutionY(), 300);
    EXPECT_EQ(info.cameraFirmware(), QStringLiteral("1.2.3"));
    EXPECT_EQ(info.cameraLensModel(), QStringLiteral("Quill 35mm F1.4"));
    EXPECT_EQ(info.cameraMaker(), QStringLiteral("Quillcam"));
    EXPECT_EQ(info.cameraModel(), QStringLiteral("QC-5 Mark II"));
    EXPECT_EQ(info.colorModel(), QStringLiteral("RGB"));
    EXPECT_EQ(info.colorSpace(), 1);
    EXPECT_EQ(info.digitalZoomRatio(), 1.0);
    EXPECT_EQ(info.editingSoftware(), QStringLiteral("Firmware 1.2.3"));
    EXPECT_EQ(info.exposureMode(), 0);
    EXPECT_EQ(info.exposureProgram(), 3);
    EXPECT_EQ(info.flash(), 16);
    EXPECT_EQ(info.focalLength(), 35.0);
    EXPECT_EQ(info.ISOSpeedRatings(), QList<double>{400});
    // The list stands in parentheses because the macro would otherwise take the comma between its
    // two entries for the end of an argument.
    EXPECT_EQ(info.keywords(), (QStringList{QStringLiteral("Paris"), QStringLiteral("tower")}));
    EXPECT_EQ(info.lightSource(), 0);
    EXPECT_EQ(info.meteringMode(), 5);
    EXPECT_EQ(info.orientation(), 6);
    EXPECT_EQ(info.profileName(), QStringLiteral("Quill RGB"));
    EXPECT_EQ(info.sceneCaptureType(), 0);
    EXPECT_EQ(info.sensingMethod(), 2);
    EXPECT_EQ(info.whiteBalance(), 0);
    // Only the references are compared directly here. Coordinates, altitude, exposure time,
    // f-number and exposure bias are checked through their rounded texts below, so tiny
    // differences from the way a file stores fractions don't matter.
    EXPECT_EQ(info.GPSAltitudeRef(), 0);
    EXPECT_EQ(info.GPSLatitudeRef(), QStringLiteral("N"));
    EXPECT_EQ(info.GPSLongitudeRef(), QStringLiteral("E"));

    // The texts an info panel shows for it.
    EXPECT_EQ(info.exposureString(), QStringLiteral("1/250 sec at f/2.8"));
    EXPECT_EQ(info.exposureBiasString(), QStringLiteral("-0.7 EV"));
    EXPECT_EQ(info.GPSLatitudeString(), QStringLiteral("48° 51' 30.24'' N"));
    EXPECT_EQ(info.GPSLongitudeString(), QStringLiteral("2° 17' 40.20'' E"));
    EXPECT_EQ(info.GPSAltitudeString(), QStringLiteral("35.50 m above sea level"));
    EXPECT_EQ(info.ratingString(), QStringLiteral("\u2605\u2605\u2605\u2605"));
    EXPECT_EQ(info.orientationString(), QStringLiteral("6 (Rotated 90° CCW)"));
    // The flash value is 16, as checked above; its lowest bit is not set, hence "No".
    EXPECT_EQ(info.flashFiredString(), QStringLiteral("No"));
    EXPECT_EQ(info.ISOSpeedRatingString(), QStringLiteral("ISO 400"));
}

TEST(KTFileInfo, ReloadFromDNGThroughTheRawReader) {
    QTemporaryDir dir;
    testutils::DNGFixture fixture;
    fixture.make = QStringLiteral("Quillary");
    // The leading 0 is no usable speed. Since the text shows a single speed, the test expects the
    // 200 behind it and not "ISO 0".
    fixture.isoSpeedRatings = {0, 200};
    fixture.exposureTime = 2;
    fixture.fNumber = 8;
    fixture.dateTimeOriginal = QStringLiteral("2021:06:07 08:09:10");
    fixture.latitudeRef = QStringLiteral("S");
    // Degrees and minutes are stored apart: 54 minutes are 0.9 of a degree, so this is the 33.9
    // degrees of the formatter test, and it has to come back as whole minutes with 0.00 seconds.
    fixture.latitude[0] = 33;
    fixture.latitude[1] = 54;
    // The rating is given as text in the XMP data and has to arrive as the number 2.
    fixture.xmpRating = QStringLiteral("2");
    fixture.lens = QStringLiteral("Quillary 50mm f/1.8");
    fixture.keywords = {QStringLiteral("harbour")};
    const QString path = dir.filePath(QStringLiteral("raw.DNG"));
    ASSERT_TRUE(testutils::writeDNG(path, fixture));

    KTFileInfo info(1);
    info.reloadWithImageAtURL(QUrl::fromLocalFile(path));
    // The size is the one the fixture has by itself, as this test sets none.
    EXPECT_EQ(info.width(), 64);
    EXPECT_EQ(info.height(), 48);
    EXPECT_EQ(info.cameraMaker(), QStringLiteral("Quillary"));
    EXPECT_EQ(info.dateTimeOriginal(), local(2021, 6, 7, 8, 9, 10));
    EXPECT_EQ(info.ISOSpeedRatingString(), QStringLiteral("ISO 200"));
    EXPECT_EQ(info.exposureString(), QStringLiteral("2.00 sec at f/8.0"));
    EXPECT_EQ(info.GPSLatitudeString(), QStringLiteral("33° 54' 0.00'' S"));
    EXPECT_EQ(info.rating(), 2);
    EXPECT_EQ(info.cameraLensModel(), QStringLiteral("Quillary 50mm f/1.8"));
    EXPECT_EQ(info.keywords(), QStringList{QStringLiteral("harbour")});
}

TEST(KTFileInfo, ReloadFromPNGAndBrokenFiles) {
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("plain.png"));
    ASSERT_TRUE(metadatafixtures::writePNG(png, QSize(30, 20)));

    KTFileInfo info(1);
    // A value from an earlier picture. The PNG names no camera, so the reload has to clear it.
    info.setCameraMaker(QStringLiteral("stale"));
    info.reloadWithImageAtURL(QUrl::fromLocalFile(png));
    EXPECT_EQ(info.width(), 30);
    EXPECT_EQ(info.height(), 20);
    EXPECT_EQ(info.colorModel(), QStringLiteral("RGB"));
    EXPECT_FALSE(info.cameraMaker().has_value());
    EXPECT_FALSE(info.dateTimeOriginal().has_value());
    // A file that says nothing about orientation or resolution leaves them absent; no default is
    // put in their place.
    EXPECT_FALSE(info.orientation().has_value());
    EXPECT_FALSE(info.resolutionX().has_value());
    EXPECT_EQ(info.exposureString(), QStringLiteral("---"));

    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    // Five bytes are too few for a picture, so nothing can be read from this file, although its
    // name ends like that of a JPEG.
    ASSERT_TRUE(testutils::writeFile(broken, QByteArray("\xFF\xD8\xFF\xE1\x7F", 5)));
    // The record still holds the size and colour model of the PNG. A read that fails has to clear
    // them as well, or the broken file would be shown with the values of another picture.
    info.reloadWithImageAtURL(QUrl::fromLocalFile(broken));
    EXPECT_FALSE(info.width().has_value());
    EXPECT_FALSE(info.colorModel().has_value());
}

}  // namespace
