#include "imaging/ktmovieframe.h"

#include "foundation/ktregularfile.h"
#include "imaging/ktmovieloader_p.h"
#include "platform/ktlogging.h"

namespace ktimaging {

namespace {

QImage readFrame(const QString &path, quint32 maxPixelSize, QString *failure) {
    // FFmpeg opens by path: refuse FIFOs, devices and folders first, which would block it or
    // feed it for ever.
    if (!ktfoundation::isRegularFile(path)) {
        *failure = QStringLiteral("not a regular file");
        return {};
    }
    const KTMovieModuleFunctions *module = movieModule();
    if (!module) {
        *failure = QStringLiteral("the movie module is not loaded");
        return {};
    }
    return module->decodeFrame(path, maxPixelSize, failure);
}

}  // namespace

QImage createMovieFrameForURL(const QUrl &url, quint32 maxPixelSize) {
    if (!url.isLocalFile()) {
        qCWarning(lcImaging) << "No movie frame: not a local file:" << url;
        return {};
    }
    const QString path = url.toLocalFile();
    QString failure;
    QImage image = readFrame(path, maxPixelSize, &failure);
    if (image.isNull()) qCInfo(lcImaging) << "No movie frame for" << path << ':' << failure;
    return image;
}

}  // namespace ktimaging
