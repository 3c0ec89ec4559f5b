#include "platform/ktworkerpool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>

#include <QThread>

#include "platform/ktlogging.h"

namespace {

// The pool whose task runs on this thread, if any.
thread_local const KTWorkerPool *t_currentPool = nullptr;

void runGuarded(const std::function<void()> &task) {
    try {
        task();
    } catch (const std::exception &exception) {
        qCCritical(lcPlatform) << "Exception escaped a task of the worker pool:"
                               << exception.what();
    } catch (...) {
        qCCritical(lcPlatform) << "Exception escaped a task of the worker pool";
    }
}

// What the caller of apply() and its helpers share. Helpers hold it by shared_ptr because one
// may start only after the caller has returned; such a helper finds no index left and never
// touches `fn`.
struct ApplyState {
    ApplyState(std::size_t count, const std::function<void(std::size_t)> &fn)
        : count(count), fn(fn) {}

    // Claims and runs indexes until none is left.
    void work() {
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= count) return;
            if (!failed.load()) {
                try {
                    fn(index);
                } catch (...) {
                    std::scoped_lock lock(mutex);
                    if (!error) error = std::current_exception();
                    failed = true;
                }
            }
            std::scoped_lock lock(mutex);
            if (++finished == count) allFinished.notify_all();
        }
    }

    const std::size_t count;
    // Valid while finished < count: the caller waits for that before returning.
    const std::function<void(std::size_t)> &fn;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable allFinished;
    // Guarded by mutex.
    std::size_t finished = 0;
    std::exception_ptr error;
};

}  // namespace

KTWorkerPool::KTWorkerPool(int maxThreadCount) : m_maxThreadCount(std::max(1, maxThreadCount)) {
    Q_ASSERT(maxThreadCount >= 1);
}

KTWorkerPool::~KTWorkerPool() {
    Q_ASSERT(!isCurrentPool());
    std::array<std::deque<std::function<void()>>, 3> dropped;
    {
        std::scoped_lock lock(m_mutex);
        m_stopping = true;
        dropped.swap(m_queues);
    }
    m_workArrived.notify_all();
    // Outside the lock, since a task's captures may do anything when they go, and before the
    // join, since one of them may be what a running task waits for.
    for (auto &queue : dropped) queue.clear();
    // No thread is added once m_stopping is set.
    for (std::thread &thread : m_threads) thread.join();
    m_allDone.notify_all();
}

KTWorkerPool &KTWorkerPool::sharedInstance() {
    static KTWorkerPool s_pool(QThread::idealThreadCount());
    return s_pool;
}

int KTWorkerPool::maxThreadCount() const {
    std::scoped_lock lock(m_mutex);
    return m_maxThreadCount;
}

void KTWorkerPool::setMaxThreadCount(int count) {
    Q_ASSERT(count >= 1);
    {
        std::scoped_lock lock(m_mutex);
        m_maxThreadCount = std::max(1, count);
        startThreadsForQueuedWork();
    }
    m_workArrived.notify_all();
}

void KTWorkerPool::start(KTQueuePriority priority, std::function<void()> task) {
    {
        std::scoped_lock lock(m_mutex);
        if (m_stopping) return;
        m_queues[std::size_t(priority)].push_back(std::move(task));
        startThreadsForQueuedWork();
    }
    m_workArrived.notify_one();
}

void KTWorkerPool::apply(std::size_t count, const std::function<void(std::size_t)> &fn,
                         KTQueuePriority priority) {
    if (count == 0) return;
    auto state = std::make_shared<ApplyState>(count, fn);
    const std::size_t helpers = std::min<std::size_t>(count - 1, std::size_t(maxThreadCount()));
    for (std::size_t i = 0; i < helpers; ++i) start(priority, [state] { state->work(); });
    state->work();
    std::exception_ptr error;
    {
        std::unique_lock lock(state->mutex);
        // Every index is claimed by now; wait only for the ones still running on helpers.
        state->allFinished.wait(lock, [&] { return state->finished == count; });
        // Taken out of the state, which a helper may be the last to release: the exception is
        // then freed on this thread only, after whoever catches it is done with it.
        error = std::move(state->error);
    }
    if (error) std::rethrow_exception(error);
}

void KTWorkerPool::waitForDone() {
    if (isCurrentPool()) {
        qCWarning(lcPlatform) << "A task of the worker pool waited for the pool; it would wait"
                                 " for itself";
        return;
    }
    std::vector<std::thread> ending;
    {
        std::unique_lock lock(m_mutex);
        m_allDone.wait(lock, [this] { return m_stopping || isIdle(); });
        if (m_stopping) return;
        // Every thread now waits for work or has yet to take the lock for the first time; a new
        // generation makes them all end. Work that arrives meanwhile starts new threads.
        ending.swap(m_threads);
        ++m_generation;
        m_waitingCount = 0;
    }
    m_workArrived.notify_all();
    for (std::thread &thread : ending) thread.join();
}

void KTWorkerPool::waitForDoneBesides(const std::function<int()> &stuckCount) {
    if (isCurrentPool()) {
        qCWarning(lcPlatform) << "A task of the worker pool waited for the pool; it would wait"
                                 " for itself";
        return;
    }
    for (;;) {
        // Asked outside the pool's lock: whoever answers may take locks of its own.
        const int stuck = stuckCount();
        {
            std::scoped_lock lock(m_mutex);
            if (m_stopping || (queuedCount() == 0 && m_runningCount <= stuck)) return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void KTWorkerPool::runThread(unsigned generation) {
    t_currentPool = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (generation != m_generation) return;
        ++m_waitingCount;
        m_workArrived.wait(lock, [&] {
            return m_stopping || generation != m_generation ||
                   (queuedCount() > 0 && m_runningCount < m_maxThreadCount);
        });
        // A thread of an ended generation was already counted out of m_waitingCount.
        if (generation != m_generation) return;
        --m_waitingCount;
        if (m_stopping) return;
        auto queue = std::find_if(m_queues.rbegin(), m_queues.rend(),
                                  [](const auto &queue) { return !queue.empty(); });
        std::function<void()> task = std::move(queue->front());
        queue->pop_front();
        ++m_runningCount;
        lock.unlock();
        runGuarded(task);
        task = nullptr;
        lock.lock();
        --m_runningCount;
        if (isIdle()) m_allDone.notify_all();
    }
}

bool KTWorkerPool::isCurrentPool() const { return t_currentPool == this; }

std::size_t KTWorkerPool::queuedCount() const {
    std::size_t count = 0;
    for (const auto &queue : m_queues) count += queue.size();
    return count;
}

bool KTWorkerPool::isIdle() const { return m_runningCount == 0 && queuedCount() == 0; }

void KTWorkerPool::startThreadsForQueuedWork() {
    // A waiting thread takes one queued task; start a thread for each task beyond those, up to
    // the maximum. A thread that has just finished a task takes the next one by itself.
    if (m_stopping) return;
    std::size_t wanted = queuedCount();
    wanted = wanted > std::size_t(m_waitingCount) ? wanted - std::size_t(m_waitingCount) : 0;
    while (wanted > 0 && m_threads.size() < std::size_t(m_maxThreadCount)) {
        m_threads.emplace_back([this, generation = m_generation] { runThread(generation); });
        --wanted;
    }
}
