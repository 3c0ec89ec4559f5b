#pragma once

#include <algorithm>
#include <vector>

namespace benchstats {

// The middle of the timings (the mean of the two middle ones for an even count); 0 for none.
// Benchmarks report medians because the machines they run on are shared and noisy.
inline double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace benchstats
