/*
 * Turns the optional metadata values of KTFileInfoInterface into the translated texts shown to the
 * user. The formatters read their values through the virtual getters on every call and cache
 * nothing, so a text follows what the adopter returns at that moment. Plain texts pass through
 * textOrPlaceholder, most EXIF codes through textOfCode with a table, and most numbers through
 * ktitems::fixedPointText, so a change in one of these helpers reaches many texts at once. A value
 * that is both tested and used is first read into a local, which keeps the test and the use on the
 * same value.
 */
#include "items/ktfileinfointerface.h"

#include <cmath>
#include <cstdio>

#include <QCoreApplication>

#include "items/ktfileinfo.h"

namespace {

// The context has to match the one given to QT_TRANSLATE_NOOP in the tables below; under another
// one the lookup finds no translation and the English source text comes back.
QString trFileInfo(const char *text) { return QCoreApplication::translate("KTFileInfo", text); }

QString placeholder() { return QStringLiteral("---"); }

// Only an absent value becomes the placeholder. A text that is present but empty is returned as it
// is.
QString textOrPlaceholder(const std::optional<QString> &text) {
    return text ? *text : placeholder();
}

// One row of a code table. The text is the untranslated English literal; textOfCode translates it
// on each call, so a translator installed later still takes effect.
struct CodeText {
    qint64 code;
    const char *text;
};

// Scans the table from the top. An absent code or a row with a null text gives the placeholder, a
// row with a text gives its translation, and a code without a row gives "Unknown". With
// kMeteringModes, 5 gives "Pattern" and 7 gives "Unknown". N is deduced from the array, so a row
// can be added without keeping a count.
template <size_t N>
QString textOfCode(const std::optional<qint64> &code, const CodeText (&table)[N]) {
    if (!code) return placeholder();
    for (const CodeText &entry : table)
        if (entry.code == *code) return entry.text ? trFileInfo(entry.text) : placeholder();
    return trFileInfo("Unknown");
}

// Here 0 is a setting with a text of its own, unlike the 0 in kExposurePrograms.
const CodeText kExposureModes[] = {
    {0, QT_TRANSLATE_NOOP("KTFileInfo", "Auto exposure")},
    {1, QT_TRANSLATE_NOOP("KTFileInfo", "Manual exposure")},
    {2, QT_TRANSLATE_NOOP("KTFileInfo", "Auto bracket")},
};

// A null text means the code shows the placeholder.
const CodeText kExposurePrograms[] = {
    {0, nullptr},
    {1, QT_TRANSLATE_NOOP("KTFileInfo", "Manual")},
    {2, QT_TRANSLATE_NOOP("KTFileInfo", "Normal program")},
    {3, QT_TRANSLATE_NOOP("KTFileInfo", "Aperture priority")},
    {4, QT_TRANSLATE_NOOP("KTFileInfo", "Shutter priority")},
    {5, QT_TRANSLATE_NOOP("KTFileInfo", "Creative program")},
    {6, QT_TRANSLATE_NOOP("KTFileInfo", "Action program")},
    {7, QT_TRANSLATE_NOOP("KTFileInfo", "Portrait mode")},
    {8, QT_TRANSLATE_NOOP("KTFileInfo", "Landscape mode")},
};

// The codes have gaps: 0, 5 to 8, 16 and 25 to 254 have no row and show "Unknown". Rows are
// matched by code and not by position, so a gap needs no filler.
const CodeText kLightSources[] = {
    {1, QT_TRANSLATE_NOOP("KTFileInfo", "Daylight")},
    {2, QT_TRANSLATE_NOOP("KTFileInfo", "Fluorescent")},
    {3, QT_TRANSLATE_NOOP("KTFileInfo", "Tungsten (incandescent light)")},
    {4, QT_TRANSLATE_NOOP("KTFileInfo", "Flash")},
    {9, QT_TRANSLATE_NOOP("KTFileInfo", "Fine weather")},
    {10, QT_TRANSLATE_NOOP("KTFileInfo", "Cloudy weather")},
    {11, QT_TRANSLATE_NOOP("KTFileInfo", "Shade")},
    {12, QT_TRANSLATE_NOOP("KTFileInfo", "Daylight fluorescent (D 5700 \u2013 7100K)")},
    {13, QT_TRANSLATE_NOOP("KTFileInfo", "Day white fluorescent (N 4600 \u2013 5400K)")},
    {14, QT_TRANSLATE_NOOP("KTFileInfo", "Cool white fluorescent (W 3900 \u2013 4500K)")},
    {15, QT_TRANSLATE_NOOP("KTFileInfo", "White fluorescent (WW 3200 \u2013 3700K)")},
    {17, QT_TRANSLATE_NOOP("KTFileInfo", "Standard Light A")},
    {18, QT_TRANSLATE_NOOP("KTFileInfo", "Standard Light B")},
    {19, QT_TRANSLATE_NOOP("KTFileInfo", "Standard Light C")},
    {20, QT_TRANSLATE_NOOP("KTFileInfo", "D55")},
    {21, QT_TRANSLATE_NOOP("KTFileInfo", "D65")},
    {22, QT_TRANSLATE_NOOP("KTFileInfo", "D75")},
    {23, QT_TRANSLATE_NOOP("KTFileInfo", "D50")},
    {24, QT_TRANSLATE_NOOP("KTFileInfo", "ISO studio tungsten")},
    {255, QT_TRANSLATE_NOOP("KTFileInfo", "Other")},
};

// There is no row for 0, so a stored 0 shows "Unknown", while an absent value shows the
// placeholder.
const CodeText kMeteringModes[] = {
    {1, QT_TRANSLATE_NOOP("KTFileInfo", "Average")},
    {2, QT_TRANSLATE_NOOP("KTFileInfo", "Center-weighted average")},
    {3, QT_TRANSLATE_NOOP("KTFileInfo", "Spot")},
    {4, QT_TRANSLATE_NOOP("KTFileInfo", "Multi-spot")},
    {5, QT_TRANSLATE_NOOP("KTFileInfo", "Pattern")},
    {6, QT_TRANSLATE_NOOP("KTFileInfo", "Partial")},
    {255, QT_TRANSLATE_NOOP("KTFileInfo", "Other")},
};

// The texts start with the code, so the stored number stays visible. A value outside 1 to 8 shows
// "Unknown" without its number.
const CodeText kOrientations[] = {
    {1, QT_TRANSLATE_NOOP("KTFileInfo", "1 (Normal)")},
    {2, QT_TRANSLATE_NOOP("KTFileInfo", "2 (Normal, Flipped)")},
    {3, QT_TRANSLATE_NOOP("KTFileInfo", "3 (Rotated 180°)")},
    {4, QT_TRANSLATE_NOOP("KTFileInfo", "4 (Rotated 180°, Flipped)")},
    {5, QT_TRANSLATE_NOOP("KTFileInfo", "5 (Rotated 90° CCW, Flipped)")},
    {6, QT_TRANSLATE_NOOP("KTFileInfo", "6 (Rotated 90° CCW)")},
    {7, QT_TRANSLATE_NOOP("KTFileInfo", "7 (Rotated 90° CW, Flipped)")},
    {8, QT_TRANSLATE_NOOP("KTFileInfo", "8 (Rotated 90° CW)")},
};

const CodeText kSceneCaptureTypes[] = {
    {0, QT_TRANSLATE_NOOP("KTFileInfo", "Standard")},
    {1, QT_TRANSLATE_NOOP("KTFileInfo", "Landscape")},
    {2, QT_TRANSLATE_NOOP("KTFileInfo", "Portrait")},
    {3, QT_TRANSLATE_NOOP("KTFileInfo", "Night scene")},
};

// Code 1 has a row with a null text and shows the placeholder; 6 has no row and shows "Unknown".
const CodeText kSensingMethods[] = {
    {1, nullptr},
    {2, QT_TRANSLATE_NOOP("KTFileInfo", "One-chip color area sensor")},
    {3, QT_TRANSLATE_NOOP("KTFileInfo", "Two-chip color area sensor")},
    {4, QT_TRANSLATE_NOOP("KTFileInfo", "Three-chip color area sensor")},
    {5, QT_TRANSLATE_NOOP("KTFileInfo", "Color sequential area sensor")},
    {7, QT_TRANSLATE_NOOP("KTFileInfo", "Trilinear sensor")},
    {8, QT_TRANSLATE_NOOP("KTFileInfo", "Color sequential linear sensor")},
};

// Derives degrees, minutes and seconds from one whole count of hundredths of a second, so rounding
// up carries into the minutes and degrees. For 33.9 the count is 12204000: 33 degrees take
// 11880000, and the 324000 left over make 54 minutes and 0.00 seconds.
QString coordinateString(const std::optional<double> &value, const std::optional<QString> &ref) {
    if (!value || !ref) return placeholder();
    // Split the value rounded to the hundredths of a second shown. Taking floors of the
    // floating-point value instead turns whole minutes into 59.99…: 33.9° would show as
    // 33° 53' 60.00''.
    if (!std::isfinite(*value) || std::abs(*value) > 1e9) return ktitems::fixedPointText(*value, 2);
    // A degree has 3600 seconds, hence 360000 hundredths. The check above keeps the product within
    // 3.6e14, which fits qint64; llround gives no dependable result for a NaN or a value out of
    // range.
    const qint64 hundredths = std::llround(*value * 360000);
    const qint64 degrees = hundredths / 360000;
    // In C++ a remainder takes the sign of the dividend, so abs keeps a minus out of the minutes
    // and seconds.
    const qint64 minutes = std::abs(hundredths % 360000) / 6000;
    // A minute has 6000 hundredths, so the seconds run from 0 to 59.99 and cannot print as 60.00.
    const double seconds = double(std::abs(hundredths % 6000)) / 100;
    // One arg call with several texts fills the markers in a single pass, so a "%1" inside the
    // reference text is not taken for a marker.
    return trFileInfo("%1%2 %3' %4'' %5")
        .arg(QString::number(degrees), QStringLiteral("°"), QString::number(minutes),
             ktitems::fixedPointText(seconds, 2), *ref);
}

// A number as a plain text: integers without a fraction, others with the digits they need.
QString numberText(double value) { return QString::number(value, 'g', 16); }

}  // namespace

QString KTFileInfoInterface::cameraFirmwareString() const {
    return textOrPlaceholder(cameraFirmware());
}

QString KTFileInfoInterface::cameraLensModelString() const {
    return textOrPlaceholder(cameraLensModel());
}

QString KTFileInfoInterface::cameraMakerString() const { return textOrPlaceholder(cameraMaker()); }

QString KTFileInfoInterface::cameraModelString() const { return textOrPlaceholder(cameraModel()); }

QString KTFileInfoInterface::colorModelString() const { return textOrPlaceholder(colorModel()); }

QString KTFileInfoInterface::editingSoftwareString() const {
    return textOrPlaceholder(editingSoftware());
}

QString KTFileInfoInterface::profileNameString() const { return textOrPlaceholder(profileName()); }

// Follows the same rule as textOfCode without a table: absent gives the placeholder, and a code
// other than 1 and 65535, such as 2, gives "Unknown".
QString KTFileInfoInterface::colorSpaceString() const {
    const auto space = colorSpace();
    if (!space) return placeholder();
    if (*space == 1) return trFileInfo("sRGB");
    if (*space == 65535) return trFileInfo("Uncalibrated");
    return trFileInfo("Unknown");
}

// A null string from stringFromDate means there is no date to show. The test is isNull and not
// isEmpty, so an empty but non-null text would be returned unchanged.
QString KTFileInfoInterface::dateTimeOriginalString() const {
    const QString text = KTFileInfo::stringFromDate(dateTimeOriginal());
    return text.isNull() ? placeholder() : text;
}

QString KTFileInfoInterface::dateTimeDigitizedString() const {
    const QString text = KTFileInfo::stringFromDate(dateTimeDigitized());
    return text.isNull() ? placeholder() : text;
}

QString KTFileInfoInterface::digitalZoomRatioString() const {
    const auto ratio = digitalZoomRatio();
    // The negated comparison also sends a NaN to the placeholder; a test for *ratio <= 0 would let
    // it through.
    if (!ratio || !(*ratio > 0)) return placeholder();
    return ktitems::fixedPointText(*ratio, 1);
}

// A bias of 0 is a real value and shows as "0.0 EV". Positive values get no plus sign: 0.67 gives
// "0.7 EV".
QString KTFileInfoInterface::exposureBiasString() const {
    const auto bias = exposureBias();
    if (!bias) return placeholder();
    return trFileInfo("%1 EV").arg(ktitems::fixedPointText(*bias, 1));
}

QString KTFileInfoInterface::exposureModeString() const {
    return textOfCode(exposureMode(), kExposureModes);
}

QString KTFileInfoInterface::exposureProgramString() const {
    return textOfCode(exposureProgram(), kExposurePrograms);
}

// Either part may be absent. A time of 0.004 with F number 2.8 gives "1/250 sec at f/2.8", the F
// number alone "f/2.8", the time alone "1/250 sec", and neither gives the placeholder.
QString KTFileInfoInterface::exposureString() const {
    const auto time = exposureTime();
    const auto fNumber = FNumber();
    QString timeText;
    if (time) {
        // Above a quarter of a second the time is written in seconds, 0.5 as "0.50 sec". Shorter
        // times become a fraction with a whole denominator, so 0.25 itself gives "1/4 sec" and
        // 0.0167 gives "1/60 sec". The test against 0 guards that division; zero, negative and NaN
        // times end as "Unknown".
        if (*time > 0.25)
            timeText = trFileInfo("%1 sec").arg(ktitems::fixedPointText(*time, 2));
        else if (*time > 0)
            timeText = trFileInfo("1/%1 sec").arg(ktitems::fixedPointText(1 / *time, 0));
        else
            timeText = trFileInfo("Unknown");
    }
    if (fNumber) {
        // An empty timeText stands for an absent time, as the branches above set a text for a
        // present one. A time of 0 with F number 4 therefore gives "Unknown at f/4.0".
        if (!timeText.isEmpty())
            return trFileInfo("%1 at f/%2").arg(timeText, ktitems::fixedPointText(*fNumber, 1));
        return trFileInfo("f/%1").arg(ktitems::fixedPointText(*fNumber, 1));
    }
    return timeText.isEmpty() ? placeholder() : timeText;
}

QString KTFileInfoInterface::flashFiredString() const {
    const auto value = flash();
    if (!value) return placeholder();
    // The other bits carry further flash details and must not affect the answer: 25 (binary 11001)
    // gives "Yes", 16 (binary 10000) gives "No".
    return (*value & 1) ? trFileInfo("Yes") : trFileInfo("No");
}

QString KTFileInfoInterface::focalLengthString() const {
    const auto length = focalLength();
    if (!length) return placeholder();
    if (*length > 0) return trFileInfo("%1 mm").arg(ktitems::fixedPointText(*length, 1));
    // Reached by 0, negative lengths and NaN, which are present but no usable length.
    return trFileInfo("Unknown");
}

QString KTFileInfoInterface::ISOSpeedRatingString() const {
    const auto ratings = ISOSpeedRatings();
    // The list can be present and empty, and first() needs an element. With 400 and 800 in the
    // list the text is "ISO 400".
    if (!ratings || ratings->isEmpty()) return placeholder();
    return trFileInfo("ISO %1").arg(numberText(ratings->first()));
}

QString KTFileInfoInterface::keywordsString() const {
    const auto words = keywords();
    // An empty list would join to an empty text, so it is shown like an absent one.
    if (!words || words->isEmpty()) return placeholder();
    return words->join(QStringLiteral(", "));
}

QString KTFileInfoInterface::lightSourceString() const {
    return textOfCode(lightSource(), kLightSources);
}

QString KTFileInfoInterface::meteringModeString() const {
    return textOfCode(meteringMode(), kMeteringModes);
}

QString KTFileInfoInterface::orientationString() const {
    return textOfCode(orientation(), kOrientations);
}

QString KTFileInfoInterface::ratingString() const {
    // Clamping before the repeat bounds the length of the text: a stored 1000 gives five stars.
    // Negative ratings come out as 0 and take the placeholder.
    const auto stars = ktitems::clampedRating(rating());
    if (!stars || *stars <= 0) return placeholder();
    return QString(qsizetype(*stars), QChar(0x2605));
}

QString KTFileInfoInterface::sceneCaptureTypeString() const {
    return textOfCode(sceneCaptureType(), kSceneCaptureTypes);
}

QString KTFileInfoInterface::sensingMethodString() const {
    return textOfCode(sensingMethod(), kSensingMethods);
}

QString KTFileInfoInterface::GPSAltitudeString() const {
    const auto altitude = GPSAltitude();
    const auto ref = GPSAltitudeRef();
    if (!altitude || !ref) return placeholder();
    // Any reference other than 0 is read as below sea level, so 12.5 with reference 1 gives "12.50
    // m below sea level".
    if (*ref == 0)
        return trFileInfo("%1 m above sea level").arg(ktitems::fixedPointText(*altitude, 2));
    return trFileInfo("%1 m below sea level").arg(ktitems::fixedPointText(*altitude, 2));
}

QString KTFileInfoInterface::GPSLatitudeString() const {
    return coordinateString(GPSLatitude(), GPSLatitudeRef());
}

QString KTFileInfoInterface::GPSLongitudeString() const {
    return coordinateString(GPSLongitude(), GPSLongitudeRef());
}

namespace ktitems {

// Needs at most two passes: snprintf returns the length of the full text even when it was cut off,
// so the first call gives either the result or the size for a larger buffer.
QString fixedPointText(double value, int decimals) {
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    // A negative length reports a formatting error, and the caller then gets a null string.
    if (length < 0) return {};
    // The length leaves out the terminating zero, so 63 characters fit the buffer and 64 do not.
    if (size_t(length) < sizeof buffer) return QString::fromLatin1(buffer, length);
    // Only huge magnitudes need more room.
    QByteArray large(length + 1, Qt::Uninitialized);
    // The extra byte in large is for the terminating zero, which the return below leaves out by
    // passing length.
    std::snprintf(large.data(), large.size(), "%.*f", decimals, value);
    return QString::fromLatin1(large.constData(), length);
}

}  // namespace ktitems
