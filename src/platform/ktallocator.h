#pragma once

namespace ktplatform {

// Sets the C library's allocator up for the comparison's worker threads. Every worker decodes
// thumbnails and small bitmaps of a few hundred kilobytes each; with the default settings each
// free at the top of a thread's heap hands the pages back to the kernel, and the next decode
// faults them in again, while the page-table flushes stall every other worker. Keeping up to
// a few tens of megabytes per heap doubles the preload rate on eight cores. Each heap also starts
// with room to grow, so that making many small records does not extend it a page at a time.
// Call once, early in main, before the comparison's workers start.
void tuneAllocatorForWorkerThreads();

}  // namespace ktplatform
