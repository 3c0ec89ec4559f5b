/*
 * Converts objects and file URLs to byte arrays stored in a caller's map, and back again. Objects
 * go through a QDataStream, file URLs through the platform's bookmark functions. Both setters
 * insert only after the conversion has succeeded, so a failure leaves the map as it was.
 */
#include "foundation/ktdictionaryutils.h"

#include <QByteArray>
#include <QDataStream>
#include <QIODevice>

#include "platform/ktbookmark.h"
#include "platform/ktlogging.h"

namespace ktfoundation {

namespace {

// Shared by the writer and the reader, which must agree on it: data stored under one stream
// version may be misread under another.
constexpr QDataStream::Version kArchiveVersion = QDataStream::Qt_6_4;

}  // namespace

std::optional<QVariant> unarchivedObjectForKey(const QVariantMap &dictionary, const QString &key) {
    const auto it = dictionary.constFind(key);
    if (it == dictionary.cend()) return std::nullopt;
    const QByteArray data = it->toByteArray();
    QDataStream stream(data);
    stream.setVersion(kArchiveVersion);
    QVariant object;
    stream >> object;
    // An empty byte array ends up here too, since reading past its end sets the stream's status.
    // An archive that reads well but holds an invalid QVariant is also refused.
    if (stream.status() != QDataStream::Ok || !object.isValid()) {
        qCWarning(lcFoundation) << "Could not unarchive the value for key:" << key;
        return std::nullopt;
    }
    return object;
}

void setArchivedObject(QVariantMap &dictionary, const QVariant &object, const QString &key) {
    if (!object.isValid()) return;
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    stream.setVersion(kArchiveVersion);
    stream << object;
    if (stream.status() != QDataStream::Ok || data.isEmpty()) return;
    dictionary.insert(key, data);
}

std::optional<QUrl> bookmarkedURLForKey(const QVariantMap &dictionary, const QString &key) {
    const auto it = dictionary.constFind(key);
    if (it == dictionary.cend()) return std::nullopt;
    bool isStale = false;
    KTError error;
    const std::optional<QString> path =
        ktplatform::resolveBookmarkData(it->toByteArray(), &isStale, &error);
    if (!path) {
        if (error) {
            qCWarning(lcFoundation).noquote() << error;
        } else {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Could not create an URL from bookmark data for key: %1")
                       .arg(key);
        }
        return std::nullopt;
    }
    const QUrl url = QUrl::fromLocalFile(*path);
    // A stale bookmark still resolves to a path, so this has to be checked separately from the
    // failure above.
    if (isStale) {
        qCWarning(lcFoundation).noquote() << QStringLiteral("Stale URL: %1").arg(url.toString());
        return std::nullopt;
    }
    return url;
}

void setBookmarkedURLForKey(QVariantMap &dictionary, const QUrl &url, const QString &key) {
    KTError error;
    // A URL that is not a local file never reaches createBookmarkData, so nothing writes to error
    // and the empty bookmark alone signals the failure.
    const QByteArray bookmark = url.isLocalFile()
                                    ? ktplatform::createBookmarkData(url.toLocalFile(), &error)
                                    : QByteArray();
    if (bookmark.isEmpty()) {
        if (error) {
            qCWarning(lcFoundation).noquote() << error;
        } else {
            qCWarning(lcFoundation).noquote()
                << QStringLiteral("Could not create a bookmark from URL %1 data for key: %2")
                       .arg(url.toString(), key);
        }
        return;
    }
    dictionary.insert(key, bookmark);
}

}  // namespace ktfoundation
