#pragma once

#include <atomic>
#include <chrono>
#include <limits>

#include <QtGlobal>

// How long the catalog's statements wait for a catalog that another program holds (a backup
// tool, sqlite3 reading it). Through the session a write waits the whole busy timeout, and one
// that still finds the catalog held stays pending for the next. The end of a run can't wait like
// that at every write: the quit's save would keep the user in front of its sheet for three busy
// timeouts before telling that the list can't be saved, and the session's end would outlast the
// logout that asked for it.
//
// Threads: any; never waits.
class KTCatalogWaits {
public:
    // The quit's last writes: the first to find the catalog held waits the whole timeout, the
    // writes after it (noteBusyWrite()) give up at once.
    void endAfterFirstBusyWrite() { m_endAfterBusyWrite = true; }
    // A write found the catalog held and failed: after endAfterFirstBusyWrite(), every wait from
    // now on gives up at once.
    void noteBusyWrite() {
        if (m_endAfterBusyWrite) m_stopped = true;
    }
    // The session's end: the waits in progress and to come give up once `milliseconds` have
    // passed, all together (a reader that lets go soon still lets the end's writes through).
    void endWithin(int milliseconds) {
        endAfterFirstBusyWrite();
        const qint64 deadline = now() + milliseconds;
        qint64 current = m_deadline.load();
        while (deadline < current && !m_deadline.compare_exchange_weak(current, deadline)) {
        }
    }
    // Whether a wait is to give up now.
    bool stopped() const { return m_stopped || now() >= m_deadline.load(); }

private:
    static qint64 now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::atomic<bool> m_endAfterBusyWrite = false;
    std::atomic<bool> m_stopped = false;
    std::atomic<qint64> m_deadline = std::numeric_limits<qint64>::max();
};
