#pragma once

class KTFileManager;
class KTLibraryManager;

namespace ktapp {

// The end of main(), after the event loop has ended with `status`. When the quit left threads
// inside library reads it dropped (KTDroppableRead), they would hold the process for as long as
// the reads take (minutes for a large library; libplist cannot be interrupted), and the
// teardown would wait for them or call into what it destroys. So the process ends here
// instead, orderly but at once: the file operations finish, the catalog is written and closed,
// the worker pool's other work finishes, the standard streams are flushed, and then no
// destructor or static teardown runs. The settings and the statistics were written when they
// changed. Otherwise answers `status` for main() to return.
//
// Threads: GUI thread only, once.
int finishMain(int status, KTLibraryManager &libraryManager, KTFileManager &fileManager);

}  // namespace ktapp
