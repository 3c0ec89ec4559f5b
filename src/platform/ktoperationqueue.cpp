/*
 * Turns each operation into a task on a serial queue. The task's shared pointer keeps the
 * operation alive until runFromQueue() has run or dropped it, so callers may release theirs.
 */
#include "platform/ktoperationqueue.h"

#include "platform/ktoperation.h"

KTOperationQueue::KTOperationQueue(const QString &name) : m_queue(name) {}

void KTOperationQueue::addOperation(std::shared_ptr<KTOperation> operation) {
    Q_ASSERT(operation);
    m_queue.async([operation = std::move(operation)] { operation->runFromQueue(); });
}

int KTOperationQueue::operationCount() const { return m_queue.operationCount(); }

void KTOperationQueue::waitUntilEmpty() { m_queue.waitUntilEmpty(); }

void KTOperationQueue::waitUntilEmptyOrHeld() { m_queue.waitUntilEmptyOrHeld(); }
