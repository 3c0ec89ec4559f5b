#include "platform/ktworkerpool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

// Opened once by one thread; any number of threads wait for it.
class Gate {
public:
    void open() {
        std::scoped_lock lock(m_mutex);
        m_open = true;
        m_opened.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_mutex);
        testutils::waitOrAbort(m_opened, lock, [this] { return m_open; });
    }
    [[nodiscard]] bool waitFor(std::chrono::seconds timeout) {
        std::unique_lock lock(m_mutex);
        return m_opened.wait_for(lock, timeout, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;
};

// Opens a gate when the last copy of the task that holds it is destroyed.
struct OpenOnDestruction {
    explicit OpenOnDestruction(Gate &gate) : gate(gate) {}
    ~OpenOnDestruction() { gate.open(); }
    Gate &gate;
};

std::atomic<int> s_threadsEnded{0};

// Counts the threads that end after having used it.
struct ThreadState {
    ~ThreadState() { s_threadsEnded.fetch_add(1); }
};

// At namespace scope, so that each thread constructs it on first use and registers its
// destructor; one declared in a function would be set up only on the threads that run through
// the declaration.
thread_local std::unique_ptr<ThreadState> t_state;

}  // namespace

TEST(KTWorkerPool, QueuedTasksStartByPriorityThenInOrder) {
    KTWorkerPool pool(1);
    Gate release;
    Gate blocking;
    pool.start(KTQueuePriority::Default, [&] {
        blocking.open();
        release.wait();
    });
    blocking.wait();  // the only thread is busy; everything below queues

    std::mutex mutex;
    std::vector<int> order;
    const std::pair<KTQueuePriority, int> tasks[] = {
        {KTQueuePriority::Low, 1}, {KTQueuePriority::Default, 2}, {KTQueuePriority::High, 3},
        {KTQueuePriority::Low, 4}, {KTQueuePriority::High, 5},    {KTQueuePriority::Default, 6},
    };
    for (const auto &[priority, id] : tasks) {
        pool.start(priority, [&, id = id] {
            std::scoped_lock lock(mutex);
            order.push_back(id);
        });
    }
    release.open();
    pool.waitForDone();
    EXPECT_EQ(order, (std::vector<int>{3, 5, 2, 6, 1, 4}));
}

TEST(KTWorkerPool, RunsAsManyTasksAtOnceAsItsMaximum) {
    // Each task waits until all of them run, so this finishes only if the pool runs four at
    // once; raising the maximum while they wait must start the missing threads.
    KTWorkerPool pool(2);
    std::mutex mutex;
    std::condition_variable changed;
    int running = 0;
    for (int i = 0; i < 4; ++i) {
        pool.start(KTQueuePriority::Default, [&] {
            std::unique_lock lock(mutex);
            ++running;
            changed.notify_all();
            testutils::waitOrAbort(changed, lock, [&] { return running == 4; });
        });
    }
    {
        std::unique_lock lock(mutex);
        testutils::waitOrAbort(changed, lock, [&] { return running == 2; });
    }
    pool.setMaxThreadCount(4);
    pool.waitForDone();
    EXPECT_EQ(running, 4);
}

TEST(KTWorkerPool, ThrowingTaskLeavesThePoolWorking) {
    KTWorkerPool pool(1);
    std::atomic<bool> ran{false};
    pool.start(KTQueuePriority::Default, [] { throw std::runtime_error("task failed"); });
    pool.start(KTQueuePriority::Default, [] { throw 42; });
    pool.start(KTQueuePriority::Default, [&] { ran = true; });
    pool.waitForDone();
    EXPECT_TRUE(ran);
}

TEST(KTWorkerPool, NestedApplyOnTheOnlyBusyThreadFinishes) {
    // The task holds the pool's only thread, so every helper the loops queue stays queued: the
    // callers must run all iterations themselves instead of waiting for a free thread.
    KTWorkerPool pool(1);
    std::atomic<int> sum{0};
    std::atomic<bool> done{false};
    pool.start(KTQueuePriority::Low, [&] {
        pool.apply(
            8,
            [&](std::size_t i) {
                pool.apply(
                    4, [&](std::size_t j) { sum.fetch_add(int(i * 4 + j)); },
                    KTQueuePriority::High);
            },
            KTQueuePriority::Default);
        done = true;
    });
    pool.waitForDone();
    EXPECT_TRUE(done);
    EXPECT_EQ(sum.load(), 31 * 32 / 2);
}

TEST(KTWorkerPool, ApplyRunsEveryIterationOnce) {
    KTWorkerPool pool(3);
    for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(1000)}) {
        SCOPED_TRACE(count);
        std::vector<std::atomic<int>> visits(count);
        pool.apply(
            count, [&](std::size_t i) { visits[i].fetch_add(1); }, KTQueuePriority::Default);
        for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(visits[i].load(), 1);
    }
}

TEST(KTWorkerPool, ApplyRethrowsTheFirstExceptionAndSkipsTheRest) {
    KTWorkerPool pool(2);
    constexpr std::size_t kCount = 1000;
    std::atomic<int> running{0};
    std::atomic<std::size_t> started{0};
    try {
        pool.apply(
            kCount,
            [&](std::size_t i) {
                started.fetch_add(1);
                running.fetch_add(1);
                if (i == 0) {
                    running.fetch_sub(1);
                    throw std::runtime_error("iteration failed");
                }
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                running.fetch_sub(1);
            },
            KTQueuePriority::Default);
        FAIL() << "no exception";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "iteration failed");
    }
    // Nothing of the loop still runs once the exception reached us, and the failure stopped it
    // early.
    EXPECT_EQ(running.load(), 0);
    EXPECT_LT(started.load(), kCount);
}

TEST(KTWorkerPool, WaitForDoneEndsTheThreadsAndLaterWorkStartsNewOnes) {
    // Libraries keep state per thread (OpenSSL's error queue, say) that is freed only when the
    // thread ends; the application waits for the shared pool at exit for that reason too.
    KTWorkerPool pool(2);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::atomic<int> ran{0};
        for (int i = 0; i < 10; ++i) {
            pool.start(KTQueuePriority::Default, [&] {
                if (!t_state) t_state = std::make_unique<ThreadState>();
                ran.fetch_add(1);
            });
        }
        const int endedBefore = s_threadsEnded.load();
        pool.waitForDone();
        EXPECT_EQ(ran.load(), 10);
        EXPECT_GE(s_threadsEnded.load() - endedBefore, 1);
    }
}

TEST(KTWorkerPool, DestroyingDropsQueuedTasksAndWaitsForRunningOnes) {
    std::atomic<bool> runningFinished{false};
    std::atomic<int> queuedRan{0};
    Gate started;
    Gate dropped;
    {
        KTWorkerPool pool(1);
        pool.start(KTQueuePriority::Default, [&] {
            started.open();
            // Opened when the destructor drops the queued task below, so this task is still
            // running when the pool goes.
            dropped.wait();
            runningFinished = true;
        });
        started.wait();
        auto guard = std::make_shared<OpenOnDestruction>(dropped);
        pool.start(KTQueuePriority::Default, [&, guard] { queuedRan.fetch_add(1); });
        guard.reset();
        for (int i = 0; i < 100; ++i)
            pool.start(KTQueuePriority::Low, [&] { queuedRan.fetch_add(1); });
    }
    EXPECT_TRUE(runningFinished);
    EXPECT_EQ(queuedRan.load(), 0);
}

TEST(KTWorkerPoolDeathTest, ProcessExitsWhileTheSharedPoolIsBusy) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // Every thread runs a task that ends only once the queued tasks have been dropped,
            // which the pool does when it goes with the other statics at exit.
            KTWorkerPool &pool = KTWorkerPool::sharedInstance();
            const int threads = pool.maxThreadCount();
            Gate allRunning;
            Gate queuedDropped;
            std::atomic<int> running{0};
            for (int i = 0; i < threads; ++i) {
                pool.start(KTQueuePriority::High, [&] {
                    if (running.fetch_add(1) + 1 == threads) allRunning.open();
                    if (!queuedDropped.waitFor(std::chrono::seconds(60))) std::abort();
                });
            }
            auto guard = std::make_shared<OpenOnDestruction>(queuedDropped);
            for (int i = 0; i < 1000; ++i)
                pool.start(KTQueuePriority::Low, [guard] { std::abort(); });
            guard.reset();
            allRunning.wait();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
