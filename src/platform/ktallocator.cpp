#include "platform/ktallocator.h"

#include <cstdlib>  // defines __GLIBC__ on glibc systems

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ktplatform {

void tuneAllocatorForWorkerThreads() {
#if defined(__GLIBC__)
    // Free memory at the top of a heap is returned to the kernel only beyond this much.
    mallopt(M_TRIM_THRESHOLD, 32 * 1024 * 1024);
    // Blocks from this size on get their own mapping and go back whole when freed: full-size
    // decodes of camera photos. Setting it also keeps glibc from raising it on its own.
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    // A thread's heap is reserved whole but made writable as it grows, and past its first
    // mapping it grows one page at a time: a folder scan making 100,000 items on eight threads
    // made 14,000 mprotect calls, each taking the process's memory-map lock for writing while
    // the other threads' page faults waited on it. A heap's first mapping now covers this much
    // (address space only: pages still come when first touched), and the main heap grows by it.
    mallopt(M_TOP_PAD, 16 * 1024 * 1024);
#endif
}

}  // namespace ktplatform
