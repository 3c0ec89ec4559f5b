/*
 * Gathers the registrations of the library implementations behind one call, so that its caller
 * needs none of their headers.
 */
#include "fileops/ktlibraryoperations.h"

#include "fileops/ilife/ktilifeoperationimpl.h"
#include "fileops/iphoto/ktiphotooperationimpl.h"
#include "fileops/lightroom/ktlightroomoperationimpl.h"

namespace ktfileops {

void registerLibraryOperationImpls() {
    registerIPhotoOperationImpl();
    registerILifeOperationImplMaker();
    registerLightroomOperationImpl();
}

}  // namespace ktfileops
