#pragma once

#include <chrono>
#include <functional>

// When a long loop reports its next batch: about every 0.25 s of work, read on a clock that
// tests replace, so that they need no sleeps. One thread at a time.
class KTBatchClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    using Clock = std::function<TimePoint()>;

    static constexpr std::chrono::milliseconds kInterval{250};

    // `clock` empty: the steady clock. The first deadline is one interval after construction.
    explicit KTBatchClock(Clock clock = {});

    // Reads the clock once, after one unit of work. True when the deadline has passed or
    // `isLast`; the next deadline is then one interval after this reading.
    bool shouldReport(bool isLast);

private:
    Clock m_clock;
    TimePoint m_deadline;
};
