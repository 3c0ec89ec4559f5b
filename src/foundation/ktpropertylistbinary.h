#pragma once

#include <optional>

#include <QString>
#include <QVariant>

#include "foundation/ktpropertylist.h"
#include "foundation/ktpropertylistbudget.h"

class QIODevice;

// The layout of binary property lists, which the property-list reader walks before the library's
// parser sees the data, or instead of it: how deep the objects nest and what they would cost once
// read, and the plain value under one key of the top dictionary. Every position
// the file gives is checked before it is read. Plain functions; any thread.

namespace ktfoundation {

// Whether the objects of the binary property list of `size` bytes at `data` nest no deeper than
// `maxDepth` (at most 65,534), counted along the longest chain of references from the top object,
// and cost no more than `budget` once read (see ktpropertylistbudget.h). A shared object counts
// once for every reference that reaches it, as the library copies it so. Only the bytes the
// objects' references lead to are read.
PropertyListShape binaryPropertyListShape(const unsigned char *data, qsizetype size, quint64 budget,
                                          int maxDepth = kPropertyListMaxDepth);

// The value under `key` in the top dictionary of the binary property list that `file` (open,
// of `size` bytes) holds, read through the list's offset table: its trailer, the top
// dictionary, the keys compared and the value, nothing else. An invalid QVariant when there is
// no such dictionary or key; std::nullopt when the value is of a kind only the library reads (a
// container, a date or data), which takes the whole list.
// With `keyWithinBytes` (> 0), a key not found by the time that many bytes of the file were
// read (a 4 KB page at a time) counts as absent; with `valueWithinBytes` (> 0), a string
// longer than that many bytes counts as missing.
std::optional<QVariant> binaryPropertyListValue(QIODevice &file, qint64 size, const QString &key,
                                                qint64 keyWithinBytes, qint64 valueWithinBytes);

}  // namespace ktfoundation
