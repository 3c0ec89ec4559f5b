#pragma once

// Running comparators in the engine's tests: a request over a list of items with settings kept
// in a temporary user-defaults file, results set up as the compare manager sets them, the stages
// run in order as the manager runs them, and items made from files on disk.

#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

#include "engine/ktcomparator.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"

namespace comparatorrun {

// A request and results for a list of items. Tests either set up comparators themselves or
// change settings() and take the request's comparator.
struct ComparisonRun {
    QTemporaryDir dir;
    KTUserDefaults defaults{QDir(dir.path()).filePath(QStringLiteral("defaults.conf"))};
    std::shared_ptr<KTCompareRequest> request;
    std::shared_ptr<KTCompareResults> results = std::make_shared<KTCompareResults>();

    // The compare settings' defaults are registered as at launch.
    explicit ComparisonRun(const KTRequestGroup::ItemList &items) {
        defaults.registerDefaults(KTCompareSettings::userDefaultsDictionary());
        request =
            std::make_shared<KTCompareRequest>(std::make_shared<KTCompareSettings>(defaults),
                                               KTRequestGroup::groupWithItems(items), &defaults);
    }

    KTCompareSettings &settings() { return *request->compareSettings(); }

    // Sets up the results as the compare manager does, from the request.
    void setUpResultsFromRequest() {
        setUpResults(request->comparatorType(), request->requiredMatchingLevel(),
                     request->requiredTimeInterval());
    }

    // Sets up the results as the compare manager does for a comparator of `type`.
    void setUpResults(KTComparatorType type, double matchingLevel, double timeInterval) {
        results->setComparatorType(type);
        results->setTimeInterval(timeInterval);
        results->setMatchingLevel(matchingLevel);
        results->setSortKind(KTSortKind::DateAdded);
        results->setSortDirection(KTSortDirection::Ascending);
        results->setShouldMergeSimilarGroups(true);
    }

    // The stages the comparator asks for, in order, stopping as the manager does when the
    // request is cancelled (unload still runs).
    void runStages(KTComparator &comparator) {
        KTCompareRequest &r = *request;
        if (!r.isCancelled() && comparator.needsToPerformStage(KTComparator::Stage::Prepare))
            comparator.prepareResults(*results, r);
        if (!r.isCancelled() && comparator.needsToPerformStage(KTComparator::Stage::Preload))
            comparator.preloadResults(*results, r);
        if (!r.isCancelled() && comparator.needsToPerformStage(KTComparator::Stage::Compare))
            comparator.compareResults(*results, r);
        if (!r.isCancelled() && comparator.needsToPerformStage(KTComparator::Stage::Regroup))
            comparator.regroupResults(*results, r);
        if (comparator.needsToPerformStage(KTComparator::Stage::Unload))
            comparator.unloadResults(*results, r);
    }
};

// An item for the file at `path`, with its attributes and picture metadata read from the file.
inline std::shared_ptr<KTImage> itemForFile(qint64 id, const QString &path) {
    auto item = std::make_shared<KTImage>(id);
    item->setFileURL(QUrl::fromLocalFile(path));
    item->setFilePath(path);
    item->reloadFileAttributes();
    item->reloadFileInfo();
    return item;
}

}  // namespace comparatorrun
