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
#endif
}

}  // namespace ktplatform
