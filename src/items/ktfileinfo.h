#pragma once

#include <optional>

#include <QDateTime>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include "items/ktfileinfointerface.h"

// The picture metadata record of one catalog file: the 38 values of KTFileInfoInterface, filled
// from the file's image-properties dictionary (engine/ktimageproperties.h), plus the catalog id
// of the file it belongs to. A file record owns one and shares it; the catalog stores it.
//
// A plain value: copyable, with a plain getter and setter for every value.
// Thread safety: one thread at a time. Records are reloaded on import workers and read on the GUI
// thread, so the owner guards a shared record (or reloads a copy and publishes it under its lock).
// The static date helpers may be called from any thread.
class KTFileInfo final : public KTFileInfoInterface {
public:
    explicit KTFileInfo(qint64 fileID) : m_fileID(fileID) {}

    // A record for `fileID`, or nothing when the id is absent (a null or non-numeric QVariant, as
    // a catalog row without an id gives).
    static std::optional<KTFileInfo> infoWithID(const QVariant &fileID);

    qint64 fileID() const { return m_fileID; }
    void setFileID(qint64 fileID) { m_fileID = fileID; }

    // Reads the properties dictionary of the image at the file URL `url` and reloads from
    // it. An unreadable file gives an empty dictionary, which clears every value read from images.
    void reloadWithImageAtURL(const QUrl &url);

    // Replaces every value that comes from images with the dictionary's; a missing
    // sub-dictionary or key gives an absent value. exposureIndex keeps its value.
    void reloadWithImageMetadata(const QVariantMap &properties);

    // Copies the 38 values of `other` into this record, absent values included.
    void mergeWithFileInfo(const KTFileInfoInterface &other);

    // Parses an EXIF date text "YYYY:MM:DD HH:MM:SS" (six integers with ':' and a blank) into a
    // local date-time. Fields out of range roll over as the calendar does (month 13 is January of
    // the next year); a wall time skipped by a daylight-saving change rolls forward by the length
    // of the change (02:30 in a gap from 02:00 to 03:00 gives 03:30). Returns nothing for a null
    // text, a text of another shape, and the all-zero date "0000:00:00 …" that cameras write for
    // "unknown".
    static std::optional<QDateTime> dateFromString(const QString &text);

    // The date in the default locale's medium date and medium time styles (for en_US
    // "Jul 1, 2014 12:30:05 PM"), in local time; a null QString for no date.
    static QString stringFromDate(const std::optional<QDateTime> &date);
    // The date alone in the default locale's medium date style (for en_US "Jul 1, 2014"), in
    // local time; a null QString for an invalid date.
    static QString mediumDateStringFromDate(const QDateTime &date);

    // The 38 values.
    std::optional<qint64> width() const override { return m_width; }
    void setWidth(std::optional<qint64> value) { m_width = value; }
    std::optional<qint64> height() const override { return m_height; }
    void setHeight(std::optional<qint64> value) { m_height = value; }
    std::optional<QDateTime> dateTimeOriginal() const override { return m_dateTimeOriginal; }
    void setDateTimeOriginal(std::optional<QDateTime> value) { m_dateTimeOriginal = value; }
    std::optional<QDateTime> dateTimeDigitized() const override { return m_dateTimeDigitized; }
    void setDateTimeDigitized(std::optional<QDateTime> value) { m_dateTimeDigitized = value; }
    std::optional<qint64> rating() const override { return m_rating; }
    // Out of 0-5 is clamped.
    void setRating(std::optional<qint64> value) { m_rating = ktitems::clampedRating(value); }
    std::optional<double> resolutionX() const override { return m_resolutionX; }
    void setResolutionX(std::optional<double> value) { m_resolutionX = value; }
    std::optional<double> resolutionY() const override { return m_resolutionY; }
    void setResolutionY(std::optional<double> value) { m_resolutionY = value; }
    std::optional<QString> cameraFirmware() const override { return m_cameraFirmware; }
    void setCameraFirmware(std::optional<QString> value) { m_cameraFirmware = value; }
    std::optional<QString> cameraLensModel() const override { return m_cameraLensModel; }
    void setCameraLensModel(std::optional<QString> value) { m_cameraLensModel = value; }
    std::optional<QString> cameraMaker() const override { return m_cameraMaker; }
    void setCameraMaker(std::optional<QString> value) { m_cameraMaker = value; }
    std::optional<QString> cameraModel() const override { return m_cameraModel; }
    void setCameraModel(std::optional<QString> value) { m_cameraModel = value; }
    std::optional<QString> colorModel() const override { return m_colorModel; }
    void setColorModel(std::optional<QString> value) { m_colorModel = value; }
    std::optional<qint64> colorSpace() const override { return m_colorSpace; }
    void setColorSpace(std::optional<qint64> value) { m_colorSpace = value; }
    std::optional<double> digitalZoomRatio() const override { return m_digitalZoomRatio; }
    void setDigitalZoomRatio(std::optional<double> value) { m_digitalZoomRatio = value; }
    std::optional<QString> editingSoftware() const override { return m_editingSoftware; }
    void setEditingSoftware(std::optional<QString> value) { m_editingSoftware = value; }
    std::optional<double> exposureBias() const override { return m_exposureBias; }
    void setExposureBias(std::optional<double> value) { m_exposureBias = value; }
    std::optional<double> exposureIndex() const override { return m_exposureIndex; }
    void setExposureIndex(std::optional<double> value) { m_exposureIndex = value; }
    std::optional<qint64> exposureMode() const override { return m_exposureMode; }
    void setExposureMode(std::optional<qint64> value) { m_exposureMode = value; }
    std::optional<qint64> exposureProgram() const override { return m_exposureProgram; }
    void setExposureProgram(std::optional<qint64> value) { m_exposureProgram = value; }
    std::optional<double> exposureTime() const override { return m_exposureTime; }
    void setExposureTime(std::optional<double> value) { m_exposureTime = value; }
    std::optional<qint64> flash() const override { return m_flash; }
    void setFlash(std::optional<qint64> value) { m_flash = value; }
    std::optional<double> FNumber() const override { return m_FNumber; }
    void setFNumber(std::optional<double> value) { m_FNumber = value; }
    std::optional<double> focalLength() const override { return m_focalLength; }
    void setFocalLength(std::optional<double> value) { m_focalLength = value; }
    std::optional<QList<double>> ISOSpeedRatings() const override { return m_ISOSpeedRatings; }
    void setISOSpeedRatings(std::optional<QList<double>> value) { m_ISOSpeedRatings = value; }
    std::optional<QStringList> keywords() const override { return m_keywords; }
    void setKeywords(std::optional<QStringList> value) { m_keywords = value; }
    std::optional<qint64> lightSource() const override { return m_lightSource; }
    void setLightSource(std::optional<qint64> value) { m_lightSource = value; }
    std::optional<qint64> meteringMode() const override { return m_meteringMode; }
    void setMeteringMode(std::optional<qint64> value) { m_meteringMode = value; }
    std::optional<qint64> orientation() const override { return m_orientation; }
    void setOrientation(std::optional<qint64> value) { m_orientation = value; }
    std::optional<QString> profileName() const override { return m_profileName; }
    void setProfileName(std::optional<QString> value) { m_profileName = value; }
    std::optional<qint64> sceneCaptureType() const override { return m_sceneCaptureType; }
    void setSceneCaptureType(std::optional<qint64> value) { m_sceneCaptureType = value; }
    std::optional<qint64> sensingMethod() const override { return m_sensingMethod; }
    void setSensingMethod(std::optional<qint64> value) { m_sensingMethod = value; }
    std::optional<qint64> whiteBalance() const override { return m_whiteBalance; }
    void setWhiteBalance(std::optional<qint64> value) { m_whiteBalance = value; }
    std::optional<double> GPSAltitude() const override { return m_GPSAltitude; }
    void setGPSAltitude(std::optional<double> value) { m_GPSAltitude = value; }
    std::optional<qint64> GPSAltitudeRef() const override { return m_GPSAltitudeRef; }
    void setGPSAltitudeRef(std::optional<qint64> value) { m_GPSAltitudeRef = value; }
    std::optional<double> GPSLatitude() const override { return m_GPSLatitude; }
    void setGPSLatitude(std::optional<double> value) { m_GPSLatitude = value; }
    std::optional<QString> GPSLatitudeRef() const override { return m_GPSLatitudeRef; }
    void setGPSLatitudeRef(std::optional<QString> value) { m_GPSLatitudeRef = value; }
    std::optional<double> GPSLongitude() const override { return m_GPSLongitude; }
    void setGPSLongitude(std::optional<double> value) { m_GPSLongitude = value; }
    std::optional<QString> GPSLongitudeRef() const override { return m_GPSLongitudeRef; }
    void setGPSLongitudeRef(std::optional<QString> value) { m_GPSLongitudeRef = value; }

private:
    qint64 m_fileID;
    std::optional<qint64> m_width;
    std::optional<qint64> m_height;
    std::optional<QDateTime> m_dateTimeOriginal;
    std::optional<QDateTime> m_dateTimeDigitized;
    std::optional<qint64> m_rating;
    std::optional<double> m_resolutionX;
    std::optional<double> m_resolutionY;
    std::optional<QString> m_cameraFirmware;
    std::optional<QString> m_cameraLensModel;
    std::optional<QString> m_cameraMaker;
    std::optional<QString> m_cameraModel;
    std::optional<QString> m_colorModel;
    std::optional<qint64> m_colorSpace;
    std::optional<double> m_digitalZoomRatio;
    std::optional<QString> m_editingSoftware;
    std::optional<double> m_exposureBias;
    std::optional<double> m_exposureIndex;
    std::optional<qint64> m_exposureMode;
    std::optional<qint64> m_exposureProgram;
    std::optional<double> m_exposureTime;
    std::optional<qint64> m_flash;
    std::optional<double> m_FNumber;
    std::optional<double> m_focalLength;
    std::optional<QList<double>> m_ISOSpeedRatings;
    std::optional<QStringList> m_keywords;
    std::optional<qint64> m_lightSource;
    std::optional<qint64> m_meteringMode;
    std::optional<qint64> m_orientation;
    std::optional<QString> m_profileName;
    std::optional<qint64> m_sceneCaptureType;
    std::optional<qint64> m_sensingMethod;
    std::optional<qint64> m_whiteBalance;
    std::optional<double> m_GPSAltitude;
    std::optional<qint64> m_GPSAltitudeRef;
    std::optional<double> m_GPSLatitude;
    std::optional<QString> m_GPSLatitudeRef;
    std::optional<double> m_GPSLongitude;
    std::optional<QString> m_GPSLongitudeRef;
};
