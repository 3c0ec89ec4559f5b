#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "items/ktkeypathtable.h"

// The values the filter and search rules of the interface compare against, under names of their
// own (the names are the rules' key paths, so they are part of what the rule editors build).
// Every answer has a default, so a rule never meets an absent value: texts "", booleans false,
// numbers 0, dates ktplatform::distantPast(), lists empty.
//
// An adopter says which threads may call.
class KTFilteredItem {
public:
    virtual ~KTFilteredItem() = default;

    virtual QString filteredFileName() const = 0;
    virtual bool filterIsFlagged() const = 0;
    virtual bool filterIsRejected() const = 0;
    virtual bool filterIsMarked() const = 0;
    virtual bool filterIsLocked() const = 0;
    virtual bool filterIsMissing() const = 0;
    virtual QDateTime filteredCaptureDate() const = 0;
    virtual qint64 filteredRating() const = 0;
    virtual qint64 filteredFileLabel() const = 0;
    virtual QStringList filteredKeywords() const = 0;
    virtual bool filteredIsJPEGFile() const = 0;
    virtual bool filteredIsRAWFile() const = 0;
    virtual bool filteredIsImageFile() const = 0;
    virtual bool filteredIsVideoFile() const = 0;
    virtual quint64 filteredFileSize() const = 0;
    virtual QDateTime filteredFileCreationDate() const = 0;
    virtual QDateTime filteredFileModificationDate() const = 0;
    virtual QString filteredFolderName() const = 0;
    virtual QString filteredAlbumName() const = 0;
    virtual QString filteredProjectName() const = 0;
    virtual QString filteredLibraryName() const = 0;
    virtual quint64 filteredImageWidth() const = 0;
    virtual quint64 filteredImageHeight() const = 0;
    // -1 not an image with a size; 2 square; 1 portrait; 0 landscape.
    virtual qint64 filteredCanvasFormat() const = 0;
    virtual quint64 filteredImageResolution() const = 0;
    virtual QString filteredProfileName() const = 0;
    virtual double filteredExposureTime() const = 0;
    // Rounded to one decimal.
    virtual double filteredFNumber() const = 0;
    virtual double filteredFocalLength() const = 0;
    virtual double filteredISOSpeedRating() const = 0;
    virtual bool filteredIsFlashFired() const = 0;
    virtual QString filteredCameraMaker() const = 0;
    virtual QString filteredCameraModel() const = 0;
    virtual QString filteredCameraLensModel() const = 0;
    virtual QString filteredEditingSoftware() const = 0;
};

namespace ktitems {

// The 35 values above under their own names, in the order above.
const KTKeyPathTable<KTFilteredItem> &filteredItemKeyPathTable();

}  // namespace ktitems
