/*
 * Exercises a queue that runs its operations one after another on a thread of its own, and what
 * each operation reports back. Most tests queue recording operations, which append their number to
 * a shared log and raise a flag for each thing that happens to them. An operation that is held
 * blocks the queue inside main(), which lets a test inspect or cancel what is behind it at a known
 * moment. The log is a plain vector, so the tests read it only after waitUntilEmpty() has
 * returned.
 */
#include "platform/ktoperationqueue.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ktoperation.h"
#include "support/testutils.h"

namespace {

// Records what happened to it; main() waits until the test opens its gate, when it has one.
class RecordingOperation : public KTOperation {
public:
    explicit RecordingOperation(int number, std::vector<int> *log) : m_number(number), m_log(log) {
        setCompletionHandler([this] { completed = true; });
        setDroppedHandler([this] { dropped = true; });
    }

    void holdUntilOpened() { m_held = true; }
    // Returns once main() has set m_started. The flag is kept, so a call made after the operation
    // has started returns as well instead of missing the signal.
    void waitUntilStarted() {
        std::unique_lock lock(m_mutex);
        testutils::waitOrAbort(m_changed, lock, [this] { return m_started; });
    }
    // Sets the flag under the mutex so that main() cannot miss it between testing the condition
    // and going to sleep. The lock is released before the notification, so the woken thread does
    // not have to wait for it.
    void open() {
        {
            std::scoped_lock lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }

    // Atomic because the queue's thread writes here while the test's thread may read, without
    // taking m_mutex.
    std::atomic<bool> ranMain{false};
    std::atomic<bool> sawCancelInMain{false};
    std::atomic<bool> completed{false};
    std::atomic<bool> dropped{false};

protected:
    void main() override {
        ranMain = true;
        m_log->push_back(m_number);  // only the queue's thread, one operation at a time
        std::unique_lock lock(m_mutex);
        m_started = true;
        // The test and main() wait on the same condition variable for different flags, hence
        // notify_all() and a predicate in each wait.
        m_changed.notify_all();
        if (m_held) testutils::waitOrAbort(m_changed, lock, [this] { return m_open; });
        // Read after the gate has opened, so a cancel() made while the operation was held is seen
        // here.
        sawCancelInMain = isCancelled();
    }

private:
    const int m_number;
    std::vector<int> *const m_log;
    bool m_held = false;  // set before the operation is queued
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // Guarded by m_mutex.
    bool m_started = false;
    bool m_open = false;
};

}  // namespace

TEST(KTOperationQueue, RunsOperationsInOrderAndCountsThem) {
    KTOperationQueue queue(QStringLiteral("test"));
    std::vector<int> log;
    auto first = std::make_shared<RecordingOperation>(0, &log);
    first->holdUntilOpened();
    queue.addOperation(first);
    std::vector<std::shared_ptr<RecordingOperation>> rest;
    for (int i = 1; i <= 5; ++i) {
        rest.push_back(std::make_shared<RecordingOperation>(i, &log));
        queue.addOperation(rest.back());
    }
    first->waitUntilStarted();
    EXPECT_TRUE(first->isExecuting());
    // The running operation still counts: one held plus five waiting makes 6. Holding the first
    // keeps this number from changing while it is checked.
    EXPECT_EQ(queue.operationCount(), 6);
    first->open();
    queue.waitUntilEmpty();

    EXPECT_EQ(queue.operationCount(), 0);
    EXPECT_EQ(log, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    for (const auto &operation : rest) {
        EXPECT_TRUE(operation->completed);
        EXPECT_TRUE(operation->isFinished());
        EXPECT_FALSE(operation->isExecuting());
        EXPECT_FALSE(operation->dropped);
    }
}

TEST(KTOperationQueue, CancelledWhileQueuedIsDroppedAndItsOwnerTold) {
    KTOperationQueue queue;
    std::vector<int> log;
    auto running = std::make_shared<RecordingOperation>(0, &log);
    running->holdUntilOpened();
    auto cancelled = std::make_shared<RecordingOperation>(1, &log);
    auto after = std::make_shared<RecordingOperation>(2, &log);
    queue.addOperation(running);
    queue.addOperation(cancelled);
    queue.addOperation(after);
    running->waitUntilStarted();
    cancelled->cancel();
    running->cancel();  // already running: main() sees the flag and the completion still comes
    running->open();
    queue.waitUntilEmpty();

    // An operation cancelled before its turn never enters main() and gets the dropped handler in
    // place of the completion handler, yet it counts as finished.
    EXPECT_FALSE(cancelled->ranMain);
    EXPECT_FALSE(cancelled->completed);
    EXPECT_TRUE(cancelled->dropped);
    EXPECT_TRUE(cancelled->isFinished());

    EXPECT_TRUE(running->sawCancelInMain);
    EXPECT_TRUE(running->completed);
    EXPECT_FALSE(running->dropped);

    EXPECT_TRUE(after->completed);
    // Number 1 was dropped, so the log goes from 0 straight to 2.
    EXPECT_EQ(log, (std::vector<int>{0, 2}));
}

TEST(KTOperationQueue, ThrowingOperationStillCompletesAndTheQueueMovesOn) {
    class Throwing : public KTOperation {
    protected:
        void main() override { throw std::runtime_error("broken"); }
    };
    KTOperationQueue queue;
    std::vector<int> log;
    auto throwing = std::make_shared<Throwing>();
    std::atomic<bool> completed{false};
    throwing->setCompletionHandler([&] { completed = true; });
    auto next = std::make_shared<RecordingOperation>(1, &log);
    queue.addOperation(throwing);
    queue.addOperation(next);
    queue.waitUntilEmpty();
    // The exception must stay inside the queue: the completion handler still runs, and the
    // operation queued behind still gets its turn.
    EXPECT_TRUE(completed);
    EXPECT_FALSE(throwing->isExecuting());
    EXPECT_TRUE(next->completed);
}

TEST(KTOperationQueue, DestroyingTheQueueWaitsForItsOperations) {
    std::vector<int> log;
    auto operation = std::make_shared<RecordingOperation>(0, &log);
    {
        KTOperationQueue queue;
        queue.addOperation(operation);
    }
    // The queue's destructor ran at the end of the block, so with no explicit wait this holds only
    // if the destructor waits for the operation.
    EXPECT_TRUE(operation->completed);
}
