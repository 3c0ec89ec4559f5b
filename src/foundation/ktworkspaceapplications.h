#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// Which applications can open every one of a set of files: the default application they all
// share, and the other applications that accept all of them. It asks the application directory
// of the platform layer (GIO) once per MIME type, through one representative file per type; the
// MIME type comes from our type registry, else from QMimeDatabase. Files whose type cannot be
// read (URLs of no local file, paths of an unknown type that cannot be read) are skipped.
//
// An application's URL is the file URL of its desktop file, and its bundle identifier is its
// desktop-file id.
//
// The rules: when one of the types has no default application, there is no default and no
// other application either. The common default is the first type's default, and none as soon
// as another type's default differs. The others start as the applications recommended for the
// first type and are narrowed to those recommended for each later type; a later type for which
// nothing is recommended narrows nothing, while nothing recommended for the first type means
// no others at all. The common default is never among the others, which come in the order of
// the first type's recommendations.
//
// Threads: any thread.
namespace ktfoundation {

// The URL of the common default application; an empty URL when there is none. When
// `otherApplicationURLs` is given it receives the URLs of the others (emptied when there are
// none).
QUrl applicationURLForURLs(const QList<QUrl> &urls, QList<QUrl> *otherApplicationURLs = nullptr);
QUrl applicationURLForPaths(const QStringList &paths, QList<QUrl> *otherApplicationURLs = nullptr);

// The same answer as bundle identifiers (desktop-file ids); a null string when there is no
// common default.
QString applicationBundleIDForURLs(const QList<QUrl> &urls,
                                   QStringList *otherApplicationBundleIDs = nullptr);
QString applicationBundleIDForPaths(const QStringList &paths,
                                    QStringList *otherApplicationBundleIDs = nullptr);

}  // namespace ktfoundation
