#pragma once

#include <memory>

class KTCompareRequest;
class KTSleepInhibitor;

// Error codes of the "DHErrorDomain" domain with which the manager refuses a request or fails a
// run.
// Fewer than two items to compare.
inline constexpr int kKTCompareErrorNotEnoughItems = 1;
// The settings name a compare kind, method or size condition the engine has no comparator for,
// or hold a value out of range (see KTCompareRequest::comparatorSetup).
inline constexpr int kKTCompareErrorInvalidSettings = 2;
// A stage of the run threw: the run ends with this in place of its results.
inline constexpr int kKTCompareErrorStageFailed = 3;

// Runs comparisons. A request (KTCompareRequest) is checked, given a fresh results object, and
// its comparator is driven through its stages - prepare, preload, compare, regroup, unload, as
// far as the comparator needs them - on the low-priority worker pool. Every stage change, the
// progress of the preload and compare stages (polled from the comparator 24 times a second) and
// the end of the run are reported to the request's delegate (KTCompareManagerDelegate) on the
// GUI thread; while a run lasts the computer is kept from idle sleep.
//
// The worker never waits for the GUI thread: the progress timer is started and stopped by calls
// queued to the GUI thread in order with the notices, so the GUI thread may quit or block at any
// moment of a run without a deadlock. Cancelling is done on the request (setCancelled); the
// running stage stops at its next check, the unload stage still runs, and the delegate (if still
// set) gets the finish message with the partial results. A stage that throws ends the run: the
// unload stage still runs (without its notices), and the delegate gets the failure message
// (code kKTCompareErrorStageFailed, "The photos could not be compared") in place of the finish.
//
// Owns nothing between runs. A run keeps its request, comparator and results alive until its
// finish message has been handled.
//
// Threads: GUI thread only (performRequest); the stages run on a worker.
class KTCompareManager {
public:
    // `inhibitor` (not owned, outlives the manager) keeps the computer awake while a run lasts;
    // null means the shared logind inhibitor.
    explicit KTCompareManager(KTSleepInhibitor *inhibitor = nullptr);
    ~KTCompareManager();

    KTCompareManager(const KTCompareManager &) = delete;
    KTCompareManager &operator=(const KTCompareManager &) = delete;

    // The manager of the application, made on first use and kept for the life of the process.
    static KTCompareManager &defaultManager();

    // Refuses the request or starts it, and returns at once. Refusals are reported synchronously,
    // through the delegate's compareManagerDidFailWithError only (no results, no finish):
    //  - fewer than two items: code kKTCompareErrorNotEnoughItems, "Not enough photos were added
    //    to be compared";
    //  - no comparator for the settings: code kKTCompareErrorInvalidSettings, "The comparison
    //    settings are not valid".
    // Otherwise the request's comparator is made now, from the settings as they are, and the run
    // starts on the worker pool.
    // REQUIRES: `request` is not null; the manager outlives the runs it starts (their messages
    // name it); one run at a time per request.
    void performRequest(const std::shared_ptr<KTCompareRequest> &request);

    // Milliseconds between two polls of the comparator's progress: 24 polls a second at most.
    static constexpr int kProgressIntervalMilliseconds = 42;

private:
    struct Run;
    static void runStages(const std::shared_ptr<Run> &run);

    KTSleepInhibitor *const m_inhibitor;
};
