/*
 * Builds the error shown for an unreadable library, with its title in the text and the cause
 * attached when there is one.
 */
#include "libraries/ktlibraryreaderror.h"

#include <QCoreApplication>

#include "libraries/ktlibrary.h"

namespace ktlibraries {

KTError libraryReadError(const KTLibrary &library, const KTError &underlying) {
    KTError error = KTError::withDescription(
        kKTErrorDomain, 1,
        QCoreApplication::translate("KTLibrary", "“%1” could not be read.").arg(library.title()),
        QCoreApplication::translate("KTLibrary",
                                    "Dupehound was unable to get access to the library. Please "
                                    "check if you could open it using native application, and "
                                    "then try again."));
    if (underlying.isNull()) return error;
    // The cause is added to a copy of the user info, and the error is rebuilt from it with the
    // same domain and code, so description and suggestion stay.
    QVariantMap userInfo = error.userInfo();
    userInfo.insert(kKTUnderlyingErrorKey, QVariant::fromValue(underlying));
    return KTError(error.domain(), error.code(), userInfo);
}

}  // namespace ktlibraries
