#pragma once

#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "items/ktfileinfointerface.h"

// The numeric picture metadata that iPhoto 9 and Aperture 3 keep of one version, as rows
// (version id, property key, number) of the properties database's RKExifNumberProperty table,
// gathered into the picture-metadata values so that it can stand wherever those are read.
// Every value is absent until a row sets it.
//
// Threads: a plain record without a lock; fill it on one thread, then share it read-only.
class KTILife11VersionInfo : public KTFileInfoInterface {
public:
    // A record for that version; nothing without an id.
    static std::optional<KTILife11VersionInfo> infoWithID(std::optional<qint64> versionID);

    qint64 versionID() const { return m_versionID; }
    void setVersionID(qint64 value) { m_versionID = value; }
    // Movies only: seconds. Beside the picture-metadata values.
    std::optional<double> duration() const { return m_duration; }
    void setDuration(std::optional<double> value) { m_duration = value; }

    // Applies one row: the number stored under `key` (an integer or a double). Keys the
    // versions carry but the record has no value for change nothing; unknown keys are logged.
    void setNumber(const QVariant &number, const QString &key);

#define KT_VERSION_INFO_VALUE(Type, name, setter)                  \
    std::optional<Type> name() const override { return m_##name; } \
    void setter(std::optional<Type> value) { m_##name = value; }

    KT_VERSION_INFO_VALUE(qint64, width, setWidth)
    KT_VERSION_INFO_VALUE(qint64, height, setHeight)
    KT_VERSION_INFO_VALUE(QDateTime, dateTimeOriginal, setDateTimeOriginal)
    KT_VERSION_INFO_VALUE(QDateTime, dateTimeDigitized, setDateTimeDigitized)
    KT_VERSION_INFO_VALUE(qint64, rating, setRating)
    KT_VERSION_INFO_VALUE(double, resolutionX, setResolutionX)
    KT_VERSION_INFO_VALUE(double, resolutionY, setResolutionY)
    KT_VERSION_INFO_VALUE(QString, cameraFirmware, setCameraFirmware)
    KT_VERSION_INFO_VALUE(QString, cameraLensModel, setCameraLensModel)
    KT_VERSION_INFO_VALUE(QString, cameraMaker, setCameraMaker)
    KT_VERSION_INFO_VALUE(QString, cameraModel, setCameraModel)
    KT_VERSION_INFO_VALUE(QString, colorModel, setColorModel)
    KT_VERSION_INFO_VALUE(qint64, colorSpace, setColorSpace)
    KT_VERSION_INFO_VALUE(double, digitalZoomRatio, setDigitalZoomRatio)
    KT_VERSION_INFO_VALUE(QString, editingSoftware, setEditingSoftware)
    KT_VERSION_INFO_VALUE(double, exposureBias, setExposureBias)
    KT_VERSION_INFO_VALUE(double, exposureIndex, setExposureIndex)
    KT_VERSION_INFO_VALUE(qint64, exposureMode, setExposureMode)
    KT_VERSION_INFO_VALUE(qint64, exposureProgram, setExposureProgram)
    KT_VERSION_INFO_VALUE(double, exposureTime, setExposureTime)
    KT_VERSION_INFO_VALUE(qint64, flash, setFlash)
    KT_VERSION_INFO_VALUE(double, FNumber, setFNumber)
    KT_VERSION_INFO_VALUE(double, focalLength, setFocalLength)
    KT_VERSION_INFO_VALUE(QList<double>, ISOSpeedRatings, setISOSpeedRatings)
    KT_VERSION_INFO_VALUE(QStringList, keywords, setKeywords)
    KT_VERSION_INFO_VALUE(qint64, lightSource, setLightSource)
    KT_VERSION_INFO_VALUE(qint64, meteringMode, setMeteringMode)
    KT_VERSION_INFO_VALUE(qint64, orientation, setOrientation)
    KT_VERSION_INFO_VALUE(QString, profileName, setProfileName)
    KT_VERSION_INFO_VALUE(qint64, sceneCaptureType, setSceneCaptureType)
    KT_VERSION_INFO_VALUE(qint64, sensingMethod, setSensingMethod)
    KT_VERSION_INFO_VALUE(qint64, whiteBalance, setWhiteBalance)
    KT_VERSION_INFO_VALUE(double, GPSAltitude, setGPSAltitude)
    KT_VERSION_INFO_VALUE(qint64, GPSAltitudeRef, setGPSAltitudeRef)
    KT_VERSION_INFO_VALUE(double, GPSLatitude, setGPSLatitude)
    KT_VERSION_INFO_VALUE(QString, GPSLatitudeRef, setGPSLatitudeRef)
    KT_VERSION_INFO_VALUE(double, GPSLongitude, setGPSLongitude)
    KT_VERSION_INFO_VALUE(QString, GPSLongitudeRef, setGPSLongitudeRef)

#undef KT_VERSION_INFO_VALUE

private:
    explicit KTILife11VersionInfo(qint64 versionID) : m_versionID(versionID) {}

    qint64 m_versionID;
    std::optional<double> m_duration;
    std::optional<qint64> m_width, m_height;
    std::optional<QDateTime> m_dateTimeOriginal, m_dateTimeDigitized;
    std::optional<qint64> m_rating;
    std::optional<double> m_resolutionX, m_resolutionY;
    std::optional<QString> m_cameraFirmware, m_cameraLensModel, m_cameraMaker, m_cameraModel,
        m_colorModel;
    std::optional<qint64> m_colorSpace;
    std::optional<double> m_digitalZoomRatio;
    std::optional<QString> m_editingSoftware;
    std::optional<double> m_exposureBias, m_exposureIndex;
    std::optional<qint64> m_exposureMode, m_exposureProgram;
    std::optional<double> m_exposureTime;
    std::optional<qint64> m_flash;
    std::optional<double> m_FNumber, m_focalLength;
    std::optional<QList<double>> m_ISOSpeedRatings;
    std::optional<QStringList> m_keywords;
    std::optional<qint64> m_lightSource, m_meteringMode, m_orientation;
    std::optional<QString> m_profileName;
    std::optional<qint64> m_sceneCaptureType, m_sensingMethod, m_whiteBalance;
    std::optional<double> m_GPSAltitude;
    std::optional<qint64> m_GPSAltitudeRef;
    std::optional<double> m_GPSLatitude;
    std::optional<QString> m_GPSLatitudeRef;
    std::optional<double> m_GPSLongitude;
    std::optional<QString> m_GPSLongitudeRef;
};
