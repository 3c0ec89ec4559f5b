#include "engine/ktcomparemanager.h"

#include <QCoreApplication>
#include <QTimer>

#include <exception>
#include <optional>

#include "engine/ktcomparator.h"
#include "engine/ktcomparemanagerdelegate.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktrequestgroup.h"
#include "foundation/ktactivityassertion.h"
#include "items/ktimage.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktsleepinhibitor.h"

namespace {

using Stage = KTComparator::Stage;

using Notice = void (KTCompareManagerDelegate::*)(KTCompareManager *);

QString translated(const char *text) {
    return QCoreApplication::translate("KTCompareManager", text);
}

}  // namespace

// One comparison from its start to its finish message. Made on the GUI thread; the worker reads
// the constant members, the GUI thread alone touches the timer and the assertion.
struct KTCompareManager::Run {
    KTCompareManager *manager = nullptr;
    std::shared_ptr<KTCompareRequest> request;
    std::shared_ptr<KTComparator> comparator;
    std::shared_ptr<KTCompareResults> results;
    // GUI thread only.
    std::unique_ptr<KTActivityAssertion> assertion;
    std::unique_ptr<QTimer> progressTimer;

    // GUI thread. Sends `notice` unless the request was cancelled; the delegate is the one the
    // request has now.
    void sendNotice(Notice notice) const {
        if (request->isCancelled()) return;
        if (KTCompareManagerDelegate *delegate = request->delegate()) (delegate->*notice)(manager);
    }

    // GUI thread.
    void startProgressTimer(Stage stage) {
        progressTimer = std::make_unique<QTimer>();
        progressTimer->setTimerType(Qt::PreciseTimer);
        progressTimer->setInterval(kProgressIntervalMilliseconds);
        QObject::connect(progressTimer.get(), &QTimer::timeout, progressTimer.get(), [this, stage] {
            if (stage == Stage::Preload)
                updatePreloadingProgress();
            else
                updateComparingProgress();
        });
        progressTimer->start();
    }

    void stopProgressTimer() { progressTimer.reset(); }

    // The timer callbacks. The changed flag is cleared as the values are read, in one step, so
    // that a change the worker makes while the delegate is being told is reported by the next
    // tick.
    void updatePreloadingProgress() const {
        if (request->isCancelled()) return;
        const auto snapshot = comparator->progress().takeChangedSnapshot();
        if (!snapshot || !snapshot->item1) return;
        if (KTCompareManagerDelegate *delegate = request->delegate())
            delegate->compareManagerDidPreloadImage(manager, snapshot->item1, snapshot->thumbnail,
                                                    snapshot->progress);
    }

    void updateComparingProgress() const {
        if (request->isCancelled()) return;
        const auto snapshot = comparator->progress().takeChangedSnapshot();
        if (!snapshot || !snapshot->item1 || !snapshot->item2) return;
        if (KTCompareManagerDelegate *delegate = request->delegate())
            delegate->compareManagerDidCompareImage(manager, snapshot->item1, snapshot->item2,
                                                    snapshot->progress);
    }

    // Worker. Runs the comparator's operation for `stage` unless the request is cancelled (the
    // unload stage runs in any case, so per-item data is always freed).
    void performStage(Stage stage) {
        if (stage != Stage::Unload && request->isCancelled()) return;
        switch (stage) {
            case Stage::Prepare:
                comparator->prepareResults(*results, *request);
                break;
            case Stage::Preload:
                comparator->preloadResults(*results, *request);
                break;
            case Stage::Compare:
                comparator->compareResults(*results, *request);
                break;
            case Stage::Regroup:
                comparator->regroupResults(*results, *request);
                break;
            case Stage::Unload:
                comparator->unloadResults(*results, *request);
                break;
        }
    }
};

KTCompareManager::KTCompareManager(KTSleepInhibitor *inhibitor)
    : m_inhibitor(inhibitor ? inhibitor : &KTSleepInhibitor::system()) {}

KTCompareManager::~KTCompareManager() = default;

KTCompareManager &KTCompareManager::defaultManager() {
    static KTCompareManager s_manager;
    return s_manager;
}

void KTCompareManager::performRequest(const std::shared_ptr<KTCompareRequest> &request) {
    Q_ASSERT(request);
    Q_ASSERT(ktplatform::isMainThread());

    auto refuse = [&](int code, const char *text) {
        const KTError error = KTError::withDescription(kKTErrorDomain, code, translated(text));
        qCInfo(lcEngine) << "Comparison refused:" << error;
        if (KTCompareManagerDelegate *delegate = request->delegate())
            delegate->compareManagerDidFailWithError(this, error);
    };

    if (request->compareGroup()->numberOfItems() < 2) {
        refuse(
            kKTCompareErrorNotEnoughItems,
            QT_TRANSLATE_NOOP("KTCompareManager", "Not enough photos were added to be compared"));
        return;
    }

    auto run = std::make_shared<Run>();
    run->manager = this;
    run->request = request;
    run->comparator = request->comparator();
    if (!run->comparator) {
        // Settings outside the known kinds, methods or size conditions: nothing can be compared,
        // which is a failure, not an empty success.
        refuse(kKTCompareErrorInvalidSettings,
               QT_TRANSLATE_NOOP("KTCompareManager", "The comparison settings are not valid"));
        return;
    }

    run->results = std::make_shared<KTCompareResults>();
    run->results->setComparatorType(request->comparatorType());
    run->results->setTimeInterval(request->requiredTimeInterval());
    run->results->setMatchingLevel(request->requiredMatchingLevel());
    run->results->setSortKind(request->sortKind());
    run->results->setSortDirection(request->sortDirection());
    run->results->setShouldMergeSimilarGroups(request->shouldMergeSimilarGroups());

    run->assertion = KTActivityAssertion::beginActivityWithReason(
        translated(QT_TRANSLATE_NOOP("KTCompareManager", "Dupehound is comparing photos")),
        KTActivityOptionKeepSystemAwake, m_inhibitor);

    ktplatform::dispatchGlobal(KTQueuePriority::Low, [run] { runStages(run); });
}

void KTCompareManager::runStages(const std::shared_ptr<Run> &run) {
    KTComparator &comparator = *run->comparator;
    const KTCompareRequest &request = *run->request;

    // A stage between its two notices. The notices are queued to the GUI thread in order, and
    // nothing here waits for them.
    auto stage = [&run](Stage stage, Notice will, Notice did) {
        ktplatform::dispatchMain([run, will] { run->sendNotice(will); });
        run->performStage(stage);
        ktplatform::dispatchMain([run, did] { run->sendNotice(did); });
    };
    // A stage whose progress is polled: the timer is started just before the will-notice and
    // stopped just after the did-notice, in the same GUI-thread calls, so no progress message
    // falls outside the two notices.
    auto timedStage = [&run](Stage stage, Notice will, Notice did) {
        ktplatform::dispatchMain([run, stage, will] {
            run->startProgressTimer(stage);
            run->sendNotice(will);
        });
        run->performStage(stage);
        ktplatform::dispatchMain([run, did] {
            run->sendNotice(did);
            run->stopProgressTimer();
        });
    };

    using D = KTCompareManagerDelegate;
    // A stage that throws ends the run as a failure. Whatever was loaded is still freed, and
    // the progress timer a timed stage left running is stopped by the closing call on the GUI
    // thread, which also ends the sleep lock.
    const auto failure = [] {
        try {
            throw;
        } catch (const std::exception &exception) {
            qCWarning(lcEngine) << "A comparison stage failed:" << exception.what();
        } catch (...) {
            qCWarning(lcEngine) << "A comparison stage failed";
        }
        return KTError::withDescription(
            kKTErrorDomain, kKTCompareErrorStageFailed,
            translated(QT_TRANSLATE_NOOP("KTCompareManager", "The photos could not be compared")));
    };
    std::optional<KTError> error;
    try {
        if (!request.isCancelled() && comparator.needsToPerformStage(Stage::Prepare))
            stage(Stage::Prepare, &D::compareManagerWillPrepareImages,
                  &D::compareManagerDidPrepareImages);
        if (!request.isCancelled() && comparator.needsToPerformStage(Stage::Preload))
            timedStage(Stage::Preload, &D::compareManagerWillPreloadImages,
                       &D::compareManagerDidPreloadImages);
        if (!request.isCancelled() && comparator.needsToPerformStage(Stage::Compare))
            timedStage(Stage::Compare, &D::compareManagerWillCompareImages,
                       &D::compareManagerDidCompareImages);
        if (!request.isCancelled() && comparator.needsToPerformStage(Stage::Regroup))
            stage(Stage::Regroup, &D::compareManagerWillRegroupImages,
                  &D::compareManagerDidRegroupImages);
    } catch (...) {
        error = failure();
    }
    try {
        if (comparator.needsToPerformStage(Stage::Unload)) {
            // After a failure the unload runs without its notices: the failure message is the
            // next thing the delegate hears.
            if (error)
                run->performStage(Stage::Unload);
            else
                stage(Stage::Unload, &D::compareManagerWillRegroupImages,
                      &D::compareManagerDidRegroupImages);
        }
    } catch (...) {
        if (!error) error = failure();
    }

    ktplatform::dispatchMain([run, error] {
        run->stopProgressTimer();
        if (KTCompareManagerDelegate *delegate = run->request->delegate()) {
            if (error)
                delegate->compareManagerDidFailWithError(run->manager, *error);
            else
                delegate->compareManagerDidFinishWithResult(run->manager, run->results);
        }
        if (run->assertion) run->assertion->endActivity();
        run->assertion.reset();
    });
}
