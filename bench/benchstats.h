#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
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

// The value below which `fraction` (0 to 1) of the timings lie, by the nearest rank; 0 for none.
// A shared machine stalls now and then whatever runs on it: the 99th percentile of many timings
// shows what the code costs when the worst one shows what the machine did.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto rank = std::size_t(std::ceil(fraction * double(values.size())));
    return values[std::clamp<std::size_t>(rank, 1, values.size()) - 1];
}

// The wall-clock seconds `work` takes, on a steady clock.
inline double secondsOf(const std::function<void()> &work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace benchstats
