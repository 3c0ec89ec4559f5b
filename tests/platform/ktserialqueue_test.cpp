#include "platform/ktserialqueue.h"

#include <atomic>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktworkerpool.h"

TEST(KTSerialQueue, RunsInOrderOneAtATime) {
    KTSerialQueue queue(QStringLiteral("test"));
    std::vector<int> order;  // touched only by the queue's work, one at a time
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    for (int i = 0; i < 100; ++i) {
        queue.async([&, i] {
            if (running.fetch_add(1) != 0) overlap.fetch_add(1);
            order.push_back(i);
            if (i % 10 == 0) QThread::usleep(200);
            running.fetch_sub(1);
        });
    }
    queue.waitUntilEmpty();
    EXPECT_EQ(overlap.load(), 0);
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[std::size_t(i)], i);
    EXPECT_EQ(queue.operationCount(), 0);
}

TEST(KTSerialQueue, WaitIncludesWorkAddedByWork) {
    KTSerialQueue queue;
    std::atomic<bool> inner{false};
    queue.async([&] {
        EXPECT_TRUE(queue.isCurrentQueue());
        queue.waitUntilEmpty();  // from its own work: returns at once
        queue.async([&] { inner = true; });
    });
    queue.waitUntilEmpty();
    EXPECT_TRUE(inner);
    EXPECT_FALSE(queue.isCurrentQueue());
}

TEST(KTSerialQueue, GuiThreadWaitLetsWorkCallTheGuiThread) {
    // Closing a queue on the GUI thread while its work waits for the GUI thread must not hang.
    KTSerialQueue queue;
    bool answered = false;
    queue.async([&] { ktplatform::dispatchMainSync([&] { answered = true; }); });
    queue.waitUntilEmpty();
    EXPECT_TRUE(answered);
}

TEST(KTSerialQueue, WaitFromAnotherThreadAndThrowingWork) {
    KTSerialQueue queue;
    std::atomic<int> ran{0};
    queue.async([] { throw 42; });
    for (int i = 0; i < 10; ++i) queue.async([&] { ran.fetch_add(1); });
    std::unique_ptr<QThread> waiter(QThread::create([&] { queue.waitUntilEmpty(); }));
    waiter->start();
    ASSERT_TRUE(waiter->wait(30000));
    EXPECT_EQ(ran.load(), 10);
}

namespace {

// Waits up to a minute for `flag`, from any thread: a regression fails the test rather than
// holding it until the test run's own timeout.
[[nodiscard]] bool waitForFlag(const std::atomic<bool> &flag) {
    const QDeadlineTimer deadline(60000);
    while (!flag) {
        if (deadline.hasExpired()) return false;
        QThread::usleep(100);
    }
    return true;
}

// Lets the dropped reads go on when it goes, whatever failed before: the queue and the pool can
// then end the reads they hold.
struct ResumeReadsAtEnd {
    ResumeReadsAtEnd() = default;
    ResumeReadsAtEnd(const ResumeReadsAtEnd &) = delete;
    ResumeReadsAtEnd &operator=(const ResumeReadsAtEnd &) = delete;
    ~ResumeReadsAtEnd() {
        ktplatform::resumeDroppedReadsForTesting();
        KTWorkerPool::sharedInstance().waitForDone();
    }
};

}  // namespace

// A read dropped while it runs: the wait for its queue returns, from the GUI thread and from
// another, though the read never ends; what came after it in the queue, and a read that starts
// after the drop, never run until the reads are let go again (as only a test does). Every wait
// is bounded: a wait that does not return fails the test.
TEST(KTSerialQueue, WaitReturnsWhenTheWorkIsHeldInADroppedRead) {
    std::atomic<bool> reading{false};
    std::atomic<bool> readEnded{false};
    std::atomic<bool> afterRead{false};
    std::atomic<bool> laterReadBegun{false};
    // Set once the reads are dropped and never cleared: the reads below wait for it rather than
    // for the drop itself, which the test lets go again before a slow thread may have seen it.
    std::atomic<bool> dropped{false};
    // Declared after the flags its work uses, and before the guard, which goes first.
    KTSerialQueue queue(QStringLiteral("reads"));
    const ResumeReadsAtEnd resume;
    queue.async([&] {
        {
            const KTDroppableRead read;
            reading = true;
            EXPECT_TRUE(waitForFlag(dropped));
        }
        readEnded = true;
    });
    queue.async([&] { afterRead = true; });
    ktplatform::dispatchGlobal(KTQueuePriority::Default, [&] {
        EXPECT_TRUE(waitForFlag(dropped));
        const KTDroppableRead read;
        laterReadBegun = true;
    });
    ASSERT_TRUE(waitForFlag(reading));
    ktplatform::dropReads();
    dropped = true;

    // A wait that has not returned in a minute lets the reads go, so that it does.
    bool gaveUp = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        gaveUp = true;
        ktplatform::resumeDroppedReadsForTesting();
    });
    watchdog.start(60000);
    queue.waitUntilEmptyOrHeld();
    watchdog.stop();
    ASSERT_FALSE(gaveUp) << "the wait on the GUI thread did not return";
    std::atomic<bool> otherReturned{false};
    std::thread other([&] {
        queue.waitUntilEmptyOrHeld();
        otherReturned = true;
    });
    const bool returned = waitForFlag(otherReturned);
    if (!returned) ktplatform::resumeDroppedReadsForTesting();
    other.join();
    ASSERT_TRUE(returned) << "the wait on another thread did not return";
    // Both threads held: neither can go on until the reads are let go.
    const QDeadlineTimer deadline(60000);
    while (ktplatform::droppedReadCount() < 2 && !deadline.hasExpired()) QThread::usleep(100);
    ASSERT_EQ(ktplatform::droppedReadCount(), 2);
    EXPECT_EQ(ktplatform::droppedReadCountOnSharedPool(), 1);
    EXPECT_FALSE(readEnded);
    EXPECT_FALSE(afterRead);
    EXPECT_FALSE(laterReadBegun);

    ktplatform::resumeDroppedReadsForTesting();
    queue.waitUntilEmpty();
    KTWorkerPool::sharedInstance().waitForDone();
    EXPECT_TRUE(readEnded);
    EXPECT_TRUE(afterRead);
    EXPECT_TRUE(laterReadBegun);
    EXPECT_EQ(ktplatform::droppedReadCount(), 0);
}
