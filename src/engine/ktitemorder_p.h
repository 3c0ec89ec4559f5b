#pragma once

// Helpers of the engine's item orderings.

#include "engine/ktrequestgroup.h"

namespace ktitemorder {

template <typename T>
int compareValues(const T &a, const T &b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// The order of `descriptors`, first descriptor first; 0 when every one ties.
inline int compareByDescriptors(const KTRequestGroup::SortDescriptors &descriptors,
                                const KTImage &a, const KTImage &b) {
    for (const KTRequestGroup::SortDescriptor &descriptor : descriptors) {
        const int order = descriptor.compare(a, b);
        if (order != 0) return descriptor.ascending ? order : -order;
    }
    return 0;
}

}  // namespace ktitemorder
