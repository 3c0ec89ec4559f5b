#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The layout of binary property lists, which the property-list reader walks before the library's
// parser sees the data, or instead of it: how deep the objects nest and how many the library
// would make of them, and the plain value under one key of the top dictionary. Every position
// the file gives is checked before it is read. Plain functions; any thread.

namespace ktfoundation {

// What the walk of a list before the library reads it found.
enum class PropertyListShape { Readable, TooDeep, TooLarge };

// The most objects a binary list of `size` bytes may expand to.
quint64 binaryPropertyListObjectLimit(qsizetype size);

// Whether the objects of the binary property list of `size` bytes at `data` nest no deeper than
// kPropertyListMaxDepth, counted along the longest chain of references from the top object, and
// expand to no more objects than binaryPropertyListObjectLimit() allows.
PropertyListShape binaryPropertyListShape(const unsigned char *data, qsizetype size);

// The value under `key` in the top dictionary of the binary property list `data`; invalid when
// there is none. Only the top dictionary, its keys and that value are read when the value is a
// string, a number or a boolean; any other value is read by the library, over the whole list.
QVariant binaryPropertyListValue(const QByteArray &data, const QString &key);

}  // namespace ktfoundation
