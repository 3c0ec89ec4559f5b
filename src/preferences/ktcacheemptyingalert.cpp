/*
 * Empties the thumbnail cache away from the GUI thread and turns the result into an alert, or into
 * none when there is nothing to tell. The two halves are independent: the caller receives the
 * result in its callback and decides there whether to build and show the alert.
 */
#include "preferences/ktcacheemptyingalert.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

#include "platform/ktdispatch.h"
#include "platform/kterror.h"

namespace {

QString trCacheEmptying(const char *text) {
    return QCoreApplication::translate("KTCacheEmptyingAlert", text);
}

}  // namespace

namespace ktpreferences {

std::unique_ptr<KTAlert> cacheEmptyingAlert(const ktimaging::KTCacheEmptying &emptying,
                                            const QString &cacheFolder, QObject *parent) {
    std::unique_ptr<KTAlert> alert;
    // The error is tested first, so a run that removed some files and then failed is still told as
    // a failure.
    if (!emptying.error.isNull()) {
        alert = std::make_unique<KTAlert>(parent);
        alert->setAlertStyle(KTAlertStyle::Critical);
        alert->setMessageText(trCacheEmptying("The cache couldn’t be emptied completely."));
        const QString stayed = emptying.error.userInfo().value(kKTFilePathErrorKey).toString();
        // Both values go into one arg() call, which fills the places in a single pass; with
        // chained calls, a “%2” inside the path would be replaced too.
        alert->setInformativeText(
            trCacheEmptying("Dupehound couldn’t remove “%1”: %2.")
                .arg(QDir::toNativeSeparators(stayed), emptying.error.localizedDescription()));
    } else if (!emptying.removedAny && emptying.removedAll) {
        alert = std::make_unique<KTAlert>(parent);
        alert->setAlertStyle(KTAlertStyle::Informational);
        alert->setMessageText(trCacheEmptying("There was nothing to empty."));
        alert->setInformativeText(
            trCacheEmptying("The cache folder “%1” holds no thumbnails made by Dupehound. "
                            "Anything else in it is yours, and stays.")
                .arg(QDir::toNativeSeparators(cacheFolder)));
    }
    return alert;
}

void emptyThumbnailCacheInBackground(
    const QString &cacheFolder, QObject *context,
    std::function<void(const ktimaging::KTCacheEmptying &emptying)> ended) {
    // Becomes null when the context is destroyed; a null context therefore means that `ended` is
    // not called at all.
    QPointer<QObject> receiver(context);
    // The captures are copies, because this function returns without waiting for the work.
    ktplatform::dispatchGlobal(KTQueuePriority::Low, [receiver, cacheFolder, ended] {
        const ktimaging::KTCacheEmptying emptying = ktimaging::emptyThumbnailCache(cacheFolder);
        ktplatform::dispatchMain([receiver, ended, emptying] {
            if (receiver && ended) ended(emptying);
        });
    });
}

}  // namespace ktpreferences
