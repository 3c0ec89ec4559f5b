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
// Every limit here is on the monotonic clock and holds for all the catalog's connections and
// all their writes and retries together: SQLite asks afresh for each lock it needs, and the
// catalog may ask on more than one connection.
//
// Threads: any; never waits.
class KTCatalogWaits {
public:
    // The quit's last writes: together they wait once, at most `milliseconds` from the first
    // nap of the first wait that begins from now on (or the nap under way); then every wait
    // gives up at once, as it does once a write found the catalog held and failed
    // (noteBusyWrite()).
    void endAfterOneWait(int milliseconds) {
        int unset = -1;
        m_oneWait.compare_exchange_strong(unset, milliseconds);
        m_endAfterBusyWrite = true;
    }
    // The quit's save is tried again at the user's word: its writes wait once more, as after
    // endAfterOneWait().
    void waitOnceMore() {
        m_oneWaitEnd = std::numeric_limits<qint64>::max();
        m_stopped = false;
    }
    // The quit was called off: each wait lasts the whole busy timeout again, as through the
    // session. Nothing once the session's end began (endWithin()).
    void resume() {
        if (m_deadline.load() != std::numeric_limits<qint64>::max()) return;
        m_endAfterBusyWrite = false;
        m_oneWait = -1;
        m_oneWaitEnd = std::numeric_limits<qint64>::max();
        m_stopped = false;
    }
    // A write found the catalog held and failed: after endAfterOneWait() or endWithin(), every
    // wait from now on gives up at once. Not before the quit's one wait has begun: a write of
    // the session that failed at the end of the wait before (one that waitOnceMore() renewed)
    // must not end the next.
    void noteBusyWrite() {
        if (!m_endAfterBusyWrite) return;
        if (m_oneWait.load() >= 0 && m_oneWaitEnd.load() == std::numeric_limits<qint64>::max())
            return;
        m_stopped = true;
    }
    // The session's end: the waits in progress and to come give up once `milliseconds` have
    // passed, all together (a reader that lets go soon still lets the end's writes through).
    void endWithin(int milliseconds) {
        m_endAfterBusyWrite = true;
        lowerDeadline(m_deadline, now() + milliseconds);
    }
    // Once the end of the run began (endAfterOneWait() or endWithin()).
    bool runEnding() const { return m_endAfterBusyWrite; }
    // Called at each nap of a wait for the catalog: the first after endAfterOneWait() starts
    // the quit's one wait.
    void noteNap() {
        if (const int oneWait = m_oneWait.load(); oneWait >= 0)
            lowerDeadline(m_oneWaitEnd, now() + oneWait);
    }
    // Whether a wait for the catalog is to give up now.
    bool isWaitOver() const {
        const qint64 current = now();
        return m_stopped || current >= m_deadline.load() || current >= m_oneWaitEnd.load();
    }

private:
    static qint64 now() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // Sets `deadline` to `at` when that is sooner.
    static void lowerDeadline(std::atomic<qint64> &deadline, qint64 at) {
        qint64 current = deadline.load();
        while (at < current && !deadline.compare_exchange_weak(current, at)) {
        }
    }

    std::atomic<bool> m_endAfterBusyWrite = false;
    std::atomic<bool> m_stopped = false;
    std::atomic<qint64> m_deadline = std::numeric_limits<qint64>::max();
    // The quit's one wait: its length (-1 until the quit) and its end, once it began.
    std::atomic<int> m_oneWait = -1;
    std::atomic<qint64> m_oneWaitEnd = std::numeric_limits<qint64>::max();
};
