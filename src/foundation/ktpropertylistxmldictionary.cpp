#include "foundation/ktpropertylistxmldictionary.h"

#include <algorithm>
#include <map>
#include <utility>

#include "foundation/ktpropertylistbudget.h"
#include "foundation/ktpropertylistxmlscanner.h"

namespace ktfoundation {

namespace {

// How many keys a merge puts in order between two looks at the bounds.
constexpr size_t kKeysBetweenLooks = 4096;
// The most characters a key of a dictionary may have on average for their copy to be ordered.
constexpr size_t kLongestCopiedKey = 16;
// The most keys of a dictionary out of order that go into its map one at a time, in fewer
// compares than putting them in order would take steps.
constexpr size_t kMostKeysInserted = 16;
// The most keys of a dictionary whose entries, strings and values the processor's caches hold.
constexpr size_t kMostKeysInCache = 1024;

// Where the keys `a` and `b`, which share `from` characters, first differ (or the shorter
// one's length).
size_t firstDifference(const char16_t *a, size_t aLength, const char16_t *b, size_t bLength,
                       size_t from) {
    const size_t length = std::min(aLength, bLength);
    size_t at = from;
    while (at < length && a[at] == b[at]) ++at;
    return at;
}

}  // namespace

void XMLDictionaryEntries::add(QString key, QVariant value, XMLMarkupScanner &scanner) {
    const size_t room = m_entries.capacity();
    m_entries.push_back(Entry{std::move(key), std::move(value)});
    if (m_entries.capacity() != room) countHeld(scanner);
}

// The rooms of the vectors are kept from one dictionary to the next, so that the records of a
// list, each a dictionary of a few keys, take none of their own; what they hold at their largest
// is memory the read takes.
void XMLDictionaryEntries::countHeld(XMLMarkupScanner &scanner) {
    const quint64 held = quint64(m_entries.capacity()) * sizeof(Entry) +
                         quint64(m_characters.capacity()) * sizeof(char16_t) +
                         quint64(m_keys.capacity() + m_merged.capacity()) * sizeof(OrderedKey) +
                         quint64(m_runs.capacity() + m_mergedRuns.capacity()) * sizeof(size_t) +
                         quint64(m_shared.capacity()) * sizeof(quint32);
    if (held > m_counted) {
        scanner.addKept(held - m_counted);
        m_counted = held;
    }
}

// Puts m_keys, whose runs m_runs holds, in the order of their UTF-16 code units, the order of a
// QVariantMap, those of one text in the order they came: a merge of the runs, pass after pass.
// Each key carries how many characters it shares with the key before it, so that a compare starts
// where what is known of both keys ends (each character a merge reads is one no compare of that
// merge read before), and two keys that share less with the key before them than each other are
// ordered without reading any. Each key costs a step for each pass, and each character a compare
// reads its work, so that keys written to share long beginnings, or in any order, cost what they
// take.
bool XMLDictionaryEntries::merge(XMLMarkupScanner &scanner) {
    const size_t count = m_keys.size();
    m_merged.resize(count);
    countHeld(scanner);
    while (m_runs.size() > 2) {
        m_mergedRuns.clear();
        for (size_t run = 0; run + 1 < m_runs.size(); run += 2) {
            const size_t aBegin = m_runs[run];
            const size_t aEnd = m_runs[run + 1];
            const size_t bEnd = run + 2 < m_runs.size() ? m_runs[run + 2] : aEnd;
            m_mergedRuns.push_back(aBegin);
            OrderedKey *out = m_merged.data() + aBegin;
            size_t a = aBegin;
            size_t b = aEnd;
            // What the next key of each run shares with the key put out last.
            size_t aShared = 0;
            size_t bShared = 0;
            quint64 characters = 0;
            size_t sinceLook = 0;
            size_t counted = 0;  // the steps of this merge already counted
            while (a < aEnd && b < bEnd) {
                const OrderedKey &x = m_keys[a];
                const OrderedKey &y = m_keys[b];
                if (aShared > bShared) {
                    *out = x;
                    out->shared = quint32(aShared);
                    if (++a < aEnd) aShared = m_keys[a].shared;
                } else if (aShared < bShared) {
                    *out = y;
                    out->shared = quint32(bShared);
                    if (++b < bEnd) bShared = m_keys[b].shared;
                } else {
                    const size_t at = firstDifference(x.text, x.length, y.text, y.length, aShared);
                    characters += at - aShared + 1;
                    // The earlier run's key first when both are the same.
                    const bool xFirst =
                        at == x.length || (at < y.length && x.text[at] < y.text[at]);
                    if (xFirst) {
                        *out = x;
                        out->shared = quint32(aShared);
                        bShared = at;
                        if (++a < aEnd) aShared = m_keys[a].shared;
                    } else {
                        *out = y;
                        out->shared = quint32(bShared);
                        aShared = at;
                        if (++b < bEnd) bShared = m_keys[b].shared;
                    }
                }
                ++out;
                if (++sinceLook == kKeysBetweenLooks) {
                    scanner.addWork(quint64(sinceLook) * kXMLPropertyListOrderStepWork +
                                    characters * kXMLPropertyListOrderCharacterWork);
                    counted += sinceLook;
                    sinceLook = 0;
                    characters = 0;
                    if (!scanner.withinBounds()) return false;
                }
            }
            if (a < aEnd) {
                *out = m_keys[a];
                out->shared = quint32(aShared);
                std::copy(m_keys.begin() + qsizetype(a + 1), m_keys.begin() + qsizetype(aEnd),
                          out + 1);
            } else if (b < bEnd) {
                *out = m_keys[b];
                out->shared = quint32(bShared);
                std::copy(m_keys.begin() + qsizetype(b + 1), m_keys.begin() + qsizetype(bEnd),
                          out + 1);
            }
            scanner.addWork(quint64(bEnd - aBegin - counted) * kXMLPropertyListOrderStepWork +
                            characters * kXMLPropertyListOrderCharacterWork);
            if (!scanner.withinBounds()) return false;
        }
        m_mergedRuns.push_back(count);
        m_keys.swap(m_merged);
        m_runs.swap(m_mergedRuns);
    }
    return true;
}

// Finds the runs of the keys from `first` on, the keys that each follow the one before them,
// into m_runs, and what each shares with the key before it in its run into m_shared.
void XMLDictionaryEntries::findRuns(size_t first, XMLMarkupScanner &scanner) {
    const size_t count = m_entries.size() - first;
    m_shared.resize(count);
    m_runs.clear();
    m_runs.push_back(0);
    quint64 characters = 0;
    for (size_t i = 0; i < count; ++i) {
        m_shared[i] = 0;
        if (i == 0) continue;
        const QString &before = m_entries[first + i - 1].key;
        const QString &key = m_entries[first + i].key;
        const auto *beforeText = reinterpret_cast<const char16_t *>(before.constData());
        const auto *text = reinterpret_cast<const char16_t *>(key.constData());
        const size_t length = size_t(key.size());
        const size_t at = firstDifference(beforeText, size_t(before.size()), text, length, 0);
        characters += at + 1;
        const bool follows = at == length
                                 ? at == size_t(before.size())
                                 : at == size_t(before.size()) || beforeText[at] < text[at];
        if (follows)
            m_shared[i] = quint32(at);
        else
            m_runs.push_back(i);
    }
    m_runs.push_back(count);
    countHeld(scanner);
    scanner.addWork(quint64(count) * kXMLPropertyListOrderStepWork +
                    characters * kXMLPropertyListOrderCharacterWork);
}

// Sets m_keys to the keys from `first` on, in the order they came; the characters of short ones
// are copied side by side first.
void XMLDictionaryEntries::gatherKeys(size_t first, XMLMarkupScanner &scanner) {
    const size_t count = m_entries.size() - first;
    // The merges read the keys out of the order they came in, which the keys' own strings, spread
    // among the values read with them, would make a miss of the processor's cache each. A long
    // key's compares read enough of it to pay for the miss, and a copy would double what the keys
    // take.
    size_t characters = 0;
    for (size_t i = 0; i < count; ++i) characters += size_t(m_entries[first + i].key.size());
    const bool copied = characters <= count * kLongestCopiedKey;
    m_characters.clear();
    if (copied) {
        m_characters.reserve(characters);
        for (size_t i = 0; i < count; ++i) {
            const QString &key = m_entries[first + i].key;
            const auto *text = reinterpret_cast<const char16_t *>(key.constData());
            m_characters.insert(m_characters.end(), text, text + key.size());
        }
        scanner.addWork(quint64(characters) * kXMLPropertyListOrderCharacterWork);
    }
    m_keys.resize(count);
    const char16_t *text = m_characters.data();
    for (size_t i = 0; i < count; ++i) {
        const QString &key = m_entries[first + i].key;
        const quint32 length = quint32(key.size());
        m_keys[i] = OrderedKey{copied ? text : reinterpret_cast<const char16_t *>(key.constData()),
                               length, quint32(first + i), m_shared[i]};
        text += copied ? length : 0;
    }
    // Keys out of the order they came in are put into the map, and its nodes released, in an
    // order that walks their strings and values at random: in a dictionary of more keys than the
    // processor's caches hold with their values, a miss each.
    if (count > kMostKeysInCache)
        scanner.addWork(quint64(count) * kXMLPropertyListKeyOutOfOrderWork);
    countHeld(scanner);
}

bool XMLDictionaryEntries::close(size_t first, XMLMarkupScanner &scanner, QVariantMap &map) {
    const size_t count = m_entries.size() - first;
    findRuns(first, scanner);
    const bool inOrder = m_runs.size() <= 2;
    bool ordered = scanner.withinBounds();
    std::map<QString, QVariant> entries;
    if (ordered && !inOrder && count <= kMostKeysInserted) {
        // A few keys go into the map one at a time, each with as many compares as the map's
        // height, each reading its key at the most.
        int height = 1;
        while ((size_t(1) << height) < count) ++height;
        quint64 characters = 0;
        for (size_t i = first; i < m_entries.size(); ++i) {
            Entry &entry = m_entries[i];
            characters += quint64(height + 1) * quint64(entry.key.size() + 1);
            entries.insert_or_assign(std::move(entry.key), std::move(entry.value));
        }
        scanner.addWork(characters * kXMLPropertyListOrderCharacterWork);
    } else if (ordered && !inOrder) {
        gatherKeys(first, scanner);
        ordered = scanner.withinBounds() && merge(scanner);
    }
    if (ordered && (inOrder || count > kMostKeysInserted)) {
        // The entry at `position` in the order, and what its key shares with the one before it.
        const auto entryAt = [&](size_t position) -> Entry & {
            return m_entries[inOrder ? first + position : m_keys[position].entry];
        };
        const auto sharedAt = [&](size_t position) -> size_t {
            return inOrder ? m_shared[position] : m_keys[position].shared;
        };
        quint64 characters = 0;
        for (size_t i = 0; i < count; ++i) {
            Entry &entry = entryAt(i);
            const size_t length = size_t(entry.key.size());
            // Of the same key more than once, the value that came last, which a stable order
            // puts last.
            if (i + 1 < count && sharedAt(i + 1) == length &&
                size_t(entryAt(i + 1).key.size()) == length)
                continue;
            // Each key goes after the last, which the map compares it with: a compare that reads
            // what the two share.
            characters += sharedAt(i) + 1;
            entries.emplace_hint(entries.end(), std::move(entry.key), std::move(entry.value));
        }
        scanner.addWork(characters * kXMLPropertyListOrderCharacterWork);
    }
    m_entries.erase(m_entries.begin() + qsizetype(first), m_entries.end());
    if (!ordered) return false;
    map = QVariantMap(std::move(entries));
    return true;
}

}  // namespace ktfoundation
