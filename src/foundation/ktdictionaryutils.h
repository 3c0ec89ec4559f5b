#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// Values kept in a QVariantMap in a stored form: an archived object. Plain functions on the
// caller's map; any thread.

// The object that setArchivedObject stored under `key`. std::nullopt when the key is absent, and
// (with a log line) when its value is not an archive that can be read.
std::optional<QVariant> unarchivedObjectForKey(const QVariantMap &dictionary, const QString &key);

// Stores `object` under `key` as archive data (a QDataStream of the QVariant in Qt 6.4's
// format, so later Qt versions read it). Stores nothing for an invalid QVariant or when the
// object's type cannot be written; an existing value under `key` then stays.
void setArchivedObject(QVariantMap &dictionary, const QVariant &object, const QString &key);
