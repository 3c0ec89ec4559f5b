#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QString>
#include <QVariantMap>

#include "platform/ktnotification.h"

// Delivers named notifications to the observers that registered for them, synchronously, on the
// thread that posts, in the order the observers were added.
//
// Threads: any thread; locks internally. The lock guards only the observer list; it is never
// held while an observer is called, so an observer may post, add or remove observers (itself
// included) from its callback.
//
// Removal: an observer removed before or during a delivery is not called by that delivery from
// then on. A call that has already started on another thread is not waited for: an observer
// whose captures die with its owner must be removed on the thread that posts to it (for the
// notifications of the item layer that is the GUI thread), or capture something that outlives
// the call (a QPointer, a std::weak_ptr).
class KTNotificationCenter {
public:
    using Callback = std::function<void(const KTNotification &)>;
    // Identifies one registration. 0 is never handed out.
    using ObserverToken = quint64;

    KTNotificationCenter();
    ~KTNotificationCenter();
    KTNotificationCenter(const KTNotificationCenter &) = delete;
    KTNotificationCenter &operator=(const KTNotificationCenter &) = delete;

    // The application-wide center. Tests may build their own instances.
    static KTNotificationCenter &defaultCenter();

    // Calls `callback` for every notification named `name` (an empty name: every notification)
    // whose sender is `sender` (nullptr: any sender). Returns the token that removes it.
    ObserverToken addObserver(const QString &name, const void *sender, Callback callback);
    // Stops the observer. Unknown or already removed tokens are ignored.
    void removeObserver(ObserverToken token);

    // Delivers the notification to the matching observers before returning.
    void post(const KTNotification &notification);
    void post(const QString &name, const void *sender = nullptr, const QVariantMap &userInfo = {});

private:
    struct Observer;

    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::vector<std::shared_ptr<Observer>> m_observers;
    ObserverToken m_nextToken = 1;
};
