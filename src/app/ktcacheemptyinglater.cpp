#include "app/ktcacheemptyinglater.h"

#include <atomic>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include "imaging/ktthumbnailcacheremoval.h"
#include "platform/ktdispatch.h"
#include "platform/ktuserdefaults.h"

namespace ktapp {

void emptyThumbnailCacheLater(const QString &cachePath, KTUserDefaults &defaults) {
    if (ktimaging::setThumbnailCacheAside(cachePath)) return;
    const QString path = QDir::cleanPath(cachePath);
    const QFileInfo info(path);
    // A folder of the user's choice, or a link in its place to the folder that holds the
    // thumbnails: emptied at the launch like any other. Anything else in its place is the
    // user's and stays (the emptying leaves it).
    if (info.isDir()) {
        defaults.setString(kKTThumbnailCacheToEmptyKey, path);
        return;
    }
    ktimaging::emptyThumbnailCacheDirectory(path);
}

void emptyThumbnailCachesLeftForLaunch(KTUserDefaults &defaults) {
    const QString chosen = defaults.stringForKey(kKTThumbnailCacheToEmptyKey);
    QPointer<KTUserDefaults> settings(&defaults);
    // The end of this run waits for the workers: it stops the removal rather than wait for it.
    auto ending = std::make_shared<std::atomic<bool>>(false);
    if (QCoreApplication *application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, application,
                         [ending] { ending->store(true); });
    }
    ktplatform::dispatchGlobal(KTQueuePriority::Low, [chosen, settings, ending] {
        if (!ktimaging::removeThumbnailCachesSetAside(*ending) && !ending->load())
            qWarning("Couldn't remove all of the thumbnail caches set aside.");
        if (chosen.isEmpty() || ending->load()) return;
        // Our files only; the user's own stay. A failure keeps the note for the next launch.
        if (!ktimaging::emptyThumbnailCacheDirectory(chosen)) return;
        ktplatform::dispatchMain([chosen, settings] {
            if (settings && settings->stringForKey(kKTThumbnailCacheToEmptyKey) == chosen)
                settings->removeObjectForKey(kKTThumbnailCacheToEmptyKey);
        });
    });
}

}  // namespace ktapp
