#pragma once

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Values kept in a QVariantMap in a stored form: an archived object, or a file URL as bookmark
// data (platform/ktbookmark.h). Plain functions on the caller's map; any thread.

namespace ktfoundation {

// The object that setArchivedObject stored under `key`. std::nullopt when the key is absent, and
// (with a log line) when its value is not an archive that can be read.
std::optional<QVariant> unarchivedObjectForKey(const QVariantMap &dictionary, const QString &key);

// Stores `object` under `key` as archive data (a QDataStream of the QVariant in Qt 6.4's
// format, so later Qt versions read it). Stores nothing for an invalid QVariant or when the
// object's type cannot be written; an existing value under `key` then stays.
void setArchivedObject(QVariantMap &dictionary, const QVariant &object, const QString &key);

// The file URL of the bookmark data under `key`. std::nullopt when the key is absent; when the
// bookmark is stale (the path now names another file), logging "Stale URL: <url>"; and when it
// cannot be resolved (no bookmark, or nothing exists at its path any more), logging the error.
std::optional<QUrl> bookmarkedURLForKey(const QVariantMap &dictionary, const QString &key);

// Stores the bookmark data of the file URL `url` under `key`. When no bookmark can be made
// (nothing exists at the path, or `url` is no file URL) it logs why and stores nothing.
void setBookmarkedURLForKey(QVariantMap &dictionary, const QUrl &url, const QString &key);

}  // namespace ktfoundation
