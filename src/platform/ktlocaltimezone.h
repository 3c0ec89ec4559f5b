#pragma once

namespace ktplatform {

// Has the C library read the local time zone once instead of at every conversion. While TZ is
// unset, every conversion between local and universal time (each photo's capture date, when a
// comparison splits by time, an import, a sort) checks /etc/localtime again with a file status
// query, under a lock that every thread shares. Naming that same file in TZ makes it read once,
// with the same zone; a zone the system changes to while the application runs then applies from
// the next launch. A TZ the user set is left alone. Call once, first thing in main, before any
// other thread starts (it sets an environment variable).
void useLocalTimeZoneReadOnce();

}  // namespace ktplatform
