#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

#include "foundation/ktpropertylistbudget.h"

class QIODevice;

// The scanner of XML property lists that the property-list reader runs before the library's
// parser sees the text, or instead of it: it follows the markup as the library reads it, to
// measure how deep the elements nest and what they cost once read, and to find one key of the top
// dictionary without reading the whole file. Plain functions; any thread.

namespace ktfoundation {

// What the scan of an XML property list found.
struct XMLPropertyListScan {
    PropertyListShape shape = PropertyListShape::Damaged;
    // The bytes up to the end of the top value, all that the library reads: what follows may be
    // anything, even a hole of gigabytes.
    qint64 length = 0;
    // What the list would cost once read, counted as far as the scan went.
    quint64 cost = 0;
};

// Scans the XML property list that `device` holds from its current position, a piece at a time,
// up to the end of its top value: how deep its elements nest, what its objects, keys and the
// text of its strings, keys and data would cost once read, which may not pass `budget`, and how
// many bytes the library would move to decode the references in that text. Only the
// piece at hand is held, with the markup it cuts in two. Whatever the library would refuse as it
// follows the markup is damage: markup it cannot read, markup longer than a megabyte, which no
// writer makes, a NUL byte between elements, where a sparse file's hole reads as NULs, or a top
// value that never ends.
XMLPropertyListScan scanXMLPropertyList(QIODevice &device, quint64 budget);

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
