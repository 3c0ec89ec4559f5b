#include "platform/ktdispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include "platform/ktlogging.h"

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

int poolPriority(KTQueuePriority priority) {
    switch (priority) {
        case KTQueuePriority::Low:
            return -1;
        case KTQueuePriority::Default:
            return 0;
        case KTQueuePriority::High:
            return 1;
    }
    return 0;
}

// What the caller of dispatchApply and its helpers share. Helpers hold it by shared_ptr because
// one may start only after the caller has returned; such a helper finds no index left and never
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

bool ktIsMainThread() {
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
    QMetaObject::invokeMethod(
        app, [fn = std::move(fn)] { runGuarded(fn, "a call on the GUI thread"); },
        Qt::QueuedConnection);
}

void dispatchMainSync(const std::function<void()> &fn) {
    if (ktIsMainThread()) {
        runGuarded(fn, "a call on the GUI thread");
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    Q_ASSERT(app);
    if (!app) return;
    QMetaObject::invokeMethod(
        app, [&fn] { runGuarded(fn, "a call on the GUI thread"); }, Qt::BlockingQueuedConnection);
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
    if (ktIsMainThread())
        arm();
    else
        dispatchMain(std::move(arm));
    return KTDispatchHandle(std::move(cancelled));
}

void dispatchGlobal(KTQueuePriority priority, std::function<void()> fn) {
    QThreadPool::globalInstance()->start(
        [fn = std::move(fn)] { runGuarded(fn, "a task of the worker pool"); },
        poolPriority(priority));
}

void dispatchApply(std::size_t count, const std::function<void(std::size_t)> &fn,
                   KTQueuePriority priority) {
    if (count == 0) return;
    auto state = std::make_shared<ApplyState>(count, fn);
    QThreadPool *pool = QThreadPool::globalInstance();
    const std::size_t helpers =
        std::min<std::size_t>(count - 1, std::size_t(std::max(0, pool->maxThreadCount())));
    for (std::size_t i = 0; i < helpers; ++i)
        pool->start([state] { state->work(); }, poolPriority(priority));
    state->work();
    std::unique_lock lock(state->mutex);
    // Every index is claimed by now; wait only for the ones still running on helpers.
    state->allFinished.wait(lock, [&] { return state->finished == count; });
    if (state->error) std::rethrow_exception(state->error);
}
