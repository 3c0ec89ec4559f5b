#include "platform/ktdroppableread.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <utility>

#include "platform/ktdispatch.h"
#include "platform/ktworkerpool.h"

namespace {

struct Reading {
    int depth = 0;  // reads may nest
    bool onSharedPool = false;
};

struct Reads {
    std::mutex mutex;
    std::condition_variable resumed;
    // Guarded by mutex.
    std::map<std::thread::id, Reading> reading;
    bool dropped = false;
    // Threads of the shared pool added beyond its maximum for the ones held.
    int addedPoolThreads = 0;
};

Reads &reads() {
    // Never destroyed: held threads wait on it while the process ends.
    static Reads *s_reads = new Reads;
    return *s_reads;
}

// A thread of the shared pool held in a dropped read never frees its place, and the quit's own
// work may need one (a machine of one core has one place): each held thread gets a place added.
// Called without the lock of reads(): the pool's lock is never taken under it.
void addPoolThreads(int count) {
    if (count <= 0) return;
    KTWorkerPool &pool = KTWorkerPool::sharedInstance();
    pool.setMaxThreadCount(pool.maxThreadCount() + count);
}

}  // namespace

KTDroppableRead::KTDroppableRead() : m_held(!ktplatform::isMainThread()) {
    if (!m_held) return;
    Reads &state = reads();
    const bool onSharedPool = KTWorkerPool::sharedInstance().isCurrentPool();
    std::unique_lock lock(state.mutex);
    Reading &reading = state.reading[std::this_thread::get_id()];
    ++reading.depth;
    reading.onSharedPool = onSharedPool;
    if (!state.dropped) return;
    // A read started after the quit decided is not begun: the thread is held at once.
    if (onSharedPool && reading.depth == 1) {
        ++state.addedPoolThreads;
        lock.unlock();
        addPoolThreads(1);
        lock.lock();
    }
    state.resumed.wait(lock, [&] { return !state.dropped; });
}

KTDroppableRead::~KTDroppableRead() {
    if (!m_held) return;
    Reads &state = reads();
    std::unique_lock lock(state.mutex);
    // The result of a dropped read goes nowhere: the thread stays here until the process ends.
    state.resumed.wait(lock, [&] { return !state.dropped; });
    const auto found = state.reading.find(std::this_thread::get_id());
    if (found != state.reading.end() && --found->second.depth == 0) state.reading.erase(found);
}

namespace ktplatform {

void dropReads() {
    Reads &state = reads();
    int onPool = 0;
    {
        std::scoped_lock lock(state.mutex);
        if (state.dropped) return;
        state.dropped = true;
        for (const auto &[thread, reading] : state.reading) {
            if (reading.onSharedPool) ++onPool;
        }
        state.addedPoolThreads += onPool;
    }
    addPoolThreads(onPool);
}

bool readsAreDropped() {
    Reads &state = reads();
    std::scoped_lock lock(state.mutex);
    return state.dropped;
}

bool isInDroppedRead(std::thread::id thread) {
    Reads &state = reads();
    std::scoped_lock lock(state.mutex);
    return state.dropped && state.reading.contains(thread);
}

int droppedReadCount() {
    Reads &state = reads();
    std::scoped_lock lock(state.mutex);
    return state.dropped ? int(state.reading.size()) : 0;
}

int droppedReadCountOnSharedPool() {
    Reads &state = reads();
    std::scoped_lock lock(state.mutex);
    if (!state.dropped) return 0;
    int count = 0;
    for (const auto &[thread, reading] : state.reading) {
        if (reading.onSharedPool) ++count;
    }
    return count;
}

void resumeDroppedReads() {
    Reads &state = reads();
    int added = 0;
    {
        std::scoped_lock lock(state.mutex);
        state.dropped = false;
        added = std::exchange(state.addedPoolThreads, 0);
    }
    state.resumed.notify_all();
    if (added > 0) {
        KTWorkerPool &pool = KTWorkerPool::sharedInstance();
        pool.setMaxThreadCount(std::max(1, pool.maxThreadCount() - added));
    }
}

}  // namespace ktplatform
