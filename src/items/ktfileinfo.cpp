#include "items/ktfileinfo.h"

#include <cmath>
#include <limits>
#include <mutex>

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include "imaging/ktimageproperties.h"
#include "platform/ktvariantnumber.h"

namespace {

// Dictionaries from metadata readers keep flags as booleans, which count as numbers there.
bool isNumberType(const QVariant &value) {
    return ktplatform::isNumericVariant(value) || value.typeId() == QMetaType::Bool;
}

// A number from a dictionary value: a number, or a text that reads as one.
std::optional<double> numberValue(const QVariant &value) {
    if (!value.isValid() || value.isNull()) return std::nullopt;
    bool ok = false;
    double number = 0;
    if (isNumberType(value))
        number = value.toDouble(&ok);
    else if (value.typeId() == QMetaType::QString)
        number = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number;
}

// An integer from a dictionary value, truncated toward zero.
std::optional<qint64> integerValue(const QVariant &value) {
    if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
        return value.toLongLong();
    const auto number = numberValue(value);
    // Beyond ±2^63 the conversion would be undefined.
    if (!number || std::abs(*number) >= 9.2e18) return std::nullopt;
    return static_cast<qint64>(*number);
}

std::optional<QString> textValue(const QVariant &value) {
    if (value.typeId() == QMetaType::QString) return value.toString();
    if (value.typeId() == QMetaType::QByteArray) return QString::fromUtf8(value.toByteArray());
    if (isNumberType(value)) return value.toString();
    return std::nullopt;
}

std::optional<QList<double>> numberListValue(const QVariant &value) {
    if (value.typeId() == QMetaType::QVariantList) {
        QList<double> numbers;
        for (const QVariant &entry : value.toList())
            if (const auto number = numberValue(entry)) numbers.append(*number);
        return numbers;
    }
    if (const auto number = numberValue(value)) return QList<double>{*number};
    return std::nullopt;
}

std::optional<QStringList> textListValue(const QVariant &value) {
    if (value.typeId() == QMetaType::QVariantList || value.typeId() == QMetaType::QStringList) {
        QStringList texts;
        for (const QVariant &entry : value.toList())
            if (const auto text = textValue(entry)) texts.append(*text);
        return texts;
    }
    if (const auto text = textValue(value)) return QStringList{*text};
    return std::nullopt;
}

// Reads one integer the way C's "%d" does: blanks, an optional sign, at least one digit.
// Unlike "%d" it refuses a number that does not fit an int instead of overflowing.
bool scanInteger(const QString &text, qsizetype &position, int &out) {
    while (position < text.size() && text.at(position).isSpace()) ++position;
    bool negative = false;
    if (position < text.size() && (text.at(position) == u'-' || text.at(position) == u'+')) {
        negative = text.at(position) == u'-';
        ++position;
    }
    qint64 value = 0;
    const qsizetype firstDigit = position;
    while (position < text.size() && text.at(position) >= u'0' && text.at(position) <= u'9') {
        value = value * 10 + (text.at(position).unicode() - u'0');
        if (value > qint64(std::numeric_limits<int>::max()) + 1) return false;
        ++position;
    }
    if (position == firstDigit) return false;
    value = negative ? -value : value;
    if (value > std::numeric_limits<int>::max()) return false;
    out = int(value);
    return true;
}

bool scanLiteral(const QString &text, qsizetype &position, QChar literal) {
    if (position >= text.size() || text.at(position) != literal) return false;
    ++position;
    return true;
}

// The medium styles, which QLocale lacks, derived from its long ones: the long date without the
// weekday and with abbreviated month names ("MMM d, yyyy" for en_US), the long time without the
// time zone ("h:mm:ss AP").
QString deriveMediumDateFormat(const QLocale &locale) {
    const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    QString date = locale.dateFormat(QLocale::LongFormat);
    date.remove(weekday);
    date.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    while (!date.isEmpty() && (date.back().isSpace() || date.back() == u',')) date.chop(1);
    return date.trimmed();
}

QString deriveMediumDateTimeFormat(const QLocale &locale) {
    const QRegularExpression timeZone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(timeZone);
    return deriveMediumDateFormat(locale) + u' ' + time.trimmed();
}

// Records on several threads format dates at once; the derived formats are kept by locale.
QString cachedFormat(const QLocale &locale, bool withTime) {
    static std::mutex mutex;
    static QHash<QString, QString> formats;  // Guarded by mutex.
    const QString name = locale.bcp47Name() + (withTime ? u'T' : u'D');
    const std::scoped_lock locker(mutex);
    auto it = formats.constFind(name);
    if (it == formats.constEnd())
        it = formats.insert(
            name, withTime ? deriveMediumDateTimeFormat(locale) : deriveMediumDateFormat(locale));
    return *it;
}

QString mediumDateTimeFormat(const QLocale &locale) { return cachedFormat(locale, true); }

}  // namespace

std::optional<KTFileInfo> KTFileInfo::infoWithID(const QVariant &fileID) {
    const auto id = integerValue(fileID);
    if (!id) return std::nullopt;
    return KTFileInfo(*id);
}

void KTFileInfo::reloadWithImageAtURL(const QUrl &url) {
    reloadWithImageMetadata(ktimaging::copyImagePropertiesFromURL(url));
}

void KTFileInfo::reloadWithImageMetadata(const QVariantMap &properties) {
    const QVariantMap gps = properties.value(kKTImagePropertyGPSDictionary).toMap();
    const QVariantMap exif = properties.value(kKTImagePropertyExifDictionary).toMap();
    const QVariantMap exifAux = properties.value(kKTImagePropertyExifAuxDictionary).toMap();
    const QVariantMap iptc = properties.value(kKTImagePropertyIPTCDictionary).toMap();
    const QVariantMap tiff = properties.value(kKTImagePropertyTIFFDictionary).toMap();

    m_width = integerValue(properties.value(kKTImagePropertyPixelWidth));
    m_height = integerValue(properties.value(kKTImagePropertyPixelHeight));

    m_dateTimeDigitized =
        dateFromString(exif.value(kKTImagePropertyExifDateTimeDigitized).toString());
    m_dateTimeOriginal =
        dateFromString(exif.value(kKTImagePropertyExifDateTimeOriginal).toString());
    if (!m_dateTimeOriginal)
        m_dateTimeOriginal = dateFromString(tiff.value(kKTImagePropertyTIFFDateTime).toString());
    if (!m_dateTimeOriginal) m_dateTimeOriginal = m_dateTimeDigitized;

    m_rating = integerValue(iptc.value(kKTImagePropertyIPTCStarRating));
    if (m_rating && (*m_rating < 0 || *m_rating > 5)) m_rating.reset();

    m_resolutionX = numberValue(properties.value(kKTImagePropertyDPIWidth));
    m_resolutionY = numberValue(properties.value(kKTImagePropertyDPIHeight));
    m_cameraFirmware = textValue(exifAux.value(kKTImagePropertyExifAuxFirmware));
    m_cameraLensModel = textValue(exifAux.value(kKTImagePropertyExifAuxLensModel));
    m_cameraMaker = textValue(tiff.value(kKTImagePropertyTIFFMake));
    m_cameraModel = textValue(tiff.value(kKTImagePropertyTIFFModel));
    m_colorModel = textValue(properties.value(kKTImagePropertyColorModel));
    m_colorSpace = integerValue(exif.value(kKTImagePropertyExifColorSpace));
    m_digitalZoomRatio = numberValue(exif.value(kKTImagePropertyExifDigitalZoomRatio));
    m_editingSoftware = textValue(tiff.value(kKTImagePropertyTIFFSoftware));
    m_exposureBias = numberValue(exif.value(kKTImagePropertyExifExposureBiasValue));
    m_exposureMode = integerValue(exif.value(kKTImagePropertyExifExposureMode));
    m_exposureProgram = integerValue(exif.value(kKTImagePropertyExifExposureProgram));
    m_exposureTime = numberValue(exif.value(kKTImagePropertyExifExposureTime));
    m_flash = integerValue(exif.value(kKTImagePropertyExifFlash));

    m_FNumber = numberValue(exif.value(kKTImagePropertyExifFNumber));
    if (!m_FNumber) {
        // The APEX aperture value A stands for the f-number 2^(A/2).
        const auto aperture = numberValue(exif.value(kKTImagePropertyExifApertureValue));
        if (aperture && *aperture > 0 && *aperture < 10000)
            m_FNumber = std::pow(2.0, *aperture / 2);
    }

    m_focalLength = numberValue(exif.value(kKTImagePropertyExifFocalLength));
    m_ISOSpeedRatings = numberListValue(exif.value(kKTImagePropertyExifISOSpeedRatings));
    m_keywords = textListValue(iptc.value(kKTImagePropertyIPTCKeywords));
    m_lightSource = integerValue(exif.value(kKTImagePropertyExifLightSource));
    m_meteringMode = integerValue(exif.value(kKTImagePropertyExifMeteringMode));
    m_orientation = integerValue(properties.value(kKTImagePropertyOrientation));
    m_profileName = textValue(properties.value(kKTImagePropertyProfileName));
    m_sceneCaptureType = integerValue(exif.value(kKTImagePropertyExifSceneCaptureType));
    m_sensingMethod = integerValue(exif.value(kKTImagePropertyExifSensingMethod));
    m_whiteBalance = integerValue(exif.value(kKTImagePropertyExifWhiteBalance));
    m_GPSAltitude = numberValue(gps.value(kKTImagePropertyGPSAltitude));
    m_GPSAltitudeRef = integerValue(gps.value(kKTImagePropertyGPSAltitudeRef));
    m_GPSLatitude = numberValue(gps.value(kKTImagePropertyGPSLatitude));
    m_GPSLatitudeRef = textValue(gps.value(kKTImagePropertyGPSLatitudeRef));
    m_GPSLongitude = numberValue(gps.value(kKTImagePropertyGPSLongitude));
    m_GPSLongitudeRef = textValue(gps.value(kKTImagePropertyGPSLongitudeRef));
}

void KTFileInfo::mergeWithFileInfo(const KTFileInfoInterface &other) {
    m_width = other.width();
    m_height = other.height();
    m_dateTimeOriginal = other.dateTimeOriginal();
    m_dateTimeDigitized = other.dateTimeDigitized();
    m_rating = ktitems::clampedRating(other.rating());
    m_resolutionX = other.resolutionX();
    m_resolutionY = other.resolutionY();
    m_cameraFirmware = other.cameraFirmware();
    m_cameraLensModel = other.cameraLensModel();
    m_cameraMaker = other.cameraMaker();
    m_cameraModel = other.cameraModel();
    m_colorModel = other.colorModel();
    m_colorSpace = other.colorSpace();
    m_digitalZoomRatio = other.digitalZoomRatio();
    m_editingSoftware = other.editingSoftware();
    m_exposureBias = other.exposureBias();
    m_exposureIndex = other.exposureIndex();
    m_exposureMode = other.exposureMode();
    m_exposureProgram = other.exposureProgram();
    m_exposureTime = other.exposureTime();
    m_flash = other.flash();
    m_FNumber = other.FNumber();
    m_focalLength = other.focalLength();
    m_ISOSpeedRatings = other.ISOSpeedRatings();
    m_keywords = other.keywords();
    m_lightSource = other.lightSource();
    m_meteringMode = other.meteringMode();
    m_orientation = other.orientation();
    m_profileName = other.profileName();
    m_sceneCaptureType = other.sceneCaptureType();
    m_sensingMethod = other.sensingMethod();
    m_whiteBalance = other.whiteBalance();
    m_GPSAltitude = other.GPSAltitude();
    m_GPSAltitudeRef = other.GPSAltitudeRef();
    m_GPSLatitude = other.GPSLatitude();
    m_GPSLatitudeRef = other.GPSLatitudeRef();
    m_GPSLongitude = other.GPSLongitude();
    m_GPSLongitudeRef = other.GPSLongitudeRef();
}

std::optional<QDateTime> KTFileInfo::dateFromString(const QString &text) {
    if (text.isNull()) return std::nullopt;
    int fields[6];
    qsizetype position = 0;
    for (int i = 0; i < 6; ++i) {
        if (i == 1 || i == 2 || i == 4 || i == 5) {
            if (!scanLiteral(text, position, u':')) return std::nullopt;
        } else if (i == 3) {
            // A blank in the pattern matches any run of blanks, none included.
            while (position < text.size() && text.at(position).isSpace()) ++position;
        }
        if (!scanInteger(text, position, fields[i])) return std::nullopt;
    }
    const auto [year, month, day, hour, minute, second] = fields;

    // Cameras write an all-zero date for "unknown"; read as a date it would be 30 November of
    // the year 2 BC and would group unrelated photos as one series.
    if (year == 0 && month == 0 && day == 0) return std::nullopt;

    // Gregorian year 0 is 1 BC, which Qt numbers -1. Adding months and days to the first of
    // January rolls out-of-range fields over the way a calendar does.
    const qint64 qtYear = year > 0 ? qint64(year) : qint64(year) - 1;
    const qint64 extraMonths = qint64(month) - 1;
    // QDate adds years in an int; keep far from its limits (no camera dates there).
    constexpr qint64 kYearLimit = 100'000'000;
    if (std::abs(qtYear) > kYearLimit || std::abs(qtYear + extraMonths / 12) > kYearLimit)
        return std::nullopt;
    QDate date(int(qtYear), 1, 1);
    date = date.addYears(int(extraMonths / 12)).addMonths(int(extraMonths % 12));
    date = date.addDays(qint64(day) - 1);
    const qint64 seconds = qint64(hour) * 3600 + qint64(minute) * 60 + second;
    const qint64 secondsOfDay = ((seconds % 86400) + 86400) % 86400;
    date = date.addDays((seconds - secondsOfDay) / 86400);
    if (!date.isValid()) return std::nullopt;
    const QTime time = QTime::fromMSecsSinceStartOfDay(int(secondsOfDay * 1000));
    const QDateTime result(date, time, Qt::LocalTime);
    if (result.isValid()) return result;
    // A wall time skipped by a daylight-saving change (02:30 on the night the clocks go from
    // 02:00 to 03:00) is one a camera whose clock was not yet changed still writes. Read with
    // the offset in effect before the change, it lands as far past the change as it was past
    // the start of the gap (03:30).
    const QDateTime dayBefore(date.addDays(-1), time, Qt::LocalTime);
    if (!dayBefore.isValid()) return std::nullopt;
    const qint64 msecs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch() -
                         qint64(dayBefore.offsetFromUtc()) * 1000;
    const QDateTime rolled = QDateTime::fromMSecsSinceEpoch(msecs, Qt::LocalTime);
    if (!rolled.isValid()) return std::nullopt;
    return rolled;
}

QString KTFileInfo::stringFromDate(const std::optional<QDateTime> &date) {
    if (!date || !date->isValid()) return {};
    const QLocale locale;
    return locale.toString(date->toLocalTime(), mediumDateTimeFormat(locale));
}

QString KTFileInfo::mediumDateStringFromDate(const QDateTime &date) {
    if (!date.isValid()) return {};
    const QLocale locale;
    return locale.toString(date.toLocalTime(), cachedFormat(locale, false));
}
