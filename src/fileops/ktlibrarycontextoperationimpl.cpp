#include "fileops/ktlibrarycontextoperationimpl.h"

bool KTLibraryContextOperationImpl::startMoveWithContext(KTFileOperationContext &context,
                                                         KTError *error) {
    return openContextLibrary(context, error);
}

bool KTLibraryContextOperationImpl::startMoveToTrashWithContext(KTFileOperationContext &context,
                                                                KTError *error) {
    return openContextLibrary(context, error);
}

bool KTLibraryContextOperationImpl::finishMoveWithContext(KTFileOperationContext &context,
                                                          KTError *error) {
    return closeContextLibrary(context, error);
}

bool KTLibraryContextOperationImpl::finishMoveToTrashWithContext(KTFileOperationContext &context,
                                                                 KTError *error) {
    return closeContextLibrary(context, error);
}
