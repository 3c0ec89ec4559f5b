// The two hash distances, once for every compared pair of photos: the byte distance of two
// 48 × 48 colour bitmap hashes (6,912 bytes) and the float distance of two colour histograms of
// 16 bins a channel (48 floats). Each is run beside the plain loop it replaces. And the blur of
// the bitmap a photo's hash is made from and its equalization, once for every photo of a
// comparison.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/imagemath_bench --benchmark_repetitions=10
//       --benchmark_report_aggregates_only=true
#include <cstdlib>
#include <memory>
#include <random>

#include <benchmark/benchmark.h>

#include "benchusage.h"
#include "imaging/kthashdistance.h"
#include "imaging/kthashdistance_p.h"
#include "imaging/ktimageblur.h"
#include "imaging/ktimageequalize.h"

namespace {

constexpr std::size_t kBitmapHashBytes = 48 * 48 * 3;
constexpr std::size_t kHistogramHashFloats = 3 * 16;

struct AlignedFree {
    void operator()(void *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<std::uint8_t[], AlignedFree>;

// A 16-byte aligned buffer of random bytes, as the hash generator's buffers are.
Buffer randomBuffer(std::size_t length, unsigned seed) {
    Buffer buffer(static_cast<std::uint8_t *>(std::aligned_alloc(16, (length + 15) / 16 * 16)));
    std::mt19937 random(seed);
    for (std::size_t i = 0; i < length; ++i) buffer[i] = static_cast<std::uint8_t>(random());
    return buffer;
}

Buffer randomFloats(std::size_t count, unsigned seed) {
    Buffer buffer(static_cast<std::uint8_t *>(std::aligned_alloc(16, count * sizeof(float))));
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> share(0.0f, 0.2f);
    auto *floats = reinterpret_cast<float *>(buffer.get());
    for (std::size_t i = 0; i < count; ++i) floats[i] = share(random);
    return buffer;
}

void BM_ByteDistance(benchmark::State &state) {
    const Buffer a = randomBuffer(kBitmapHashBytes, 1);
    const Buffer b = randomBuffer(kBitmapHashBytes, 2);
    const auto length = static_cast<qsizetype>(kBitmapHashBytes);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ktimaging::meanAbsoluteByteDifference(a.get(), length, b.get(), length));
    }
    state.SetBytesProcessed(state.iterations() * 2 * length);
}

void BM_ByteDistanceScalar(benchmark::State &state) {
    const Buffer a = randomBuffer(kBitmapHashBytes, 1);
    const Buffer b = randomBuffer(kBitmapHashBytes, 2);
    for (auto _ : state) {
        const std::uint64_t sum =
            kthashdistance::sumOfAbsoluteByteDifferencesScalar(a.get(), b.get(), kBitmapHashBytes);
        benchmark::DoNotOptimize(static_cast<double>(sum) / 255.0 / kBitmapHashBytes);
    }
    state.SetBytesProcessed(state.iterations() * 2 * kBitmapHashBytes);
}

void BM_FloatDistance(benchmark::State &state) {
    const Buffer a = randomFloats(kHistogramHashFloats, 3);
    const Buffer b = randomFloats(kHistogramHashFloats, 4);
    const auto length = static_cast<qsizetype>(kHistogramHashFloats * sizeof(float));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ktimaging::sumOfSquaredFloatDifferences(a.get(), length, b.get(), length));
    }
}

void BM_FloatDistanceScalar(benchmark::State &state) {
    const Buffer a = randomFloats(kHistogramHashFloats, 3);
    const Buffer b = randomFloats(kHistogramHashFloats, 4);
    for (auto _ : state) {
        benchmark::DoNotOptimize(kthashdistance::sumOfSquaredFloatDifferencesScalar(
            a.get(), b.get(), kHistogramHashFloats));
    }
}

// The default bitmap of the similar-photos comparison (48 × 48, colour) under the kernel of the
// default blur radius (arg: kernel edge).
void BM_BlurColourBitmap(benchmark::State &state) {
    const std::size_t length = 48 * 48 * 4;
    const Buffer source = randomBuffer(length, 5);
    const Buffer destination = randomBuffer(length, 6);
    const auto kernel = static_cast<std::uint32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ktimaging::blurImageBitmap(source.get(), destination.get(), false, kernel, 48, 48));
        benchmark::ClobberMemory();
    }
}

// The equalization that follows the blur of the default bitmap.
void BM_EqualizeColourBitmap(benchmark::State &state) {
    const std::size_t length = 48 * 48 * 4;
    const Buffer source = randomBuffer(length, 7);
    const Buffer destination = randomBuffer(length, 8);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ktimaging::equalizeImageBitmap(source.get(), destination.get(), false, 48, 48));
        benchmark::ClobberMemory();
    }
}

}  // namespace

BENCHMARK(BM_BlurColourBitmap)->Arg(5)->Arg(11);
BENCHMARK(BM_EqualizeColourBitmap);
BENCHMARK(BM_ByteDistance);
BENCHMARK(BM_ByteDistanceScalar);
BENCHMARK(BM_FloatDistance);
BENCHMARK(BM_FloatDistanceScalar);

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerGoogleBenchmarkHelp(
            argc, argv,
            "usage: imagemath_bench [options]\n"
            "The byte and float hash distances beside the plain loops they replace, and the\n"
            "blur and equalization of the bitmap a photo's hash is made from.\n"))
        return *answer;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
