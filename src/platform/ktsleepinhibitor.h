#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QString>

// Keeps the machine from sleeping while long work runs, through logind's inhibitor locks
// (org.freedesktop.login1.Manager.Inhibit over the system D-Bus). A lock lasts as long as the file
// descriptor logind hands out stays open. Any thread; the system instance locks nothing because
// each call is independent.
class KTSleepInhibitor {
public:
    // The answer to a lock request: a handle for release(), or nothing when refused.
    using InhibitReply = std::function<void(std::optional<int> handle)>;

    virtual ~KTSleepInhibitor() = default;

    // Whether the service answers at all; when not, callers go on without keeping awake.
    virtual bool isAvailable() = 0;
    // Takes a lock of the given kinds ("sleep", "idle", colon-separated) with a reason; returns a
    // handle for release(), or nothing when the service refuses.
    virtual std::optional<int> inhibit(const QString &what, const QString &why) = 0;
    // The same request without waiting for the service, which may take seconds to answer:
    // `reply` is called exactly once with the answer, and whoever it hands a handle to owns it.
    // The system instance answers through the calling thread's event loop (that thread must run
    // one); the default answers at once with inhibit().
    virtual void inhibitAsync(const QString &what, const QString &why, InhibitReply reply);
    // Ends the lock of a handle that inhibit() returned; false when the release reported an
    // error. The handle is given up either way: it must never be released again.
    virtual bool release(int handle) = 0;

    // The inhibitor on the system bus; shared for the life of the process.
    static KTSleepInhibitor &system();
};

namespace ktplatform {

// A close-on-exec duplicate of `descriptor` (an inhibitor lock as logind hands it out), so that
// programs started while the lock is held do not hold it too; nothing when none can be made.
std::optional<int> duplicateLockDescriptor(int descriptor);

}  // namespace ktplatform
