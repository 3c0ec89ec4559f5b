#pragma once

#include <memory>

#include <QString>
#include <QVariant>

// The settings other applications keep for themselves, read by their application identifier
// ("com.apple.iPhoto") and key ("RootDirectory"). Those applications do not exist on this
// platform, so the process's reader is a stand-in that finds no value at all; tests install a
// fake.
//
// Threads: any thread.
class KTApplicationPreferences {
public:
    virtual ~KTApplicationPreferences() = default;

    // The value stored under `key` for the application; a null QVariant when there is none.
    virtual QVariant valueForKey(const QString &key, const QString &applicationID) const = 0;
};

namespace ktplatform {

// Installs the process's reader; null goes back to the stand-in. Any thread.
void setApplicationPreferences(std::shared_ptr<const KTApplicationPreferences> preferences);
// The installed reader, else the stand-in, which answers a null QVariant for every key. Never
// null.
std::shared_ptr<const KTApplicationPreferences> applicationPreferences();

}  // namespace ktplatform
