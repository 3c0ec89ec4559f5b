/*
 * Finds the applications that can open a whole selection of files by combining the directory's
 * answers for each distinct MIME type. The four public functions reduce URLs to local paths where
 * needed and go through applicationURL() or applicationBundleID(). Both run applicationsForPaths()
 * and differ only in whether they hand out desktop-file URLs or ids. Nothing is kept here between
 * calls.
 */
#include "foundation/ktworkspaceapplications.h"

#include <optional>

#include <QMimeDatabase>
#include <QSet>

#include "foundation/ktuttype.h"
#include "platform/ktapplicationdirectory.h"

namespace {

// Both members empty means that nothing opens the selection; an empty selection gives the same
// value.
struct Applications {
    std::optional<KTApplicationInfo> commonDefault;
    QList<KTApplicationInfo> others;
};

// The MIME type of the file at `path`; empty when its type cannot be read.
QString mimeTypeForPath(const QString &path) {
    const QString identifier = KTUTType::identifierForPath(path);
    if (identifier.isEmpty()) return {};
    const QStringList registered = KTUTType::mimeTypesForIdentifier(identifier);
    // The registry's preferred MIME type wins; QMimeDatabase is asked only for an identifier
    // registered without one.
    if (!registered.isEmpty()) return registered.first();
    const QMimeType sniffed = QMimeDatabase().mimeTypeForFile(path);
    return sniffed.isValid() ? sniffed.name() : QString();
}

// One MIME type per kind of file, in the order of the first file of each, so that a selection
// of a thousand photos costs as many lookups as it has types.
QStringList distinctMIMETypes(const QStringList &paths) {
    QStringList types;
    QSet<QString> seen;
    for (const QString &path : paths) {
        const QString type = mimeTypeForPath(path);
        // A file of unreadable type is dropped here, so it cannot veto the applications found for
        // the rest.
        if (type.isEmpty() || seen.contains(type)) continue;
        seen.insert(type);
        types.append(type);
    }
    return types;
}

Applications applicationsForPaths(const QStringList &paths, bool wantOthers) {
    const auto directory = ktplatform::applicationDirectory();
    Applications answer;
    // Kept apart from `commonDefault` because the loop must go on after a disagreement: a later
    // type may still narrow the candidates or, having no default, empty the answer.
    bool defaultsAgree = true;
    // Absent until the first type answers; stays absent when that answer is empty.
    std::optional<QList<KTApplicationInfo>> candidates;
    bool first = true;
    for (const QString &type : distinctMIMETypes(paths)) {
        const auto typeDefault = directory->defaultApplicationForMIMEType(type);
        // A file that nothing opens by default rules out the whole selection.
        if (!typeDefault) return {};
        if (first) {
            answer.commonDefault = typeDefault;
        } else if (defaultsAgree && answer.commonDefault->identifier != typeDefault->identifier) {
            defaultsAgree = false;
        }
        if (wantOthers) {
            const QList<KTApplicationInfo> recommended =
                directory->recommendedApplicationsForMIMEType(type);
            if (first) {
                // Only the first type can seed the candidates. If it recommends nothing they stay
                // absent, and later types have nothing to narrow.
                if (!recommended.isEmpty()) candidates = recommended;
            } else if (candidates && !recommended.isEmpty()) {
                QSet<QString> accepted;
                for (const KTApplicationInfo &app : recommended) accepted.insert(app.identifier);
                // Removing in place keeps the first type's order: [A, B, C] narrowed by [C, A]
                // leaves [A, C].
                candidates->removeIf([&](const KTApplicationInfo &app) {
                    return !accepted.contains(app.identifier);
                });
            }
        }
        first = false;
    }
    // Must come before the others are collected: with defaults A and B that differ, A is no longer
    // the common default and may then appear among the others.
    if (!defaultsAgree) answer.commonDefault.reset();
    if (candidates) {
        // Holds the common default and each id already added, so a repeated recommendation is
        // listed once.
        QSet<QString> listed;
        if (answer.commonDefault) listed.insert(answer.commonDefault->identifier);
        for (const KTApplicationInfo &app : *candidates) {
            if (listed.contains(app.identifier)) continue;
            listed.insert(app.identifier);
            answer.others.append(app);
        }
    }
    return answer;
}

QStringList localPaths(const QList<QUrl> &urls) {
    QStringList paths;
    for (const QUrl &url : urls) {
        if (url.isLocalFile()) paths.append(url.toLocalFile());
    }
    return paths;
}

QUrl urlOf(const KTApplicationInfo &app) {
    // An application without a desktop-file path has no URL. applicationURL() leaves it out of the
    // others, so that list can be shorter than the ids for the same files.
    return app.path.isEmpty() ? QUrl() : QUrl::fromLocalFile(app.path);
}

QUrl applicationURL(const QStringList &paths, QList<QUrl> *otherApplicationURLs) {
    // A null list pointer also spares the lookup of recommended applications for each type.
    const Applications answer = applicationsForPaths(paths, otherApplicationURLs != nullptr);
    if (otherApplicationURLs) {
        // Cleared even when there is no answer, so the caller's earlier entries never pass for
        // results.
        otherApplicationURLs->clear();
        for (const KTApplicationInfo &app : answer.others) {
            const QUrl url = urlOf(app);
            if (!url.isEmpty()) otherApplicationURLs->append(url);
        }
    }
    return answer.commonDefault ? urlOf(*answer.commonDefault) : QUrl();
}

QString applicationBundleID(const QStringList &paths, QStringList *otherApplicationBundleIDs) {
    const Applications answer = applicationsForPaths(paths, otherApplicationBundleIDs != nullptr);
    if (otherApplicationBundleIDs) {
        otherApplicationBundleIDs->clear();
        for (const KTApplicationInfo &app : answer.others)
            otherApplicationBundleIDs->append(app.identifier);
    }
    return answer.commonDefault ? answer.commonDefault->identifier : QString();
}

}  // namespace

namespace ktfoundation {

QUrl applicationURLForURLs(const QList<QUrl> &urls, QList<QUrl> *otherApplicationURLs) {
    return applicationURL(localPaths(urls), otherApplicationURLs);
}

QUrl applicationURLForPaths(const QStringList &paths, QList<QUrl> *otherApplicationURLs) {
    return applicationURL(paths, otherApplicationURLs);
}

QString applicationBundleIDForURLs(const QList<QUrl> &urls,
                                   QStringList *otherApplicationBundleIDs) {
    return applicationBundleID(localPaths(urls), otherApplicationBundleIDs);
}

QString applicationBundleIDForPaths(const QStringList &paths,
                                    QStringList *otherApplicationBundleIDs) {
    return applicationBundleID(paths, otherApplicationBundleIDs);
}

}  // namespace ktfoundation
