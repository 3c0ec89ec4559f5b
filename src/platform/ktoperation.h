#pragma once

#include <atomic>
#include <functional>
#include <mutex>

// One piece of long work run by a KTOperationQueue: the subclass's main() is the work, the
// cancel flag asks it to stop early, and the completion handler runs when main() has returned.
// An operation runs at most once. Operations are shared (std::shared_ptr): the queue holds one
// until it has run or been dropped, and callers keep theirs to cancel it or to watch it.
//
// Threads: cancel(), isCancelled() and the state queries from any thread (atomic flags). The
// handlers are set before the operation is added to a queue.
class KTOperation {
public:
    KTOperation() = default;
    virtual ~KTOperation() = default;
    KTOperation(const KTOperation &) = delete;
    KTOperation &operator=(const KTOperation &) = delete;

    // Asks the operation to stop. One still waiting in its queue never runs main(): the queue
    // drops it and calls the dropped handler instead of the completion handler. One that is
    // running sees the flag where its main() checks it.
    void cancel() { m_cancelled.store(true); }
    bool isCancelled() const { return m_cancelled.load(); }

    // True while main() runs.
    bool isExecuting() const { return m_executing.load(); }
    // True once main() and the completion handler have run, or the operation was dropped.
    bool isFinished() const { return m_finished.load(); }

    // Called on the queue's thread right after main() returns (also when it was cancelled while
    // running, or threw: the exception is logged), once. Handlers that must run on the GUI thread
    // dispatch there themselves.
    void setCompletionHandler(std::function<void()> handler);
    // Called on the queue's thread, once, when the queue drops the operation because it was
    // cancelled before it started; main() and the completion handler then never run.
    void setDroppedHandler(std::function<void()> handler);

protected:
    // The work, run once on the queue's thread. It checks isCancelled() between its units of
    // work and returns early when it is set.
    virtual void main() = 0;

private:
    friend class KTOperationQueue;
    // Runs main() and the completion handler, or the dropped handler when cancelled by now.
    void runFromQueue();

    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_executing{false};
    std::atomic<bool> m_finished{false};
    std::mutex m_handlerMutex;
    // Guarded by m_handlerMutex.
    std::function<void()> m_completionHandler;
    std::function<void()> m_droppedHandler;
};
