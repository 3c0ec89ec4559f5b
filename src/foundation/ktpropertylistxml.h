#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QVariant>

#include "foundation/ktpropertylistbudget.h"

class QIODevice;

// XML property lists: the reader that turns one into QVariant values as it streams the text from
// the file, and the scan that finds one key of the top dictionary without reading the whole file.
// Plain functions; any thread.

namespace ktfoundation {

// What reading an XML property list found.
struct XMLPropertyListRead {
    PropertyListShape shape = PropertyListShape::Damaged;
    // The top value; invalid unless the shape is Readable.
    QVariant value;
    // What the read cost in memory, and the work it took (see ktpropertylistbudget.h),
    // counted as far as it went.
    quint64 cost = 0;
    quint64 work = 0;
};

// Reads the XML property list that `device` holds from its current position, a piece at a time,
// up to the end of its top value; what follows is never looked at. It reads the grammar of a
// property list alone, as libplist reads it, and is as lenient: comments, CDATA sections,
// processing instructions and a document type may stand anywhere libplist takes them; what a
// document type declares is never used (an entity it declares is never expanded), attributes are
// passed over, and text is taken as the bytes it is, so that control characters, bytes that are
// no UTF-8 (which read as U+FFFD), "]]>" and an "&" that begins no reference libplist knows
// read as the text they are. The values are built as the text is read, in time linear in its
// length but for a dictionary's keys, which are put in order once it closes (see
// ktpropertylistxmldictionary.h), and the text itself is never held whole. What they keep and what
// the text of the element being read holds count against `budget` as the read goes, and the work of
// every element and every byte taken from the file, whatever markup or text it is, and of putting
// each dictionary's keys in order, against `mostWork`, the most work a list may take (see
// ktpropertylistbudget.h) unless a caller lowers it; the read stops once either is spent, or a
// dictionary holds more keys than any real one could. Markup that is no property list, text between
// elements, an element of another kind, a NUL byte anywhere (a sparse file's hole reads as NULs)
// or a top value that never ends is damage. Data is decoded as libplist decodes it (see
// ktpropertylistxmltext.h), and dictionaries and arrays nest as deep as the reader allows
// (ktpropertylist.h), their other values inside them.
XMLPropertyListRead readXMLPropertyList(QIODevice &device, quint64 budget,
                                        quint64 mostWork = kXMLPropertyListMostWork);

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
