#include "platform/ktoperation.h"

#include <exception>

#include "platform/ktlogging.h"

void KTOperation::setCompletionHandler(std::function<void()> handler) {
    std::scoped_lock lock(m_handlerMutex);
    m_completionHandler = std::move(handler);
}

void KTOperation::setDroppedHandler(std::function<void()> handler) {
    std::scoped_lock lock(m_handlerMutex);
    m_droppedHandler = std::move(handler);
}

void KTOperation::runFromQueue() {
    std::function<void()> completion;
    std::function<void()> dropped;
    {
        // Taken out so that each runs at most once and what they captured goes with them.
        std::scoped_lock lock(m_handlerMutex);
        completion = std::move(m_completionHandler);
        dropped = std::move(m_droppedHandler);
        m_completionHandler = nullptr;
        m_droppedHandler = nullptr;
    }
    if (isCancelled()) {
        m_finished.store(true);
        if (dropped) dropped();
        return;
    }
    m_executing.store(true);
    try {
        main();
    } catch (const std::exception &exception) {
        qCCritical(lcPlatform) << "Exception escaped an operation:" << exception.what();
    } catch (...) {
        qCCritical(lcPlatform) << "Exception escaped an operation";
    }
    // The owner hears of the end either way: main() has returned, if not as it meant to.
    m_executing.store(false);
    if (completion) completion();
    m_finished.store(true);
}
