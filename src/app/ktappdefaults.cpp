#include "app/ktappdefaults.h"

#include "controls/ktsettingskeys.h"
#include "defaults/ktapplicationdefaults.h"
#include "platform/ktuserdefaults.h"

namespace ktapp {

namespace {

constexpr int kAscending = 100;
constexpr int kSortByDate = 1;
constexpr int kTwoPhotosView = 1;
constexpr int kKilobytes = 1;

}  // namespace

QVariantMap interfaceDefaultsDictionary() {
    // The undesirable file types, the kept folders, the locking rule and the one-photo info table
    // stay unregistered: absent reads as none, and as hidden.
    return {
        {kKTAutoMarkFirstActionKey, 0},  // ask
        {kKTAutoMarkShouldShowAlertKey, true},
        {kKTPathControlDisplayTypeKey, 0},    // project path
        {kKTKeepPhotosBetweenSessionKey, 0},  // ask
        {kKTMinFileSizeKey, 0.0},
        {kKTMinFileSizeUnitKey, kKilobytes},
        {kKTMinImageSizeKey, 0.0},
        {kKTFirstTimeLaunchKey, true},
        {kKTLoadDefaultLibrariesOnLaunchKey, true},
        {kKTShowMediaBrowserOnLaunchKey, true},
        {kKTShowTipsOnLaunchKey, true},
        {kKTShowMessageAfterMovingToTrashKey, true},
        {kKTShowMessageAfterCopyOrMoveKey, true},
        {kKTShowMessageOnRemovingPhotosFromListKey, true},
        {kKTShowMessageForSkippedPhotosKey, true},
        {kKTShowsPathBarKey, true},
        // Below the media palette's smallest zoom on purpose: the palette starts there and
        // keeps it until the user zooms.
        {kKTMediaBrowserZoomKey, 0.3},
        {kKTSetupSortDirectionKey, kAscending},
        {kKTSetupSortKindKey, kSortByDate},
        {kKTSetupIsInfoVisibleKey, true},
        {kKTSetupZoomKey, 0.7},
        {kKTResultsViewIndexKey, kTwoPhotosView},
        {kKTResultsTwoImageViewIsInfoVisibleKey, false},
        {kKTResultsAllImageViewIsInfoVisibleKey, true},
        {kKTResultsAllImageViewZoomKey, 0.7},
        {kKTFaceToFaceShowsDifferencesOnlyKey, false},
        {kKTResultsChartViewIsVisibleKey, true},
        {kKTMarkedSortDirectionKey, kAscending},
        {kKTMarkedSortKindKey, kSortByDate},
        {kKTMarkedViewIsInfoVisibleKey, true},
        {kKTMarkedViewZoomKey, 0.7},
    };
}

void registerDefaults(KTUserDefaults &defaults) {
    ktdefaults::registerApplicationDefaults(defaults);
    defaults.registerDefaults(interfaceDefaultsDictionary());
}

}  // namespace ktapp
