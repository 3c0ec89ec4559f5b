#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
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

// The wall-clock seconds `work` takes, on a steady clock.
inline double secondsOf(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace benchstats
