#pragma once

#include <memory>

#include <QString>

#include "platform/ktserialqueue.h"

class KTOperation;

// Runs operations one at a time, in the order they were added, on a serial queue of its own.
// An operation cancelled before its turn is dropped at its turn without running (its dropped
// handler tells its owner). Used for the loading work (imports, updates, library parsing) and
// for the file operations.
//
// Threads: any thread; locks internally. Destroying the queue waits for every operation added
// (the cancelled ones are dropped quickly).
class KTOperationQueue {
public:
    explicit KTOperationQueue(const QString &name = {});
    KTOperationQueue(const KTOperationQueue &) = delete;
    KTOperationQueue &operator=(const KTOperationQueue &) = delete;

    // Queues `operation`; the queue holds it until it has run or been dropped. An exception
    // out of main() or a handler is caught and logged, and the queue moves on.
    // REQUIRES: `operation` is not null and was never added to a queue.
    void addOperation(std::shared_ptr<KTOperation> operation);

    // The number of operations waiting or running (dropped ones count until their turn).
    int operationCount() const;
    // Returns when every operation added so far (and any they added) has run or been dropped.
    // The same rules as KTSerialQueue::waitUntilEmpty apply: on the GUI thread the event loop
    // keeps turning; from an operation of this queue it returns at once.
    void waitUntilEmpty();
    // As waitUntilEmpty(), but also returns when the operation running is held inside a dropped
    // read (KTDroppableRead): it never ends, and the operations after it never run.
    void waitUntilEmptyOrHeld();

    // True when called from an operation running on this queue.
    bool isCurrentQueue() const { return m_queue.isCurrentQueue(); }

private:
    KTSerialQueue m_queue;
};
