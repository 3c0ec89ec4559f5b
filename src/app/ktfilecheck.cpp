#include "app/ktfilecheck.h"

#include <QImage>

#include "engine/ktimageservice.h"
#include "foundation/ktuttype.h"
#include "imaging/ktthumbnailcache.h"

namespace ktapp {

int checkFiles(const QStringList &paths, QTextStream &out) {
    bool allRead = !paths.isEmpty();
    for (const QString &path : paths) {
        const QImage thumbnail =
            KTImageService::thumbnailOfFile(path, KTThumbnailCache::kThumbnailPixelSize);
        out << path << '\t' << KTUTType::identifierForPath(path) << '\t';
        if (thumbnail.isNull())
            out << "unreadable";
        else
            out << thumbnail.width() << 'x' << thumbnail.height();
        out << '\n';
        allRead = allRead && !thumbnail.isNull();
    }
    out.flush();
    return allRead ? 0 : 1;
}

}  // namespace ktapp
