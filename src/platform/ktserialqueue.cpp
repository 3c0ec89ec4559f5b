#include "platform/ktserialqueue.h"

#include <chrono>
#include <exception>

#include <QEventLoop>
#include <QTimer>

#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktlogging.h"

namespace {

// The queue whose work runs on this thread, if any.
thread_local const KTSerialQueue *t_currentQueue = nullptr;

// An idle thread ends after this long, as a pool's threads do, so that a queue used once at
// start-up holds no thread for the rest of the run.
constexpr std::chrono::seconds kIdleThreadLifetime{30};

}  // namespace

KTSerialQueue::KTSerialQueue(const QString &name) : m_name(name) {}

KTSerialQueue::~KTSerialQueue() {
    if (isCurrentQueue()) {
        qCCritical(lcPlatform) << "Serial queue" << m_name << "destroyed from its own work";
        // The thread cannot join itself; let it go rather than end the process.
        m_thread.detach();
        return;
    }
    waitUntilEmpty();
    std::thread thread;
    {
        std::scoped_lock lock(m_mutex);
        m_stopping = true;
        thread = std::move(m_thread);
    }
    m_workArrived.notify_all();
    if (thread.joinable()) thread.join();
}

void KTSerialQueue::async(std::function<void()> fn) {
    std::thread ended;
    {
        std::scoped_lock lock(m_mutex);
        ++m_pending;
        m_work.push_back(std::move(fn));
        if (!m_threadRunning) {
            // The last thread, if any, has given up its work and only has to return.
            ended = std::move(m_thread);
            m_thread = std::thread([this] { run(); });
            m_threadRunning = true;
        }
    }
    m_workArrived.notify_one();
    if (ended.joinable()) ended.join();
}

void KTSerialQueue::run() {
    t_currentQueue = this;
    std::unique_lock lock(m_mutex);
    for (;;) {
        const bool hasWork = m_workArrived.wait_for(
            lock, kIdleThreadLifetime, [this] { return m_stopping || !m_work.empty(); });
        if (!hasWork || m_work.empty()) {
            m_threadRunning = false;
            return;
        }
        std::function<void()> fn = std::move(m_work.front());
        m_work.pop_front();
        lock.unlock();
        try {
            fn();
        } catch (const std::exception &exception) {
            qCCritical(lcPlatform)
                << "Exception escaped serial queue" << m_name << ':' << exception.what();
        } catch (...) {
            qCCritical(lcPlatform) << "Exception escaped serial queue" << m_name;
        }
        // What the function captured goes before the wait ends, outside the lock.
        fn = nullptr;
        lock.lock();
        if (--m_pending == 0) m_drained.notify_all();
    }
}

void KTSerialQueue::waitUntilEmpty() {
    if (isCurrentQueue()) {
        qCWarning(lcPlatform) << "Serial queue" << m_name << "asked to wait for itself";
        return;
    }
    if (!ktplatform::isMainThread()) {
        std::unique_lock lock(m_mutex);
        m_drained.wait(lock, [this] { return m_pending == 0; });
        return;
    }
    // On the GUI thread: work on the queue may be waiting for a call on this thread, so keep
    // delivering events (but not user input) until the queue is empty. A short poll keeps this
    // simple; it runs only while something closes a queue.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [this, &loop] {
        if (operationCount() == 0) loop.quit();
    });
    poll.start(5);
    if (operationCount() != 0) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void KTSerialQueue::waitUntilEmptyOrHeld() {
    if (isCurrentQueue()) {
        qCWarning(lcPlatform) << "Serial queue" << m_name << "asked to wait for itself";
        return;
    }
    // A read is dropped without a word to the queue, so the wait looks again now and then.
    constexpr std::chrono::milliseconds kLookAgain{10};
    if (!ktplatform::isMainThread()) {
        std::unique_lock lock(m_mutex);
        while (!isEmptyOrHeld()) m_drained.wait_for(lock, kLookAgain);
        return;
    }
    auto settled = [this] {
        std::scoped_lock lock(m_mutex);
        return isEmptyOrHeld();
    };
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (settled()) loop.quit();
    });
    poll.start(kLookAgain);
    if (!settled()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool KTSerialQueue::isEmptyOrHeld() const {
    return m_pending == 0 || (m_threadRunning && ktplatform::isInDroppedRead(m_thread.get_id()));
}

int KTSerialQueue::operationCount() const {
    std::scoped_lock lock(m_mutex);
    return m_pending;
}

bool KTSerialQueue::isCurrentQueue() const { return t_currentQueue == this; }
