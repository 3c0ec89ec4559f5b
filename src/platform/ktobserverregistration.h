#pragma once

#include "platform/ktnotificationcenter.h"

// Removes its observer when it goes out of scope; for owners that observe for their lifetime.
// One thread at a time.
class KTObserverRegistration {
public:
    KTObserverRegistration() = default;
    KTObserverRegistration(KTNotificationCenter &center, KTNotificationCenter::ObserverToken token)
        : m_center(&center), m_token(token) {}
    ~KTObserverRegistration() { reset(); }
    KTObserverRegistration(KTObserverRegistration &&other) noexcept;
    KTObserverRegistration &operator=(KTObserverRegistration &&other) noexcept;
    KTObserverRegistration(const KTObserverRegistration &) = delete;
    KTObserverRegistration &operator=(const KTObserverRegistration &) = delete;

    // Removes the observer now.
    void reset();

private:
    // Not owned; the center outlives the registration.
    KTNotificationCenter *m_center = nullptr;
    KTNotificationCenter::ObserverToken m_token = 0;
};
