#pragma once

#include "foundation/ktindexset.h"

#include <QtGlobal>

#include <vector>

// An append-only list of unsigned 64-bit values, read by position: the browser layout keeps its
// item, line and cell maps in these. A plain value; one thread at a time.
class KTIndexMap {
public:
    qint64 count() const { return qint64(m_values.size()); }

    // The value at `position`; KTNotFound at or past count() (or for a negative position).
    quint64 indexAtIndex(qint64 position) const {
        if (position < 0 || position >= count()) return quint64(KTNotFound);
        return m_values[size_t(position)];
    }

    void addIndex(quint64 value) { m_values.push_back(value); }
    // Appends `value` `repeat` times; nothing for 0 or less.
    void addIndex(quint64 value, qint64 repeat) {
        if (repeat > 0) m_values.insert(m_values.end(), size_t(repeat), value);
    }
    // Drops every value; the next addIndex starts again at position 0.
    // Room for `count` entries in all, so that a map built to a known size holds no slack.
    void reserve(qint64 count) {
        if (count > 0) m_values.reserve(size_t(count));
    }
    void removeAllIndexes() { m_values.clear(); }

private:
    std::vector<quint64> m_values;
};
