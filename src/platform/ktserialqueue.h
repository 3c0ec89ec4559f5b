#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include <QString>

// A serial queue: the work handed to it runs in the order given, one at a time, on a thread of
// the queue's own (started when work arrives, ended after a while without work). Used for the
// long operations that must not overlap (loading, file operations, catalog writes).
//
// Built on std::thread, std::mutex and std::condition_variable, as the worker pool is, so that
// ThreadSanitizer sees every hand-over between the caller and the queue's thread.
//
// Threads: any thread; locks internally. Destroying the queue waits for its work to finish.
class KTSerialQueue {
public:
    explicit KTSerialQueue(const QString &name = {});
    ~KTSerialQueue();
    KTSerialQueue(const KTSerialQueue &) = delete;
    KTSerialQueue &operator=(const KTSerialQueue &) = delete;

    QString name() const { return m_name; }

    // Appends `fn` to the queue. A function that throws is caught and logged.
    void async(std::function<void()> fn);

    // Returns when every function handed in so far (and any they handed in) has run. On the GUI
    // thread it keeps the event loop turning (without user input) while it waits, so that work
    // that waits for the GUI thread still finishes. REQUIRES: not called from the queue's own
    // work (that would wait for itself; it returns at once with a warning).
    void waitUntilEmpty();
    // As waitUntilEmpty(), but also returns when the work running is held inside a dropped read
    // (KTDroppableRead): it will never end, and the work after it never runs.
    void waitUntilEmptyOrHeld();

    // The number of functions queued or running.
    int operationCount() const;
    // True when called from work running on this queue.
    bool isCurrentQueue() const;

private:
    // The body of the queue's thread: runs work until none arrives for a while.
    void run();
    // REQUIRES: m_mutex held.
    bool isEmptyOrHeld() const;

    const QString m_name;
    mutable std::mutex m_mutex;
    std::condition_variable m_workArrived;
    std::condition_variable m_drained;
    // Guarded by m_mutex.
    std::deque<std::function<void()>> m_work;
    std::thread m_thread;          // the current or the last thread; joined by the next start
    bool m_threadRunning = false;  // m_thread still takes work
    bool m_stopping = false;
    int m_pending = 0;  // queued or running
};
