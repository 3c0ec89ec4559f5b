#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

class QIODevice;

// The scanner of XML property lists that the property-list reader runs before the library's
// parser sees the text, or instead of it: it follows the markup as the library reads it, to
// measure how deep the elements nest and to find one key of the top dictionary without reading
// the whole file. Plain functions; any thread.

namespace ktfoundation {

// Whether the elements of the XML property list from `at` to `end` nest no deeper than
// kPropertyListMaxDepth. Whatever the markup reader cannot follow counts as too deep; the
// library refuses such text too.
bool xmlPropertyListNestingWithinLimit(const char *at, const char *end);

// The XML text of the value under `key` in the top dictionary of the XML property list that
// `file` holds, from the "<" of its first tag to the ">" of its last; nullopt when there is
// none. The file is read a piece at a time and only up to the end of that value. What lies
// before the entry being read is dropped as the scan goes, so the values it passes over may be
// of any size; what follows the value is never read, so it may be damaged.
// With `keyWithinBytes` (> 0), a key not found within that many bytes counts as absent; with
// `valueWithinBytes` (> 0), a value whose text is longer than that counts as missing, and the
// file is read no further than a piece past that length beyond the key.
std::optional<QByteArray> xmlPropertyListValueText(QIODevice &file, const QString &key,
                                                   qint64 keyWithinBytes, qint64 valueWithinBytes);

}  // namespace ktfoundation
