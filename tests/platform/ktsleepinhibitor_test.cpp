#include "platform/ktsleepinhibitor.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

// See #12: the lock was kept with dup(), so programs started during a comparison held it.
TEST(KTSleepInhibitor, KeptLockIsClosedInChildPrograms) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);  // without close-on-exec, as a D-Bus reply may hand it over
    const std::optional<int> kept = ktplatform::duplicateLockDescriptor(ends[0]);
    ASSERT_TRUE(kept.has_value());
    EXPECT_NE(*kept, ends[0]);
    EXPECT_TRUE(::fcntl(*kept, F_GETFD) & FD_CLOEXEC);

    // The duplicate is the same open file: it reads what the other end writes.
    ::close(ends[0]);
    EXPECT_EQ(::write(ends[1], "x", 1), 1);
    char byte = 0;
    EXPECT_EQ(::read(*kept, &byte, 1), 1);
    ::close(*kept);
    ::close(ends[1]);

    EXPECT_FALSE(ktplatform::duplicateLockDescriptor(-1).has_value());
}
