/*
 * Reloads the listed libraries in order on the operation's thread, collects those that succeed,
 * and reports start and finish through the GUI thread.
 */
#include "libraries/ktparselibrariesoperation.h"

#include "items/ktlibraryinterface.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "platform/ktlogging.h"
#include "platform/ktnotificationcenter.h"

void KTParseLibrariesOperation::post(const QString &name, const QVariantMap &userInfo) {
    // The lambda holds this pointer, so the sender still exists when the GUI thread runs it.
    std::shared_ptr<KTParseLibrariesOperation> self = shared_from_this();
    ktplatform::dispatchMain([self, name, userInfo] {
        KTNotificationCenter::defaultCenter().post(name, self.get(), userInfo);
    });
}

void KTParseLibrariesOperation::main() {
    post(kKTParseLibrariesOperationDidStartNotification);
    for (const auto &library : std::as_const(m_importLibraries)) {
        if (library) {
            KTError error;
            if (library->reloadLibrary(&error)) {
                m_parsedLibraries.append(library);
            } else {
                qCWarning(lcLibraries).noquote() << error.localizedDescription();
            }
        }
        // Tested after each library, so a cancel lets the current read finish and libraries read
        // so far are still reported.
        if (isCancelled()) break;
    }
    post(kKTParseLibrariesOperationDidFinishNotification,
         {{kKTParseLibrariesOperationParsedLibrariesKey, QVariant::fromValue(m_parsedLibraries)}});
}
