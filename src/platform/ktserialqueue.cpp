#include "platform/ktserialqueue.h"

#include <exception>

#include <QEventLoop>
#include <QTimer>

#include "platform/ktdispatch.h"
#include "platform/ktlogging.h"

namespace {
// The queue whose work runs on this thread, if any.
thread_local const KTSerialQueue *t_currentQueue = nullptr;
}  // namespace

KTSerialQueue::KTSerialQueue(const QString &name) : m_name(name) {
    // One thread at most: the pool then runs its queue in order, one function at a time.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(name);
}

KTSerialQueue::~KTSerialQueue() {
    if (isCurrentQueue()) {
        qCCritical(lcPlatform) << "Serial queue" << m_name << "destroyed from its own work";
        return;
    }
    waitUntilEmpty();
    m_pool.waitForDone();
}

void KTSerialQueue::async(std::function<void()> fn) {
    {
        std::scoped_lock lock(m_mutex);
        ++m_pending;
    }
    m_pool.start([this, fn = std::move(fn)] {
        t_currentQueue = this;
        try {
            fn();
        } catch (const std::exception &exception) {
            qCCritical(lcPlatform)
                << "Exception escaped serial queue" << m_name << ':' << exception.what();
        } catch (...) {
            qCCritical(lcPlatform) << "Exception escaped serial queue" << m_name;
        }
        t_currentQueue = nullptr;
        finishOne();
    });
}

void KTSerialQueue::finishOne() {
    std::scoped_lock lock(m_mutex);
    if (--m_pending == 0) m_drained.notify_all();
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

int KTSerialQueue::operationCount() const {
    std::scoped_lock lock(m_mutex);
    return m_pending;
}

bool KTSerialQueue::isCurrentQueue() const { return t_currentQueue == this; }
