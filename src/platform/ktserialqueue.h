#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>

#include <QString>
#include <QThreadPool>

// A serial queue: the work handed to it runs in the order given, one at a time, on a thread of
// the queue's own (started when work arrives, ended after a while without work). Used for the
// long operations that must not overlap (loading, file operations, catalog writes).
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

    // The number of functions queued or running.
    int operationCount() const;
    // True when called from work running on this queue.
    bool isCurrentQueue() const;

private:
    void finishOne();

    const QString m_name;
    QThreadPool m_pool;
    mutable std::mutex m_mutex;
    std::condition_variable m_drained;
    // Guarded by m_mutex.
    int m_pending = 0;
};
