#pragma once

#include <atomic>
#include <memory>

// A handle on one delayed call of dispatchAfter. Cancelling it before the call runs means it
// never runs; cancelling later does nothing. A default-constructed handle refers to no call.
// Copies refer to the same call. Any thread; the flag is atomic.
class KTDispatchHandle {
public:
    KTDispatchHandle() = default;
    explicit KTDispatchHandle(std::shared_ptr<std::atomic<bool>> cancelled)
        : m_cancelled(std::move(cancelled)) {}

    bool isValid() const { return m_cancelled != nullptr; }
    bool isCancelled() const { return m_cancelled && m_cancelled->load(); }
    // REQUIRES for the guarantee above: called on the GUI thread, where the call runs. From
    // another thread a call that is just starting may still run.
    void cancel() {
        if (m_cancelled) m_cancelled->store(true);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};
