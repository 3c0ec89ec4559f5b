#pragma once

#include <QtGlobal>

#include "foundation/ktindexset.h"

// A run of consecutive positions: items, lines or cells of the browser's grid. {KTNotFound, 0}
// answers for a group that does not exist.
struct KTIndexRange {
    qint64 location = 0;
    qint64 length = 0;

    // The first position past the run.
    qint64 end() const { return location + length; }
    bool contains(qint64 index) const { return index >= location && index - location < length; }

    bool operator==(const KTIndexRange &other) const = default;
};
