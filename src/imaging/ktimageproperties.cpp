/*
 * Gathers what can be told about an image file without drawing it (size, resolution, depth, colour
 * model, profile name and the Exif, TIFF, GPS and IPTC values) into one QVariantMap.
 * copyImagePropertiesFromURL drives the work: the tagged metadata is read first, the image header
 * second, and a PDF's page size is tried only when those two give nothing. Tags travel from
 * exiv2's containers through sorted indexes and static mapping tables into sub-dictionaries, and
 * tags without a usable value are left out. Whether the file counts as an image is decided from
 * the size and the tags before file size and header facts are added, so that order matters.
 * Exceptions thrown while reading the tags are caught in that one function; a file that proves
 * unreadable ends as a log line, a KTError and an empty map.
 */
#include "imaging/ktimageproperties.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <exiv2/exiv2.hpp>

#include "foundation/ktregularfile.h"
#include "imaging/ktexiv2_p.h"
#include "imaging/ktheifmetadata_p.h"
#include "imaging/ktimagedecoders_p.h"
#include "imaging/ktimageheader_p.h"
#include "imaging/ktimagesource.h"
#include "imaging/ktrawimage.h"
#include "platform/ktlogging.h"

namespace ktimaging {

namespace {

// Selects the conversion in variantOf, and with it the QVariant type a reader of the dictionary
// gets: qint64, double, QString or QVariantList.
enum class Kind { Integer, Real, Text, IntegerList };

// One row of a tag table. The dictionary key is held by address, so building a table does not read
// the QString constants, which may not be constructed yet during static initialization.
struct TagMapping {
    const char *exiv2Key;
    const QString *key;
    Kind kind;
};

// The value as text without trailing padding: "NIKON  " followed by a NUL becomes "NIKON". Leading
// blanks stay. A field of nothing but padding comes out empty, which the callers treat as an
// absent tag.
QString textOf(const Exiv2::Value &value) {
    // Cameras pad fixed-size text fields with blanks or NULs.
    QString text = QString::fromStdString(value.toString());
    while (!text.isEmpty() && (text.back().isSpace() || text.back() == QChar(0))) text.chop(1);
    return text;
}

// The value of one tag in the dictionary's type, or an invalid QVariant when the tag holds
// nothing usable (no component, a zero denominator, an empty text).
QVariant variantOf(const Exiv2::Value &value, Kind kind) {
    // Integer and Real read component 0 below, so a value without components has to leave here.
    if (value.count() <= 0) return {};
    switch (kind) {
        case Kind::Integer:
            // Further components, if there are any, are ignored.
            return QVariant::fromValue(static_cast<qint64>(value.toLong(0)));
        case Kind::Real: {
            const Exiv2::Rational rational = value.toRational(0);
            // As doubles the division would give infinity or NaN instead of failing, so the tag is
            // dropped. A usable 1/250 becomes 0.004.
            if (rational.second == 0) return {};
            return double(rational.first) / double(rational.second);
        }
        case Kind::Text: {
            const QString text = textOf(value);
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
        // A list even for a single component: an ISO value of 200 is stored as a list holding 200,
        // so readers need not tell two shapes apart.
        case Kind::IntegerList: {
            QVariantList list;
            for (long i = 0; i < value.count(); ++i)
                list.append(QVariant::fromValue(static_cast<qint64>(value.toLong(i))));
            return list;
        }
    }
    // Not reached for the four kinds, which all return above.
    return {};
}

// The data of one exiv2 container by key. exiv2's own findKey builds a key object (a search of
// its tag tables) and compares every entry's key text, which made up most of a read; this
// index asks each entry for its key once and finds keys by binary search.
template <typename Container, typename Datum>
class MetadataIndex {
public:
    // Stores pointers to the container's own data, so the container must outlive the index and
    // must not be changed while the index is in use.
    explicit MetadataIndex(const Container &container) {
        m_entries.reserve(container.count());
        for (const Datum &datum : container) m_entries.emplace_back(datum.key(), &datum);
        // Stable, so that the first of equal keys is found, as findKey would.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const Entry &a, const Entry &b) { return a.first < b.first; });
    }

    // The first datum with the key, or null.
    const Datum *find(std::string_view key) const {
        // lower_bound stops at the first entry that is not less than the key. That may be a
        // greater key or the end, hence the equality test before the entry is used.
        const auto it = std::lower_bound(
            m_entries.begin(), m_entries.end(), key,
            [](const Entry &entry, std::string_view wanted) { return entry.first < wanted; });
        if (it == m_entries.end() || it->first != key) return nullptr;
        return it->second;
    }

private:
    using Entry = std::pair<std::string, const Datum *>;
    // Sorted by key from the constructor on and not changed afterwards, which the binary search
    // relies on. The key texts are owned here, the data are not.
    std::vector<Entry> m_entries;
};

using ExifIndex = MetadataIndex<Exiv2::ExifData, Exiv2::Exifdatum>;
using XmpIndex = MetadataIndex<Exiv2::XmpData, Exiv2::Xmpdatum>;
using IptcIndex = MetadataIndex<Exiv2::IptcData, Exiv2::Iptcdatum>;

// Fills `out` from one table. A tag that is missing or has no usable value leaves no entry, so a
// key in the dictionary means that a value was found.
void copyTags(const ExifIndex &exif, const TagMapping *mappings, size_t count, QVariantMap &out) {
    for (size_t i = 0; i < count; ++i) {
        const Exiv2::Exifdatum *datum = exif.find(mappings[i].exiv2Key);
        if (!datum) continue;
        const QVariant value = variantOf(datum->value(), mappings[i].kind);
        if (value.isValid()) out.insert(*mappings[i].key, value);
    }
}

// Kind follows the value wanted in the dictionary: rationals become doubles, codes and counts
// integers, and dates stay the text the camera wrote, unparsed. ISOSpeedRatings is the one list.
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

// These are the values as the file stores them. XResolution and YResolution stay in the file's own
// unit here, while insertExifResolution derives the dots per inch; Orientation stays the tag's
// number even for HEIF files, where the top-level orientation is set to 1.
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

// Latitude and longitude are absent because each is made of three rationals and goes through
// degreesOf. The Ref entries are kept apart: neither the coordinates nor the altitude get a sign
// from them.
const TagMapping kGPSTags[] = {
    {"Exif.GPSInfo.GPSLatitudeRef", &kKTImagePropertyGPSLatitudeRef, Kind::Text},
    {"Exif.GPSInfo.GPSLongitudeRef", &kKTImagePropertyGPSLongitudeRef, Kind::Text},
    {"Exif.GPSInfo.GPSAltitude", &kKTImagePropertyGPSAltitude, Kind::Real},
    {"Exif.GPSInfo.GPSAltitudeRef", &kKTImagePropertyGPSAltitudeRef, Kind::Integer},
    {"Exif.GPSInfo.GPSDateStamp", &kKTImagePropertyGPSDateStamp, Kind::Text},
};

// Degrees, minutes and seconds as three rationals, turned into degrees; nothing when a part is
// missing or has a zero denominator.
QVariant degreesOf(const ExifIndex &exif, const char *key) {
    // With 48/1, 30/1 and 36/1 the sum is 48 + 30/60 + 36/3600 = 48.51. The result carries no
    // hemisphere, so a reader has to combine it with the matching Ref entry.
    const Exiv2::Exifdatum *it = exif.find(key);
    if (!it || it->count() < 3) return {};
    double degrees = 0;
    double unit = 1;
    // `unit` runs through 1, 60 and 3600, the divisors for degrees, minutes and seconds.
    for (long i = 0; i < 3; ++i, unit *= 60) {
        const Exiv2::Rational part = it->value().toRational(i);
        // One unusable part discards the whole coordinate, since a sum without it would name
        // another place.
        if (part.second == 0) return {};
        degrees += double(part.first) / double(part.second) / unit;
    }
    return degrees;
}

// The order of the keys is their priority. A tag that is present but blank does not end the
// search; the next key is tried. Gives an invalid QVariant when no key has text.
QVariant firstText(const ExifIndex &exif, const XmpIndex &xmp,
                   std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        const Exiv2::Metadatum *datum = nullptr;
        // The prefix picks the index. Anything not starting with "Xmp." is looked up among the
        // Exif tags, so an IPTC key would find nothing here.
        if (key.starts_with("Xmp."))
            datum = xmp.find(key);
        else
            datum = exif.find(key);
        if (!datum) continue;
        const QString text = textOf(datum->value());
        if (!text.isEmpty()) return text;
    }
    return {};
}

void insertIfValid(QVariantMap &map, const QString &key, const QVariant &value) {
    if (value.isValid()) map.insert(key, value);
}

// The XMP aux values go first and the camera's Exif tags are the fallback: a file with both
// Xmp.aux.Lens and Exif.Photo.LensModel reports the XMP text. The serial number has no fallback
// here; the Exif body serial number appears in the Exif dictionary instead.
QVariantMap exifAuxDictionary(const ExifIndex &exif, const XmpIndex &xmp) {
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

// Takes the IPTC container itself and not just an index, because keywords are stored as repeated
// entries with the same key and an index lookup gives only the first of them.
QVariantMap iptcDictionary(const Exiv2::IptcData &iptc, const XmpIndex &xmp) {
    QVariantMap out;
    const IptcIndex iptcIndex(iptc);
    QVariantList keywords;
    for (const Exiv2::Iptcdatum &datum : iptc) {
        if (datum.key() != "Iptc.Application2.Keywords") continue;
        const QString keyword = textOf(datum.value());
        if (!keyword.isEmpty()) keywords.append(keyword);
    }
    // XMP subjects stand in only when IPTC gave no keyword at all. The two lists are not merged,
    // so a keyword stored in both places is not doubled.
    if (keywords.isEmpty()) {
        if (const Exiv2::Xmpdatum *subject = xmp.find("Xmp.dc.subject")) {
            for (long i = 0; i < subject->count(); ++i) {
                const QString keyword = QString::fromStdString(subject->toString(i)).trimmed();
                if (!keyword.isEmpty()) keywords.append(keyword);
            }
        }
    }
    if (!keywords.isEmpty()) out.insert(kKTImagePropertyIPTCKeywords, keywords);

    if (const Exiv2::Xmpdatum *rating = xmp.find("Xmp.xmp.Rating")) {
        // XMP ratings are texts; "-1" means rejected and some writers store "3.0".
        bool ok = false;
        const double stars = textOf(rating->value()).toDouble(&ok);
        if (ok && std::isfinite(stars) && std::abs(stars) < 1e9)
            out.insert(kKTImagePropertyIPTCStarRating, static_cast<qint64>(stars));
    }

    // Fields reported as a single text. If one is repeated in the file, for instance several
    // bylines, the first is used.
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
        const Exiv2::Iptcdatum *it = iptcIndex.find(text.exiv2Key);
        if (!it) continue;
        const QString value = textOf(it->value());
        if (!value.isEmpty()) out.insert(*text.key, value);
    }
    return out;
}

// Resolution in dots per inch from the TIFF resolution tags (unit 2 inch, 3 centimetre,
// absent means inch).
bool insertExifResolution(const ExifIndex &exif, QVariantMap &out) {
    const Exiv2::Exifdatum *x = exif.find("Exif.Image.XResolution");
    const Exiv2::Exifdatum *y = exif.find("Exif.Image.YResolution");
    // Both directions or none: `out` is left untouched whenever this function returns false, so
    // the caller may test for the width alone.
    if (!x || !y) return false;
    const QVariant xValue = variantOf(x->value(), Kind::Real);
    const QVariant yValue = variantOf(y->value(), Kind::Real);
    if (!xValue.isValid() || !yValue.isValid()) return false;
    double scale = 1;
    const Exiv2::Exifdatum *unit = exif.find("Exif.Image.ResolutionUnit");
    if (unit && unit->count() > 0) {
        const long code = unit->toLong(0);
        // 118 dots per centimetre become 118 × 2.54 = 299.72 dots per inch. A code other than 2
        // and 3 gives no physical size, so nothing is inserted and the header's density can be
        // used later.
        if (code == 3)
            scale = 2.54;
        else if (code != 2)
            return false;
    }
    out.insert(kKTImagePropertyDPIWidth, xValue.toDouble() * scale);
    out.insert(kKTImagePropertyDPIHeight, yValue.toDouble() * scale);
    return true;
}

// The Exif tag wins; XMP is asked only when that tag is missing or has no component. With neither,
// the key stays absent and no upright default is written.
void insertOrientation(const ExifIndex &exif, const XmpIndex &xmp, QVariantMap &out) {
    const Exiv2::Exifdatum *it = exif.find("Exif.Image.Orientation");
    if (it && it->count() > 0) {
        out.insert(kKTImagePropertyOrientation, static_cast<qint64>(it->toLong(0)));
        return;
    }
    const Exiv2::Xmpdatum *xmpIt = xmp.find("Xmp.tiff.Orientation");
    if (xmpIt && xmpIt->count() > 0)
        out.insert(kKTImagePropertyOrientation, static_cast<qint64>(xmpIt->toLong(0)));
}

// What the metadata readers found besides the dictionaries.
struct TaggedMetadata {
    // Makes the caller scan the JPEG header and prefer exiv2's pixel size, and makes a size
    // compulsory for the file to count as readable.
    bool isJPEG = false;
    // Makes the caller use `header` below and not open the file for another header scan.
    bool isHEIF = false;
    KTImageHeader header;  // Filled for HEIF files, whose header libheif has read already.
    QSize pixelSize;       // The reader's idea of the size; for a JPEG its frame header.
    // The raw profile bytes, empty when the file has none; the caller parses them for the colour
    // model and the profile name.
    QByteArray iccProfile;
};

// The sub-dictionaries, the resolution and the orientation of the tags.
void insertDictionaries(const Exiv2::ExifData &exifData, const Exiv2::XmpData &xmpData,
                        const Exiv2::IptcData &iptc, QVariantMap &out) {
    // Both indexes point into the parameters and are shared by all lookups below, so each
    // container is sorted once per file.
    const ExifIndex exif(exifData);
    const XmpIndex xmp(xmpData);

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

    // Empty dictionaries are left out. Besides keeping the result small, this leaves `out` empty
    // for a file without tags, which is how copyImagePropertiesFromURL tells that there were none.
    if (!exifDictionary.isEmpty()) out.insert(kKTImagePropertyExifDictionary, exifDictionary);
    if (!tiffDictionary.isEmpty()) out.insert(kKTImagePropertyTIFFDictionary, tiffDictionary);
    if (!gpsDictionary.isEmpty()) out.insert(kKTImagePropertyGPSDictionary, gpsDictionary);
    if (!auxDictionary.isEmpty()) out.insert(kKTImagePropertyExifAuxDictionary, auxDictionary);
    if (!iptcValues.isEmpty()) out.insert(kKTImagePropertyIPTCDictionary, iptcValues);

    insertExifResolution(exif, out);
    insertOrientation(exif, xmp, out);
}

// A HEIF file: libheif has found the blocks, exiv2 parses them.
TaggedMetadata heifTaggedMetadata(const KTHEIFMetadata &heif, QVariantMap &out) {
    Exiv2::ExifData exif;
    if (!heif.exif.isEmpty())
        Exiv2::ExifParser::decode(exif, reinterpret_cast<const Exiv2::byte *>(heif.exif.data()),
                                  uint32_t(heif.exif.size()));
    Exiv2::XmpData xmp;
    if (!heif.xmp.isEmpty()) Exiv2::XmpParser::decode(xmp, heif.xmp.toStdString());
    // No IPTC block is passed for HEIF, so keywords can come only from the XMP subjects. This call
    // has to precede the insertion below, because it may write the Exif or XMP orientation under
    // the same key.
    insertDictionaries(exif, xmp, Exiv2::IptcData(), out);
    // libheif reports the size with the file's rotation and mirroring applied, and so does
    // every HEIF decoder; an Exif orientation in such files is informational only.
    out.insert(kKTImagePropertyOrientation, qint64(1));

    TaggedMetadata result;
    result.isHEIF = true;
    result.pixelSize = heif.pixelSize;
    result.iccProfile = heif.iccProfile;
    result.header.pixelSize = heif.pixelSize;
    result.header.depth = heif.depth;
    result.header.hasAlpha = heif.hasAlpha;
    // Only a default: a colour model named by the ICC profile replaces it in the caller.
    result.header.colorModel = kKTImagePropertyColorModelRGB;
    return result;
}

// Reads the tagged metadata into `out`. Throws exiv2's errors; a file neither exiv2 nor libheif
// knows throws too.
TaggedMetadata readTaggedMetadata(const QString &path, QVariantMap &out) {
    // The result stays at its defaults, with both flags false, if anything below throws before
    // returning.
    TaggedMetadata result;
    // exiv2 takes a path in the file system's own byte encoding, not a QString.
    const QByteArray nativePath = QFile::encodeName(path);
    Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(nativePath.toStdString());
    if (!image.get()) throw std::runtime_error("no image");
    // ISO media files: HEIF goes to libheif; what libheif cannot read (CR3) stays with exiv2.
    if (image->imageType() == Exiv2::ImageType::bmff) {
        // An empty optional is not an error: the function goes on and reads the file with exiv2
        // like other formats.
        if (std::optional<KTHEIFMetadata> heif = readHEIFMetadata(path))
            return heifTaggedMetadata(*heif, out);
    }
    result.isJPEG = image->mimeType() == "image/jpeg";
    // Has to come before the size, the profile and the tag containers are asked for, since this
    // call fills them.
    image->readMetadata();

    result.pixelSize = QSize(image->pixelWidth(), image->pixelHeight());
    if (image->iccProfileDefined()) {
        const Exiv2::DataBuf *icc = image->iccProfile();
        // QByteArray copies the bytes here. That is needed because the buffer belongs to `image`,
        // which is destroyed on return.
        result.iccProfile =
            QByteArray(reinterpret_cast<const char *>(icc->pData_), int(icc->size_));
    }
    insertDictionaries(image->exifData(), image->xmpData(), image->iptcData(), out);
    return result;
}

// Goes by the name alone, so "A.DNG" matches whatever it contains. The answer only decides whether
// the raw reader is asked first.
bool isDNGPath(const QString &path) {
    return path.endsWith(QLatin1String(".dng"), Qt::CaseInsensitive);
}

// The size of a PDF's first page, from the PDF reader's probe; nullopt for a file that is no
// PDF. Neither exiv2 nor Qt's plugins read PDFs, though the thumbnails are drawn from that page.
std::optional<QSize> pdfPixelSize(const QUrl &url, QString *failure) {
    // Three outcomes: nullopt for something other than a PDF, an empty size with `failure` set for
    // a PDF that cannot be read, and otherwise the page size.
    QFile file;
    if (!ktfoundation::openRegularFile(url.toLocalFile(), file)) return std::nullopt;
    // Eight bytes are enough to turn away other files before a full image source is created for
    // them.
    if (sniffKind(file.read(8)) != KTImageSourceKind::PDF) return std::nullopt;
    file.close();
    const auto source = KTImageSource::createWithURL(url);
    if (!source || source->kind() != KTImageSourceKind::PDF) return std::nullopt;
    // Replaces the message left by exiv2, which does not read PDFs and so says nothing useful
    // about one.
    if (source->status() != KTImageSourceStatus::Complete || source->pixelSize().isEmpty()) {
        *failure = QStringLiteral("not a readable PDF document");
        return QSize();
    }
    return source->pixelSize();
}

}  // namespace

// Gives an empty map on failure, with a log line and, through setError, an error for the caller.
// Missing details are no failure: their keys are simply absent.
QVariantMap copyImagePropertiesFromURL(const QUrl &url, KTError *error) {
    const QString path = url.toLocalFile();
    // toLocalFile gives an empty string for a URL that is not a local file, so those end here as
    // well.
    if (path.isEmpty()) {
        qCWarning(lcImaging) << "Image properties: the path is empty";
        ktplatform::setError(error, KTError::withDescription(kKTErrorDomain, 1,
                                                             QStringLiteral("The path is empty.")));
        return {};
    }
    // A FIFO or a device would block or never end in every reader below, whatever its name says.
    if (!ktfoundation::isRegularFile(path)) {
        qCWarning(lcImaging).noquote().nospace()
            << "Image properties: cannot read " << path << ": not a regular file";
        ktplatform::setError(
            error,
            KTError::withDescription(kKTErrorDomain, 1,
                                     QStringLiteral("The image properties of “%1” cannot be read.")
                                         .arg(QFileInfo(path).fileName())));
        return {};
    }
    // DNG files are asked of the raw-image reader first; when it has nothing to say, the general
    // readers below still try.
    if (isDNGPath(path)) {
        // A non-empty answer is returned as it is; none of the entries added further down, such as
        // the file size, are merged into it.
        QVariantMap raw = copyRawImageProperties(path);
        if (!raw.isEmpty()) return raw;
    }

    // Comes before the first exiv2 call in this function. The DNG branch above may return without
    // reaching it.
    initializeExiv2();
    QVariantMap properties;
    TaggedMetadata tagged;
    bool taggedRead = false;
    QString failure;
    try {
        // When this throws, the assignment does not happen: `tagged` keeps its defaults and the
        // header is then read by the general readImageHeader.
        tagged = readTaggedMetadata(path, properties);
        taggedRead = true;
    } catch (const std::exception &exception) {
        // Kept, not reported at once, because the header alone may still make the file readable.
        // It is logged only if everything else fails too.
        failure = QString::fromLocal8Bit(exception.what());
    } catch (...) {
        failure = QStringLiteral("unknown exception");
    }
    // The reader writes straight into `properties`, so an exception midway can leave some
    // dictionaries behind. Clearing them avoids returning half a set of tags.
    if (!taggedRead) properties.clear();

    // The decoder's header gives the pixel size and the colour model. For a JPEG exiv2 has read
    // the frame header already; our own scan adds what it keeps to itself (components, depth,
    // the JFIF density).
    const KTImageHeader header = tagged.isHEIF   ? tagged.header
                                 : tagged.isJPEG ? readJPEGImageHeader(path)
                                                 : readImageHeader(path);
    // The header's size is the starting point. For a JPEG, exiv2's frame size replaces it; for
    // other files, exiv2's size only fills a gap, as for a raw file whose header gives none but
    // whose tags were read with 6000 × 4000.
    QSize pixelSize = header.pixelSize;
    if (tagged.isJPEG && !tagged.pixelSize.isEmpty()) pixelSize = tagged.pixelSize;
    if (pixelSize.isEmpty() && !tagged.pixelSize.isEmpty()) pixelSize = tagged.pixelSize;

    // A file counts as an image when its header gives a size, or, for files only exiv2 knows
    // (camera raw), when it holds tagged metadata. A JPEG without a frame header is cut short or
    // broken: its tags alone are not trusted.
    const bool hasTags = taggedRead && !properties.isEmpty();
    // The PDF probe is the last resort, so ordinary images never pay for it. An unreadable PDF
    // gives an empty size, which leaves the file unreadable below.
    if (pixelSize.isEmpty() && !hasTags) {
        if (const std::optional<QSize> page = pdfPixelSize(url, &failure)) pixelSize = *page;
    }
    // A raw file with tags but no size passes; a JPEG with tags but no size does not; any file
    // with a size passes, even without tags.
    const bool readable = !pixelSize.isEmpty() || (hasTags && !tagged.isJPEG);
    if (!readable) {
        // Happens when the tags were read without an exception but neither they nor the header
        // held anything usable.
        if (failure.isEmpty()) failure = QStringLiteral("not a readable image");
        qCWarning(lcImaging).noquote().nospace()
            << "Image properties: cannot read " << path << ": " << failure;
        // The error names just the file; the full path and the reader's own message go to the log.
        ktplatform::setError(
            error,
            KTError::withDescription(kKTErrorDomain, 1,
                                     QStringLiteral("The image properties of “%1” cannot be read.")
                                         .arg(QFileInfo(path).fileName())));
        return {};
    }

    // Must stay below the computation of `hasTags`: with the file size in the map, `properties`
    // would no longer be empty and every file would seem to have tags.
    properties.insert(kKTImagePropertyFileSize, QFileInfo(path).size());
    // Absent for files accepted by their tags alone, so callers cannot count on the width and
    // height being there.
    if (!pixelSize.isEmpty()) {
        properties.insert(kKTImagePropertyPixelWidth, static_cast<qint64>(pixelSize.width()));
        properties.insert(kKTImagePropertyPixelHeight, static_cast<qint64>(pixelSize.height()));
    }
    // Resolution tags take precedence over the header's density. Testing the width is enough
    // because insertExifResolution writes both values or neither.
    if (!properties.contains(kKTImagePropertyDPIWidth) && header.dotsPerInch.isValid()) {
        properties.insert(kKTImagePropertyDPIWidth, header.dotsPerInch.width());
        properties.insert(kKTImagePropertyDPIHeight, header.dotsPerInch.height());
    }
    // A depth of 0 means the header did not give one, so the key is left out.
    if (header.depth > 0) properties.insert(kKTImagePropertyDepth, header.depth);
    // Written only when true; an absent key covers both "no alpha" and "not known".
    if (header.hasAlpha) properties.insert(kKTImagePropertyHasAlpha, true);

    // The embedded profile describes the colours more closely than the header, so its model wins.
    // The header's is used when the profile names none, for example because the file has no
    // profile.
    const KTColorProfileInfo profile = parseColorProfile(tagged.iccProfile);
    const QString colorModel =
        profile.colorModel.isEmpty() ? header.colorModel : profile.colorModel;
    if (!colorModel.isEmpty()) properties.insert(kKTImagePropertyColorModel, colorModel);
    if (!profile.description.isEmpty())
        properties.insert(kKTImagePropertyProfileName, profile.description);
    return properties;
}

}  // namespace ktimaging
