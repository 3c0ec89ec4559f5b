#pragma once

#include <functional>

#include <QUrl>

namespace ktitems {

// Start and stop of security-scoped access for the item records, over the platform layer, with a
// replaceable pair of hooks for tests. Any thread; the hooks must only be replaced while no
// record is being used (tests set them up front).
bool startAccessingSecurityScopedURL(const QUrl &url);
void stopAccessingSecurityScopedURL(const QUrl &url);
void setSecurityScopeAccessHooksForTesting(std::function<bool(const QUrl &)> start,
                                           std::function<void(const QUrl &)> stop);

}  // namespace ktitems
