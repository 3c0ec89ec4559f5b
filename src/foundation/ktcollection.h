#pragma once

#include "foundation/ktcollectionutils.h"
#include "foundation/ktindexset.h"

#include <QDebug>
#include <QFlags>
#include <QHash>
#include <QList>

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <utility>

// Options of the enumerations of KTCollection.
enum class KTEnumerationOption {
    // Permits running the block on several threads. Our enumerations always run the block in
    // key order on the caller's thread, which the option allows.
    Concurrent = 0x1,
    // Runs from the last key to the first.
    Reverse = 0x2,
};
Q_DECLARE_FLAGS(KTEnumerationOptions, KTEnumerationOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(KTEnumerationOptions)

template <typename Key, typename T>
class KTMutableCollection;

// An ordered dictionary: a map from keys to objects that remembers the order of its keys.
// KTCollection is the read-only interface and KTMutableCollection the editable one; both are
// values that own their keys and objects (usually small values, std::shared_ptr or QVariant).
// Copies are cheap (the containers are implicitly shared) and every copy is a snapshot that
// later edits of the original do not change.
//
// Key needs operator== and qHash; the queries that look for objects (indexOfObject,
// containsObject, indexesOfObjects, removeObject, groupEqualObjects) need T's operator== and
// group by qHash or std::hash of T when it has one. For std::shared_ptr objects, equal means
// the same object.
//
// Invariants:
//   1. Each key occurs once in the key list.
//   2. The keys of the map are exactly the entries of the key list, so count() is the size of
//      either.
//
// Positions are qint64 from 0; a query for a missing key or object answers KTNotFound, a query
// for a position at or past count() (or negative) answers std::nullopt.
//
// Threads: a collection that nobody changes may be read from any thread; changes need one
// thread at a time, with no readers meanwhile. No locking, no notifications.
template <typename Key, typename T>
class KTCollection {
public:
    using const_iterator = typename QList<Key>::const_iterator;

    // An empty collection.
    KTCollection() = default;
    // Takes the key list and the map as they are.
    // REQUIRES: `keys` holds each key once and exactly the keys of `map`.
    KTCollection(QList<Key> keys, QHash<Key, T> map)
        : m_keys(std::move(keys)), m_map(std::move(map)) {
        Q_ASSERT(m_keys.size() == m_map.size());
    }
    // The entries (key, object) in the given order; a repeated key keeps its first position and
    // its last object.
    KTCollection(std::initializer_list<std::pair<Key, T>> entries) {
        for (const auto &[key, object] : entries) storeObject(object, key);
    }

    // The shared empty collection, made on first use and kept for the life of the process.
    static const KTCollection &collection() {
        static const KTCollection empty;
        return empty;
    }
    // The first n pairs of `objects` and `keys`, n being the smaller count, in the order of
    // `keys`. A repeated key keeps its first position and its last object.
    static KTCollection collectionWithObjects(const QList<T> &objects, const QList<Key> &keys) {
        KTCollection result;
        const qsizetype count = std::min(objects.size(), keys.size());
        for (qsizetype i = 0; i < count; ++i) result.storeObject(objects[i], keys[i]);
        return result;
    }

    qint64 count() const { return m_keys.size(); }
    bool isEmpty() const { return m_keys.isEmpty(); }

    std::optional<T> objectForKey(const Key &key) const {
        const auto it = m_map.constFind(key);
        if (it == m_map.cend()) return std::nullopt;
        return *it;
    }
    // The object of `key`, or `defaultValue` when the key is absent.
    T value(const Key &key, const T &defaultValue = T()) const {
        return m_map.value(key, defaultValue);
    }
    bool containsKey(const Key &key) const { return m_map.contains(key); }

    std::optional<Key> firstKey() const { return keyAtIndex(0); }
    std::optional<Key> lastKey() const { return keyAtIndex(count() - 1); }
    std::optional<Key> keyAtIndex(qint64 index) const {
        if (index < 0 || index >= count()) return std::nullopt;
        return m_keys.at(index);
    }
    // The position of `key`; KTNotFound when absent. Linear in the count.
    qint64 indexOfKey(const Key &key) const {
        if (!m_map.contains(key)) return KTNotFound;
        return m_keys.indexOf(key);
    }

    std::optional<T> firstObject() const { return objectAtIndex(0); }
    std::optional<T> lastObject() const { return objectAtIndex(count() - 1); }
    std::optional<T> objectAtIndex(qint64 index) const {
        if (index < 0 || index >= count()) return std::nullopt;
        return m_map.value(m_keys.at(index));
    }
    // The lowest position whose object equals `object`; KTNotFound when none.
    qint64 indexOfObject(const T &object) const {
        for (qint64 i = 0; i < count(); ++i) {
            if (m_map.value(m_keys.at(i)) == object) return i;
        }
        return KTNotFound;
    }
    bool containsObject(const T &object) const { return indexOfObject(object) != KTNotFound; }

    // The keys at `indexes`, in position order; positions outside the collection are skipped.
    QList<Key> keysAtIndexes(const KTIndexSet &indexes) const {
        QList<Key> result;
        for (qint64 index : indexes) {
            if (index >= 0 && index < count()) result.append(m_keys.at(index));
        }
        return result;
    }
    // The objects of the keys at `indexes`, in position order; positions outside the collection
    // are skipped.
    QList<T> objectsAtIndexes(const KTIndexSet &indexes) const {
        QList<T> result;
        for (const Key &key : keysAtIndexes(indexes)) result.append(m_map.value(key));
        return result;
    }
    // The objects of `keys` in the order given; absent keys are left out.
    QList<T> objectsForKeys(const QList<Key> &keys) const {
        QList<T> result;
        for (const Key &key : keys) {
            const auto it = m_map.constFind(key);
            if (it != m_map.cend()) result.append(*it);
        }
        return result;
    }
    QList<Key> allKeys() const { return m_keys; }
    // The objects in key order.
    QList<T> allObjects() const {
        QList<T> result;
        result.reserve(m_keys.size());
        for (const Key &key : m_keys) result.append(m_map.value(key));
        return result;
    }
    // The positions whose key is one of `keys`.
    KTIndexSet indexesOfKeys(const QList<Key> &keys) const {
        KTIndexSet result;
        for (qint64 i = 0; i < count(); ++i) {
            if (keys.contains(m_keys.at(i))) result.insert(i);
        }
        return result;
    }
    // The positions whose object equals one of `objects`.
    KTIndexSet indexesOfObjects(const QList<T> &objects) const {
        KTIndexSet result;
        for (qint64 i = 0; i < count(); ++i) {
            if (objects.contains(m_map.value(m_keys.at(i)))) result.insert(i);
        }
        return result;
    }
    // A new KTCollection with the keys of positions [location, location + length) and their
    // objects; the part of the range outside the collection is ignored.
    KTCollection collectionWithRange(qint64 location, qint64 length) const {
        KTCollection result;
        const qint64 first = std::clamp<qint64>(location, 0, count());
        const qint64 end =
            std::clamp<qint64>(length > count() - first ? count() : first + length, first, count());
        for (qint64 i = first; i < end; ++i) {
            const Key &key = m_keys.at(i);
            result.m_keys.append(key);
            result.m_map.insert(key, m_map.value(key));
        }
        return result;
    }

    // Calls `block(key, position, stop)` for each key in key order (or reversed); setting the
    // bool `stop` to true ends the enumeration. The block must not change this collection.
    template <typename Block>
    void enumerateKeys(Block block, KTEnumerationOptions options = {}) const {
        enumeratePositions(options, [&](qint64 i, bool &stop) { block(m_keys.at(i), i, stop); });
    }
    // Calls `block(key, object, position, stop)` as enumerateKeys does.
    template <typename Block>
    void enumerateKeysAndObjects(Block block, KTEnumerationOptions options = {}) const {
        enumeratePositions(options, [&](qint64 i, bool &stop) {
            const Key &key = m_keys.at(i);
            block(key, m_map.value(key), i, stop);
        });
    }

    // Range-for runs over the keys in order.
    const_iterator begin() const { return m_keys.cbegin(); }
    const_iterator end() const { return m_keys.cend(); }

    // A read-only snapshot of this collection (also when this is a KTMutableCollection).
    KTCollection copy() const { return KTCollection(m_keys, m_map); }
    // An independent editable copy.
    KTMutableCollection<Key, T> mutableCopy() const;

protected:
    // Stores `object` under `key`, appending a new key at the end.
    void storeObject(const T &object, const Key &key) {
        if (!m_map.contains(key)) m_keys.append(key);
        m_map.insert(key, object);
    }

    QList<Key> m_keys;
    QHash<Key, T> m_map;

private:
    template <typename Visit>
    void enumeratePositions(KTEnumerationOptions options, Visit visit) const {
        bool stop = false;
        const qint64 n = count();
        for (qint64 step = 0; step < n && !stop; ++step) {
            visit(options.testFlag(KTEnumerationOption::Reverse) ? n - 1 - step : step, stop);
        }
    }
};

// The editable ordered dictionary. Adds no state to KTCollection; converts to it by copy()
// (a snapshot).
//
// Threads: one thread at a time.
template <typename Key, typename T>
class KTMutableCollection : public KTCollection<Key, T> {
    using Base = KTCollection<Key, T>;

public:
    KTMutableCollection() = default;
    explicit KTMutableCollection(qsizetype capacity) {
        this->m_keys.reserve(capacity);
        this->m_map.reserve(capacity);
    }
    // REQUIRES: as for KTCollection's constructor from keys and map.
    KTMutableCollection(QList<Key> keys, QHash<Key, T> map)
        : Base(std::move(keys), std::move(map)) {}
    KTMutableCollection(std::initializer_list<std::pair<Key, T>> entries) : Base(entries) {}
    // An editable copy of `other`.
    explicit KTMutableCollection(const Base &other) : Base(other) {}

    // A new empty collection on every call.
    static KTMutableCollection collection() { return KTMutableCollection(); }
    static KTMutableCollection collectionWithCapacity(qsizetype capacity) {
        return KTMutableCollection(capacity);
    }

    // Stores `object` under `key`: a new key goes to the end, an existing key keeps its
    // position.
    void setObject(const T &object, const Key &key) { this->storeObject(object, key); }
    // Stores `object` under `key` and places the key at the end, taking an existing key out of
    // its position first.
    void addObject(const T &object, const Key &key) {
        if (this->m_map.contains(key)) this->m_keys.removeOne(key);
        this->m_keys.append(key);
        this->m_map.insert(key, object);
    }
    // Stores `object` under `key` with the key at `index`. An index greater than count() (or
    // negative) changes nothing; count() appends. An existing key elsewhere is taken out first
    // and lands directly before the entry that stood at `index` (so at index − 1 when it stood
    // before it); an existing key at exactly `index` stays there.
    void insertObject(const T &object, const Key &key, qint64 index) {
        const qint64 n = this->count();
        if (index < 0 || index > n) return;
        const qint64 existing = this->indexOfKey(key);
        if (existing == KTNotFound) {
            this->m_keys.insert(index, key);
        } else if (existing == index) {
            this->m_keys[index] = key;
        } else {
            this->m_keys.removeAt(existing);
            this->m_keys.insert(existing < index ? index - 1 : index, key);
        }
        this->m_map.insert(key, object);
    }
    // Adds, in `other`'s order, each of its entries whose key is not present yet (as addObject
    // does); entries whose key is present are left as they are.
    void addEntriesFromCollection(const Base &other) {
        for (const Key &key : other) {
            if (!this->m_map.contains(key)) addObject(other.value(key), key);
        }
    }

    void removeObjectForKey(const Key &key) {
        if (this->m_map.remove(key)) this->m_keys.removeOne(key);
    }
    void removeObjectsForKeys(const QList<Key> &keys) {
        for (const Key &key : keys) removeObjectForKey(key);
    }
    // Removes every key whose object equals `object`.
    void removeObject(const T &object) {
        for (qint64 i = this->count() - 1; i >= 0; --i) {
            if (this->m_map.value(this->m_keys.at(i)) == object) removeObjectAtIndex(i);
        }
    }
    // Positions outside the collection are ignored.
    void removeObjectAtIndex(qint64 index) {
        if (index < 0 || index >= this->count()) return;
        this->m_map.remove(this->m_keys.at(index));
        this->m_keys.removeAt(index);
    }
    // Positions outside the collection are ignored.
    void removeObjectsAtIndexes(const KTIndexSet &indexes) {
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) removeObjectAtIndex(*it);
    }
    void removeLastObject() { removeObjectAtIndex(this->count() - 1); }
    void removeAllObjects() {
        this->m_keys.clear();
        this->m_map.clear();
    }

    // Sorts the keys by their operator<. Sorts are stable.
    void sortKeys() { std::stable_sort(this->m_keys.begin(), this->m_keys.end()); }
    // Sorts the keys by `compare(key1, key2)`, which answers negative, 0 or positive.
    template <typename Compare>
    void sortKeysUsingComparator(Compare compare) {
        std::stable_sort(this->m_keys.begin(), this->m_keys.end(),
                         [&](const Key &a, const Key &b) { return compare(a, b) < 0; });
    }
    // Sorts the keys by `compare(key1, object1, key2, object2)`, which answers negative, 0 or
    // positive.
    template <typename Compare>
    void sortKeysAndObjectsUsingComparator(Compare compare) {
        const auto &map = this->m_map;
        std::stable_sort(this->m_keys.begin(), this->m_keys.end(), [&](const Key &a, const Key &b) {
            return compare(a, map.value(a), b, map.value(b)) < 0;
        });
    }

    // Reorders the keys so that entries with equal objects stand together: each group at the
    // place of its first member, its members in their former order. The objects stay with their
    // keys. Objects A, B, A, C, B become A, A, B, B, C.
    void groupEqualObjects() {
        if (this->count() < 2) return;
        const QList<T> objects = this->allObjects();
        const std::vector<T> values(objects.cbegin(), objects.cend());
        ktfoundation::detail::applyOrder(
            this->m_keys, ktfoundation::detail::groupingOrder(
                              this->count(), ktfoundation::detail::equalValuesTest(values)));
    }
    // The same with `belong(anchorObject, candidateObject)`, which answers true when the
    // candidate belongs to the anchor's group.
    template <typename Belong>
    void groupEqualObjectsUsingComparator(Belong belong) {
        if (this->count() < 2) return;
        const QList<T> objects = this->allObjects();
        ktfoundation::detail::applyOrder(
            this->m_keys,
            ktfoundation::detail::groupingOrder(this->count(), [&](qsizetype a, qsizetype c) {
                return bool(belong(objects.at(a), objects.at(c)));
            }));
    }

    // Stores `object` under `key` keeping the keys of positions [location, location + length)
    // sorted by `compare(key1, object1, key2, object2)`. An existing key keeps its position and
    // only gets the new object. Otherwise the key goes after the entries of the range that
    // compare the same or ascending against it, found by binary search.
    // REQUIRES: the range is sorted by `compare`. The part of the range outside the collection
    // is ignored.
    template <typename Compare>
    void addObjectForKeyInSortedRange(const T &object, const Key &key, qint64 location,
                                      qint64 length, Compare compare) {
        const qint64 existing = this->indexOfKey(key);
        if (existing != KTNotFound) {
            this->m_keys[existing] = key;
            this->m_map.insert(key, object);
            return;
        }
        qint64 low = std::clamp<qint64>(location, 0, this->count());
        qint64 high =
            length > this->count() - low ? this->count() : low + std::max<qint64>(length, 0);
        while (low < high) {
            const qint64 middle = low + (high - low) / 2;
            const Key &middleKey = this->m_keys.at(middle);
            if (compare(middleKey, this->m_map.value(middleKey), key, object) <= 0) {
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        this->m_keys.insert(low, key);
        this->m_map.insert(key, object);
    }
};

template <typename Key, typename T>
KTMutableCollection<Key, T> KTCollection<Key, T>::mutableCopy() const {
    return KTMutableCollection<Key, T>(*this);
}

template <typename Key, typename T>
QDebug operator<<(QDebug debug, const KTCollection<Key, T> &collection) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "KTCollection(" << collection.count()
                    << " entries)\nKeys: " << collection.allKeys()
                    << "\nObjects:" << collection.allObjects();
    return debug;
}
