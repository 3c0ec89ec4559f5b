#pragma once

#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

// The values of a picture metadata record (KTFileInfo) that repeat from photo to photo of one
// camera: its texts (maker, model, lens, firmware, software, colour profile, ISO list,
// keywords) and the codes of its settings. They are kept apart from the values that change
// with every shot, so that records with the same ones can share one block: a catalog of many
// thousands of photos would otherwise hold as many copies of each.
struct KTFileInfoSharedValues {
    std::optional<QString> cameraFirmware;
    std::optional<QString> cameraLensModel;
    std::optional<QString> cameraMaker;
    std::optional<QString> cameraModel;
    std::optional<QString> colorModel;
    std::optional<QString> editingSoftware;
    std::optional<QList<double>> ISOSpeedRatings;
    std::optional<QStringList> keywords;
    std::optional<QString> profileName;
    std::optional<QString> GPSLatitudeRef;
    std::optional<QString> GPSLongitudeRef;
    std::optional<double> resolutionX;
    std::optional<double> resolutionY;
    std::optional<double> digitalZoomRatio;
    std::optional<qint64> colorSpace;
    std::optional<qint64> exposureMode;
    std::optional<qint64> exposureProgram;
    std::optional<qint64> lightSource;
    std::optional<qint64> meteringMode;
    std::optional<qint64> sceneCaptureType;
    std::optional<qint64> sensingMethod;
    std::optional<qint64> whiteBalance;
    std::optional<qint64> GPSAltitudeRef;

    bool operator==(const KTFileInfoSharedValues &other) const = default;
    // True when every value is absent.
    bool isEmpty() const { return *this == KTFileInfoSharedValues(); }

    // A block equal to `values` that other records may hold too: one handed out before and
    // still held when there is one, else a new one. A block handed out here never changes.
    // Any thread.
    static std::shared_ptr<KTFileInfoSharedValues> shared(KTFileInfoSharedValues values);
};
