/*
 * Links the key paths of filter rules to the getters of KTFilteredItem. KT_FILTERED_KEY turns one
 * method name into a pair: the name as text and a lambda that calls the method and wraps the
 * answer in a QVariant. Renaming a method therefore also changes the key path that rules must use.
 * The pairs are gathered in one table that callers share.
 */
#include "items/ktfiltereditem.h"

// Each entry names a value after its getter, so the stored rule texts and the interface cannot
// drift apart.
#define KT_FILTERED_KEY(name)                                   \
    std::pair<QString, KTKeyPathTable<KTFilteredItem>::Getter>( \
        QStringLiteral(#name),                                  \
        [](const KTFilteredItem &item) { return QVariant::fromValue(item.name()); })

namespace ktitems {

// The table is built on the first call; C++ runs the initialization of a local static once even
// when several threads arrive together. Later calls return the same object, so the reference can
// be kept. A getter added to KTFilteredItem cannot be found by key path until it has a row here.
const KTKeyPathTable<KTFilteredItem> &filteredItemKeyPathTable() {
    static const KTKeyPathTable<KTFilteredItem> table = {
        KT_FILTERED_KEY(filteredFileName),
        KT_FILTERED_KEY(filterIsFlagged),
        KT_FILTERED_KEY(filterIsRejected),
        KT_FILTERED_KEY(filterIsMarked),
        KT_FILTERED_KEY(filterIsLocked),
        KT_FILTERED_KEY(filterIsMissing),
        KT_FILTERED_KEY(filteredCaptureDate),
        KT_FILTERED_KEY(filteredRating),
        KT_FILTERED_KEY(filteredFileLabel),
        KT_FILTERED_KEY(filteredKeywords),
        KT_FILTERED_KEY(filteredIsJPEGFile),
        KT_FILTERED_KEY(filteredIsRAWFile),
        KT_FILTERED_KEY(filteredIsImageFile),
        KT_FILTERED_KEY(filteredIsVideoFile),
        KT_FILTERED_KEY(filteredFileSize),
        KT_FILTERED_KEY(filteredFileCreationDate),
        KT_FILTERED_KEY(filteredFileModificationDate),
        KT_FILTERED_KEY(filteredFolderName),
        KT_FILTERED_KEY(filteredAlbumName),
        KT_FILTERED_KEY(filteredProjectName),
        KT_FILTERED_KEY(filteredLibraryName),
        KT_FILTERED_KEY(filteredImageWidth),
        KT_FILTERED_KEY(filteredImageHeight),
        KT_FILTERED_KEY(filteredCanvasFormat),
        KT_FILTERED_KEY(filteredImageResolution),
        KT_FILTERED_KEY(filteredProfileName),
        KT_FILTERED_KEY(filteredExposureTime),
        KT_FILTERED_KEY(filteredFNumber),
        KT_FILTERED_KEY(filteredFocalLength),
        KT_FILTERED_KEY(filteredISOSpeedRating),
        KT_FILTERED_KEY(filteredIsFlashFired),
        KT_FILTERED_KEY(filteredCameraMaker),
        KT_FILTERED_KEY(filteredCameraModel),
        KT_FILTERED_KEY(filteredCameraLensModel),
        KT_FILTERED_KEY(filteredEditingSoftware),
    };
    return table;
}

}  // namespace ktitems
