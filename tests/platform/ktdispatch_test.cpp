/*
 * Checks on which thread, in what order and how often the calls handed to the dispatch functions
 * run. The tests themselves run on the GUI thread, so calls queued for that thread wait until a
 * test turns the event loop, which QTest::qWaitFor does until its condition holds or the time is
 * up.
 */
#include "platform/ktdispatch.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "platform/ktworkerpool.h"

namespace {

// Runs `fn` on a new thread and waits for it.
void runOnThread(const std::function<void()> &fn) { std::thread(fn).join(); }

}  // namespace

TEST(KTDispatch, MainRunsLaterOnTheGuiThread) {
    std::atomic<QThread *> ranOn{nullptr};
    bool ranBeforeReturn = true;
    ktplatform::dispatchMain([&] { ranOn = QThread::currentThread(); });
    // Read before the event loop turns: a call made directly inside dispatchMain would already
    // have set ranOn.
    ranBeforeReturn = ranOn.load() != nullptr;
    EXPECT_FALSE(ranBeforeReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn.load() != nullptr; }, 10000));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());

    ranOn = nullptr;
    runOnThread([&] { ktplatform::dispatchMain([&] { ranOn = QThread::currentThread(); }); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn.load() != nullptr; }, 10000));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
}

TEST(KTDispatch, MainSyncReturnsAfterTheCallRan) {
    std::atomic<bool> ranFirst{false};
    std::atomic<bool> returned{false};
    std::thread thread([&] {
        bool ran = false;
        ktplatform::dispatchMainSync([&] { ran = true; });
        ranFirst = ran;
        returned = true;
    });
    // The event loop has to turn before the join: the worker is blocked until the GUI thread runs
    // its call, so joining first would deadlock.
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
    thread.join();
    EXPECT_TRUE(ranFirst);

    bool inline_ = false;
    ktplatform::dispatchMainSync([&] { inline_ = true; });  // on the GUI thread: at once
    EXPECT_TRUE(inline_);
}

TEST(KTDispatch, CancelledDelayedCallNeverRuns) {
    bool cancelledRan = false;
    bool laterRan = false;
    KTDispatchHandle handle = ktplatform::dispatchAfter(0, [&] { cancelledRan = true; });
    // Due after the cancelled call, so by the time this one has run, the other would have had its
    // turn. Its handle is dropped at once, which does not cancel it.
    ktplatform::dispatchAfter(20, [&] { laterRan = true; });
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return laterRan; }, 10000));
    EXPECT_FALSE(cancelledRan);
}

TEST(KTDispatch, DelayedCallFromWorkerRunsOnGuiThread) {
    std::atomic<QThread *> ranOn{nullptr};
    // The worker has ended before the wait begins and never ran an event loop, so the delay cannot
    // be timed on the worker itself.
    runOnThread([&] { ktplatform::dispatchAfter(5, [&] { ranOn = QThread::currentThread(); }); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn.load() != nullptr; }, 10000));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
}

TEST(KTDispatch, GlobalRunsOnAPoolThread) {
    std::atomic<std::thread::id> ranOn{};
    ktplatform::dispatchGlobal(KTQueuePriority::Default,
                               [&] { ranOn = std::this_thread::get_id(); });
    KTWorkerPool::sharedInstance().waitForDone();
    // A default-constructed id stands for no thread, so this proves that the call ran at all.
    EXPECT_NE(ranOn.load(), std::thread::id());
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());
}

TEST(KTDispatch, ApplyRunsEveryIterationOnce) {
    // With 0 the vector is empty and no iteration may run. With 1000, the counters are read as
    // soon as dispatchApply returns, so it has to wait for its iterations.
    for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(1000)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> visits(count);
        ktplatform::dispatchApply(count, [&](std::size_t i) { visits[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(visits[i].load(), 1);
    }
}

TEST(KTDispatch, MainRunsCallsInOrderWithWhatWorkersHandedOver) {
    // The calls carry plain data that their workers wrote; the sanitizer build checks that it is
    // handed over safely.
    std::vector<std::vector<int>> received;  // GUI thread only
    std::vector<std::thread> workers;
    for (int worker = 0; worker < 3; ++worker) {
        workers.emplace_back([&, worker] {
            for (int call = 0; call < 50; ++call) {
                std::vector<int> data{worker, call};
                ktplatform::dispatchMain(
                    [&received, data = std::move(data)] { received.push_back(data); });
            }
        });
    }
    for (std::thread &worker : workers) worker.join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 150; }, 10000));
    std::vector<int> nextCall(3, 0);
    for (const std::vector<int> &data : received) {
        ASSERT_EQ(data.size(), 2u);
        // Order is checked per worker, not between workers: the first call seen from worker 2 must
        // carry 0, the next 1, and so on to 49.
        EXPECT_EQ(data[1], nextCall[std::size_t(data[0])]++) << "worker " << data[0];
    }
}

TEST(KTDispatch, MainCallInANestedEventLoopLetsLaterCallsRun) {
    std::vector<int> order;
    bool secondRan = false;
    // The first call is still on the stack when the second runs, so 2 lands between 1 and 3. Were
    // later calls held back until it returned, the inner wait would time out.
    ktplatform::dispatchMain([&] {
        order.push_back(1);
        // A modal dialog would turn the event loop like this.
        EXPECT_TRUE(QTest::qWaitFor([&] { return secondRan; }, 10000));
        order.push_back(3);
    });
    ktplatform::dispatchMain([&] {
        order.push_back(2);
        secondRan = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 3; }, 10000));
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}
