#pragma once

#include <functional>

#include <QImage>
#include <QVariantMap>

// What KTResourceManager asks of the image service: one thumbnail per call, read as a request
// message says (engine/ktimageservicerequest.h). KTImageService answers in process; tests put a
// scripted service in its place.
//
// Threads: called on the GUI thread; `reply` is called on the GUI thread, at most once, after
// the call has returned. A service that loses a request never calls its reply; the manager
// gives up on it after a while.
class KTImageServiceProtocol {
public:
    using ThumbnailReply = std::function<void(const QImage &thumbnail)>;

    virtual ~KTImageServiceProtocol() = default;

    // Reads a thumbnail as `message` says and hands it to `reply`: null when no location gave
    // one.
    virtual void readThumbnailWithOptions(const QVariantMap &message, ThumbnailReply reply) = 0;

    // A hint that `message` is likely the next one read: a service may start on it now and
    // answer its readThumbnailWithOptions() from what it prepared. A later hint replaces an
    // earlier one; a hint that is never followed by its read costs only its own work. The
    // default does nothing.
    virtual void prepareThumbnailWithOptions(const QVariantMap &message) { Q_UNUSED(message); }
};
