/*
 * Reads the process's soft limit on open files and raises it to the smaller of the hard limit and
 * a fixed ceiling, never lowering it.
 */
#include "platform/ktopenfilelimit.h"

#include <algorithm>
#include <limits>

#include <sys/resource.h>

namespace ktplatform {

namespace {

constexpr rlim_t kWantedLimit = 16384;
constexpr qint64 kUsualLimit = 1024;

}  // namespace

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t wanted =
        limit.rlim_max == RLIM_INFINITY ? kWantedLimit : std::min(limit.rlim_max, kWantedLimit);
    // With a hard limit of 4096, wanted is 4096: a soft limit of 1024 is raised, one of 4096 is
    // left alone.
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= wanted) return;
    limit.rlim_cur = wanted;
    // A failure leaves the limit as it was, which the readers work within.
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

qint64 openFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return kUsualLimit;
    if (limit.rlim_cur == RLIM_INFINITY) return std::numeric_limits<qint64>::max();
    // Clamped before the cast, because rlim_t is unsigned and a huge value would turn negative.
    return qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max())));
}

}  // namespace ktplatform
