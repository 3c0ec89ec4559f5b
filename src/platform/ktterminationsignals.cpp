#include "platform/ktterminationsignals.h"

#include <array>
#include <atomic>
#include <cerrno>

#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include "platform/ktlogging.h"

namespace {

constexpr std::array<int, 2> kTerminationSignals = {SIGTERM, SIGHUP};

// The pipe's write end for the handler; -1 while no handler is set. A lock-free atomic, so that
// the handler may read it.
std::atomic<int> g_terminationPipeWriteEnd{-1};
static_assert(std::atomic<int>::is_always_lock_free);

std::array<struct sigaction, kTerminationSignals.size()> g_previousTerminationActions{};

extern "C" void writeTerminationSignalToPipe(int signalNumber) {
    // Nothing but async-signal-safe calls here, and errno as the interrupted code left it.
    const int savedErrno = errno;
    const int fd = g_terminationPipeWriteEnd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const auto byte = static_cast<unsigned char>(signalNumber);
        // A full pipe already holds a request: one more would tell nothing.
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

// The pipe's ends while the handlers are set, -1 otherwise. GUI thread (or main() before it).
int g_readEnd = -1;
int g_writeEnd = -1;

// The launcher (src/app/dupehoundlauncher.c) starts the program with both signals blocked, so that
// one sent while the libraries load waits: unblocked, a pending one is delivered at once, to the
// handler if one is set. A program started otherwise has nothing blocked, and nothing changes.
void unblockTerminationSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : kTerminationSignals) sigaddset(&held, signalNumber);
    ::pthread_sigmask(SIG_UNBLOCK, &held, nullptr);
}

bool setHandlers() {
    if (g_readEnd >= 0) return true;
    int ends[2];
    // Non-blocking both ways: the handler never waits, and the reader stops when it is empty.
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        qCWarning(lcPlatform) << "No pipe for the termination signals:" << qt_error_string(errno);
        return false;
    }
    g_terminationPipeWriteEnd.store(ends[1]);
    struct sigaction action = {};
    action.sa_handler = writeTerminationSignalToPipe;
    sigemptyset(&action.sa_mask);
    // A system call that the signal interrupts goes on, as the code around it expects.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < kTerminationSignals.size(); ++i) {
        struct sigaction &previous = g_previousTerminationActions[i];
        // A signal that the program was started to ignore (nohup) stays ignored.
        const bool ignored = ::sigaction(kTerminationSignals[i], nullptr, &previous) == 0 &&
                             previous.sa_handler == SIG_IGN;
        if (!ignored && ::sigaction(kTerminationSignals[i], &action, &previous) != 0) {
            qCWarning(lcPlatform) << "No handler for signal" << kTerminationSignals[i] << ":"
                                  << qt_error_string(errno);
            for (size_t j = 0; j < i; ++j)
                ::sigaction(kTerminationSignals[j], &g_previousTerminationActions[j], nullptr);
            g_terminationPipeWriteEnd.store(-1);
            ::close(ends[0]);
            ::close(ends[1]);
            return false;
        }
    }
    g_readEnd = ends[0];
    g_writeEnd = ends[1];
    return true;
}

// Sets the handlers, then takes the signals held until now, whether the handlers could be set or
// not: without them the signals end the program as they always did.
bool installHandlers() {
    const bool installed = setHandlers();
    unblockTerminationSignals();
    return installed;
}

}  // namespace

bool KTTerminationSignals::catchFromNow() { return installHandlers(); }

void KTTerminationSignals::leaveUncaught() { unblockTerminationSignals(); }

KTTerminationSignals::KTTerminationSignals(QObject *parent) : QObject(parent) {
    if (!installHandlers()) return;
    m_readEnd = g_readEnd;
    m_writeEnd = g_writeEnd;
    m_notifier = new QSocketNotifier(m_readEnd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KTTerminationSignals::readPipe);
}

KTTerminationSignals::~KTTerminationSignals() {
    if (m_readEnd < 0) return;
    // The handlers go before the pipe, so that none writes to a closed (or reused) descriptor.
    for (size_t i = 0; i < kTerminationSignals.size(); ++i)
        ::sigaction(kTerminationSignals[i], &g_previousTerminationActions[i], nullptr);
    g_terminationPipeWriteEnd.store(-1);
    delete m_notifier;
    ::close(m_readEnd);
    ::close(m_writeEnd);
    g_readEnd = g_writeEnd = -1;
}

void KTTerminationSignals::readPipe() {
    int first = 0;
    const int before = m_received;
    unsigned char bytes[64];
    for (;;) {
        const ssize_t count = ::read(m_readEnd, bytes, sizeof bytes);
        if (count > 0) {
            if (first == 0) first = bytes[0];
            m_received += int(count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        break;
    }
    if (before > 0 || first == 0) {
        if (first != 0) qCInfo(lcPlatform) << "Already ending; signal" << first << "taken";
        return;
    }
    qCInfo(lcPlatform) << "Signal" << first << "asks the program to end";
    Q_EMIT terminationRequested(first);
}
