#pragma once

#include <cstddef>
#include <functional>

#include "platform/ktdispatchhandle.h"

// Running work on the GUI thread, later, or on the shared worker pool.
//
// All functions may be called from any thread. A function handed in that throws is caught and
// logged; the exception never reaches Qt's event loop or the pool (dispatchApply is the
// exception: it rethrows in its caller). Rule for every caller: the GUI thread never blocks
// waiting on a worker that waits on the GUI thread.

// Priorities of the shared worker pool. Queued work of a higher priority starts first.
enum class KTQueuePriority { Low, Default, High };

namespace ktplatform {

// True on the GUI (main) thread.
bool isMainThread();

// Runs `fn` on the GUI thread from its event loop, after the caller returns (also when called
// on the GUI thread). Functions run in the order they were handed in. Those still waiting when
// the application object is destroyed are dropped, and so are any handed in after.
// REQUIRES: the application object exists.
void dispatchMain(std::function<void()> fn);

// Drops the functions waiting to run on the GUI thread and every one handed in later, as the
// destruction of the application object does: a worker waiting in dispatchMainSync returns, and
// no worker waits on the GUI thread any more. For the end of the process.
void closeMainQueue();

// Runs `fn` on the GUI thread and returns when it has run. On the GUI thread it runs at once.
// When the application object is destroyed first, it returns without running `fn`.
// REQUIRES: the GUI thread is not waiting for the calling thread, or this deadlocks.
void dispatchMainSync(const std::function<void()> &fn);

// Runs `fn` on the GUI thread about `milliseconds` from now (from the GUI thread's next pass
// when called elsewhere). Cancel through the returned handle.
KTDispatchHandle dispatchAfter(int milliseconds, std::function<void()> fn);

// Runs `fn` on the shared worker pool (KTWorkerPool::sharedInstance(), one thread per core).
// Destroying the application object waits until the pool has no work left.
void dispatchGlobal(KTQueuePriority priority, std::function<void()> fn);

// Calls fn(0) … fn(count − 1) in parallel on the shared pool and returns when all have
// returned. The calling thread takes part and runs whatever no pool thread has taken, so this
// never waits for a free pool thread and is safe to call from a pool thread. When an iteration
// throws, the iterations not yet started are skipped and the first exception is rethrown here
// after the running ones have finished.
void dispatchApply(std::size_t count, const std::function<void(std::size_t)> &fn,
                   KTQueuePriority priority = KTQueuePriority::Default);

}  // namespace ktplatform
