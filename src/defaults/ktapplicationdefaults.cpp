/*
 * Builds the table of fallback settings and hands it to a defaults store. The table starts from
 * the batch renamer's entries, takes in the comparison's, then adds the application's own; an
 * insert replaces an equal key, so a later step wins over an earlier one. The overload without
 * arguments goes through the other one, so both register the same table.
 */
#include "defaults/ktapplicationdefaults.h"

#include <QTimeZone>

#include "engine/ktautolockmanager.h"
#include "engine/ktautomarkmanager.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcomparesettings.h"
#include "fileops/ktbatchrenamer.h"
#include "imaging/ktthumbnailcache.h"
#include "platform/ktuserdefaults.h"

namespace ktdefaults {

namespace {

// iPhoto's scripting could trash photos until the iPhoto of early 2015; from then on the
// library's own database is edited instead.
const QDateTime kEndOfIPhotoScriptedTrash(QDate(2015, 2, 4), QTime(0, 0), QTimeZone::utc());

}  // namespace

QVariantMap applicationDefaultsDictionary(const QDateTime &now) {
    QVariantMap table = KTBatchRenamer::userDefaultsDictionary();
    const QVariantMap compare = KTCompareSettings::userDefaultsDictionary();
    for (auto it = compare.cbegin(); it != compare.cend(); ++it) table.insert(it.key(), it.value());

    table.insert(QLatin1String(kKTResultsSortKindKey), 1);
    table.insert(QLatin1String(kKTResultsSortDirectionKey), 100);  // ascending
    table.insert(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey), true);
    table.insert(kKTUseFastBitmapGeneratorKey, true);
    table.insert(kKTAutoMarkRulesKey, KTAutomarkManager::defaultAutomarkRules());
    table.insert(kKTAutoLockFoldersKey, QVariantList());
    table.insert(kKTCachePathKey, QString());  // the cache's default place
    table.insert(QStringLiteral("DHShouldEmptyCacheAutomatically"), true);
    table.insert(QStringLiteral("DHFoundLibrariesShouldImportItems"), 1);
    table.insert(QStringLiteral("DHPathControlDisplayType"), 0);  // the project path
    // The test is strict: a `now` one second before the cutoff gives true, the cutoff itself
    // false. The value is fixed when the table is built.
    table.insert(QStringLiteral("DHIPhotoMoveToTrashUsingAppleScript"),
                 now < kEndOfIPhotoScriptedTrash);
    return table;
}

void registerApplicationDefaults(KTUserDefaults &defaults) {
    // No time is passed, so the moment of this call settles the date-dependent entry.
    defaults.registerDefaults(applicationDefaultsDictionary());
}

void registerApplicationDefaults() {
    registerApplicationDefaults(KTUserDefaults::standardUserDefaults());
}

}  // namespace ktdefaults
