#include "items/ktfileinfo.h"

#include <atomic>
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
struct MediumFormats {
    QString date;
    QString dateTime;
};

MediumFormats deriveMediumFormats(const QLocale &locale) {
    const QRegularExpression weekday(QStringLiteral("d{4}[,.]?\\s*"));
    const QRegularExpression timeZone(QStringLiteral("\\s*\\(?\\bt+\\b\\)?"));
    QString date = locale.dateFormat(QLocale::LongFormat);
    date.remove(weekday);
    date.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    while (!date.isEmpty() && (date.back().isSpace() || date.back() == u',')) date.chop(1);
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(timeZone);
    return {date.trimmed(), date.trimmed() + u' ' + time.trimmed()};
}

// Records on several threads format dates at once; the derived formats are kept by locale.
MediumFormats mediumFormats(const QLocale &locale) {
    static std::mutex mutex;
    static QHash<QString, MediumFormats> formats;  // Guarded by mutex.
    const QString name = locale.bcp47Name();
    const std::scoped_lock locker(mutex);
    auto it = formats.constFind(name);
    if (it == formats.constEnd()) it = formats.insert(name, deriveMediumFormats(locale));
    return *it;
}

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

    setWidth(integerValue(properties.value(kKTImagePropertyPixelWidth)));
    setHeight(integerValue(properties.value(kKTImagePropertyPixelHeight)));

    const auto digitized =
        dateFromString(exif.value(kKTImagePropertyExifDateTimeDigitized).toString());
    auto original = dateFromString(exif.value(kKTImagePropertyExifDateTimeOriginal).toString());
    if (!original) original = dateFromString(tiff.value(kKTImagePropertyTIFFDateTime).toString());
    if (!original) original = digitized;
    setDateTimeDigitized(digitized);
    setDateTimeOriginal(original);

    auto rating = integerValue(iptc.value(kKTImagePropertyIPTCStarRating));
    if (rating && (*rating < 0 || *rating > 5)) rating.reset();
    setRating(rating);

    setExposureBias(numberValue(exif.value(kKTImagePropertyExifExposureBiasValue)));
    setExposureTime(numberValue(exif.value(kKTImagePropertyExifExposureTime)));
    setFlash(integerValue(exif.value(kKTImagePropertyExifFlash)));
    auto fNumber = numberValue(exif.value(kKTImagePropertyExifFNumber));
    if (!fNumber) {
        // The APEX aperture value A stands for the f-number 2^(A/2).
        const auto aperture = numberValue(exif.value(kKTImagePropertyExifApertureValue));
        if (aperture && *aperture > 0 && *aperture < 10000) fNumber = std::pow(2.0, *aperture / 2);
    }
    setFNumber(fNumber);
    setFocalLength(numberValue(exif.value(kKTImagePropertyExifFocalLength)));
    setOrientation(integerValue(properties.value(kKTImagePropertyOrientation)));
    setGPSAltitude(numberValue(gps.value(kKTImagePropertyGPSAltitude)));
    setGPSLatitude(numberValue(gps.value(kKTImagePropertyGPSLatitude)));
    setGPSLongitude(numberValue(gps.value(kKTImagePropertyGPSLongitude)));

    KTFileInfoSharedValues shared;
    shared.resolutionX = numberValue(properties.value(kKTImagePropertyDPIWidth));
    shared.resolutionY = numberValue(properties.value(kKTImagePropertyDPIHeight));
    shared.cameraFirmware = textValue(exifAux.value(kKTImagePropertyExifAuxFirmware));
    shared.cameraLensModel = textValue(exifAux.value(kKTImagePropertyExifAuxLensModel));
    shared.cameraMaker = textValue(tiff.value(kKTImagePropertyTIFFMake));
    shared.cameraModel = textValue(tiff.value(kKTImagePropertyTIFFModel));
    shared.colorModel = textValue(properties.value(kKTImagePropertyColorModel));
    shared.colorSpace = integerValue(exif.value(kKTImagePropertyExifColorSpace));
    shared.digitalZoomRatio = numberValue(exif.value(kKTImagePropertyExifDigitalZoomRatio));
    shared.editingSoftware = textValue(tiff.value(kKTImagePropertyTIFFSoftware));
    shared.exposureMode = integerValue(exif.value(kKTImagePropertyExifExposureMode));
    shared.exposureProgram = integerValue(exif.value(kKTImagePropertyExifExposureProgram));
    shared.ISOSpeedRatings = numberListValue(exif.value(kKTImagePropertyExifISOSpeedRatings));
    shared.keywords = textListValue(iptc.value(kKTImagePropertyIPTCKeywords));
    shared.lightSource = integerValue(exif.value(kKTImagePropertyExifLightSource));
    shared.meteringMode = integerValue(exif.value(kKTImagePropertyExifMeteringMode));
    shared.profileName = textValue(properties.value(kKTImagePropertyProfileName));
    shared.sceneCaptureType = integerValue(exif.value(kKTImagePropertyExifSceneCaptureType));
    shared.sensingMethod = integerValue(exif.value(kKTImagePropertyExifSensingMethod));
    shared.whiteBalance = integerValue(exif.value(kKTImagePropertyExifWhiteBalance));
    shared.GPSAltitudeRef = integerValue(gps.value(kKTImagePropertyGPSAltitudeRef));
    shared.GPSLatitudeRef = textValue(gps.value(kKTImagePropertyGPSLatitudeRef));
    shared.GPSLongitudeRef = textValue(gps.value(kKTImagePropertyGPSLongitudeRef));
    setSharedValues(std::move(shared));
}

void KTFileInfo::mergeWithFileInfo(const KTFileInfoInterface &other) {
    setWidth(other.width());
    setHeight(other.height());
    setDateTimeOriginal(other.dateTimeOriginal());
    setDateTimeDigitized(other.dateTimeDigitized());
    setRating(other.rating());
    setExposureBias(other.exposureBias());
    setExposureIndex(other.exposureIndex());
    setExposureTime(other.exposureTime());
    setFlash(other.flash());
    setFNumber(other.FNumber());
    setFocalLength(other.focalLength());
    setOrientation(other.orientation());
    setGPSAltitude(other.GPSAltitude());
    setGPSLatitude(other.GPSLatitude());
    setGPSLongitude(other.GPSLongitude());

    KTFileInfoSharedValues shared;
    shared.resolutionX = other.resolutionX();
    shared.resolutionY = other.resolutionY();
    shared.cameraFirmware = other.cameraFirmware();
    shared.cameraLensModel = other.cameraLensModel();
    shared.cameraMaker = other.cameraMaker();
    shared.cameraModel = other.cameraModel();
    shared.colorModel = other.colorModel();
    shared.colorSpace = other.colorSpace();
    shared.digitalZoomRatio = other.digitalZoomRatio();
    shared.editingSoftware = other.editingSoftware();
    shared.exposureMode = other.exposureMode();
    shared.exposureProgram = other.exposureProgram();
    shared.ISOSpeedRatings = other.ISOSpeedRatings();
    shared.keywords = other.keywords();
    shared.lightSource = other.lightSource();
    shared.meteringMode = other.meteringMode();
    shared.profileName = other.profileName();
    shared.sceneCaptureType = other.sceneCaptureType();
    shared.sensingMethod = other.sensingMethod();
    shared.whiteBalance = other.whiteBalance();
    shared.GPSAltitudeRef = other.GPSAltitudeRef();
    shared.GPSLatitudeRef = other.GPSLatitudeRef();
    shared.GPSLongitudeRef = other.GPSLongitudeRef();
    setSharedValues(std::move(shared));
}

void KTFileInfo::setSharedValues(KTFileInfoSharedValues &&values) {
    m_shared = values.isEmpty() ? nullptr : KTFileInfoSharedValues::shared(std::move(values));
    m_sharedIsOwn = false;
}

void KTFileInfo::shareValues() {
    if (m_sharedIsOwn) setSharedValues(KTFileInfoSharedValues(*m_shared));
}

KTFileInfoSharedValues &KTFileInfo::ownSharedValues() {
    if (!m_sharedIsOwn || m_shared.use_count() > 1) {
        m_shared = m_shared ? std::make_shared<KTFileInfoSharedValues>(*m_shared)
                            : std::make_shared<KTFileInfoSharedValues>();
        m_sharedIsOwn = true;
    } else {
        // A copy of this record let go of the block on another thread, perhaps just now: what
        // that thread read of it comes before what this one writes. (ThreadSanitizer does not
        // model fences, which GCC tells at every one in its builds; the fence stays for the
        // machine all the same.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wtsan"
        std::atomic_thread_fence(std::memory_order_acquire);
#pragma GCC diagnostic pop
    }
    return *m_shared;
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
    return locale.toString(date->toLocalTime(), mediumFormats(locale).dateTime);
}

QString KTFileInfo::mediumDateStringFromDate(const std::optional<QDateTime> &date) {
    if (!date || !date->isValid()) return {};
    const QLocale locale;
    return locale.toString(date->toLocalTime(), mediumFormats(locale).date);
}
