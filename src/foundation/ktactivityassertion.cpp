#include "foundation/ktactivityassertion.h"

#include <mutex>

#include "platform/ktsleepinhibitor.h"

// The inhibitor's lock of a token, from the request to the release. The token and the pending
// answer share it; whichever comes second (the answer or the end) releases the handle, once.
struct KTActivityAssertion::Lock {
    explicit Lock(KTSleepInhibitor &inhibitor) : inhibitor(inhibitor) {}

    // The answer: keeps the handle, or releases it at once when the token has already ended.
    void answer(std::optional<int> granted) {
        {
            std::scoped_lock locker(mutex);
            answered = true;
            if (!ended) {
                handle = granted;
                return;
            }
        }
        if (granted) (void)inhibitor.release(*granted);
    }

    // Ends the lock: releases the handle if it came; a later answer releases its own.
    void end() {
        std::optional<int> held;
        {
            std::scoped_lock locker(mutex);
            if (ended) return;
            ended = true;
            held = handle;
            handle.reset();
        }
        // A release that reports an error still counts: trying again would close a descriptor
        // number that by then may belong to another file.
        if (held) (void)inhibitor.release(*held);
    }

    KTSleepInhibitor &inhibitor;
    std::mutex mutex;
    std::optional<int> handle;  // Guarded by mutex; the lock while the token holds it.
    bool answered = false;      // Guarded by mutex.
    bool ended = false;         // Guarded by mutex.
};

std::unique_ptr<KTActivityAssertion> KTActivityAssertion::beginActivityWithReason(
    const QString &reason) {
    return beginActivityWithReason(reason, KTActivityOptionKeepSystemAwake);
}

std::unique_ptr<KTActivityAssertion> KTActivityAssertion::beginActivityWithReason(
    const QString &reason, int options, KTSleepInhibitor *inhibitor) {
    KTSleepInhibitor &service = inhibitor ? *inhibitor : KTSleepInhibitor::system();
    if (!service.isAvailable()) return nullptr;

    // "sleep" keeps the system from suspending; "idle" keeps the session from going idle, which is
    // what blanks the display.
    QString what;
    if (options & KTActivityOptionKeepSystemAwake)
        what = QStringLiteral("sleep:idle");
    else if (options & KTActivityOptionKeepDisplayAwake)
        what = QStringLiteral("idle");
    auto lock = std::make_shared<Lock>(service);
    if (what.isEmpty()) {
        lock->answered = true;
        return std::unique_ptr<KTActivityAssertion>(new KTActivityAssertion(std::move(lock)));
    }

    service.inhibitAsync(what, reason, [lock](std::optional<int> handle) { lock->answer(handle); });
    {
        // An answer that came at once and refused: no token, as with no inhibitor at all.
        std::scoped_lock locker(lock->mutex);
        if (lock->answered && !lock->handle) return nullptr;
    }
    return std::unique_ptr<KTActivityAssertion>(new KTActivityAssertion(std::move(lock)));
}

void KTActivityAssertion::endActivity(KTActivityAssertion *token) {
    if (token) token->endActivity();
}

KTActivityAssertion::KTActivityAssertion(std::shared_ptr<Lock> lock) : m_lock(std::move(lock)) {}

KTActivityAssertion::~KTActivityAssertion() { endActivity(); }

void KTActivityAssertion::endActivity() {
    if (!m_active) return;
    m_lock->end();
    m_active = false;
}
