#include "engine/ktimageservice.h"

#include <memory>
#include <mutex>

#include <QRegularExpression>
#include <QSizeF>
#include <QUrl>

#include "engine/ktimageservicerequest.h"
#include "foundation/ktuttype.h"
#include "imaging/ktimageloading.h"
#include "imaging/ktmovieframe.h"
#include "platform/ktbookmark.h"
#include "platform/ktdispatch.h"
#include "platform/ktlogging.h"

namespace {

// "{640, 480}" back into a size; an empty size for anything else.
QSizeF parseSize(const QString &text) {
    static const QRegularExpression s_pattern(
        QStringLiteral(R"(^\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}$)"));
    const QRegularExpressionMatch match = s_pattern.match(text);
    if (!match.hasMatch()) return {};
    return {match.captured(1).toDouble(), match.captured(2).toDouble()};
}

}  // namespace

// The work on a prepared request and the reply waiting for it meet here, whichever comes first.
struct KTImageService::Prepared {
    QVariantMap message;
    std::mutex mutex;
    bool done = false;
    QImage thumbnail;
    ThumbnailReply reply;
};

void KTImageService::readThumbnailWithOptions(const QVariantMap &message, ThumbnailReply reply) {
    const std::shared_ptr<Prepared> prepared = std::exchange(m_prepared, nullptr);
    if (prepared && prepared->message == message) {
        std::scoped_lock lock(prepared->mutex);
        if (!prepared->done) {
            prepared->reply = std::move(reply);  // the work answers when it ends
            return;
        }
        // Still through the event loop: a reply never comes inside the call that asked for it.
        ktplatform::dispatchMain(
            [reply = std::move(reply), thumbnail = std::move(prepared->thumbnail)] {
                reply(thumbnail);
            });
        return;
    }
    // Thumbnails are what the user is looking at: they go before comparison work.
    ktplatform::dispatchGlobal(KTQueuePriority::High, [message, reply = std::move(reply)] {
        QImage thumbnail = thumbnailForMessage(message);
        ktplatform::dispatchMain([reply, thumbnail = std::move(thumbnail)] { reply(thumbnail); });
    });
}

void KTImageService::prepareThumbnailWithOptions(const QVariantMap &message) {
    auto prepared = std::make_shared<Prepared>();
    prepared->message = message;
    m_prepared = prepared;
    ktplatform::dispatchGlobal(KTQueuePriority::High, [prepared] {
        QImage thumbnail = thumbnailForMessage(prepared->message);
        std::scoped_lock lock(prepared->mutex);
        prepared->done = true;
        if (!prepared->reply) {
            prepared->thumbnail = std::move(thumbnail);
            return;
        }
        ktplatform::dispatchMain([reply = std::move(prepared->reply),
                                  thumbnail = std::move(thumbnail)] { reply(thumbnail); });
    });
}

QImage KTImageService::thumbnailOfFile(const QString &path, quint32 maxPixelSize,
                                       const QSizeF &imageSize) {
    const QUrl url = QUrl::fromLocalFile(path);
    if (ktimaging::mediaTypeOfTypeIdentifier(KTUTType::identifierForPath(path)) ==
        KTMediaType::Movie)
        return ktimaging::createMovieFrameForURL(url, maxPixelSize);
    // A stored thumbnail that suits the image is what a view of many cells wants: it is read
    // without decoding the whole picture.
    return ktimaging::createThumbnailForURL(url, maxPixelSize, true, imageSize.width(),
                                            imageSize.height());
}

QImage KTImageService::thumbnailForMessage(const QVariantMap &message) {
    const QVariantMap options = message.value(kKTImageServiceReadOptionsKey).toMap();
    const quint32 maxPixelSize = options.value(kKTImageServiceThumbnailMaxPixelSizeKey).toUInt();
    const QSizeF imageSize = parseSize(message.value(kKTImageServiceImageSizeKey).toString());
    const QVariantList locations = message.value(kKTImageServiceReadLocationsKey).toList();
    for (const QVariant &location : locations) {
        const QVariantMap entry = location.toMap();
        if (entry.isEmpty()) continue;
        // One entry each; should there be more, the last counts.
        const QString path = entry.lastKey();
        const QByteArray bookmark = entry.last().toByteArray();
        KTError error;
        const std::optional<QString> scope =
            ktplatform::resolveBookmarkData(bookmark, nullptr, &error);
        if (!scope) {
            qCInfo(lcEngine) << "Thumbnail location skipped, its scope cannot be resolved:" << path
                             << error;
            continue;
        }
        ktplatform::startAccessingSecurityScopedResource(*scope);
        QImage thumbnail = thumbnailOfFile(path, maxPixelSize, imageSize);
        ktplatform::stopAccessingSecurityScopedResource(*scope);
        if (!thumbnail.isNull()) return thumbnail;
    }
    return {};
}
