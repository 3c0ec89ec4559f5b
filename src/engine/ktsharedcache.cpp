/*
 * Keeps named groups of images in memory and trims the least recently used ones that no listener
 * still needs. Callers reach a shared group by name through a process-wide registry, and reads and
 * writes date the entries as they go. A trim lists the oldest keys, asks the listeners which keys
 * they show, then removes the rest, taking the group's lock anew for each step. Removing a
 * listener cooperates with a running trim through a list of open questions and a condition
 * variable.
 */
#include "engine/ktsharedcache.h"

#include <algorithm>
#include <map>
#include <memory>

#include "items/ktcachelistener.h"

namespace {

struct Registry {
    std::mutex mutex;
    // Guarded by mutex. Groups are never removed, so references to them stay valid.
    std::map<QString, std::unique_ptr<KTSharedCache>> groups;
};

Registry &registry() {
    static Registry s_registry;
    return s_registry;
}

}  // namespace

KTSharedCache::KTSharedCache(const QString &name) : m_name(name) {}

KTSharedCache &KTSharedCache::cacheGroup(const QString &name) {
    // The leading :: is needed: the local variable already hides the function's name in its own
    // initializer.
    Registry &registry = ::registry();
    std::scoped_lock lock(registry.mutex);
    // For a new name, operator[] inserts an empty pointer, which the next line fills through this
    // reference under the same lock, so two threads asking at once get the same group.
    std::unique_ptr<KTSharedCache> &group = registry.groups[name];
    if (!group) group = std::make_unique<KTSharedCache>(name);
    return *group;
}

void KTSharedCache::resetAllCaches() {
    Registry &registry = ::registry();
    std::scoped_lock lock(registry.mutex);
    for (auto &entry : registry.groups) entry.second->removeAllObjects();
}

qsizetype KTSharedCache::count() const {
    std::scoped_lock lock(m_mutex);
    return m_cachedItems.size();
}

QImage KTSharedCache::objectForKey(const QString &key) {
    if (key.isEmpty()) return {};
    std::scoped_lock lock(m_mutex);
    const auto entry = m_cachedItems.find(key);
    return entry == m_cachedItems.end() ? QImage() : entry->cachedObject(true, now());
}

void KTSharedCache::setObject(const QImage &object, const QString &key) {
    if (object.isNull() || key.isEmpty()) return;
    std::scoped_lock lock(m_mutex);
    m_cachedItems.insert(key, KTSharedCacheItem(object, now()));
}

void KTSharedCache::removeObjectForKey(const QString &key) {
    std::scoped_lock lock(m_mutex);
    m_cachedItems.remove(key);
}

void KTSharedCache::removeObjectsForKeys(const QSet<QString> &keys) {
    std::scoped_lock lock(m_mutex);
    for (const QString &key : keys) m_cachedItems.remove(key);
}

void KTSharedCache::removeAllObjects() {
    // The images are let go outside the lock: freeing a few hundred of them takes a while.
    QHash<QString, KTSharedCacheItem> dropped;
    // Declared after `dropped`, so destroyed before it: the lock is released first, then the
    // images go.
    std::scoped_lock lock(m_mutex);
    dropped.swap(m_cachedItems);
}

void KTSharedCache::updateObjectForKey(const QString &key) {
    std::scoped_lock lock(m_mutex);
    const auto entry = m_cachedItems.find(key);
    if (entry != m_cachedItems.end()) entry->setLastReferenceDate(now());
}

QList<QString> KTSharedCache::keysForOldObjects() const {
    // Read once, so that the check and the subtraction below agree even if another thread changes
    // the maximum meanwhile.
    const quint64 maximum = maxCachedObjects();
    std::vector<std::pair<TimePoint, QString>> entries;
    {
        std::scoped_lock lock(m_mutex);
        // Also keeps the unsigned subtraction below from wrapping. With a maximum of 250, 249
        // entries give no keys, 250 give 1 and 260 give 11, which leaves 249 after a full trim.
        if (quint64(m_cachedItems.size()) < maximum) return {};
        entries.reserve(std::size_t(m_cachedItems.size()));
        for (auto entry = m_cachedItems.cbegin(); entry != m_cachedItems.cend(); ++entry)
            entries.emplace_back(entry->lastReferenceDate(), entry.key());
    }
    // Ties in date go by key, so that a trim always picks the same entries.
    // At most every entry (a maximum of 0 would ask for one more).
    const std::size_t take = std::min<std::size_t>(entries.size(), entries.size() - maximum + 1);
    const auto oldest = entries.begin() + std::ptrdiff_t(take);
    std::partial_sort(entries.begin(), oldest, entries.end());
    QList<QString> keys;
    for (auto entry = entries.begin(); entry != oldest; ++entry) keys.append(entry->second);
    return keys;
}

std::vector<KTCacheListener *> KTSharedCache::cacheListeners() const {
    std::scoped_lock lock(m_mutex);
    return m_cacheListeners;
}

void KTSharedCache::addCacheListener(KTCacheListener *listener) {
    if (!listener) return;
    std::scoped_lock lock(m_mutex);
    if (std::find(m_cacheListeners.begin(), m_cacheListeners.end(), listener) ==
        m_cacheListeners.end())
        m_cacheListeners.push_back(listener);
}

void KTSharedCache::removeCacheListener(KTCacheListener *listener) {
    std::unique_lock lock(m_mutex);
    // Unregistering comes before the wait: keysInUseBy() checks this list under the same lock, so
    // no new question to the listener can start while this waits.
    std::erase(m_cacheListeners, listener);
    // A question this thread is asking is the caller itself: waiting would never end.
    const auto askedElsewhere = [&] {
        return std::any_of(
            m_askedListeners.begin(), m_askedListeners.end(), [&](const auto &asked) {
                return asked.first == listener && asked.second != std::this_thread::get_id();
            });
    };
    m_askingEnded.wait(lock, [&] { return !askedElsewhere(); });
}

QSet<QString> KTSharedCache::keysInUseBy(KTCacheListener *listener) {
    const std::pair<KTCacheListener *, std::thread::id> asking{listener,
                                                               std::this_thread::get_id()};
    {
        std::scoped_lock lock(m_mutex);
        // The caller's list is a copy that may be out of date, so the pointer is only compared
        // here, not followed, until it is known to be registered.
        if (std::find(m_cacheListeners.begin(), m_cacheListeners.end(), listener) ==
            m_cacheListeners.end())
            return {};
        m_askedListeners.push_back(asking);
    }
    // Ends the question however imageKeysInUse() returns, and wakes a removal waiting for it.
    struct AskingEnd {
        KTSharedCache *cache;
        const std::pair<KTCacheListener *, std::thread::id> &asking;
        ~AskingEnd() {
            {
                std::scoped_lock lock(cache->m_mutex);
                auto &asked = cache->m_askedListeners;
                asked.erase(std::find(asked.begin(), asked.end(), asking));
            }
            // Wakes all waiters, since several removals may be waiting for different listeners and
            // each checks its own condition again.
            cache->m_askingEnded.notify_all();
        }
    } end{this, asking};
    // Called without m_mutex, which is not recursive, so the listener may use this cache while it
    // answers.
    return listener->imageKeysInUse();
}

void KTSharedCache::removeOldObjects() {
    const QList<QString> oldKeys = keysForOldObjects();
    QSet<QString> inUse;
    for (KTCacheListener *listener : cacheListeners()) inUse.unite(keysInUseBy(listener));
    // Dating these keys lets the next trim reach others. If the single oldest key of a full group
    // is in use, this trim removes nothing, but the next one starts from the second oldest.
    for (const QString &key : inUse) updateObjectForKey(key);
    QSet<QString> removable;
    for (const QString &key : oldKeys)
        if (!inUse.contains(key)) removable.insert(key);
    removeObjectsForKeys(removable);
}

void KTSharedCache::setClockForTesting(std::function<TimePoint()> clock) {
    std::scoped_lock lock(m_mutex);
    m_clock = std::move(clock);
}

KTSharedCache::TimePoint KTSharedCache::now() const {
    // An empty clock means the steady clock. A replacement runs with m_mutex held, so it must not
    // call back into this group.
    return m_clock ? m_clock() : std::chrono::steady_clock::now();
}
