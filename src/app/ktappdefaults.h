#pragma once

#include <QVariantMap>

class KTUserDefaults;

// The whole table of default settings: the core's (the comparison, the batch renamer, and the
// keys the core reads) completed with the keys only the windows read. Registered first at
// launch, before anything reads a setting; registering writes nothing to the settings file.
// GUI thread.

namespace ktapp {

// The keys only the windows read, with their defaults.
QVariantMap interfaceDefaultsDictionary();

// Registers the core's table and interfaceDefaultsDictionary() with `defaults`.
void registerDefaults(KTUserDefaults &defaults);

}  // namespace ktapp
