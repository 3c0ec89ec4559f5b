#pragma once

#include <memory>
#include <optional>

#include <QDateTime>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include "foundation/ktpresencebits.h"
#include "items/ktfileinfointerface.h"
#include "items/ktfileinfoshared.h"

// The picture metadata record of one catalog file: the 38 values of KTFileInfoInterface, filled
// from the file's image-properties dictionary (engine/ktimageproperties.h), plus the catalog id
// of the file it belongs to. A file record owns one and shares it; the catalog stores it.
//
// A plain value: copyable, with a plain getter and setter for every value. The values that
// repeat from photo to photo of one camera live in a block that records with the same ones
// share (KTFileInfoSharedValues); a setter changes a copy of it, never what others hold.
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
    // The date alone in the same medium style (for en_US "Jul 1, 2014"), in local time; a null
    // QString for no date.
    static QString mediumDateStringFromDate(const std::optional<QDateTime> &date);

    // The 38 values.
    std::optional<qint64> width() const override { return valueOf(kWidthBit, m_width); }
    void setWidth(std::optional<qint64> value) { store(kWidthBit, m_width, value); }
    std::optional<qint64> height() const override { return valueOf(kHeightBit, m_height); }
    void setHeight(std::optional<qint64> value) { store(kHeightBit, m_height, value); }
    std::optional<QDateTime> dateTimeOriginal() const override {
        return valueOf(kDateTimeOriginalBit, m_dateTimeOriginal);
    }
    void setDateTimeOriginal(std::optional<QDateTime> value) {
        store(kDateTimeOriginalBit, m_dateTimeOriginal, value);
    }
    std::optional<QDateTime> dateTimeDigitized() const override {
        return valueOf(kDateTimeDigitizedBit, m_dateTimeDigitized);
    }
    void setDateTimeDigitized(std::optional<QDateTime> value) {
        store(kDateTimeDigitizedBit, m_dateTimeDigitized, value);
    }
    std::optional<qint64> rating() const override { return valueOf(kRatingBit, m_rating); }
    // Out of 0-5 is clamped.
    void setRating(std::optional<qint64> value) {
        store(kRatingBit, m_rating, ktitems::clampedRating(value));
    }
    std::optional<double> resolutionX() const override {
        return m_shared ? m_shared->resolutionX : std::nullopt;
    }
    void setResolutionX(std::optional<double> value) {
        ownSharedValues().resolutionX = std::move(value);
    }
    std::optional<double> resolutionY() const override {
        return m_shared ? m_shared->resolutionY : std::nullopt;
    }
    void setResolutionY(std::optional<double> value) {
        ownSharedValues().resolutionY = std::move(value);
    }
    std::optional<QString> cameraFirmware() const override {
        return m_shared ? m_shared->cameraFirmware : std::nullopt;
    }
    void setCameraFirmware(std::optional<QString> value) {
        ownSharedValues().cameraFirmware = std::move(value);
    }
    std::optional<QString> cameraLensModel() const override {
        return m_shared ? m_shared->cameraLensModel : std::nullopt;
    }
    void setCameraLensModel(std::optional<QString> value) {
        ownSharedValues().cameraLensModel = std::move(value);
    }
    std::optional<QString> cameraMaker() const override {
        return m_shared ? m_shared->cameraMaker : std::nullopt;
    }
    void setCameraMaker(std::optional<QString> value) {
        ownSharedValues().cameraMaker = std::move(value);
    }
    std::optional<QString> cameraModel() const override {
        return m_shared ? m_shared->cameraModel : std::nullopt;
    }
    void setCameraModel(std::optional<QString> value) {
        ownSharedValues().cameraModel = std::move(value);
    }
    std::optional<QString> colorModel() const override {
        return m_shared ? m_shared->colorModel : std::nullopt;
    }
    void setColorModel(std::optional<QString> value) {
        ownSharedValues().colorModel = std::move(value);
    }
    std::optional<qint64> colorSpace() const override {
        return m_shared ? m_shared->colorSpace : std::nullopt;
    }
    void setColorSpace(std::optional<qint64> value) {
        ownSharedValues().colorSpace = std::move(value);
    }
    std::optional<double> digitalZoomRatio() const override {
        return m_shared ? m_shared->digitalZoomRatio : std::nullopt;
    }
    void setDigitalZoomRatio(std::optional<double> value) {
        ownSharedValues().digitalZoomRatio = std::move(value);
    }
    std::optional<QString> editingSoftware() const override {
        return m_shared ? m_shared->editingSoftware : std::nullopt;
    }
    void setEditingSoftware(std::optional<QString> value) {
        ownSharedValues().editingSoftware = std::move(value);
    }
    std::optional<double> exposureBias() const override {
        return valueOf(kExposureBiasBit, m_exposureBias);
    }
    void setExposureBias(std::optional<double> value) {
        store(kExposureBiasBit, m_exposureBias, value);
    }
    std::optional<double> exposureIndex() const override {
        return valueOf(kExposureIndexBit, m_exposureIndex);
    }
    void setExposureIndex(std::optional<double> value) {
        store(kExposureIndexBit, m_exposureIndex, value);
    }
    std::optional<qint64> exposureMode() const override {
        return m_shared ? m_shared->exposureMode : std::nullopt;
    }
    void setExposureMode(std::optional<qint64> value) {
        ownSharedValues().exposureMode = std::move(value);
    }
    std::optional<qint64> exposureProgram() const override {
        return m_shared ? m_shared->exposureProgram : std::nullopt;
    }
    void setExposureProgram(std::optional<qint64> value) {
        ownSharedValues().exposureProgram = std::move(value);
    }
    std::optional<double> exposureTime() const override {
        return valueOf(kExposureTimeBit, m_exposureTime);
    }
    void setExposureTime(std::optional<double> value) {
        store(kExposureTimeBit, m_exposureTime, value);
    }
    std::optional<qint64> flash() const override { return valueOf(kFlashBit, m_flash); }
    void setFlash(std::optional<qint64> value) { store(kFlashBit, m_flash, value); }
    std::optional<double> FNumber() const override { return valueOf(kFNumberBit, m_FNumber); }
    void setFNumber(std::optional<double> value) { store(kFNumberBit, m_FNumber, value); }
    std::optional<double> focalLength() const override {
        return valueOf(kFocalLengthBit, m_focalLength);
    }
    void setFocalLength(std::optional<double> value) {
        store(kFocalLengthBit, m_focalLength, value);
    }
    std::optional<QList<double>> ISOSpeedRatings() const override {
        return m_shared ? m_shared->ISOSpeedRatings : std::nullopt;
    }
    void setISOSpeedRatings(std::optional<QList<double>> value) {
        ownSharedValues().ISOSpeedRatings = std::move(value);
    }
    std::optional<QStringList> keywords() const override {
        return m_shared ? m_shared->keywords : std::nullopt;
    }
    void setKeywords(std::optional<QStringList> value) {
        ownSharedValues().keywords = std::move(value);
    }
    std::optional<qint64> lightSource() const override {
        return m_shared ? m_shared->lightSource : std::nullopt;
    }
    void setLightSource(std::optional<qint64> value) {
        ownSharedValues().lightSource = std::move(value);
    }
    std::optional<qint64> meteringMode() const override {
        return m_shared ? m_shared->meteringMode : std::nullopt;
    }
    void setMeteringMode(std::optional<qint64> value) {
        ownSharedValues().meteringMode = std::move(value);
    }
    std::optional<qint64> orientation() const override {
        return valueOf(kOrientationBit, m_orientation);
    }
    void setOrientation(std::optional<qint64> value) {
        store(kOrientationBit, m_orientation, value);
    }
    std::optional<QString> profileName() const override {
        return m_shared ? m_shared->profileName : std::nullopt;
    }
    void setProfileName(std::optional<QString> value) {
        ownSharedValues().profileName = std::move(value);
    }
    std::optional<qint64> sceneCaptureType() const override {
        return m_shared ? m_shared->sceneCaptureType : std::nullopt;
    }
    void setSceneCaptureType(std::optional<qint64> value) {
        ownSharedValues().sceneCaptureType = std::move(value);
    }
    std::optional<qint64> sensingMethod() const override {
        return m_shared ? m_shared->sensingMethod : std::nullopt;
    }
    void setSensingMethod(std::optional<qint64> value) {
        ownSharedValues().sensingMethod = std::move(value);
    }
    std::optional<qint64> whiteBalance() const override {
        return m_shared ? m_shared->whiteBalance : std::nullopt;
    }
    void setWhiteBalance(std::optional<qint64> value) {
        ownSharedValues().whiteBalance = std::move(value);
    }
    std::optional<double> GPSAltitude() const override {
        return valueOf(kGPSAltitudeBit, m_GPSAltitude);
    }
    void setGPSAltitude(std::optional<double> value) {
        store(kGPSAltitudeBit, m_GPSAltitude, value);
    }
    std::optional<qint64> GPSAltitudeRef() const override {
        return m_shared ? m_shared->GPSAltitudeRef : std::nullopt;
    }
    void setGPSAltitudeRef(std::optional<qint64> value) {
        ownSharedValues().GPSAltitudeRef = std::move(value);
    }
    std::optional<double> GPSLatitude() const override {
        return valueOf(kGPSLatitudeBit, m_GPSLatitude);
    }
    void setGPSLatitude(std::optional<double> value) {
        store(kGPSLatitudeBit, m_GPSLatitude, value);
    }
    std::optional<QString> GPSLatitudeRef() const override {
        return m_shared ? m_shared->GPSLatitudeRef : std::nullopt;
    }
    void setGPSLatitudeRef(std::optional<QString> value) {
        ownSharedValues().GPSLatitudeRef = std::move(value);
    }
    std::optional<double> GPSLongitude() const override {
        return valueOf(kGPSLongitudeBit, m_GPSLongitude);
    }
    void setGPSLongitude(std::optional<double> value) {
        store(kGPSLongitudeBit, m_GPSLongitude, value);
    }
    std::optional<QString> GPSLongitudeRef() const override {
        return m_shared ? m_shared->GPSLongitudeRef : std::nullopt;
    }
    void setGPSLongitudeRef(std::optional<QString> value) {
        ownSharedValues().GPSLongitudeRef = std::move(value);
    }

    // Lets this record share the values that repeat from photo to photo of one camera with the
    // other records that have the same (KTFileInfoSharedValues); the metadata reader does it
    // once a record is filled. No value changes.
    void shareValues();

private:
    // The values each photo has its own of, kept without std::optional's padding: a bit of
    // m_present says whether each is there.
    enum Bit : quint32 {
        kWidthBit = 1u << 0,
        kHeightBit = 1u << 1,
        kRatingBit = 1u << 2,
        kFlashBit = 1u << 3,
        kOrientationBit = 1u << 4,
        kExposureBiasBit = 1u << 5,
        kExposureIndexBit = 1u << 6,
        kExposureTimeBit = 1u << 7,
        kFNumberBit = 1u << 8,
        kFocalLengthBit = 1u << 9,
        kGPSAltitudeBit = 1u << 10,
        kGPSLatitudeBit = 1u << 11,
        kGPSLongitudeBit = 1u << 12,
        kDateTimeOriginalBit = 1u << 13,
        kDateTimeDigitizedBit = 1u << 14,
    };
    template <typename T>
    std::optional<T> valueOf(Bit bit, const T &value) const {
        return ktfoundation::presentValue(m_present, quint32(bit), value);
    }
    template <typename T>
    void store(Bit bit, T &field, const std::optional<T> &value) {
        ktfoundation::storePresent(m_present, quint32(bit), field, value);
    }
    // The shared values, made this record's own first unless they already are and no other
    // record holds them.
    KTFileInfoSharedValues &ownSharedValues();
    // Takes a block equal to `values` from the shared ones (none when all are absent).
    void setSharedValues(KTFileInfoSharedValues &&values);

    qint64 m_fileID;
    quint32 m_present = 0;
    // m_shared was made by this record and is in no table, so it may change while this record
    // alone holds it (a copy of the record holds it too, until one of them changes it).
    bool m_sharedIsOwn = false;
    qint64 m_width = 0;
    qint64 m_height = 0;
    qint64 m_rating = 0;
    qint64 m_flash = 0;
    qint64 m_orientation = 0;
    double m_exposureBias = 0;
    double m_exposureIndex = 0;
    double m_exposureTime = 0;
    double m_FNumber = 0;
    double m_focalLength = 0;
    double m_GPSAltitude = 0;
    double m_GPSLatitude = 0;
    double m_GPSLongitude = 0;
    QDateTime m_dateTimeOriginal;
    QDateTime m_dateTimeDigitized;
    // Null while every one of them is absent.
    std::shared_ptr<KTFileInfoSharedValues> m_shared;
};
