#pragma once

#include <QString>

#include "engine/ktautolockmanager.h"
#include "engine/ktautomarkmanager.h"
#include "engine/ktcomparerequest.h"
#include "imaging/ktthumbnailcache.h"

// The application's settings keys, in one place. Keys that the core reads are declared beside
// their readers and come in through the includes above:
//   kKTResultsSortKindKey, kKTResultsSortDirectionKey, kKTCombineGroupsWithSimilarPhotosKey
//   (engine/ktcomparerequest.h); kKTAutoLockFoldersKey, kKTAutoLockPredicateKey
//   (engine/ktautolockmanager.h); kKTAutomarkKeptFoldersKey, kKTAutoMarkRulesKey
//   (engine/ktautomarkmanager.h); kKTCachePathKey, kKTUseFastBitmapGeneratorKey
//   (imaging/ktthumbnailcache.h).
// The comparison's and the batch renamer's keys belong to KTCompareSettings and KTBatchRenamer.
//
// The values are stored names: they never change.

// What happens to the marks after each regrouping: 0 ask, 1 mark automatically, other values
// leave the items unmarked.
inline const QString kKTAutoMarkFirstActionKey = QStringLiteral("DHAutoMarkFirstAction");
inline const QString kKTAutoMarkShouldShowAlertKey = QStringLiteral("DHAutoMarkShouldShowAlert");
// What the path bars show: 0 the project path, 1 the album path, 2 the file path.
inline const QString kKTPathControlDisplayTypeKey = QStringLiteral("DHPathControlDisplayType");
// At quit: 0 ask, 1 save the Photo List, any other value clean it (the question stores 2).
inline const QString kKTKeepPhotosBetweenSessionKey = QStringLiteral("DHKeepPhotosBetweenSession");
// Type identifiers left out of imports and comparisons.
inline const QString kKTUndesirableFileTypesKey = QStringLiteral("DHUndesirableFileTypes");
inline const QString kKTMinFileSizeKey = QStringLiteral("DHMinFileSize");
// The unit of kKTMinFileSizeKey: 0 bytes, 1 KB, 2 MB, 3 GB, 4 TB, in powers of 1000.
inline const QString kKTMinFileSizeUnitKey = QStringLiteral("DHMinFileSizeUnit");
inline const QString kKTMinImageSizeKey = QStringLiteral("DHMinImageSize");
inline const QString kKTIPhotoMoveToTrashUsingAppleScriptKey =
    QStringLiteral("DHIPhotoMoveToTrashUsingAppleScript");
inline const QString kKTShouldEmptyCacheAutomaticallyKey =
    QStringLiteral("DHShouldEmptyCacheAutomatically");
inline const QString kKTFirstTimeLaunchKey = QStringLiteral("DHFirstTimeLaunch");
// The main window's place, size and maximized state as it was at the last quit (a map, see
// app/ktwindowgeometry.h). Not registered: without it the window opens at its default size.
inline const QString kKTMainWindowGeometryKey = QStringLiteral("DHMainWindowGeometry");
inline const QString kKTLoadDefaultLibrariesOnLaunchKey =
    QStringLiteral("DHLoadDefaultLibrariesOnLaunch");
inline const QString kKTShowMediaBrowserOnLaunchKey = QStringLiteral("DHShowMediaBrowserOnLaunch");
inline const QString kKTShowTipsOnLaunchKey = QStringLiteral("DHShowTipsOnLaunch");
inline const QString kKTShowMessageAfterMovingToTrashKey =
    QStringLiteral("DHShowMessageAfterMovingToTrash");
inline const QString kKTShowMessageAfterCopyOrMoveKey =
    QStringLiteral("DHShowMessageAfterCopyOrMove");
inline const QString kKTShowMessageOnRemovingPhotosFromListKey =
    QStringLiteral("DHShowMessageOnRemovingPhotosFromList");
inline const QString kKTShowMessageForSkippedPhotosKey =
    QStringLiteral("DHShowMessageForSkippedPhotos");
inline const QString kKTShowsPathBarKey = QStringLiteral("DHShowsPathBar");
inline const QString kKTMediaBrowserZoomKey = QStringLiteral("DHMediaBrowserZoom");
// The media palette's place and size as the user left it: a map of "x", "y", "width" and
// "height" of its client area. Not registered: without it the palette opens beside the window.
inline const QString kKTMediaBrowserFrameKey = QStringLiteral("DHMediaBrowserFrame");
// The folders the panels open in next (not registered): the one last chosen for a move or a
// copy, and the one of the last property-list export.
inline const QString kKTLastDestinationFolderKey = QStringLiteral("DHLastDestinationFolder");
inline const QString kKTLastExportFolderKey = QStringLiteral("DHLastExportFolder");
// Sort directions are 100 ascending and 101 descending; sort kinds 0 date added, 1 date,
// 2 title, 3 file size, 4 dimensions.
inline const QString kKTSetupSortDirectionKey = QStringLiteral("DHSetupSortDirection");
inline const QString kKTSetupSortKindKey = QStringLiteral("DHSetupSortKind");
inline const QString kKTSetupIsInfoVisibleKey = QStringLiteral("DHSetupIsInfoVisible");
inline const QString kKTSetupZoomKey = QStringLiteral("DHSetupZoom");
// The Results stage's presentation: 0 one photo, 1 two photos, 2 all groups.
inline const QString kKTResultsViewIndexKey = QStringLiteral("DHResultsViewIndex");
// Not registered: the one-photo info table starts hidden.
inline const QString kKTResultsOneImageViewIsInfoVisibleKey =
    QStringLiteral("DHResultsOneImageViewIsInfoVisible");
inline const QString kKTResultsTwoImageViewIsInfoVisibleKey =
    QStringLiteral("DHResultsTwoImageViewIsInfoVisible");
inline const QString kKTResultsAllImageViewIsInfoVisibleKey =
    QStringLiteral("DHResultsAllImageViewIsInfoVisible");
inline const QString kKTResultsAllImageViewZoomKey = QStringLiteral("DHResultsAllImageViewZoom");
inline const QString kKTFaceToFaceShowsDifferencesOnlyKey =
    QStringLiteral("DHFaceToFaceShowsDifferencesOnly");
inline const QString kKTResultsChartViewIsVisibleKey =
    QStringLiteral("DHResultsChartViewIsVisible");
inline const QString kKTMarkedSortDirectionKey = QStringLiteral("DHMarkedSortDirection");
inline const QString kKTMarkedSortKindKey = QStringLiteral("DHMarkedSortKind");
inline const QString kKTMarkedViewIsInfoVisibleKey = QStringLiteral("DHMarkedViewIsInfoVisible");
inline const QString kKTMarkedViewZoomKey = QStringLiteral("DHMarkedViewZoom");
// Registered as the integer 1, read and written as a boolean.
inline const QString kKTFoundLibrariesShouldImportItemsKey =
    QStringLiteral("DHFoundLibrariesShouldImportItems");
// The moved-aside catalogs not yet named: each is added as soon as it is known and removed once
// the user has closed the sheet that names it, so that a run that ends first (a quit during the
// restore at launch, the session's end or a signal while a question is up) leaves it to the next
// launch. A list of maps, each with "Path" (where the catalog went) and "Reason" (0 it could not
// be used, 1 it was found damaged while read, 2 a write found it damaged). Not registered.
inline const QString kKTUntoldMovedAsideCatalogsKey = QStringLiteral("DHUntoldMovedAsideCatalogs");
// The saved photos that were unmarked because their files changed since they were saved, not yet
// told: the catalog ids (a list of integers), each added as soon as it is unmarked (before the
// catalog holds it unmarked) and removed once the user has closed the sheet that counts it, so
// that a run that ends first leaves the count to the next launch, and a photo unmarked again by
// the next launch (the first write was lost) is counted once. Not registered.
inline const QString kKTUntoldUnmarkedPhotosKey = QStringLiteral("DHUntoldUnmarkedPhotos");
// The layout version of the statistics file (not registered); the current one is 2.
inline const QString kKTVersionKey = QStringLiteral("DHVersion");
