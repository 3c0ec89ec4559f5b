#include "imaging/ktmovieprobe.h"

#include "foundation/ktregularfile.h"
#include "imaging/ktmovieloader_p.h"

namespace ktimaging {

bool canOpenMovieAtURL(const QUrl &url) {
    if (!url.isLocalFile()) return false;
    const QString path = url.toLocalFile();
    // A FIFO or a device under a movie's name would block the open for good.
    if (!ktfoundation::isRegularFile(path)) return false;
    const KTMovieModuleFunctions *module = movieModule();
    return module && module->holdsDecodableVideo(path);
}

}  // namespace ktimaging
