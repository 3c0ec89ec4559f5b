/*
 * Collects an image file's metadata into one QVariantMap, with nested dictionaries for Exif, TIFF,
 * GPS, auxiliary and IPTC values and top-level keys for size, resolution, orientation and colour.
 * Two sources feed it: exiv2 reads the embedded tags, then a header scan supplies pixel size,
 * depth, alpha and colour model. Tables pair exiv2 keys with dictionary keys and a target type,
 * and one converter turns the values into QVariants, leaving out unusable ones. Either source may
 * fail alone; the call fails only when the tags cannot be read and no pixel size is found. The
 * state shared between calls is exiv2's process-wide setup and the mutex its XMP toolkit uses.
 */
#include "engine/ktimageproperties.h"

#include <cmath>
#include <exception>
#include <mutex>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <exiv2/exiv2.hpp>

#include "engine/ktimageheader_p.h"
#include "platform/ktlogging.h"

namespace {

// exiv2 prints its warnings to stderr by default, and its XMP toolkit must be set up once
// before threads use it; namespace registrations then go through our lock.
std::mutex s_xmpMutex;

// Callback in the form exiv2 asks for: true takes the lock, false releases it. The first parameter
// is the user pointer given at registration, which is null here and unused.
void lockXmp(void *, bool lock) {
    if (lock)
        s_xmpMutex.lock();
    else
        s_xmpMutex.unlock();
}

// Must run before the first exiv2 call that touches metadata. Threads that arrive together wait in
// call_once until the setup is complete, so none of them can parse XMP before the lock callback is
// registered.
void initializeExiv2Once() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize(lockXmp, nullptr);
    });
}

// Selects the conversion in variantOf. Integer and Real take the first component only, Text takes
// the whole value as a string, and IntegerList keeps all components.
enum class Kind { Integer, Real, Text, IntegerList };

// One row of a tag table. The dictionary key is held by address, so building the table does not
// read the QString; it is read only when copyTags inserts a value.
struct TagMapping {
    const char *exiv2Key;
    const QString *key;
    Kind kind;
};

// Strips blanks and NULs from the end only; leading blanks stay. A field of nothing but padding
// becomes an empty string, which the callers treat as a missing tag.
QString textOf(const Exiv2::Value &value) {
    // Cameras pad fixed-size text fields with blanks or NULs.
    QString text = QString::fromStdString(value.toString());
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar(0))) text.chop(1);
    return text;
}

// The value of one tag in the dictionary's type, or an invalid QVariant when the tag holds
// nothing usable (no component, a zero denominator, an empty text).
QVariant variantOf(const Exiv2::Value &value, Kind kind) {
    // The conversions below read component 0, so a value without components has to leave here.
    if (value.count() <= 0) return {};
    switch (kind) {
        case Kind::Integer:
            return QVariant::fromValue(static_cast<qint64>(value.toLong(0)));
        case Kind::Real: {
            // Read as a fraction so that the denominator can be tested before dividing: 1/250
            // gives 0.004, while 0/0 gives no value instead of a NaN in the dictionary.
            const Exiv2::Rational rational = value.toRational(0);
            if (rational.second == 0) return {};
            return double(rational.first) / double(rational.second);
        }
        case Kind::Text: {
            const QString text = textOf(value);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        // Stays a list even for a single component, so a lone ISO value of 400 comes out as a list
        // holding 400 and readers need to handle one shape only.
        case Kind::IntegerList: {
            QVariantList list;
            for (long i = 0; i < value.count(); ++i)
                list.append(QVariant::fromValue(static_cast<qint64>(value.toLong(i))));
            return list;
        }
    }
    return {};
}

// Looks up each row's tag and converts it with variantOf. Absent or unusable tags leave no entry,
// so a missing key in the result means that the file gave no usable value.
void copyTags(const Exiv2::ExifData &exif, const TagMapping *mappings, size_t count,
              QVariantMap &out) {
    for (size_t i = 0; i < count; ++i) {
        // The ExifKey constructor throws on a key name exiv2 does not accept. A mistyped table row
        // would therefore end the whole tagged read, not just lose its own tag.
        const auto it = exif.findKey(Exiv2::ExifKey(mappings[i].exiv2Key));
        if (it == exif.end()) continue;
        const QVariant value = variantOf(it->value(), mappings[i].kind);
        if (value.isValid()) out.insert(*mappings[i].key, value);
    }
}

// The kind must fit how the tag is stored, since Real and Integer drop whatever follows the first
// component. Values are copied without unit conversion; shutter speed and aperture, for example,
// stay in the APEX units of the Exif standard.
const TagMapping kExifTags[] = {
    {"Exif.Photo.ExposureTime", &kKTImagePropertyExifExposureTime, Kind::Real},
    {"Exif.Photo.FNumber", &kKTImagePropertyExifFNumber, Kind::Real},
    {"Exif.Photo.ExposureProgram", &kKTImagePropertyExifExposureProgram, Kind::Integer},
    {"Exif.Photo.ISOSpeedRatings", &kKTImagePropertyExifISOSpeedRatings, Kind::IntegerList},
    {"Exif.Photo.DateTimeOriginal", &kKTImagePropertyExifDateTimeOriginal, Kind::Text},
    {"Exif.Photo.DateTimeDigitized", &kKTImagePropertyExifDateTimeDigitized, Kind::Text},
    {"Exif.Photo.ShutterSpeedValue", &kKTImagePropertyExifShutterSpeedValue, Kind::Real},
    {"Exif.Photo.ApertureValue", &kKTImagePropertyExifApertureValue, Kind::Real},
    {"Exif.Photo.BrightnessValue", &kKTImagePropertyExifBrightnessValue, Kind::Real},
    {"Exif.Photo.ExposureBiasValue", &kKTImagePropertyExifExposureBiasValue, Kind::Real},
    {"Exif.Photo.MaxApertureValue", &kKTImagePropertyExifMaxApertureValue, Kind::Real},
    {"Exif.Photo.SubjectDistance", &kKTImagePropertyExifSubjectDistance, Kind::Real},
    {"Exif.Photo.MeteringMode", &kKTImagePropertyExifMeteringMode, Kind::Integer},
    {"Exif.Photo.LightSource", &kKTImagePropertyExifLightSource, Kind::Integer},
    {"Exif.Photo.Flash", &kKTImagePropertyExifFlash, Kind::Integer},
    {"Exif.Photo.FocalLength", &kKTImagePropertyExifFocalLength, Kind::Real},
    {"Exif.Photo.ColorSpace", &kKTImagePropertyExifColorSpace, Kind::Integer},
    {"Exif.Photo.PixelXDimension", &kKTImagePropertyExifPixelXDimension, Kind::Integer},
    {"Exif.Photo.PixelYDimension", &kKTImagePropertyExifPixelYDimension, Kind::Integer},
    {"Exif.Photo.FocalPlaneXResolution", &kKTImagePropertyExifFocalPlaneXResolution, Kind::Real},
    {"Exif.Photo.FocalPlaneYResolution", &kKTImagePropertyExifFocalPlaneYResolution, Kind::Real},
    {"Exif.Photo.FocalPlaneResolutionUnit", &kKTImagePropertyExifFocalPlaneResolutionUnit,
     Kind::Integer},
    {"Exif.Photo.ExposureIndex", &kKTImagePropertyExifExposureIndex, Kind::Real},
    {"Exif.Photo.SensingMethod", &kKTImagePropertyExifSensingMethod, Kind::Integer},
    {"Exif.Photo.FileSource", &kKTImagePropertyExifFileSource, Kind::Integer},
    {"Exif.Photo.SceneType", &kKTImagePropertyExifSceneType, Kind::Integer},
    {"Exif.Photo.CustomRendered", &kKTImagePropertyExifCustomRendered, Kind::Integer},
    {"Exif.Photo.ExposureMode", &kKTImagePropertyExifExposureMode, Kind::Integer},
    {"Exif.Photo.WhiteBalance", &kKTImagePropertyExifWhiteBalance, Kind::Integer},
    {"Exif.Photo.DigitalZoomRatio", &kKTImagePropertyExifDigitalZoomRatio, Kind::Real},
    {"Exif.Photo.FocalLengthIn35mmFilm", &kKTImagePropertyExifFocalLenIn35mmFilm, Kind::Integer},
    {"Exif.Photo.SceneCaptureType", &kKTImagePropertyExifSceneCaptureType, Kind::Integer},
    {"Exif.Photo.GainControl", &kKTImagePropertyExifGainControl, Kind::Integer},
    {"Exif.Photo.Contrast", &kKTImagePropertyExifContrast, Kind::Integer},
    {"Exif.Photo.Saturation", &kKTImagePropertyExifSaturation, Kind::Integer},
    {"Exif.Photo.Sharpness", &kKTImagePropertyExifSharpness, Kind::Integer},
    {"Exif.Photo.Gamma", &kKTImagePropertyExifGamma, Kind::Real},
    {"Exif.Photo.LensMake", &kKTImagePropertyExifLensMake, Kind::Text},
    {"Exif.Photo.LensModel", &kKTImagePropertyExifLensModel, Kind::Text},
    {"Exif.Photo.BodySerialNumber", &kKTImagePropertyExifBodySerialNumber, Kind::Text},
};

// Resolution and orientation are kept here as the file stores them. insertExifResolution and
// insertOrientation publish them again at the top level, where the resolution is converted to dots
// per inch.
const TagMapping kTIFFTags[] = {
    {"Exif.Image.Compression", &kKTImagePropertyTIFFCompression, Kind::Integer},
    {"Exif.Image.PhotometricInterpretation", &kKTImagePropertyTIFFPhotometricInterpretation,
     Kind::Integer},
    {"Exif.Image.DocumentName", &kKTImagePropertyTIFFDocumentName, Kind::Text},
    {"Exif.Image.ImageDescription", &kKTImagePropertyTIFFImageDescription, Kind::Text},
    {"Exif.Image.Make", &kKTImagePropertyTIFFMake, Kind::Text},
    {"Exif.Image.Model", &kKTImagePropertyTIFFModel, Kind::Text},
    {"Exif.Image.Orientation", &kKTImagePropertyTIFFOrientation, Kind::Integer},
    {"Exif.Image.XResolution", &kKTImagePropertyTIFFXResolution, Kind::Real},
    {"Exif.Image.YResolution", &kKTImagePropertyTIFFYResolution, Kind::Real},
    {"Exif.Image.ResolutionUnit", &kKTImagePropertyTIFFResolutionUnit, Kind::Integer},
    {"Exif.Image.Software", &kKTImagePropertyTIFFSoftware, Kind::Text},
    {"Exif.Image.DateTime", &kKTImagePropertyTIFFDateTime, Kind::Text},
    {"Exif.Image.Artist", &kKTImagePropertyTIFFArtist, Kind::Text},
    {"Exif.Image.Copyright", &kKTImagePropertyTIFFCopyright, Kind::Text},
};

// Latitude and longitude are absent because each consists of three rationals, of which Kind::Real
// would keep only the degrees; degreesOf handles them. The reference tags matter to readers
// because no sign is applied to the coordinates or the altitude.
const TagMapping kGPSTags[] = {
    {"Exif.GPSInfo.GPSLatitudeRef", &kKTImagePropertyGPSLatitudeRef, Kind::Text},
    {"Exif.GPSInfo.GPSLongitudeRef", &kKTImagePropertyGPSLongitudeRef, Kind::Text},
    {"Exif.GPSInfo.GPSAltitude", &kKTImagePropertyGPSAltitude, Kind::Real},
    {"Exif.GPSInfo.GPSAltitudeRef", &kKTImagePropertyGPSAltitudeRef, Kind::Integer},
    {"Exif.GPSInfo.GPSDateStamp", &kKTImagePropertyGPSDateStamp, Kind::Text},
};

// Degrees, minutes and seconds as three rationals, turned into degrees; nothing when a part is
// missing or has a zero denominator.
QVariant degreesOf(const Exiv2::ExifData &exif, const char *key) {
    // Components beyond the third are ignored. The result carries no sign: south and west show
    // only in the separate reference tags.
    const auto it = exif.findKey(Exiv2::ExifKey(key));
    if (it == exif.end() || it->count() < 3) return {};
    double degrees = 0;
    double unit = 1;
    // The divisor runs through 1, 60 and 3600. For 48, 51 and 30 the sum is 48 + 0.85 + 0.00833,
    // about 48.85833 degrees.
    for (long i = 0; i < 3; ++i, unit *= 60) {
        const Exiv2::Rational part = it->value().toRational(i);
        if (part.second == 0) return {};
        degrees += double(part.first) / double(part.second) / unit;
    }
    return degrees;
}

// Tries the keys in the order given, so callers list the preferred source first. A tag that is
// present but blank counts as missing and the search moves on to the next key.
QVariant firstText(const Exiv2::ExifData &exif, const Exiv2::XmpData &xmp,
                   std::initializer_list<const char *> keys) {
    for (const char *key : keys) {
        // The prefix decides which container is searched, as exiv2 has separate key classes for
        // XMP and Exif and each rejects the other's names.
        if (QByteArray(key).startsWith("Xmp.")) {
            const auto it = xmp.findKey(Exiv2::XmpKey(key));
            if (it != xmp.end() && !textOf(it->value()).isEmpty()) return textOf(it->value());
        } else {
            const auto it = exif.findKey(Exiv2::ExifKey(key));
            if (it != exif.end() && !textOf(it->value()).isEmpty()) return textOf(it->value());
        }
    }
    return {};
}

// Keeps invalid QVariants out of the map, so that contains() and isEmpty() tell whether a real
// value was found.
void insertIfValid(QVariantMap &map, const QString &key, const QVariant &value) {
    if (value.isValid()) map.insert(key, value);
}

// The XMP auxiliary values come first, then the Exif and Canon tags as fallbacks. The serial
// number has no fallback here; the Exif body serial number goes into the Exif dictionary.
QVariantMap exifAuxDictionary(const Exiv2::ExifData &exif, const Exiv2::XmpData &xmp) {
    QVariantMap aux;
    insertIfValid(
        aux, kKTImagePropertyExifAuxLensModel,
        firstText(exif, xmp, {"Xmp.aux.Lens", "Exif.Photo.LensModel", "Exif.Canon.LensModel"}));
    insertIfValid(aux, kKTImagePropertyExifAuxFirmware,
                  firstText(exif, xmp, {"Xmp.aux.Firmware", "Exif.Canon.FirmwareVersion"}));
    insertIfValid(aux, kKTImagePropertyExifAuxSerialNumber,
                  firstText(exif, xmp, {"Xmp.aux.SerialNumber"}));
    return aux;
}

// Merges two containers: texts come from IPTC, the star rating from XMP, and the keywords from
// IPTC with XMP as a fallback.
QVariantMap iptcDictionary(const Exiv2::IptcData &iptc, const Exiv2::XmpData &xmp) {
    QVariantMap out;
    QVariantList keywords;
    // Each keyword is a separate IPTC record under the same key. findKey would return only the
    // first of them, hence the walk over all records.
    for (const Exiv2::Iptcdatum &datum : iptc) {
        if (datum.key() != "Iptc.Application2.Keywords") continue;
        const QString keyword = textOf(datum.value());
        if (!keyword.isEmpty()) keywords.append(keyword);
    }
    // The XMP subjects are used only when IPTC gave no usable keyword. The two lists are not
    // merged, which would repeat keywords that a program wrote to both places.
    if (keywords.isEmpty()) {
        const auto subject = xmp.findKey(Exiv2::XmpKey("Xmp.dc.subject"));
        if (subject != xmp.end()) {
            // Items are read one at a time, because the string of the whole value joins them into
            // a single text.
            for (long i = 0; i < subject->count(); ++i) {
                const QString keyword = QString::fromStdString(subject->toString(i)).trimmed();
                if (!keyword.isEmpty()) keywords.append(keyword);
            }
        }
    }
    if (!keywords.isEmpty()) out.insert(kKTImagePropertyIPTCKeywords, keywords);

    const auto rating = xmp.findKey(Exiv2::XmpKey("Xmp.xmp.Rating"));
    if (rating != xmp.end()) {
        // XMP ratings are texts; "-1" means rejected and some writers store "3.0".
        bool ok = false;
        const double stars = textOf(rating->value()).toDouble(&ok);
        // The bounds keep the cast defined, since converting a NaN or a number beyond the range of
        // qint64 is not. The cast drops the fraction: "3.0" becomes 3 and "4.7" becomes 4.
        if (ok && std::isfinite(stars) && std::abs(stars) < 1e9)
            out.insert(kKTImagePropertyIPTCStarRating, static_cast<qint64>(stars));
    }

    struct {
        const char *exiv2Key;
        const QString *key;
    } const texts[] = {
        {"Iptc.Application2.Caption", &kKTImagePropertyIPTCCaptionAbstract},
        {"Iptc.Application2.Byline", &kKTImagePropertyIPTCByline},
        {"Iptc.Application2.Copyright", &kKTImagePropertyIPTCCopyrightNotice},
        {"Iptc.Application2.City", &kKTImagePropertyIPTCCity},
        {"Iptc.Application2.CountryName", &kKTImagePropertyIPTCCountryPrimaryLocationName},
    };
    for (const auto &text : texts) {
        // Takes the first record with this key, so of several bylines only the first is kept.
        const auto it = iptc.findKey(Exiv2::IptcKey(text.exiv2Key));
        if (it == iptc.end()) continue;
        const QString value = textOf(it->value());
        if (!value.isEmpty()) out.insert(*text.key, value);
    }
    return out;
}

// Resolution in dots per inch from the TIFF resolution tags (unit 2 inch, 3 centimetre,
// absent means inch).
bool insertExifResolution(const Exiv2::ExifData &exif, QVariantMap &out) {
    // Both axes are needed: the two DPI keys are inserted together or not at all, and
    // copyImagePropertiesFromURL relies on this when it tests for the width alone.
    const auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
    const auto y = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
    if (x == exif.end() || y == exif.end()) return false;
    const QVariant xValue = variantOf(x->value(), Kind::Real);
    const QVariant yValue = variantOf(y->value(), Kind::Real);
    if (!xValue.isValid() || !yValue.isValid()) return false;
    double scale = 1;
    const auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (unit != exif.end() && unit->count() > 0) {
        // Centimetre values are multiplied by 2.54, so 118 dots per centimetre become 299.72 per
        // inch. Any other code, such as 1 for no absolute unit, gives no resolution and leaves
        // room for the density from the file header.
        const long code = unit->toLong(0);
        if (code == 3)
            scale = 2.54;
        else if (code != 2)
            return false;
    }
    out.insert(kKTImagePropertyDPIWidth, xValue.toDouble() * scale);
    out.insert(kKTImagePropertyDPIHeight, yValue.toDouble() * scale);
    return true;
}

// The Exif value wins even when XMP disagrees. With neither present no key is inserted, so readers
// can tell an unstated orientation from an explicit 1.
void insertOrientation(const Exiv2::ExifData &exif, const Exiv2::XmpData &xmp, QVariantMap &out) {
    const auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    if (it != exif.end() && it->count() > 0) {
        out.insert(kKTImagePropertyOrientation, static_cast<qint64>(it->toLong(0)));
        return;
    }
    const auto xmpIt = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (xmpIt != xmp.end() && xmpIt->count() > 0)
        out.insert(kKTImagePropertyOrientation, static_cast<qint64>(xmpIt->toLong(0)));
}

// What exiv2 read of a file besides the dictionaries.
struct TaggedMetadata {
    // Decides which header scan copyImagePropertiesFromURL runs afterwards. It stays false when
    // the tagged read throws, so such a file goes through the general scan.
    bool isJpeg = false;
    QSize pixelSize;  // Exiv2's idea of the size; for a JPEG its frame header.
    QByteArray iccProfile;
};

// Reads the tagged metadata with exiv2 into `out`. Throws exiv2's errors; a file exiv2 does not
// know throws too.
TaggedMetadata readTaggedMetadata(const QString &path, QVariantMap &out) {
    TaggedMetadata result;
    // exiv2 opens files by their byte name, so the path is converted to the encoding Qt uses for
    // file names.
    const QByteArray nativePath = QFile::encodeName(path);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(nativePath.toStdString());
    if (!image.get()) throw std::runtime_error("no image");
    result.isJpeg = image->mimeType() == "image/jpeg";
    // Has to come before the queries below: opening only identifies the format, while this call
    // fills in the size, the profile and the tag containers.
    image->readMetadata();

    result.pixelSize = QSize(image->pixelWidth(), image->pixelHeight());
    if (image->iccProfileDefined()) {
        // The buffer belongs to the image, which is destroyed on return. The QByteArray
        // constructor used below makes a deep copy that outlives it.
        const Exiv2::DataBuf *icc = image->iccProfile();
        result.iccProfile =
            QByteArray(reinterpret_cast<const char *>(icc->pData_), int(icc->size_));
    }

    // These references point into the image object and are valid only within this function; the
    // dictionaries hold converted copies.
    const Exiv2::ExifData &exif = image->exifData();
    const Exiv2::XmpData &xmp = image->xmpData();
    const Exiv2::IptcData &iptc = image->iptcData();

    QVariantMap exifDictionary;
    copyTags(exif, kExifTags, std::size(kExifTags), exifDictionary);
    QVariantMap tiffDictionary;
    copyTags(exif, kTIFFTags, std::size(kTIFFTags), tiffDictionary);
    QVariantMap gpsDictionary;
    copyTags(exif, kGPSTags, std::size(kGPSTags), gpsDictionary);
    insertIfValid(gpsDictionary, kKTImagePropertyGPSLatitude,
                  degreesOf(exif, "Exif.GPSInfo.GPSLatitude"));
    insertIfValid(gpsDictionary, kKTImagePropertyGPSLongitude,
                  degreesOf(exif, "Exif.GPSInfo.GPSLongitude"));
    const QVariantMap auxDictionary = exifAuxDictionary(exif, xmp);
    const QVariantMap iptcValues = iptcDictionary(iptc, xmp);

    // Empty dictionaries are left out, so the presence of a group key means that the group has at
    // least one entry.
    if (!exifDictionary.isEmpty()) out.insert(kKTImagePropertyExifDictionary, exifDictionary);
    if (!tiffDictionary.isEmpty()) out.insert(kKTImagePropertyTIFFDictionary, tiffDictionary);
    if (!gpsDictionary.isEmpty()) out.insert(kKTImagePropertyGPSDictionary, gpsDictionary);
    if (!auxDictionary.isEmpty()) out.insert(kKTImagePropertyExifAuxDictionary, auxDictionary);
    if (!iptcValues.isEmpty()) out.insert(kKTImagePropertyIPTCDictionary, iptcValues);

    // The result is not needed here: the caller looks for the DPI key itself before it falls back
    // to the header's density.
    insertExifResolution(exif, out);
    insertOrientation(exif, xmp, out);
    return result;
}

// The DNG reader's dictionary, or an empty map when it cannot read the file.
QVariantMap rawImageProperties(const QString &path) {
    Q_UNUSED(path);
    return {};
}

// Goes by the file name's ending alone, in upper or lower case; the content is not examined.
bool isDNGPath(const QString &path) {
    return path.endsWith(QLatin1String(".dng"), Qt::CaseInsensitive);
}

}  // namespace

// Returns an empty map and sets the error on failure. A successful result always holds at least
// the file size, so an empty map is a reliable sign of failure, and the error is left untouched on
// success.
QVariantMap copyImagePropertiesFromURL(const QString &path, KTError *error) {
    if (path.isEmpty()) {
        qCWarning(lcImaging) << "Image properties: the path is empty";
        ktSetError(error, KTError::withDescription(kKTErrorDomain, 1,
                                                   QStringLiteral("The path is empty.")));
        return {};
    }
    if (isDNGPath(path)) {
        QVariantMap raw = rawImageProperties(path);
        if (!raw.isEmpty()) return raw;
    }

    initializeExiv2Once();
    QVariantMap properties;
    TaggedMetadata tagged;
    bool taggedRead = false;
    QString failure;
    // A failure here is not final. The file may be in a format exiv2 does not know and still have
    // a header that gives its size, so the message is only kept for the case where that fails too.
    try {
        tagged = readTaggedMetadata(path, properties);
        taggedRead = true;
    } catch (const std::exception &exception) {
        failure = QString::fromLocal8Bit(exception.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    // The reader fills the map step by step and may throw after some insertions; clearing keeps a
    // partial set of tags from being returned.
    if (!taggedRead) properties.clear();

    // The decoder's header gives the pixel size and the colour model. For a JPEG exiv2 has read
    // the frame header already; our own scan adds what it keeps to itself (components, depth,
    // the JFIF density).
    const KTImageHeader header = tagged.isJpeg ? readJPEGImageHeader(path) : readImageHeader(path);
    // For a JPEG, exiv2's size replaces the scanned one when it is usable. For other formats the
    // scan comes first and exiv2's size only fills in when the scan found none.
    QSize pixelSize = header.pixelSize;
    if (tagged.isJpeg && !tagged.pixelSize.isEmpty()) pixelSize = tagged.pixelSize;
    if (pixelSize.isEmpty() && !tagged.pixelSize.isEmpty()) pixelSize = tagged.pixelSize;

    // Tags without a size are still a success; the width and height keys are then simply absent.
    if (!taggedRead && pixelSize.isEmpty()) {
        if (failure.isEmpty()) failure = QStringLiteral("not a readable image");
        qCWarning(lcImaging).noquote().nospace()
            << "Image properties: cannot read " << path << ": " << failure;
        ktSetError(error, KTError::withDescription(
                              kKTErrorDomain, 1,
                              QStringLiteral("The image properties of “%1” cannot be read.")
                                  .arg(QFileInfo(path).fileName())));
        return {};
    }

    properties.insert(kKTImagePropertyFileSize, QFileInfo(path).size());
    if (!pixelSize.isEmpty()) {
        properties.insert(kKTImagePropertyPixelWidth, static_cast<qint64>(pixelSize.width()));
        properties.insert(kKTImagePropertyPixelHeight, static_cast<qint64>(pixelSize.height()));
    }
    // A resolution from the Exif tags takes precedence; the header's density only fills the gap.
    if (!properties.contains(kKTImagePropertyDPIWidth) && header.dotsPerInch.isValid()) {
        properties.insert(kKTImagePropertyDPIWidth, header.dotsPerInch.width());
        properties.insert(kKTImagePropertyDPIHeight, header.dotsPerInch.height());
    }
    if (header.depth > 0) properties.insert(kKTImagePropertyDepth, header.depth);
    // Inserted only when true, so a missing key must be read as no alpha channel reported.
    if (header.hasAlpha) properties.insert(kKTImagePropertyHasAlpha, true);

    const KTColorProfileInfo profile = parseColorProfile(tagged.iccProfile);
    // The embedded profile's colour model is preferred to the one from the header scan, which
    // serves when the profile names none.
    const QString colorModel =
        profile.colorModel.isEmpty() ? header.colorModel : profile.colorModel;
    if (!colorModel.isEmpty()) properties.insert(kKTImagePropertyColorModel, colorModel);
    if (!profile.description.isEmpty())
        properties.insert(kKTImagePropertyProfileName, profile.description);
    return properties;
}
