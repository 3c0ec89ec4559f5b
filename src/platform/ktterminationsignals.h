#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM and SIGHUP, the ways a logout without a session manager, a service manager or a closed
// terminal ask a program to end, brought to the GUI thread's event loop as terminationRequested(),
// so that the program ends as it does at the end of the session instead of on the spot. The
// handler only write()s the signal's number into a pipe of the object's (async-signal-safe); a
// socket notifier reads it on the event loop. The first request is told, once: the program is
// ending from then on, and a later signal is taken and dropped, so that it can neither kill the
// program in the middle of its writes nor start the end a second time.
//
// One instance at a time, made after the application object; it sets the two signals' handlers
// for the whole process while it lives (or takes over those catchFromNow() set) and puts back the
// earlier ones when it goes. A signal that arrives before the event loop turns waits in the
// pipe, and one that the launcher held blocked since the start is taken as soon as the handlers
// are set. A signal that the program was started to ignore (nohup) stays ignored. Threads: made,
// used and destroyed on the GUI thread; the signal may be delivered to any thread.
class KTTerminationSignals : public QObject {
    Q_OBJECT
public:
    // Sets the handlers before the application object exists (making it takes a while, and the
    // signals would end the program on the spot meanwhile): a signal from now on waits in the
    // pipe for the instance. False when they could not be set. The main thread, once, before
    // any other thread runs.
    static bool catchFromNow();
    // For a run that takes no signal (an answer for a terminal): the signals end it as they do
    // any program, one sent since the start at once. The main thread, before any other runs.
    static void leaveUncaught();

    explicit KTTerminationSignals(QObject *parent = nullptr);
    ~KTTerminationSignals() override;
    KTTerminationSignals(const KTTerminationSignals &) = delete;
    KTTerminationSignals &operator=(const KTTerminationSignals &) = delete;

    // False when the pipe or a handler could not be set up: the signals then end the program as
    // before.
    bool isActive() const { return m_notifier != nullptr; }
    // The signals taken so far, the first (told) among them.
    int receivedCount() const { return m_received; }

Q_SIGNALS:
    // A signal asked the program to end; sent once, on the event loop.
    void terminationRequested(int signalNumber);

private:
    void readPipe();

    QSocketNotifier *m_notifier = nullptr;
    int m_readEnd = -1;
    int m_writeEnd = -1;
    int m_received = 0;
};
