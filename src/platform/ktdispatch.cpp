#include "platform/ktdispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QTimer>

#include "platform/ktlogging.h"
#include "platform/ktworkerpool.h"

namespace ktplatform {

namespace {

void runGuarded(const std::function<void()> &fn, const char *where) {
    try {
        fn();
    } catch (const std::exception &exception) {
        qCCritical(lcPlatform) << "Exception escaped" << where << ':' << exception.what();
    } catch (...) {
        qCCritical(lcPlatform) << "Exception escaped" << where;
    }
}

// The functions waiting to run on the GUI thread. They travel through this queue, under a
// std::mutex, and the GUI thread is only woken by an empty event: the Qt we link is not built
// with ThreadSanitizer, which would not see a hand-over inside Qt's posted events and would
// report whatever a function captured as a race. Each dispatchMain posts one event, which runs
// the oldest function queued, so functions run in the order given, and one that enters a nested
// event loop lets the later ones run there, as posted calls would.
struct MainQueue {
    std::mutex mutex;
    // Guarded by mutex.
    std::deque<std::function<void()>> pending;
    // Set when the application object goes: functions handed in later are dropped.
    bool closed = false;
};

MainQueue &mainQueue() {
    static MainQueue s_queue;
    return s_queue;
}

void runNextOnMain() {
    std::function<void()> fn;
    {
        MainQueue &queue = mainQueue();
        std::scoped_lock lock(queue.mutex);
        if (queue.pending.empty()) return;
        fn = std::move(queue.pending.front());
        queue.pending.pop_front();
    }
    runGuarded(fn, "a call on the GUI thread");
}

// Lives on the GUI thread and runs the next queued function for each event it receives. The
// events are bare QEvents that our code never reads: an event is allocated here and freed inside
// Qt, so reading it on the GUI thread would itself look like a race to the sanitizer.
class MainQueueWaker : public QObject {
public:
    MainQueueWaker() { moveToThread(QCoreApplication::instance()->thread()); }

    void wake() {
        static const auto s_type = QEvent::Type(QEvent::registerEventType());
        QCoreApplication::postEvent(this, new QEvent(s_type));
    }

protected:
    void customEvent(QEvent *) override { runNextOnMain(); }
};

MainQueueWaker &mainQueueWaker() {
    static MainQueueWaker s_waker;
    return s_waker;
}

// Runs while the application object is destroyed, as Qt waits for its own pool then. Closing
// the GUI thread's queue first releases a worker blocked in dispatchMainSync, which would
// otherwise keep the wait for the pool from ending.
void finishWorkAtExit() {
    closeMainQueue();
    KTWorkerPool::sharedInstance().waitForDone();
}

void registerExitRoutineOnce() {
    static std::once_flag s_registered;
    std::call_once(s_registered, [] { qAddPostRoutine(finishWorkAtExit); });
}

// Wakes a dispatchMainSync caller when the function it handed over is destroyed: after it ran,
// or when the application went away before it could.
struct SyncCall {
    std::mutex mutex;
    std::condition_variable done;
    // Guarded by mutex.
    bool finished = false;
};

class SyncCallRelease {
public:
    explicit SyncCallRelease(std::shared_ptr<SyncCall> call) : m_call(std::move(call)) {}
    ~SyncCallRelease() {
        std::scoped_lock lock(m_call->mutex);
        m_call->finished = true;
        m_call->done.notify_all();
    }
    SyncCallRelease(const SyncCallRelease &) = delete;
    SyncCallRelease &operator=(const SyncCallRelease &) = delete;

private:
    std::shared_ptr<SyncCall> m_call;
};

}  // namespace

void closeMainQueue() {
    std::deque<std::function<void()>> dropped;
    {
        MainQueue &queue = mainQueue();
        std::scoped_lock lock(queue.mutex);
        queue.closed = true;
        dropped.swap(queue.pending);
    }
    dropped.clear();
}

bool isMainThread() {
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void dispatchMain(std::function<void()> fn) {
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    if (!app) {
        qCWarning(lcPlatform) << "dispatchMain without an application object; dropped";
        return;
    }
    registerExitRoutineOnce();
    {
        MainQueue &queue = mainQueue();
        std::scoped_lock lock(queue.mutex);
        if (queue.closed) {
            qCDebug(lcPlatform) << "dispatchMain while the application object goes; dropped";
            return;
        }
        queue.pending.push_back(std::move(fn));
    }
    mainQueueWaker().wake();
}

void dispatchMainSync(const std::function<void()> &fn) {
    if (isMainThread()) {
        runGuarded(fn, "a call on the GUI thread");
        return;
    }
    Q_ASSERT(QCoreApplication::instance());
    if (!QCoreApplication::instance()) return;
    auto call = std::make_shared<SyncCall>();
    auto release = std::make_shared<SyncCallRelease>(call);
    // The only owner of `release` is the function handed over, so the caller wakes when that
    // goes, whether it ran or not.
    dispatchMain(
        [&fn, release = std::move(release)] { runGuarded(fn, "a call on the GUI thread"); });
    std::unique_lock lock(call->mutex);
    call->done.wait(lock, [&] { return call->finished; });
}

KTDispatchHandle dispatchAfter(int milliseconds, std::function<void()> fn) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    auto arm = [milliseconds, fn = std::move(fn), cancelled]() mutable {
        QTimer::singleShot(std::max(0, milliseconds), QCoreApplication::instance(),
                           [fn = std::move(fn), cancelled] {
                               if (!cancelled->load()) runGuarded(fn, "a delayed call");
                           });
    };
    // A timer belongs to the thread that starts it; start it on the GUI thread, where it fires.
    if (isMainThread())
        arm();
    else
        dispatchMain(std::move(arm));
    return KTDispatchHandle(std::move(cancelled));
}

void dispatchGlobal(KTQueuePriority priority, std::function<void()> fn) {
    registerExitRoutineOnce();
    KTWorkerPool::sharedInstance().start(priority, std::move(fn));
}

void dispatchApply(std::size_t count, const std::function<void(std::size_t)> &fn,
                   KTQueuePriority priority) {
    registerExitRoutineOnce();
    KTWorkerPool::sharedInstance().apply(count, fn, priority);
}

}  // namespace ktplatform
