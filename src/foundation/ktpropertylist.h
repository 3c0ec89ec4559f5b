#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class KTError;

// Reading property lists (XML or binary), the files in which photo libraries keep their album
// data and version numbers. Values come back as
//   dictionary → QVariantMap, array → QVariantList, string → QString, integer → qint64,
//   real → double, boolean → bool, data → QByteArray, date → QDateTime (UTC).
// Integers are stored unsigned by the parser; they come back as the signed 64-bit value of the
// same bits, so negative numbers read as written (a value above the largest qint64 wraps).
// A file that is missing, empty, garbage or truncated, that nests its values more than 256
// levels deep (real ones nest a handful), whose reading would cost more than its budget allows
// (ktpropertylistbudget.h), or a file larger than the read allows, reads as an invalid QVariant
// (with one line in the log for all but the first): these files come from other applications
// and are never trusted. An XML list is read by a reader of the property-list grammar alone as it
// streams from the file, straight into the values, as leniently as libplist reads it, and stops
// once its cost passes the budget; what follows its top value is ignored. A binary one is parsed by
// libplist, after a walk of its objects' references has counted its cost.
//
// Writing gives XML with the same mapping the other way; int, uint, qint64 and quint64 become
// integers (a quint64 above the largest qint64 keeps its bits), float and double reals (-0.0 and
// a NaN keep their sign), dates in whole seconds, in a text that reads back as the same date,
// those of a text whose fields are out of range included. Values of any other type are left out,
// in containers too; a date that no list can hold (before the year 0 or after 9999, but for the
// seconds about them that such a text reads as) fails the write. Plain functions; any thread.

namespace ktfoundation {

// The deepest nesting a property list may have. Real ones nest a handful of levels; both the
// library's binary parser and its tree's release recurse once per level, and so does the
// conversion of the tree, so a crafted file of many thousand levels would overflow a worker
// thread's stack. The depth is therefore measured before the library sees the data.
inline constexpr int kPropertyListMaxDepth = 256;

// The largest file the reads below take whole unless told otherwise. An album-data file runs to
// a few hundred bytes a photo, tens of megabytes for 100,000 photos; a list of a gigabyte is no
// library's, and reading it would take several.
inline constexpr qint64 kPropertyListMaxFileSize = qint64(1) << 30;

// The property list in the file at `path`; invalid when there is none, or when the file holds
// more than `maxFileSize` (> 0) bytes, which are then not read.
QVariant readPropertyList(const QString &path, qint64 maxFileSize = kPropertyListMaxFileSize);
// The property list in `data`; invalid when there is none.
QVariant propertyListFromData(const QByteArray &data);
// The top-level dictionary of the property list at `path`; std::nullopt when the file holds no
// property list, its top level is of another type, or it holds more than `maxFileSize` bytes.
std::optional<QVariantMap> readPropertyListDictionary(
    const QString &path, qint64 maxFileSize = kPropertyListMaxFileSize);
// The value under `key` in the top-level dictionary of the property list at `path`; invalid
// when the file holds no such dictionary or the dictionary no such key. The file is read only
// as far as it takes: an XML list up to the end of the key's value, with no more than the entry
// being read in memory, so that what follows may be huge or damaged; a binary list through its
// offset table, the top dictionary, the keys compared and the value, unless the value is a
// container, a date or data, which the whole list is read for. A key that stands twice counts
// where it first stands.
// With `keyWithinBytes` (> 0), a key not found within that many bytes of an XML list, or by the
// time that many bytes of a binary list were read, counts as absent, so that a list of any size
// costs no more than reading those bytes. With `valueWithinBytes` (> 0), a value longer than
// that many bytes (the text of its elements, or a binary string's bytes) counts as missing and
// is not read past that length, and a binary container, date or data counts as missing too.
QVariant readPropertyListValue(const QString &path, const QString &key, qint64 keyWithinBytes = 0,
                               qint64 valueWithinBytes = 0);

// `value` as an XML property list; empty when `value` itself cannot be written, or holds a date
// that no list can hold.
QByteArray propertyListXMLData(const QVariant &value);
// The same in the binary format.
QByteArray propertyListBinaryData(const QVariant &value);
// Writes `value` as an XML property list to `path`, through a temporary file renamed over the
// old one, so that a crash leaves either the old file or the whole new one. false, with `*error`
// set and the old file untouched, when it cannot.
[[nodiscard]] bool writePropertyList(const QString &path, const QVariant &value,
                                     KTError *error = nullptr);

}  // namespace ktfoundation
