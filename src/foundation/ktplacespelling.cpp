#include "foundation/ktplacespelling.h"

#include <QDir>

namespace {

// Whether `path` is `folder` or lies below it by their texts.
bool isAtOrBelow(const QString &path, const QString &folder) {
    if (folder == QLatin1String("/")) return path.startsWith(QLatin1Char('/'));
    return path.startsWith(folder) &&
           (path.size() == folder.size() || path.at(folder.size()) == QLatin1Char('/'));
}

}  // namespace

void KTPlaceSpelling::addPlace(const QString &path) {
    if (!path.isEmpty()) m_places.emplace_back(KTPlaceIdentity(path), path);
}

QString KTPlaceSpelling::spelled(const QString &path) const {
    if (m_places.empty() || path.isEmpty()) return {};
    // Text alone only where it can't mislead: a clean path has no ".." to climb out of a place.
    if (QDir::cleanPath(path) == path) {
        for (const auto &[place, placePath] : m_places) {
            if (isAtOrBelow(path, placePath)) return path;
        }
    }
    const KTPlaceIdentity identity(path);
    for (const auto &[place, placePath] : m_places) {
        const std::optional<QString> below = identity.pathBelow(place);
        if (!below) continue;
        if (below->isEmpty()) return placePath;
        return placePath.endsWith(QLatin1Char('/')) ? placePath + *below
                                                    : placePath + QLatin1Char('/') + *below;
    }
    return {};
}
