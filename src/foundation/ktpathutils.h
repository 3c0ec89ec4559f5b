#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// Helpers on path strings and file URLs: the common folder of a set of paths, whole-component
// path prefixes, containment of paths that other programs' data name, AppleScript quoting and
// date folders. They look only at the text, never at the disk, except the two that say they
// do. Plain functions without state; any thread.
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
// library's database or property list), cleaned of "." and "..": std::nullopt unless the result
// lies strictly inside `base`, that is when `part` is absolute, holds a NUL character, climbs
// out of `base` with ".." at any point of its way, or names `base` itself (empty, ".", "a/..").
// Only the text is looked at; links on disk are not followed.
std::optional<QString> pathInsideBase(const QString &base, const QString &part);

// The folder `base` as the disk resolves it when the symbolic links on the way to
// `trustedFolder` (a folder at or above `base` that the user chose) are followed and those below
// it are not: the canonical path of `trustedFolder` followed by the rest of `base`. Empty when
// `trustedFolder` does not exist or does not lie at or above `base`. Looks at the disk.
QString resolvedBasePath(const QString &trustedFolder, const QString &base);

// pathInsideBase() for a file that another program's data names. When something exists at the
// path it must also be a file (not a folder or a device), and its canonical path must lie
// strictly inside `resolvedBase` (from resolvedBasePath), so that no link inside `base`, nor
// `base` itself being one, leads the path elsewhere; std::nullopt otherwise. A path where
// nothing exists is judged by its text alone. Answers the path as `base` spells it. Looks at
// the disk.
std::optional<QString> fileInsideBase(const QString &base, const QString &resolvedBase,
                                      const QString &part);

// `text` with every backslash doubled, then every double quote preceded by a backslash; no
// surrounding quotes are added.
QString appleScriptQuotedString(const QString &text);

// "year/month/day/fileName" with the date's local calendar date, without zero padding:
// "2014/3/7/IMG_1.JPG". An invalid date gives "0/0/0/fileName".
QString pathFromDate(const QDateTime &date, const QString &fileName);

}  // namespace ktfoundation
