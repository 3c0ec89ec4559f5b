#pragma once

#include <algorithm>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

// The picture metadata of one image: 38 read-only values, each absent (std::nullopt) when the
// image or library does not give it. Absent is never the same as 0 or an empty text: an empty
// keyword list is present and empty.
//
// Adopted by the record of a catalog file (KTFileInfo) and by records that photo libraries keep
// of their own versions. The display texts below are computed from the 38 values, so every
// adopter shows them the same way; each text is English by default and goes through the
// "KTFileInfo" translation context. Absent values show as "---".
//
// Thread safety: the formatters only read the values; an adopter says which threads may call.
class KTFileInfoInterface {
public:
    virtual ~KTFileInfoInterface() = default;

    // The 38 values, in their fixed order (the catalog and merges rely on it).
    virtual std::optional<qint64> width() const = 0;                // Pixels.
    virtual std::optional<qint64> height() const = 0;               // Pixels.
    virtual std::optional<QDateTime> dateTimeOriginal() const = 0;  // Capture date.
    virtual std::optional<QDateTime> dateTimeDigitized() const = 0;
    virtual std::optional<qint64> rating() const = 0;       // Stars 0-5.
    virtual std::optional<double> resolutionX() const = 0;  // Dots per inch.
    virtual std::optional<double> resolutionY() const = 0;
    virtual std::optional<QString> cameraFirmware() const = 0;
    virtual std::optional<QString> cameraLensModel() const = 0;
    virtual std::optional<QString> cameraMaker() const = 0;
    virtual std::optional<QString> cameraModel() const = 0;
    virtual std::optional<QString> colorModel() const = 0;  // "RGB", "Gray", …
    virtual std::optional<qint64> colorSpace() const = 0;   // EXIF code.
    virtual std::optional<double> digitalZoomRatio() const = 0;
    virtual std::optional<QString> editingSoftware() const = 0;
    virtual std::optional<double> exposureBias() const = 0;  // EV.
    virtual std::optional<double> exposureIndex() const = 0;
    virtual std::optional<qint64> exposureMode() const = 0;     // EXIF code.
    virtual std::optional<qint64> exposureProgram() const = 0;  // EXIF code.
    virtual std::optional<double> exposureTime() const = 0;     // Seconds.
    virtual std::optional<qint64> flash() const = 0;            // EXIF bits; bit 0 fired.
    virtual std::optional<double> FNumber() const = 0;
    virtual std::optional<double> focalLength() const = 0;             // Millimetres.
    virtual std::optional<QList<double>> ISOSpeedRatings() const = 0;  // The first is shown.
    virtual std::optional<QStringList> keywords() const = 0;
    virtual std::optional<qint64> lightSource() const = 0;       // EXIF code.
    virtual std::optional<qint64> meteringMode() const = 0;      // EXIF code.
    virtual std::optional<qint64> orientation() const = 0;       // EXIF orientation 1-8.
    virtual std::optional<QString> profileName() const = 0;      // Colour profile.
    virtual std::optional<qint64> sceneCaptureType() const = 0;  // EXIF code.
    virtual std::optional<qint64> sensingMethod() const = 0;     // EXIF code.
    virtual std::optional<qint64> whiteBalance() const = 0;      // EXIF code; never shown.
    virtual std::optional<double> GPSAltitude() const = 0;       // Metres.
    virtual std::optional<qint64> GPSAltitudeRef() const = 0;    // 0 above sea level.
    virtual std::optional<double> GPSLatitude() const = 0;       // Degrees, not negative.
    virtual std::optional<QString> GPSLatitudeRef() const = 0;   // Hemisphere letter.
    virtual std::optional<double> GPSLongitude() const = 0;      // Degrees, not negative.
    virtual std::optional<QString> GPSLongitudeRef() const = 0;  // Hemisphere letter.

    // Display texts. Never empty for an absent value: "---".
    QString cameraFirmwareString() const;
    QString cameraLensModelString() const;
    QString cameraMakerString() const;
    QString cameraModelString() const;
    QString colorModelString() const;
    QString editingSoftwareString() const;
    QString profileNameString() const;
    QString colorSpaceString() const;
    QString dateTimeOriginalString() const;  // KTFileInfo::stringFromDate.
    QString dateTimeDigitizedString() const;
    QString digitalZoomRatioString() const;  // "---" also for 0 or less.
    QString exposureBiasString() const;
    QString exposureModeString() const;
    QString exposureProgramString() const;
    QString exposureString() const;  // Time and F number, e.g. "1/250 sec at f/2.8".
    QString flashFiredString() const;
    QString focalLengthString() const;
    QString ISOSpeedRatingString() const;
    QString keywordsString() const;
    QString lightSourceString() const;
    QString meteringModeString() const;
    QString orientationString() const;
    QString ratingString() const;  // That many "★"; "---" also for 0 or less.
    QString sceneCaptureTypeString() const;
    QString sensingMethodString() const;
    QString GPSAltitudeString() const;  // Needs both the altitude and its reference.
    QString GPSLatitudeString() const;  // Needs both the value and its reference.
    QString GPSLongitudeString() const;

protected:
    KTFileInfoInterface() = default;
    KTFileInfoInterface(const KTFileInfoInterface &) = default;
    KTFileInfoInterface &operator=(const KTFileInfoInterface &) = default;
};

namespace ktitems {

// A number as display texts write it, C's "%.Nf": the point as the decimal separator whatever the
// locale, and C's rounding of an exact half to even (1.25 gives "1.2"), which Qt's own
// formatting does not do.
QString fixedPointText(double value, int decimals);

// A star rating brought into 0-5: catalogs and photo libraries store whatever number they were
// given, and a rating becomes that many stars on screen. Absent stays absent.
inline std::optional<qint64> clampedRating(std::optional<qint64> rating) {
    if (!rating) return std::nullopt;
    return std::clamp<qint64>(*rating, 0, 5);
}

}  // namespace ktitems
