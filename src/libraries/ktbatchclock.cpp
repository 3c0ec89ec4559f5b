/*
 * Paces reports by comparing clock readings with a moving deadline.
 */
#include "libraries/ktbatchclock.h"

// m_clock is declared before m_deadline, so it is ready when the first deadline reads it.
KTBatchClock::KTBatchClock(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })),
      m_deadline(m_clock() + kInterval) {}

bool KTBatchClock::shouldReport(bool isLast) {
    const TimePoint now = m_clock();
    if (now < m_deadline && !isLast) return false;
    m_deadline = now + kInterval;
    return true;
}
