#pragma once

#include <functional>

#include <QUrl>

// Start and stop of security-scoped access for the item records, over the platform layer, with a
// replaceable pair of hooks for tests. Any thread; the hooks must only be replaced while no
// record is being used (tests set them up front).
bool ktStartAccessingSecurityScopedURL(const QUrl &url);
void ktStopAccessingSecurityScopedURL(const QUrl &url);
void ktSetSecurityScopeAccessHooks(std::function<bool(const QUrl &)> start,
                                   std::function<void(const QUrl &)> stop);
