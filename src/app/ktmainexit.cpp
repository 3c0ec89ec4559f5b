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
    const int held = ktplatform::droppedReadCount();
    if (held == 0) return status;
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
