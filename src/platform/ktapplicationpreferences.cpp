/*
 * Holds the process's reader of other applications' settings behind a mutex, and falls back to one
 * that finds nothing.
 */
#include "platform/ktapplicationpreferences.h"

#include <mutex>

namespace {

class KTAbsentApplicationPreferences final : public KTApplicationPreferences {
public:
    QVariant valueForKey(const QString &, const QString &) const override { return {}; }
};

std::mutex preferencesMutex;
std::shared_ptr<const KTApplicationPreferences> installedPreferences;

}  // namespace

namespace ktplatform {

void setApplicationPreferences(std::shared_ptr<const KTApplicationPreferences> preferences) {
    std::scoped_lock lock(preferencesMutex);
    installedPreferences = std::move(preferences);
}

std::shared_ptr<const KTApplicationPreferences> applicationPreferences() {
    {
        std::scoped_lock lock(preferencesMutex);
        // The copy is made under the lock, so the caller's reader outlives a later replacement.
        if (installedPreferences) return installedPreferences;
    }
    // Made on first need; C++ makes this initialisation thread-safe.
    static const auto standIn = std::make_shared<KTAbsentApplicationPreferences>();
    return standIn;
}

}  // namespace ktplatform
