#include "platform/ktserialqueue.h"

#include <atomic>
#include <thread>
#include <vector>

#include <QThread>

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

// A read dropped while it runs: the wait for its queue returns, from the GUI thread and from
// another, though the read never ends; what came after it in the queue, and a read that starts
// after the drop, never run until the reads are let go again (as only a test does).
TEST(KTSerialQueue, WaitReturnsWhenTheWorkIsHeldInADroppedRead) {
    KTSerialQueue queue(QStringLiteral("reads"));
    std::atomic<bool> reading{false};
    std::atomic<bool> readEnded{false};
    std::atomic<bool> afterRead{false};
    std::atomic<bool> laterReadBegun{false};
    // Set once the reads are dropped and never cleared: the reads below wait for it rather than
    // for the drop itself, which the test lets go again before a slow thread may have seen it.
    std::atomic<bool> dropped{false};
    queue.async([&] {
        {
            const KTDroppableRead read;
            reading = true;
            while (!dropped) QThread::usleep(100);
        }
        readEnded = true;
    });
    queue.async([&] { afterRead = true; });
    ktplatform::dispatchGlobal(KTQueuePriority::Default, [&] {
        while (!dropped) QThread::usleep(100);
        const KTDroppableRead read;
        laterReadBegun = true;
    });
    while (!reading) QThread::usleep(100);
    ktplatform::dropReads();
    dropped = true;
    queue.waitUntilEmptyOrHeld();
    std::thread other([&] { queue.waitUntilEmptyOrHeld(); });
    other.join();
    // Both threads held: neither can go on until the reads are let go.
    while (ktplatform::droppedReadCount() < 2) QThread::usleep(100);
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
