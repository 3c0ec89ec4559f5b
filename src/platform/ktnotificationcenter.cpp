#include "platform/ktnotificationcenter.h"

#include <atomic>

struct KTNotificationCenter::Observer {
    ObserverToken token = 0;
    QString name;
    const void *sender = nullptr;
    Callback callback;
    // Set under the center's lock when removed; read by deliveries that already took a
    // snapshot, so that a removed observer is skipped from then on.
    std::atomic<bool> removed{false};
};

KTNotificationCenter::KTNotificationCenter() = default;
KTNotificationCenter::~KTNotificationCenter() = default;

KTNotificationCenter &KTNotificationCenter::defaultCenter() {
    static KTNotificationCenter center;
    return center;
}

KTNotificationCenter::ObserverToken KTNotificationCenter::addObserver(const QString &name,
                                                                      const void *sender,
                                                                      Callback callback) {
    Q_ASSERT(callback);
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->sender = sender;
    observer->callback = std::move(callback);
    std::scoped_lock locker(m_mutex);
    observer->token = m_nextToken++;
    m_observers.push_back(observer);
    return observer->token;
}

void KTNotificationCenter::removeObserver(ObserverToken token) {
    if (token == 0) return;
    std::shared_ptr<Observer> removed;
    {
        std::scoped_lock locker(m_mutex);
        for (auto it = m_observers.begin(); it != m_observers.end(); ++it) {
            if ((*it)->token == token) {
                (*it)->removed = true;
                removed = std::move(*it);
                m_observers.erase(it);
                break;
            }
        }
    }
    // `removed` may hold the last reference to the callback and its captures; they are released
    // here, outside the lock, so that a capture's destructor may use the center.
}

void KTNotificationCenter::post(const KTNotification &notification) {
    // Deliver to a snapshot: observers added during the delivery wait for the next post, and the
    // list may change under us while callbacks run without the lock.
    std::vector<std::shared_ptr<Observer>> matching;
    {
        std::scoped_lock locker(m_mutex);
        for (const auto &observer : m_observers) {
            if (!observer->name.isEmpty() && observer->name != notification.name()) continue;
            if (observer->sender && observer->sender != notification.sender()) continue;
            matching.push_back(observer);
        }
    }
    for (const auto &observer : matching) {
        if (observer->removed) continue;
        observer->callback(notification);
    }
}

void KTNotificationCenter::post(const QString &name, const void *sender,
                                const QVariantMap &userInfo) {
    post(KTNotification(name, sender, userInfo));
}
