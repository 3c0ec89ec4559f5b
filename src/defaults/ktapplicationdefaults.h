#pragma once

#include <QDateTime>
#include <QVariantMap>

class KTUserDefaults;

// The settings a user who never changed them reads: one table, registered once at launch before
// the catalog opens and before any comparison, import or file operation starts. It holds the
// batch renamer's and the comparison's own tables and the keys the core reads of the
// application: the order of the results, the fast bitmap generator, the marking rules, the
// locked folders, the cache's place and cleaning, the import of found libraries and the way
// iPhoto trashes. The kept folders and the locking rule get no default: without a stored value
// there are none.
//
// Registering writes nothing to the settings file.

namespace ktdefaults {

// The table, as it is on `now` (one of its entries depends on the date).
QVariantMap applicationDefaultsDictionary(const QDateTime &now = QDateTime::currentDateTimeUtc());

// Registers applicationDefaultsDictionary() with `defaults`.
void registerApplicationDefaults(KTUserDefaults &defaults);
// The same with the application's own settings.
void registerApplicationDefaults();

}  // namespace ktdefaults
