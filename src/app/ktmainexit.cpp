#include "app/ktmainexit.h"

#include <cstdio>

#include <unistd.h>

#include "fileops/ktfilemanager.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktdispatch.h"
#include "platform/ktdroppableread.h"
#include "platform/ktlogging.h"
#include "platform/ktworkerpool.h"

namespace ktapp {

int finishMain(int status, KTLibraryManager &libraryManager, KTFileManager &fileManager) {
    // Not decided by the reads in progress now: a read queued before the drop may start at any
    // moment, a worker's or a queue's thread is then held in it for good, and the teardown
    // would join that thread.
    if (!ktplatform::readsAreDropped()) return status;
    if (const int held = ktplatform::droppedReadCount(); held > 0)
        qCInfo(lcUi) << "Quitting without waiting for" << held << "library reads";
    fileManager.waitUntilAllOperationsAreFinished();
    // Nothing may wait for the GUI thread from here on: its event loop has ended.
    ktplatform::closeMainQueue();
    libraryManager.prepareToTerminate();
    KTWorkerPool::sharedInstance().waitForDoneBesides(&ktplatform::droppedReadCountOnSharedPool);
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace ktapp
