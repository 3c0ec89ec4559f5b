#pragma once

#include <optional>

#include <QByteArray>

// Photo libraries keep a master's file alias as a keyed archive: a binary property list whose
// "$objects" table holds the archived objects, "$top" names the root one, and references between
// objects are UIDs into that table. We never rebuild the objects; we only walk the references
// to the bytes we need.

namespace ktfoundation {

// The bytes stored under "FileAlias" in the archive's root object ("$top" → "root"): std::nullopt
// when the data is no property list, the walk meets anything unexpected (a missing key, a UID out
// of range, a value of the wrong type), or the root holds no such bytes.
std::optional<QByteArray> fileAliasBytesFromKeyedArchive(const QByteArray &archive);

}  // namespace ktfoundation
