#include "platform/ktterminationsignals.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <signal.h>

#include "support/testutils.h"

namespace {

// The signals of a logout or a closed terminal reach the event loop instead of ending the
// process: the first is told once, with its number; those that follow, before or after it was
// told, are taken and dropped. Gone, the object puts back the handlers it found.
TEST(KTTerminationSignals, TellsTheFirstSignalOnceAndTakesTheOthers) {
    // As a desktop starts the program, though the tests may run under nohup.
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGTERM, &byDefault, &before), 0);
    struct sigaction hangUpBefore = {};
    ASSERT_EQ(::sigaction(SIGHUP, &byDefault, &hangUpBefore), 0);
    {
        KTTerminationSignals handlers;
        ASSERT_TRUE(handlers.isActive());
        QSignalSpy told(&handlers, &KTTerminationSignals::terminationRequested);
        // Before the event loop turns, as when the signal comes during the launch.
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(told.wait());
        ASSERT_EQ(told.count(), 1);
        EXPECT_EQ(told.first().first().toInt(), SIGHUP);
        // While the program ends.
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(testutils::waitUntil([&] { return handlers.receivedCount() == 3; }));
        EXPECT_EQ(told.count(), 1);
    }
    struct sigaction after = {};
    ASSERT_EQ(::sigaction(SIGTERM, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
    ASSERT_EQ(::sigaction(SIGHUP, &hangUpBefore, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

// Started under nohup, the program keeps ignoring SIGHUP, and still ends on SIGTERM.
TEST(KTTerminationSignals, ASignalStartedIgnoredStaysIgnored) {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGHUP, &ignore, &before), 0);
    {
        KTTerminationSignals handlers;
        QSignalSpy told(&handlers, &KTTerminationSignals::terminationRequested);
        ASSERT_EQ(::raise(SIGHUP), 0);
        ASSERT_EQ(::raise(SIGTERM), 0);
        ASSERT_TRUE(told.wait());
        EXPECT_EQ(told.first().first().toInt(), SIGTERM);
        EXPECT_EQ(handlers.receivedCount(), 1);
    }
    struct sigaction after = {};
    ASSERT_EQ(::sigaction(SIGHUP, &before, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// The launcher (src/app/dupehoundlauncher.c) starts the program with both signals blocked, so that
// one sent while the libraries load waits, pending: once the handlers are set, they are unblocked
// and the waiting signal is told as any other.
TEST(KTTerminationSignals, ASignalHeldBackSinceTheStartIsToldOnceTheHandlersAreSet) {
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGTERM, &byDefault, &before), 0);
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGTERM);
    sigaddset(&held, SIGHUP);
    sigset_t maskBefore;
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &held, &maskBefore), 0);
    // To this thread, which holds it back.
    ASSERT_EQ(::raise(SIGTERM), 0);
    sigset_t pending;
    ASSERT_EQ(::sigpending(&pending), 0);
    ASSERT_TRUE(sigismember(&pending, SIGTERM));
    {
        ASSERT_TRUE(KTTerminationSignals::catchFromNow());
        sigset_t mask;
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, nullptr, &mask), 0);
        EXPECT_FALSE(sigismember(&mask, SIGTERM));
        EXPECT_FALSE(sigismember(&mask, SIGHUP));
        KTTerminationSignals handlers;
        QSignalSpy told(&handlers, &KTTerminationSignals::terminationRequested);
        ASSERT_TRUE(told.wait());
        EXPECT_EQ(told.first().first().toInt(), SIGTERM);
        EXPECT_EQ(handlers.receivedCount(), 1);
    }
    ASSERT_EQ(::pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr), 0);
    ASSERT_EQ(::sigaction(SIGTERM, &before, nullptr), 0);
}

}  // namespace
