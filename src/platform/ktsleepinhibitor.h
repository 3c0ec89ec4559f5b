#pragma once

#include <memory>
#include <optional>

#include <QString>

// Keeps the machine from sleeping while long work runs, through logind's inhibitor locks
// (org.freedesktop.login1.Manager.Inhibit over the system D-Bus). A lock lasts as long as the file
// descriptor logind hands out stays open. Any thread; the system instance locks nothing because
// each call is independent.
class KTSleepInhibitor {
public:
    virtual ~KTSleepInhibitor() = default;

    // Whether the service answers at all; when not, callers go on without keeping awake.
    virtual bool isAvailable() = 0;
    // Takes a lock of the given kinds ("sleep", "idle", colon-separated) with a reason; returns a
    // handle for release(), or nothing when the service refuses.
    virtual std::optional<int> inhibit(const QString &what, const QString &why) = 0;
    // Ends the lock of a handle that inhibit() returned; true when it was released.
    virtual bool release(int handle) = 0;

    // The inhibitor on the system bus; shared for the life of the process.
    static KTSleepInhibitor &system();
};
