#pragma once

#include <QUrl>

class KTError;

namespace ktfoundation {

// Moves the file or folder at the file URL `url` to the freedesktop.org Trash, where the
// desktop's file manager can restore it, and returns when it is done. On success
// `*resultingItemURL` (when given) is the item's URL inside the Trash. On failure the item
// stays where it was and `*error` is set in NSCocoaErrorDomain: kKTFileNoSuchFileError for a
// URL that names no local item, else 512 (a write that failed) with the file layer's reason.
// Any thread.
[[nodiscard]] bool trashItemAtURL(const QUrl &url, QUrl *resultingItemURL = nullptr,
                                  KTError *error = nullptr);

}  // namespace ktfoundation
