#pragma once

#include <optional>

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Reading property lists (XML or binary), the files in which photo libraries keep their album
// data and version numbers. Values come back as
//   dictionary → QVariantMap, array → QVariantList, string → QString, integer → qint64,
//   real → double, boolean → bool, data → QByteArray, date → QDateTime (UTC).
// Integers are stored unsigned by the parser; they come back as the signed 64-bit value of the
// same bits, so negative numbers read as written (a value above the largest qint64 wraps).
// A file that is missing, empty, garbage or truncated reads as an invalid QVariant: these files
// come from other applications and are never trusted. Plain functions; any thread.

namespace ktfoundation {

// The property list in the file at `path`; invalid when there is none.
QVariant readPropertyList(const QString &path);
// The property list in `data`; invalid when there is none.
QVariant propertyListFromData(const QByteArray &data);
// The top-level dictionary of the property list at `path`; std::nullopt when the file holds no
// property list or its top level is of another type.
std::optional<QVariantMap> readPropertyListDictionary(const QString &path);

}  // namespace ktfoundation
