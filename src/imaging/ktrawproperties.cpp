// The property dictionary of a DNG file, in the image decoder's own keys.
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>

#include <QFileInfo>
#include <QVariantList>

#include <libraw/libraw.h>
#include <exiv2/exiv2.hpp>

#include "imaging/ktexiv2_p.h"
#include "imaging/ktimageproperties.h"
#include "imaging/ktrawimage.h"
#include "imaging/ktrawimage_p.h"

namespace ktimaging {

namespace {

// Marks an unsigned value as missing: a LONG with all 32 bits set. A SHORT of 65535 is a different
// number and is kept.
constexpr quint32 kAbsent = std::numeric_limits<quint32>::max();

// Reads the values of one file's EXIF and XMP data with the presence rules of the property
// dictionary: rationals with a zero denominator, unsigned values with all bits set, empty texts
// and invalid dates are left out.
class MetadataReader {
public:
    // Only references are stored, so the exiv2 image that owns both containers has to outlive the
    // reader and the datum pointers it hands out.
    MetadataReader(const Exiv2::ExifData &exif, const Exiv2::XmpData &xmp)
        : m_exif(exif), m_xmp(xmp) {}

    // The datum of `key` ("Exif.Photo.FNumber"), or null when absent or empty. A tag name that
    // exiv2 does not know in that group (TIFF-EP names in IFD 0) is absent too.
    const Exiv2::Exifdatum *datum(const std::string &key) const {
        // The key goes through exifKey() because building an ExifKey directly throws for a tag
        // name that is unknown in the group.
        const auto it = m_exif.findKey(exifKey(key));
        // Treating a datum without values as absent lets callers read element 0 of a non-null
        // result.
        return it == m_exif.end() || it->count() == 0 ? nullptr : &*it;
    }

    // An EXIF tag by name: the EXIF directory first, then IFD 0, where TIFF-EP files keep it.
    const Exiv2::Exifdatum *exifTag(const char *name) const {
        // An entry in the EXIF directory that has no values counts as absent too, so the IFD 0
        // entry still gets its turn.
        if (const auto *found = datum(std::string("Exif.Photo.") + name)) return found;
        return datum(std::string("Exif.Image.") + name);
    }

    // Value `n` of the datum as a double, or nothing when the datum is null, has too few values or
    // has a zero denominator. Callers can therefore pass the result of datum() or exifTag()
    // straight in, and can ask for the second or third value without checking the count first.
    static std::optional<double> rational(const Exiv2::Exifdatum *d, long n = 0) {
        if (!d || n >= d->count()) return std::nullopt;
        switch (d->typeId()) {
            case Exiv2::unsignedRational: {
                // Unsigned rationals are read from the typed value because toRational() returns
                // signed 32-bit pairs: a numerator of 3000000000 would come out negative.
                const auto *value = dynamic_cast<const Exiv2::URationalValue *>(&d->value());
                if (!value) return std::nullopt;
                const Exiv2::URational r = value->value_.at(static_cast<std::size_t>(n));
                // A zero denominator is how a file can say "unknown" or "infinite"; leaving it out
                // keeps infinities and NaN out of the dictionary.
                if (r.second == 0) return std::nullopt;
                return static_cast<double>(r.first) / r.second;
            }
            case Exiv2::signedRational: {
                const Exiv2::Rational r = d->toRational(n);
                if (r.second == 0) return std::nullopt;
                return static_cast<double>(r.first) / r.second;
            }
            default:
                // Integer types are accepted where a rational is expected: a resolution stored as
                // the SHORT 72 gives 72.0.
                return static_cast<double>(d->toLong(n));
        }
    }

    // Value `n` as an unsigned 32-bit number, under the same null and count rules as rational().
    // Zero is a value here, not an absence, so callers for whom 0 means nothing have to test for
    // it themselves.
    static std::optional<quint32> unsignedValue(const Exiv2::Exifdatum *d, long n = 0) {
        if (!d || n >= d->count()) return std::nullopt;
        // Narrowing to 32 bits first makes both spellings of "all bits set" equal to kAbsent:
        // 4294967295 from an unsigned tag and -1 from a signed one.
        const auto value = static_cast<quint32>(d->toLong(n));
        if (value == kAbsent) return std::nullopt;
        return value;
    }

    // Four bytes ("0230") packed big-end first into one number, as versions are kept.
    static std::optional<quint32> packedVersion(const Exiv2::Exifdatum *d) {
        // Fewer than four values make no version; of a longer datum the first four are used.
        if (!d || d->count() < 4) return std::nullopt;
        quint32 value = 0;
        // The text "0230" holds the bytes 0x30 0x32 0x33 0x30 and gives 0x30323330, which is
        // 808596272. The GPS version bytes 2, 3, 0, 0 give 0x02030000, which is 33751040. The mask
        // keeps a wider or negative element from spilling into the bytes already packed.
        for (long i = 0; i < 4; ++i)
            value = (value << 8) | (static_cast<quint32>(d->toLong(i)) & 0xff);
        return value;
    }

    // The datum as trimmed UTF-8 text; empty when the datum is null or holds nothing but white
    // space, which putText() then leaves out.
    static QString text(const Exiv2::Exifdatum *d) {
        if (!d) return {};
        std::string value;
        // BYTE data needs its own path because toString() would print it as a list of numbers:
        // "A1" would become "65 49".
        if (d->typeId() == Exiv2::unsignedByte) {
            // BYTE texts (OriginalRawFileName) end with a NUL.
            for (long i = 0; i < d->count(); ++i) {
                const char c = static_cast<char>(d->toLong(i));
                if (c == '\0') break;
                value += c;
            }
        } else if (const auto *comment = dynamic_cast<const Exiv2::CommentValue *>(&d->value())) {
            // comment() gives the user comment alone, whereas toString() could put a charset="..."
            // prefix in front of it.
            value = comment->comment();
        } else {
            value = d->toString();
        }
        // Going through c_str() ends the text at the first NUL, so padding or bytes after a
        // terminator do not reach the dictionary.
        return QString::fromUtf8(value.c_str()).trimmed();
    }

    // "YYYY:MM:DD hh:mm:ss" of a valid date (also read with other separators), else empty.
    static QString date(const Exiv2::Exifdatum *d) {
        const QString value = text(d);
        // The time fields start at zero because the scan may stop before filling them.
        int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
        const QByteArray bytes = value.toLatin1();
        // Suppressed separators are not counted by sscanf, so 3 means that year, month and day
        // were read. "2021-06-05" becomes "2021:06:05 00:00:00", and "2021-06-05T07:08" becomes
        // "2021:06:05 07:08:00".
        if (std::sscanf(bytes.constData(), "%d%*[:-]%d%*[:-]%d%*[ T]%d:%d:%d", &year, &month, &day,
                        &hour, &minute, &second) < 3) {
            return {};
        }
        // This also drops the placeholder "0000:00:00 00:00:00", which scans without trouble but
        // has year 0.
        if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
            hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) {
            return {};
        }
        // Zero padding and fixed separators bring the accepted spellings to one form. The range
        // check above keeps each field within its width.
        return QString::asprintf("%04d:%02d:%02d %02d:%02d:%02d", year, month, day, hour, minute,
                                 second);
    }

    // The XMP property of `key`, or null when absent. There is no count check as in datum(), so a
    // property that is present but empty is returned and callers drop its empty text.
    const Exiv2::Xmpdatum *xmp(const char *key) const {
        const auto it = m_xmp.findKey(Exiv2::XmpKey(key));
        return it == m_xmp.end() ? nullptr : &*it;
    }

private:
    // Turns the exception for an unknown tag name into a key that finds nothing. If it escaped,
    // one unknown name would end copyRawImageProperties() early and lose the dictionaries still to
    // come.
    static Exiv2::ExifKey exifKey(const std::string &key) {
        try {
            return Exiv2::ExifKey(key);
        } catch (const Exiv2::AnyError &) {
            return Exiv2::ExifKey(0xffff, "Image");  // a tag no file of ours carries
        }
    }

    const Exiv2::ExifData &m_exif;
    const Exiv2::XmpData &m_xmp;
};

// Inserts nothing when there is no usable value, so a key in the map means that the file really
// carried the value. The other put helpers keep the same rule.
void putRational(QVariantMap *map, const QString &key, const Exiv2::Exifdatum *d) {
    if (const auto value = MetadataReader::rational(d)) map->insert(key, *value);
}

void putUnsigned(QVariantMap *map, const QString &key, const Exiv2::Exifdatum *d) {
    // Widened to qint64, so values above 2147483647 stay positive in the variant.
    if (const auto value = MetadataReader::unsignedValue(d)) map->insert(key, qint64{*value});
}

void putText(QVariantMap *map, const QString &key, const QString &value) {
    if (!value.isEmpty()) map->insert(key, value);
}

// Builds the EXIF dictionary tag by tag, with each lookup trying the EXIF directory and then IFD
// 0. Which helper a tag gets decides its type in the map: putRational() stores a double,
// putUnsigned() a qint64. Absent tags leave no key, and a file without EXIF data gives an empty
// map.
QVariantMap copyRawExifProperties(const MetadataReader &m) {
    QVariantMap exif;
    const auto tag = [&](const char *name) { return m.exifTag(name); };
    putRational(&exif, kKTImagePropertyExifExposureTime, tag("ExposureTime"));
    putRational(&exif, kKTImagePropertyExifFNumber, tag("FNumber"));
    putUnsigned(&exif, kKTImagePropertyExifExposureProgram, tag("ExposureProgram"));
    if (const Exiv2::Exifdatum *iso = tag("ISOSpeedRatings")) {
        QVariantList ratings;
        // At most three ratings are taken, and zeros are dropped: the stored values 100, 0 give
        // the list [100].
        for (long i = 0; i < std::min(iso->count(), 3L); ++i) {
            const auto rating = MetadataReader::unsignedValue(iso, i);
            if (rating && *rating != 0) ratings.append(qint64{*rating});
        }
        // The key is left out rather than given an empty list when no rating remains.
        if (!ratings.isEmpty()) exif.insert(kKTImagePropertyExifISOSpeedRatings, ratings);
    }
    if (const auto version = MetadataReader::packedVersion(tag("ExifVersion"))) {
        exif.insert(kKTImagePropertyExifVersion, qint64{*version});
    }
    putText(&exif, kKTImagePropertyExifDateTimeOriginal,
            MetadataReader::date(tag("DateTimeOriginal")));
    putText(&exif, kKTImagePropertyExifDateTimeDigitized,
            MetadataReader::date(tag("DateTimeDigitized")));
    putRational(&exif, kKTImagePropertyExifShutterSpeedValue, tag("ShutterSpeedValue"));
    putRational(&exif, kKTImagePropertyExifApertureValue, tag("ApertureValue"));
    putRational(&exif, kKTImagePropertyExifBrightnessValue, tag("BrightnessValue"));
    putRational(&exif, kKTImagePropertyExifExposureBiasValue, tag("ExposureBiasValue"));
    putRational(&exif, kKTImagePropertyExifMaxApertureValue, tag("MaxApertureValue"));
    putUnsigned(&exif, kKTImagePropertyExifMeteringMode, tag("MeteringMode"));
    putUnsigned(&exif, kKTImagePropertyExifLightSource, tag("LightSource"));
    // Zero passes putUnsigned(), so "flash did not fire" is recorded and differs from a file
    // without the tag.
    putUnsigned(&exif, kKTImagePropertyExifFlash, tag("Flash"));
    putRational(&exif, kKTImagePropertyExifFocalLength, tag("FocalLength"));
    putText(&exif, kKTImagePropertyExifUserComment, MetadataReader::text(tag("UserComment")));
    if (const auto version = MetadataReader::packedVersion(tag("FlashpixVersion"))) {
        exif.insert(kKTImagePropertyExifFlashPixVersion, qint64{*version});
    }
    putUnsigned(&exif, kKTImagePropertyExifColorSpace, tag("ColorSpace"));
    putUnsigned(&exif, kKTImagePropertyExifPixelXDimension, tag("PixelXDimension"));
    putUnsigned(&exif, kKTImagePropertyExifPixelYDimension, tag("PixelYDimension"));
    putRational(&exif, kKTImagePropertyExifFocalPlaneXResolution, tag("FocalPlaneXResolution"));
    putRational(&exif, kKTImagePropertyExifFocalPlaneYResolution, tag("FocalPlaneYResolution"));
    // Written out instead of using putUnsigned() because a unit of 0 must be dropped here, and
    // putUnsigned() would store it.
    if (const auto unit = MetadataReader::unsignedValue(tag("FocalPlaneResolutionUnit"));
        unit && *unit != 0) {
        exif.insert(kKTImagePropertyExifFocalPlaneResolutionUnit, qint64{*unit});
    }
    putRational(&exif, kKTImagePropertyExifExposureIndex, tag("ExposureIndex"));
    putUnsigned(&exif, kKTImagePropertyExifSensingMethod, tag("SensingMethod"));
    // FileSource and SceneType are stored as a single byte of type UNDEFINED, which reads as a
    // plain number.
    putUnsigned(&exif, kKTImagePropertyExifFileSource, tag("FileSource"));
    putUnsigned(&exif, kKTImagePropertyExifSceneType, tag("SceneType"));
    putUnsigned(&exif, kKTImagePropertyExifCustomRendered, tag("CustomRendered"));
    putUnsigned(&exif, kKTImagePropertyExifExposureMode, tag("ExposureMode"));
    putUnsigned(&exif, kKTImagePropertyExifWhiteBalance, tag("WhiteBalance"));
    putRational(&exif, kKTImagePropertyExifDigitalZoomRatio, tag("DigitalZoomRatio"));
    putUnsigned(&exif, kKTImagePropertyExifFocalLenIn35mmFilm, tag("FocalLengthIn35mmFilm"));
    putUnsigned(&exif, kKTImagePropertyExifSceneCaptureType, tag("SceneCaptureType"));
    putUnsigned(&exif, kKTImagePropertyExifGainControl, tag("GainControl"));
    putUnsigned(&exif, kKTImagePropertyExifContrast, tag("Contrast"));
    putUnsigned(&exif, kKTImagePropertyExifSaturation, tag("Saturation"));
    putUnsigned(&exif, kKTImagePropertyExifSharpness, tag("Sharpness"));
    putRational(&exif, kKTImagePropertyExifGamma, tag("Gamma"));
    return exif;
}

// Absent and blank properties both give an empty string, so putText() and the rating parser need
// no check of their own.
QString xmpText(const MetadataReader &m, const char *key) {
    const Exiv2::Xmpdatum *d = m.xmp(key);
    return d ? QString::fromStdString(d->toString()).trimmed() : QString();
}

// These two values come from XMP, not EXIF; the map is empty when the file has neither.
QVariantMap copyRawExifAuxProperties(const MetadataReader &m) {
    QVariantMap aux;
    putText(&aux, kKTImagePropertyExifAuxLensModel, xmpText(m, "Xmp.aux.Lens"));
    putText(&aux, kKTImagePropertyExifAuxFirmware, xmpText(m, "Xmp.aux.Firmware"));
    return aux;
}

// Degrees + minutes / 60 + seconds / 3600 with its reference, when all are there.
void putCoordinate(QVariantMap *gps, const MetadataReader &m, const char *name, const QString &key,
                   const QString &refKey) {
    // For "Latitude" this reads Exif.GPSInfo.GPSLatitude, and below it
    // Exif.GPSInfo.GPSLatitudeRef. datum() is used rather than exifTag() because the tags live in
    // the GPS group.
    const Exiv2::Exifdatum *value = m.datum(std::string("Exif.GPSInfo.GPS") + name);
    const QString ref =
        MetadataReader::text(m.datum(std::string("Exif.GPSInfo.GPS") + name + "Ref"));
    const auto degrees = MetadataReader::rational(value, 0);
    const auto minutes = MetadataReader::rational(value, 1);
    const auto seconds = MetadataReader::rational(value, 2);
    // Value and reference go in together or not at all, since a coordinate without its hemisphere
    // is ambiguous.
    if (!degrees || !minutes || !seconds || ref.isEmpty()) return;
    // 48, 51, 30 gives 48 + 0.85 + 0.00833 = 48.85833. The reference does not change the sign:
    // south and west show only in the reference key.
    gps->insert(key, *degrees + *minutes / 60.0 + *seconds / 3600.0);
    gps->insert(refKey, ref);
}

QVariantMap copyRawGPSProperties(const MetadataReader &m) {
    QVariantMap gps;
    // A version of four zero bytes packs to 0 and is treated as absent.
    if (const auto version = MetadataReader::packedVersion(m.datum("Exif.GPSInfo.GPSVersionID"));
        version && *version != 0) {
        gps.insert(kKTImagePropertyGPSVersion, qint64{*version});
    }
    putCoordinate(&gps, m, "Latitude", kKTImagePropertyGPSLatitude, kKTImagePropertyGPSLatitudeRef);
    putCoordinate(&gps, m, "Longitude", kKTImagePropertyGPSLongitude,
                  kKTImagePropertyGPSLongitudeRef);
    // The reference is looked at only when there is an altitude to qualify. Its value 0, above sea
    // level, is stored like any other.
    if (const auto altitude = MetadataReader::rational(m.datum("Exif.GPSInfo.GPSAltitude"))) {
        gps.insert(kKTImagePropertyGPSAltitude, *altitude);
        putUnsigned(&gps, kKTImagePropertyGPSAltitudeRef, m.datum("Exif.GPSInfo.GPSAltitudeRef"));
    }
    return gps;
}

// Fills the IPTC keys from XMP properties, the star rating and the keywords; no IPTC record is
// read.
QVariantMap copyRawIPTCProperties(const MetadataReader &m) {
    QVariantMap iptc;
    bool isNumber = false;
    const double rating = xmpText(m, "Xmp.xmp.Rating").toDouble(&isNumber);
    if (isNumber && rating >= 1 && rating <= 5 && rating == std::trunc(rating)) {
        iptc.insert(kKTImagePropertyIPTCStarRating, static_cast<int>(rating));
    }
    if (const Exiv2::Xmpdatum *keywords = m.xmp("Xmp.xmp.Keywords")) {
        QVariantList list;
        // Keywords are read one array element at a time, which keeps their order and leaves a
        // comma inside a keyword intact. Blank ones are skipped.
        for (long i = 0; i < keywords->count(); ++i) {
            const QString keyword = QString::fromStdString(keywords->toString(i)).trimmed();
            if (!keyword.isEmpty()) list.append(keyword);
        }
        if (!list.isEmpty()) iptc.insert(kKTImagePropertyIPTCKeywords, list);
    }
    return iptc;
}

// Combines two directories: descriptive texts, the date and the orientation come from IFD 0, while
// resolution, compression and photometric interpretation come from the main image's own IFD, which
// in a DNG is often a sub-IFD.
QVariantMap copyRawTIFFProperties(const MetadataReader &m, const ktrawimage::DNGStructure &s) {
    QVariantMap tiff;
    putText(&tiff, kKTImagePropertyTIFFDocumentName,
            MetadataReader::text(m.datum("Exif.Image.OriginalRawFileName")));
    if (!s.ifds.empty()) {
        // Left out when the tag is absent, unlike the top-level orientation in
        // putImageProperties(), which falls back to 1.
        putUnsigned(&tiff, kKTImagePropertyTIFFOrientation, m.datum("Exif.Image.Orientation"));
    }
    if (const ktrawimage::Ifd *main = s.main()) {
        // For a main image in the group "SubImage1" the keys become "Exif.SubImage1.XResolution"
        // and so on.
        const std::string prefix = "Exif." + main->group + ".";
        if (const auto x = MetadataReader::rational(m.datum(prefix + "XResolution"))) {
            // The fraction is cut off, not rounded: 300.7 is stored as 300.
            tiff.insert(kKTImagePropertyTIFFXResolution, static_cast<qint64>(std::trunc(*x)));
        }
        if (const auto y = MetadataReader::rational(m.datum(prefix + "YResolution"))) {
            tiff.insert(kKTImagePropertyTIFFYResolution, static_cast<qint64>(std::trunc(*y)));
        }
        putUnsigned(&tiff, kKTImagePropertyTIFFResolutionUnit, m.datum(prefix + "ResolutionUnit"));
        putUnsigned(&tiff, kKTImagePropertyTIFFCompression, m.datum(prefix + "Compression"));
        putUnsigned(&tiff, kKTImagePropertyTIFFPhotometricInterpretation,
                    m.datum(prefix + "PhotometricInterpretation"));
    }
    putText(&tiff, kKTImagePropertyTIFFDateTime,
            MetadataReader::date(m.datum("Exif.Image.DateTime")));
    putText(&tiff, kKTImagePropertyTIFFArtist, MetadataReader::text(m.datum("Exif.Image.Artist")));
    putText(&tiff, kKTImagePropertyTIFFCopyright,
            MetadataReader::text(m.datum("Exif.Image.Copyright")));
    putText(&tiff, kKTImagePropertyTIFFImageDescription,
            MetadataReader::text(m.datum("Exif.Image.ImageDescription")));
    putText(&tiff, kKTImagePropertyTIFFMake, MetadataReader::text(m.datum("Exif.Image.Make")));
    putText(&tiff, kKTImagePropertyTIFFModel, MetadataReader::text(m.datum("Exif.Image.Model")));
    putText(&tiff, kKTImagePropertyTIFFSoftware,
            MetadataReader::text(m.datum("Exif.Image.Software")));
    return tiff;
}

// The top-level properties of the main image: its size after the default crop and scale, its
// colour model, profile, orientation, depth and resolution.
void putImageProperties(QVariantMap *properties, const MetadataReader &m,
                        const ktrawimage::DNGStructure &s, int colourCount) {
    // Rounded to a whole unsigned 32-bit number; 0 when negative.
    const auto rounded = [](double value) {
        // The clamp has to come before the cast, because converting a double too large for the
        // integer type is undefined.
        return value <= 0 ? qint64{0}
                          : static_cast<qint64>(std::min(std::round(value), 4294967295.0));
    };
    if (const ktrawimage::Ifd *main = s.main()) {
        const std::string prefix = "Exif." + main->group + ".";
        const Exiv2::Exifdatum *scale = m.datum(prefix + "DefaultScale");
        // A missing or unusable scale counts as 1, so the crop size is used as it is. A crop width
        // of 4000 with a scale of 1.5 gives 6000.
        const double scaleX = MetadataReader::rational(scale, 0).value_or(1.0);
        const double scaleY = MetadataReader::rational(scale, 1).value_or(1.0);
        properties->insert(kKTImagePropertyPixelWidth, rounded(main->defaultCropWidth * scaleX));
        properties->insert(kKTImagePropertyPixelHeight, rounded(main->defaultCropHeight * scaleY));
        // LibRaw's colour count decides this, not the photometric tag; every count other than 1 is
        // reported as RGB.
        properties->insert(kKTImagePropertyColorModel, colourCount == 1
                                                           ? kKTImagePropertyColorModelGray
                                                           : kKTImagePropertyColorModelRGB);
    }
    putText(properties, kKTImagePropertyProfileName,
            MetadataReader::text(m.datum("Exif.Image.ProfileName")));
    if (!s.ifds.empty()) {
        const auto orientation = MetadataReader::unsignedValue(m.datum("Exif.Image.Orientation"));
        // Orientation 1, already upright, stands in for a missing tag, so this key is present
        // whenever the file has at least one IFD.
        properties->insert(kKTImagePropertyOrientation, qint64{orientation.value_or(1)});
    }
    if (const ktrawimage::Ifd *main = s.main()) {
        const std::string prefix = "Exif." + main->group + ".";
        // Only the first sample's depth is read: 16, 16, 16 gives 16.
        const auto depth = MetadataReader::unsignedValue(m.datum(prefix + "BitsPerSample"));
        if (depth && *depth != 0) properties->insert(kKTImagePropertyDepth, qint64{*depth});
        // SampleFormat 3 is IEEE floating point in TIFF. An absent tag compares unequal, and the
        // key is then left out, not set to false.
        if (MetadataReader::unsignedValue(m.datum(prefix + "SampleFormat")) == 3u) {
            properties->insert(kKTImagePropertyIsFloat, true);
        }
        // Same tags and truncation as in copyRawTIFFProperties(), so the two places agree.
        if (const auto x = MetadataReader::rational(m.datum(prefix + "XResolution"))) {
            properties->insert(kKTImagePropertyDPIWidth, static_cast<qint64>(std::trunc(*x)));
        }
        if (const auto y = MetadataReader::rational(m.datum(prefix + "YResolution"))) {
            properties->insert(kKTImagePropertyDPIHeight, static_cast<qint64>(std::trunc(*y)));
        }
    }
}

}  // namespace

// LibRaw first decides whether the file is a DNG and supplies the colour count; exiv2 then reads
// the metadata from which the top-level keys and the five nested dictionaries are built.
// Exceptions are logged and do not leave the function.
QVariantMap copyRawImageProperties(const QString &path) {
    if (path.isEmpty()) return {};
    // Declared outside the try block so that keys inserted before an exception are still returned.
    QVariantMap properties;
    try {
        initializeExiv2();
        const std::unique_ptr<LibRaw> raw = ktrawimage::openDNG(path);
        if (!raw) return {};
        const int colourCount = raw->imgdata.idata.colors;
        const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();

        // The first insertion comes after readMetadata(), so a file that exiv2 cannot open or
        // parse gives an empty map, which sends the caller to the general reader.
        properties.insert(kKTImagePropertyFileSize, QFileInfo(path).size());
        const ktrawimage::DNGStructure structure = ktrawimage::readDNGStructure(file->exifData());
        // The reader refers to data inside `file`, which therefore has to stay alive until the
        // last dictionary is built.
        const MetadataReader metadata(file->exifData(), file->xmpData());
        putImageProperties(&properties, metadata, structure, colourCount);
        // The nested dictionaries are inserted even when empty, so after a complete run their keys
        // are present.
        properties.insert(kKTImagePropertyExifDictionary, copyRawExifProperties(metadata));
        properties.insert(kKTImagePropertyExifAuxDictionary, copyRawExifAuxProperties(metadata));
        properties.insert(kKTImagePropertyGPSDictionary, copyRawGPSProperties(metadata));
        properties.insert(kKTImagePropertyIPTCDictionary, copyRawIPTCProperties(metadata));
        properties.insert(kKTImagePropertyTIFFDictionary,
                          copyRawTIFFProperties(metadata, structure));
    } catch (const Exiv2::AnyError &error) {
        ktrawimage::logKitError(error.code());
    } catch (...) {
        ktrawimage::logUnknownException();
    }
    return properties;
}

}  // namespace ktimaging
