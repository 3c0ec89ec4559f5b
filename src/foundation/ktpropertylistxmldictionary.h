#pragma once

#include <cstddef>
#include <vector>

#include <QString>
#include <QVariant>
#include <QVariantMap>

// The entries of the dictionaries an XML property list's reader has open, gathered as they are
// read and put in order once, when their dictionary closes. A QVariantMap filled a key at a time
// costs what the order of the keys makes of it: keys out of order walk cold paths of its tree,
// and each of its compares reads as many characters as the keys share. Put in order at once,
// with compares that never read a character twice that an earlier compare already matched, a
// dictionary costs the same whatever the order its writer chose, and the reader counts that cost
// as it goes (see ktpropertylistbudget.h). Any thread; one builder a read.

namespace ktfoundation {

class XMLMarkupScanner;

class XMLDictionaryEntries {
public:
    // Where the entries of a dictionary opened now begin.
    size_t size() const { return m_entries.size(); }
    // Adds an entry to the dictionary opened last, its memory counted with `scanner`.
    void add(QString key, QVariant value, XMLMarkupScanner &scanner);
    // The dictionary of the entries from `first` on, which are dropped: of a key that stands
    // more than once, the value that came last. Its work and memory are counted with `scanner`;
    // false, with `map` left empty, once a bound of the scanner is spent.
    bool close(size_t first, XMLMarkupScanner &scanner, QVariantMap &map);

private:
    struct Entry {
        QString key;
        QVariant value;
    };
    // A key in the order being made: its characters, its entry, and how many characters it
    // shares with the key before it in its run.
    struct OrderedKey {
        const char16_t *text;
        quint32 length;
        quint32 entry;
        quint32 shared;
    };
    void findRuns(size_t first, XMLMarkupScanner &scanner);
    void gatherKeys(size_t first, XMLMarkupScanner &scanner);
    bool merge(XMLMarkupScanner &scanner);
    void countHeld(XMLMarkupScanner &scanner);

    std::vector<Entry> m_entries;
    // The characters of the keys of the dictionary being closed.
    std::vector<char16_t> m_characters;
    // The keys of the dictionary being closed, and the room their merges take turns with.
    std::vector<OrderedKey> m_keys;
    std::vector<OrderedKey> m_merged;
    // Where the runs of keys in order begin, and what each key shares with the key before it.
    std::vector<size_t> m_runs;
    std::vector<quint32> m_shared;
    std::vector<size_t> m_mergedRuns;
    // The bytes of room the vectors above hold that are counted as memory.
    quint64 m_counted = 0;
};

}  // namespace ktfoundation
