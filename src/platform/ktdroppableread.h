#pragma once

#include <thread>

// A read that only produces records (a photo library's tree, a property list): nothing is
// written while it runs, and its result may be dropped. Such a read can take minutes and cannot
// always be interrupted (libplist cannot), so a quit does not wait for it: once the quit has
// decided, the reads in progress are dropped. A thread inside a dropped read stays there: when
// the read ends, and when a read starts after the drop, the thread waits until the process
// ends, so nothing it would do with the result happens. What writes finishes as before; the
// process then ends without joining the threads left behind (main()).
//
// A read on the GUI thread is never held: the GUI thread carries the quit itself.
//
// Usage: a KTDroppableRead on the stack around the read, ending right after it.
//
// Threads: any thread; locks internally.
class KTDroppableRead {
public:
    KTDroppableRead();
    ~KTDroppableRead();
    KTDroppableRead(const KTDroppableRead &) = delete;
    KTDroppableRead &operator=(const KTDroppableRead &) = delete;

private:
    const bool m_held;  // false on the GUI thread
};

namespace ktplatform {

// Drops every read in progress and every read that starts from now on. Called when a quit has
// decided, before the work that writes is finished.
void dropReads();
// True once dropReads() was called (and not undone for a test).
bool readsAreDropped();
// True when `thread` is inside a read that was dropped (reading still, or held after it): it
// will do nothing more, and the work after its read never runs.
bool isInDroppedRead(std::thread::id thread);
// The threads inside dropped reads (the GUI thread is never one).
int droppedReadCount();
// Those of them that are threads of the shared worker pool.
int droppedReadCountOnSharedPool();
// Lets reads run again and releases the threads held, each going on with what its read made:
// for a quit called off after it decided, and for tests, which end without ending the process.
void resumeDroppedReads();
inline void resumeDroppedReadsForTesting() { resumeDroppedReads(); }

}  // namespace ktplatform
