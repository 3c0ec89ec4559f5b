/*
 * Starts and stops access to a security-scoped URL, through a hook when one is set and through the
 * platform layer otherwise. The hooks live in statics inside functions, made at first use.
 */
#include "items/ktsecurityscope_p.h"

#include "platform/ktbookmark.h"

namespace ktitems {

namespace {

std::function<bool(const QUrl &)> &startHook() {
    static std::function<bool(const QUrl &)> hook;
    return hook;
}

std::function<void(const QUrl &)> &stopHook() {
    static std::function<void(const QUrl &)> hook;
    return hook;
}

}  // namespace

bool startAccessingSecurityScopedURL(const QUrl &url) {
    if (startHook()) return startHook()(url);
    // Only a URL of a local file has a path to ask the platform about; another answers false at
    // once.
    return url.isLocalFile() && ktplatform::startAccessingSecurityScopedResource(url.toLocalFile());
}

void stopAccessingSecurityScopedURL(const QUrl &url) {
    if (stopHook()) {
        stopHook()(url);
        return;
    }
    // A URL refused at the start for not being local is passed over here too.
    if (url.isLocalFile()) ktplatform::stopAccessingSecurityScopedResource(url.toLocalFile());
}

void setSecurityScopeAccessHooksForTesting(std::function<bool(const QUrl &)> start,
                                           std::function<void(const QUrl &)> stop) {
    startHook() = std::move(start);
    stopHook() = std::move(stop);
}

}  // namespace ktitems
