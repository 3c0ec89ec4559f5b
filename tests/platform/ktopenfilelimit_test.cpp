#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/ktopenfilelimit.h"

namespace {

// Raising goes up to 16,384 files, never past what the process is allowed and never below what
// it had. Each case runs in a child process, which may lower its hard limit for good.
TEST(KTOpenFileLimit, RaisesTheSoftLimitWithinTheHardOne) {
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    struct Case {
        rlim_t soft;
        rlim_t hard;
        rlim_t expected;
    };
    const Case cases[] = {
        {1024, 524288, 16384},  // a desktop session's limits
        {1024, 2048, 2048},
        {20000, 20000, 20000},
        {512, 512, 512},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.soft << " / " << c.hard);
        if (own.rlim_max != RLIM_INFINITY && c.hard > own.rlim_max) continue;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlimit given{c.soft, c.hard};
            if (::setrlimit(RLIMIT_NOFILE, &given) != 0) ::_exit(2);
            ktplatform::raiseOpenFileLimit();
            rlimit now{};
            ::getrlimit(RLIMIT_NOFILE, &now);
            const bool right = now.rlim_cur == c.expected && now.rlim_max == c.hard &&
                               ktplatform::openFileLimit() == qint64(c.expected);
            ::_exit(right ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

}  // namespace
