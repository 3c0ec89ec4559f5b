#pragma once

class KTFileManager;
class KTLibraryManager;

namespace ktapp {

// The end of main(), after the event loop has ended with `status`. Once the quit has dropped
// the library reads (KTDroppableRead), a thread inside one, or inside one that was queued then
// and starts later, would hold the process for as long as the read takes (minutes for a large
// library; libplist cannot be interrupted) or for good, and the teardown would wait for it or
// call into what it destroys. So the process ends here instead, orderly but at once: the file
// operations finish, the catalog is written and closed, the worker pool's other work finishes
// (a read among it is held and left behind), the standard streams are flushed, and then no
// destructor or static teardown runs. The settings and the statistics were written when they
// changed. Without a drop, answers `status` for main() to return.
//
// Threads: GUI thread only, once.
int finishMain(int status, KTLibraryManager &libraryManager, KTFileManager &fileManager);

}  // namespace ktapp
