#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/kterror.h"

// Bookmarks and security-scoped access.
//
// There is no sandbox here: a bookmark is a small versioned blob holding the absolute path of a
// file or folder, with its device and inode as a hint to tell whether the path still names the
// same object (layout in docs/bookmark-format.md). Bookmarks are stored in the catalog, so the
// layout must stay readable by later versions.
//
// Access to a security scope always succeeds; the start and stop calls are still counted per
// path, so that callers keep them balanced and tests can check that they do.
//
// All functions: any thread; the access counts are guarded by a lock.

namespace ktplatform {

// A bookmark of the file or folder at `path` (made absolute and cleaned). Fails, writing
// `*error` and returning an empty array, when nothing exists at the path.
QByteArray createBookmarkData(const QString &path, KTError *error = nullptr);

// The path a bookmark names, when something exists there. `*isStale` (when given) is set to
// true when the path now names another file or folder than when the bookmark was made (other
// device or inode); the path is still returned. Fails, writing `*error`, for data that is no
// bookmark of ours (code kKTFileReadCorruptFileError) and for a path where nothing exists any
// more (code kKTFileNoSuchFileError), both in kKTCocoaErrorDomain.
std::optional<QString> resolveBookmarkData(const QByteArray &bookmark, bool *isStale = nullptr,
                                           KTError *error = nullptr);

// Starts access to the security scope of `path`; always true. Balance with a stop call.
bool startAccessingSecurityScopedResource(const QString &path);
// Ends one access started for `path`; a stop without a start is ignored.
void stopAccessingSecurityScopedResource(const QString &path);
// The number of accesses started and not yet stopped for `path`.
int securityScopedAccessCount(const QString &path);

}  // namespace ktplatform
