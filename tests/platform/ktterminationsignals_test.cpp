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
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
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
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    ASSERT_EQ(::sigaction(SIGHUP, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, SIG_DFL);
}

}  // namespace
