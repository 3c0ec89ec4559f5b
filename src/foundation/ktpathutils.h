#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Helpers on path strings and file URLs: the common folder of a set of paths, whole-component
// path prefixes, AppleScript quoting and date folders. They look only at the text, never at the
// disk. Plain functions without state; any thread.
//
// Path components are the texts between slashes, empty ones (from "//" or a trailing slash)
// dropped; an absolute path has the root "/" as its first component.

namespace ktfoundation {

// The deepest leading run of components that every path shares, components compared without
// regard to case and spelled as in the path that sorts first case-insensitively (the first of
// equal ones). A single path answers itself unchanged. Absolute paths that share only the root
// answer "/". std::nullopt for an empty list or when nothing is shared (relative paths with
// different first components, or an absolute path and a relative one).
std::optional<QString> commonPathForPaths(const QStringList &paths);

// The same on the paths of `urls`, answered as a file URL; a single URL answers itself.
std::optional<QUrl> commonURLForURLs(const QList<QUrl> &urls);

// True when `prefix` is a leading run of whole components of `path` (case-sensitive): /a/b is a
// prefix path of /a/b and of /a/b/c, not of /a/bc. An empty prefix answers false.
bool hasPrefixPath(const QString &path, const QString &prefix);

// `base` joined with `part`, a relative path that came from a file of another program (a photo
// library's database or property list), cleaned of "." and "..": std::nullopt when `part` is
// absolute, holds a NUL character, or climbs out of `base` with "..", at any point of its
// way. An empty `part` (or one that comes back to `base`) answers `base` itself. Only the text
// is looked at; links on disk are not followed.
std::optional<QString> pathInsideBase(const QString &base, const QString &part);

// `text` with every backslash doubled, then every double quote preceded by a backslash; no
// surrounding quotes are added.
QString appleScriptQuotedString(const QString &text);

// "year/month/day/fileName" with the date's local calendar date, without zero padding:
// "2014/3/7/IMG_1.JPG". An invalid date gives "0/0/0/fileName".
QString pathFromDate(const QDateTime &date, const QString &fileName);

}  // namespace ktfoundation
