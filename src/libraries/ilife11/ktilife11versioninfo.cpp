/*
 * Turns rows of numbers stored under text keys into the typed fields of one version's record. A
 * record starts from infoWithID with only its id set, and setNumber is then called once per row.
 * Each call looks its key up in a fixed table, which yields an action, and a switch on that action
 * writes the matching field or fields. Rows are independent of one another, so they may arrive in
 * any order; where two rows write the same field, the later one wins.
 */
#include "libraries/ilife11/ktilife11versioninfo.h"

#include <cmath>

#include <QHash>

#include "platform/ktlogging.h"

namespace {

// What a row does to the record.
enum class KTVersionInfoAction {
    // A known key that is deliberately dropped. It differs from a key absent from the table, which
    // is logged. The capture date parts fall here, so setNumber never fills the date fields.
    Ignore,
    FNumberFromAperture,
    ColorSpace,
    Flash,
    FocalLength,
    ExposureBias,
    ExposureMode,
    ExposureProgram,
    ISOSpeedRating,
    // Reached from two keys, LightSource and WhiteBalanceIndex. If a version has both rows, the
    // one applied last stays.
    LightSource,
    MeteringMode,
    Height,
    Width,
    SceneCaptureType,
    ExposureTime,
    WhiteBalance,
    GPSAltitude,
    GPSAltitudeRef,
    Latitude,
    Longitude,
    Duration,
};

// The table is built on the first call and shared afterwards. Returning a reference matters:
// setNumber compares iterators from two calls, which is valid only because both belong to the same
// hash.
const QHash<QString, KTVersionInfoAction> &actions() {
    using A = KTVersionInfoAction;
    static const QHash<QString, KTVersionInfoAction> table = {
        {QStringLiteral("ApertureValue"), A::FNumberFromAperture},
        {QStringLiteral("BrightnessValue"), A::Ignore},
        {QStringLiteral("CaptureSecondOfMinute"), A::Ignore},
        {QStringLiteral("CaptureMinuteOfHour"), A::Ignore},
        {QStringLiteral("CaptureHourOfDay"), A::Ignore},
        {QStringLiteral("CaptureDayOfWeek"), A::Ignore},
        {QStringLiteral("CaptureDayOfMonth"), A::Ignore},
        {QStringLiteral("CaptureMonthOfYear"), A::Ignore},
        {QStringLiteral("CaptureYear"), A::Ignore},
        {QStringLiteral("ColorSpace"), A::ColorSpace},
        {QStringLiteral("Contrast"), A::Ignore},
        {QStringLiteral("Depth"), A::Ignore},
        {QStringLiteral("Flash"), A::Flash},
        {QStringLiteral("FlashExposureComp"), A::Ignore},
        {QStringLiteral("FocalLength"), A::FocalLength},
        {QStringLiteral("FocalLenIn35mmFilm"), A::Ignore},
        {QStringLiteral("FocusDistance"), A::Ignore},
        {QStringLiteral("FocusMode"), A::Ignore},
        {QStringLiteral("ExposureBiasValue"), A::ExposureBias},
        {QStringLiteral("ExposureMode"), A::ExposureMode},
        {QStringLiteral("ExposureProgram"), A::ExposureProgram},
        {QStringLiteral("ImageDate"), A::Ignore},
        {QStringLiteral("ImgDirection"), A::Ignore},
        {QStringLiteral("ISOSpeedRating"), A::ISOSpeedRating},
        {QStringLiteral("LensMaxMM"), A::Ignore},
        {QStringLiteral("LensMinMM"), A::Ignore},
        {QStringLiteral("LightSource"), A::LightSource},
        {QStringLiteral("MaxApertureValue"), A::Ignore},
        {QStringLiteral("MeteringMode"), A::MeteringMode},
        {QStringLiteral("PixelHeight"), A::Height},
        {QStringLiteral("PixelWidth"), A::Width},
        {QStringLiteral("Saturation"), A::Ignore},
        {QStringLiteral("SceneCaptureType"), A::SceneCaptureType},
        {QStringLiteral("Sharpness"), A::Ignore},
        {QStringLiteral("ShutterSpeed"), A::ExposureTime},
        {QStringLiteral("SubjectDistance"), A::Ignore},
        {QStringLiteral("WhiteBalance"), A::WhiteBalance},
        {QStringLiteral("WhiteBalanceIndex"), A::LightSource},
        {QStringLiteral("Altitude"), A::GPSAltitude},
        {QStringLiteral("AltitudeRef"), A::GPSAltitudeRef},
        {QStringLiteral("Latitude"), A::Latitude},
        {QStringLiteral("Longitude"), A::Longitude},
        {QStringLiteral("MovieDuration"), A::Duration},
        {QStringLiteral("FPS"), A::Ignore},
        {QStringLiteral("DataRate"), A::Ignore},
    };
    return table;
}

}  // namespace

std::optional<KTILife11VersionInfo> KTILife11VersionInfo::infoWithID(
    std::optional<qint64> versionID) {
    // Id 0 is still an id and gives a record; only an absent one gives nothing.
    if (!versionID) return std::nullopt;
    return KTILife11VersionInfo(*versionID);
}

void KTILife11VersionInfo::setNumber(const QVariant &number, const QString &key) {
    // The lookup is exact, including case. Using value() instead would return Ignore for a missing
    // key, since that is the zero enumerator, and unknown keys would no longer be logged.
    const auto found = actions().constFind(key);
    if (found == actions().constEnd()) {
        qCWarning(lcLibraries).noquote() << QStringLiteral("Unhandled key: %1").arg(key);
        return;
    }
    // QVariant yields 0 when it cannot convert, so such a row stores 0 in most fields instead of
    // leaving them absent.
    const double real = number.toDouble();
    const qint64 integer = number.toLongLong();
    using A = KTVersionInfoAction;
    // Without a default label, compilers can warn when a new action has no case here.
    switch (*found) {
        case A::Ignore:
            break;
        // The f-number is 2^(value/2): 4 gives 4.0 and 5 gives about 5.66. A value outside the
        // range leaves the field as it was.
        case A::FNumberFromAperture:
            // The APEX aperture value; beyond that range it is no aperture a lens has.
            if (real > 0 && real < 10000) m_FNumber = std::pow(2.0, real / 2.0);
            break;
        case A::ColorSpace:
            m_colorSpace = integer;
            break;
        case A::Flash:
            m_flash = integer;
            break;
        case A::FocalLength:
            m_focalLength = real;
            break;
        case A::ExposureBias:
            m_exposureBias = real;
            break;
        case A::ExposureMode:
            m_exposureMode = integer;
            break;
        case A::ExposureProgram:
            m_exposureProgram = integer;
            break;
        // A row carries one number but the field is a list, so each row replaces the list with a
        // single element.
        case A::ISOSpeedRating:
            m_ISOSpeedRatings = QList<double>{real};
            break;
        case A::LightSource:
            m_lightSource = integer;
            break;
        case A::MeteringMode:
            m_meteringMode = integer;
            break;
        case A::Height:
            m_height = integer;
            break;
        case A::Width:
            m_width = integer;
            break;
        case A::SceneCaptureType:
            m_sceneCaptureType = integer;
            break;
        case A::ExposureTime:
            m_exposureTime = real;
            break;
        case A::WhiteBalance:
            m_whiteBalance = integer;
            break;
        case A::GPSAltitude:
            m_GPSAltitude = real;
            break;
        case A::GPSAltitudeRef:
            m_GPSAltitudeRef = integer;
            break;
        // The signed number is split into hemisphere and magnitude: -33.9 becomes "S" and 33.9,
        // while 0 counts as "N". Both fields are set together so that the sign is not lost.
        case A::Latitude:
            m_GPSLatitudeRef = real >= 0 ? QStringLiteral("N") : QStringLiteral("S");
            m_GPSLatitude = std::fabs(real);
            break;
        // Split as for latitude: -122.4 becomes "W" and 122.4, and 0 counts as "E".
        case A::Longitude:
            m_GPSLongitudeRef = real >= 0 ? QStringLiteral("E") : QStringLiteral("W");
            m_GPSLongitude = std::fabs(real);
            break;
        case A::Duration:
            m_duration = real;
            break;
    }
}
