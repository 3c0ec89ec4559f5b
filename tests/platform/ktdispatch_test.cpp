#include "platform/ktdispatch.h"

#include <atomic>
#include <mutex>
#include <semaphore>
#include <stdexcept>
#include <vector>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Runs `fn` on a new thread and waits for it.
void runOnThread(const std::function<void()> &fn) {
    std::unique_ptr<QThread> thread(QThread::create(fn));
    thread->start();
    ASSERT_TRUE(thread->wait(30000));
}

// Sets the shared pool's size for one test and restores it.
class PoolSize {
public:
    explicit PoolSize(int threads) : m_saved(QThreadPool::globalInstance()->maxThreadCount()) {
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~PoolSize() {
        QThreadPool::globalInstance()->waitForDone();
        QThreadPool::globalInstance()->setMaxThreadCount(m_saved);
    }

private:
    int m_saved;
};

}  // namespace

TEST(KTDispatch, MainRunsLaterOnTheGuiThread) {
    std::atomic<QThread *> ranOn{nullptr};
    bool ranBeforeReturn = true;
    dispatchMain([&] { ranOn = QThread::currentThread(); });
    ranBeforeReturn = ranOn.load() != nullptr;
    EXPECT_FALSE(ranBeforeReturn);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn.load() != nullptr; }, 10000));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());

    ranOn = nullptr;
    runOnThread([&] { dispatchMain([&] { ranOn = QThread::currentThread(); }); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn.load() != nullptr; }, 10000));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
}

TEST(KTDispatch, MainSyncReturnsAfterTheCallRan) {
    std::atomic<bool> ranFirst{false};
    std::atomic<bool> returned{false};
    std::unique_ptr<QThread> thread(QThread::create([&] {
        bool ran = false;
        dispatchMainSync([&] { ran = true; });
        ranFirst = ran;
        returned = true;
    }));
    thread->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return returned.load(); }, 10000));
    thread->wait();
    EXPECT_TRUE(ranFirst);

    bool inline_ = false;
    dispatchMainSync([&] { inline_ = true; });  // on the GUI thread: at once
    EXPECT_TRUE(inline_);
}

TEST(KTDispatch, CancelledDelayedCallNeverRuns) {
    bool cancelledRan = false;
    bool laterRan = false;
    KTDispatchHandle handle = dispatchAfter(0, [&] { cancelledRan = true; });
    dispatchAfter(20, [&] { laterRan = true; });
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return laterRan; }, 10000));
    EXPECT_FALSE(cancelledRan);
}

TEST(KTDispatch, DelayedCallFromWorkerRunsOnGuiThread) {
    std::atomic<QThread *> ranOn{nullptr};
    runOnThread([&] { dispatchAfter(5, [&] { ranOn = QThread::currentThread(); }); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return ranOn.load() != nullptr; }, 10000));
    EXPECT_EQ(ranOn.load(), QCoreApplication::instance()->thread());
}

TEST(KTDispatch, GlobalQueueStartsHigherPriorityFirst) {
    PoolSize pool(1);
    std::binary_semaphore release(0);
    std::mutex mutex;
    std::vector<KTQueuePriority> order;
    dispatchGlobal(KTQueuePriority::Default, [&] { release.acquire(); });  // holds the thread
    for (KTQueuePriority priority :
         {KTQueuePriority::Low, KTQueuePriority::Default, KTQueuePriority::High}) {
        dispatchGlobal(priority, [&, priority] {
            std::scoped_lock lock(mutex);
            order.push_back(priority);
        });
    }
    release.release();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(order, (std::vector<KTQueuePriority>{KTQueuePriority::High, KTQueuePriority::Default,
                                                   KTQueuePriority::Low}));
}

TEST(KTDispatch, ThrowingTaskDoesNotTakeThePoolDown) {
    std::atomic<bool> ran{false};
    dispatchGlobal(KTQueuePriority::Low, [] { throw std::runtime_error("test failure"); });
    dispatchGlobal(KTQueuePriority::Low, [&] { ran = true; });
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(ran);
}

TEST(KTDispatch, ApplyRunsEveryIterationOnce) {
    for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(1000)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> visits(count);
        dispatchApply(count, [&](std::size_t i) { visits[i].fetch_add(1); });
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(visits[i].load(), 1);
    }
}

TEST(KTDispatch, ApplyFromTheOnlyPoolThreadDoesNotDeadlock) {
    PoolSize pool(1);
    std::atomic<int> sum{0};
    std::atomic<bool> done{false};
    dispatchGlobal(KTQueuePriority::Low, [&] {
        // Nested too: each iteration runs another loop on the same saturated pool.
        dispatchApply(8, [&](std::size_t i) {
            dispatchApply(4, [&](std::size_t j) { sum.fetch_add(int(i * 4 + j)); });
        });
        done = true;
    });
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(done);
    EXPECT_EQ(sum.load(), 31 * 32 / 2);
}

TEST(KTDispatch, ApplyRethrowsAfterRunningIterationsFinish) {
    std::atomic<int> running{0};
    EXPECT_THROW(dispatchApply(64,
                               [&](std::size_t i) {
                                   running.fetch_add(1);
                                   if (i == 3) {
                                       running.fetch_sub(1);
                                       throw std::runtime_error("iteration failed");
                                   }
                                   QThread::usleep(100);
                                   running.fetch_sub(1);
                               }),
                 std::runtime_error);
    // Nothing of the loop is still running once the exception reached us.
    EXPECT_EQ(running.load(), 0);
}
