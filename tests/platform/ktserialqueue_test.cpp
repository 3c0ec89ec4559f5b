#include "platform/ktserialqueue.h"

#include <atomic>
#include <vector>

#include <QThread>

#include <gtest/gtest.h>

#include "platform/ktdispatch.h"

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
