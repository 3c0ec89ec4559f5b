/*
 * Hands the duty of removing one observer from object to object, emptying the source so that the
 * token is removed once.
 */
#include "platform/ktobserverregistration.h"

#include <utility>

KTObserverRegistration::KTObserverRegistration(KTObserverRegistration &&other) noexcept
    : m_center(std::exchange(other.m_center, nullptr)), m_token(std::exchange(other.m_token, 0)) {}

KTObserverRegistration &KTObserverRegistration::operator=(KTObserverRegistration &&other) noexcept {
    if (this != &other) {
        // Removes the observer held so far; overwriting its token would leave it registered with
        // nothing to remove it.
        reset();
        m_center = std::exchange(other.m_center, nullptr);
        m_token = std::exchange(other.m_token, 0);
    }
    return *this;
}

void KTObserverRegistration::reset() {
    if (m_center && m_token) m_center->removeObserver(m_token);
    m_center = nullptr;
    m_token = 0;
}
