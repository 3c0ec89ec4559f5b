#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ktdispatch.h"

// A pool of worker threads that runs queued tasks, those of a higher priority first and, within
// one priority, in the order they came. Threads are started when work arrives, up to the
// maximum, and end in waitForDone() or with the pool. dispatchGlobal and dispatchApply run on
// the shared instance.
//
// Built on std::thread, std::mutex and std::condition_variable rather than QThreadPool so that
// ThreadSanitizer sees every hand-over between threads: the Qt we link is not built with it,
// and QThreadPool's futex-based locking is invisible to it.
//
// Threads: any thread; locks internally. Tasks may start more tasks and call apply().
class KTWorkerPool {
public:
    // REQUIRES: maxThreadCount >= 1.
    explicit KTWorkerPool(int maxThreadCount);
    // Drops the tasks that have not started, waits for the running ones and joins the threads.
    // REQUIRES: not called from a task of this pool.
    ~KTWorkerPool();
    KTWorkerPool(const KTWorkerPool &) = delete;
    KTWorkerPool &operator=(const KTWorkerPool &) = delete;

    // The pool behind dispatchGlobal and dispatchApply, one thread per core. It is destroyed
    // with the other statics when the process exits.
    static KTWorkerPool &sharedInstance();

    // How many tasks run at once at most.
    int maxThreadCount() const;
    // Lowering the maximum lets the running tasks finish; the surplus threads then stay idle.
    // REQUIRES: count >= 1.
    void setMaxThreadCount(int count);

    // Queues `task`. A task that throws is caught and logged. Once the pool is being destroyed,
    // the task is dropped without running.
    void start(KTQueuePriority priority, std::function<void()> task);

    // Calls fn(0) … fn(count − 1) in parallel and returns when all have returned. The calling
    // thread takes part and runs whatever no pool thread has taken, so this never waits for a
    // free pool thread and may be called from a task of this pool. When an iteration throws, the
    // iterations not yet started are skipped and the first exception is rethrown here after the
    // running ones have finished.
    void apply(std::size_t count, const std::function<void(std::size_t)> &fn,
               KTQueuePriority priority);

    // Returns when no task is queued or running and the pool's threads have ended, so that
    // what they kept per thread is freed; later work starts new threads. REQUIRES: not called
    // from a task of this pool (it would wait for itself; it returns at once with a warning).
    void waitForDone();
    // Returns when nothing is queued and no more tasks run than `stuckCount()` answers: tasks
    // that will never end (a read dropped at quit), which the process leaves behind. The pool
    // goes on as before. REQUIRES: not called from a task of this pool.
    void waitForDoneBesides(const std::function<int()> &stuckCount);

    // True when called from a task of this pool.
    bool isCurrentPool() const;

private:
    // Runs tasks until the pool stops or ends the thread's generation.
    void runThread(unsigned generation);
    // REQUIRES: m_mutex held.
    std::size_t queuedCount() const;
    bool isIdle() const;
    void startThreadsForQueuedWork();

    mutable std::mutex m_mutex;
    std::condition_variable m_workArrived;
    std::condition_variable m_allDone;
    // Guarded by m_mutex.
    std::array<std::deque<std::function<void()>>, 3> m_queues;  // by priority, Low first
    std::vector<std::thread> m_threads;                         // of the current generation
    int m_maxThreadCount;
    int m_runningCount = 0;
    int m_waitingCount = 0;  // threads of the current generation waiting for work
    unsigned m_generation = 0;
    bool m_stopping = false;
};
