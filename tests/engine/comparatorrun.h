#pragma once

// Running comparators in the engine's tests: a request over a list of items with settings kept
// in a temporary user-defaults file (the thumbnail cache in the same temporary folder), performed
// by the real compare manager inside the event loop, and items made from files on disk.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "engine/ktcomparator.h"
#include "engine/ktcomparatorfactory.h"
#include "engine/ktcomparemanager.h"
#include "engine/ktcomparemanagerdelegate.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "imaging/ktthumbnailcache.h"
#include "items/ktimage.h"
#include "platform/kterror.h"
#include "platform/ktsleepinhibitor.h"
#include "platform/ktuserdefaults.h"

namespace comparatorrun {

// A sleep inhibitor that only pretends to lock: the tests leave the machine's power alone.
class NoSleepInhibitor : public KTSleepInhibitor {
public:
    bool isAvailable() override { return true; }
    std::optional<int> inhibit(const QString &, const QString &) override { return 1; }
    bool release(int) override { return true; }
};

// Hears the end of a run.
class FinishRecorder : public KTCompareManagerDelegate {
public:
    void compareManagerDidPreloadImage(KTCompareManager *, const std::shared_ptr<KTImage> &,
                                       const QImage &, double) override {}
    void compareManagerDidCompareImage(KTCompareManager *, const std::shared_ptr<KTImage> &,
                                       const std::shared_ptr<KTImage> &, double) override {}
    void compareManagerDidFinishWithResult(KTCompareManager *,
                                           const std::shared_ptr<KTCompareResults> &r) override {
        results = r;
        ended = true;
    }
    void compareManagerDidFailWithError(KTCompareManager *, const KTError &e) override {
        error = e;
        ended = true;
    }

    bool ended = false;
    std::shared_ptr<KTCompareResults> results;
    KTError error;
};

// A request and results for a list of items. Tests either change settings() and let the
// request make its comparator, or hand perform() a comparator of their own; the stages are run
// by the compare manager as in the application.
struct ComparisonRun {
    QTemporaryDir dir;
    KTUserDefaults defaults{QDir(dir.path()).filePath(QStringLiteral("defaults.conf"))};
    std::shared_ptr<KTCompareRequest> request;
    // Before perform(): results for the tests that call single stages themselves (set them up
    // with setUpResults); after it, the results the manager made.
    std::shared_ptr<KTCompareResults> results = std::make_shared<KTCompareResults>();

    // The compare settings' defaults are registered as at launch; the results are sorted by
    // date added, ascending, with similar groups merged; the thumbnail cache lies in the
    // temporary folder.
    explicit ComparisonRun(const KTRequestGroup::ItemList &items) {
        QVariantMap registered = KTCompareSettings::userDefaultsDictionary();
        registered.insert(QLatin1String(kKTResultsSortKindKey), 0);
        registered.insert(QLatin1String(kKTResultsSortDirectionKey), 100);  // ascending
        registered.insert(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey), true);
        registered.insert(kKTCachePathKey, dir.path());
        defaults.registerDefaults(registered);
        request =
            std::make_shared<KTCompareRequest>(std::make_shared<KTCompareSettings>(defaults),
                                               KTRequestGroup::groupWithItems(items), &defaults);
    }

    KTCompareSettings &settings() { return *request->compareSettings(); }

    // Sets up `results` as the compare manager does for a comparator of `type`, for tests that
    // run single stages.
    void setUpResults(KTComparatorType type, double matchingLevel, double timeInterval) {
        results->setComparatorType(type);
        results->setTimeInterval(timeInterval);
        results->setMatchingLevel(matchingLevel);
        results->setSortKind(KTSortKind::DateAdded);
        results->setSortDirection(KTSortDirection::Ascending);
        results->setShouldMergeSimilarGroups(true);
    }

    // Performs the request with the compare manager and waits for its finish; the results are
    // then the manager's. `comparator`, when given, is the one the request gets (in place of the
    // one its settings would make); it must be handed over before the request made its own.
    // False (with a test failure) when the run was refused. A run that has not ended after 60 s
    // is cancelled (a test failure) and waited for, since the manager must outlive it.
    bool perform(const std::shared_ptr<KTComparator> &comparator = nullptr) {
        const KTComparatorType type = request->comparatorType();
        KTComparatorFactory::Maker previous;
        if (comparator)
            previous = KTComparatorFactory::registerMakerForTesting(
                type, [comparator](const KTComparatorSetup &) { return comparator; });

        NoSleepInhibitor inhibitor;
        KTCompareManager manager(&inhibitor);
        FinishRecorder recorder;
        request->setDelegate(&recorder);
        manager.performRequest(request);
        QDeadlineTimer deadline(60000);
        bool timedOut = false;
        while (!recorder.ended) {
            if (!timedOut && deadline.hasExpired()) {
                timedOut = true;
                request->setCancelled(true);
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        request->setDelegate(nullptr);
        if (comparator) KTComparatorFactory::registerMakerForTesting(type, previous);

        EXPECT_FALSE(timedOut) << "the comparison did not end within 60 s";
        EXPECT_TRUE(recorder.error.isNull()) << recorder.error.localizedDescription().toStdString();
        if (!recorder.results) return false;
        results = recorder.results;
        return true;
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
