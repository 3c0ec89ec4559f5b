/*
 * Turns two stored hashes into a score through three layers. The public functions in ktimaging
 * check pointers and lengths, then hand raw bytes to a summing function in the unnamed namespace,
 * which is either an SSE2 loop or a forward to the plain loop in kthashdistance, chosen when the
 * file is compiled. No state is shared and the summing loops check nothing themselves, so the
 * checks must come first. The float versions must keep the same order of additions, because float
 * addition gives different bits when regrouped.
 */
#include "imaging/kthashdistance.h"

#include <cstring>
#include <limits>

#include "imaging/kthashdistance_p.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr double kIncomparable = std::numeric_limits<double>::max();

// The minimum of 16 also rules out a length of zero, which the mean would otherwise divide by.
bool areComparable(const void *a, qsizetype lengthA, const void *b, qsizetype lengthB) {
    return a && b && lengthA == lengthB && lengthA >= 16;
}

// Reads float i of an unaligned buffer.
float floatAt(const std::uint8_t *bytes, std::size_t i) {
    float value;
    // Copying the bytes keeps the read valid at any address, where dereferencing a cast float
    // pointer would need an aligned one.
    std::memcpy(&value, bytes + i * sizeof(float), sizeof value);
    return value;
}

#ifdef __SSE2__

std::uint64_t sumOfAbsoluteByteDifferences(const std::uint8_t *a, const std::uint8_t *b,
                                           std::size_t length) {
    // _mm_sad_epu8 sums the absolute differences of each 8-byte half into a 64-bit lane.
    // Four accumulators let consecutive blocks proceed independently.
    __m128i sum0 = _mm_setzero_si128();
    __m128i sum1 = _mm_setzero_si128();
    __m128i sum2 = _mm_setzero_si128();
    __m128i sum3 = _mm_setzero_si128();
    std::size_t i = 0;
    for (; i + 64 <= length; i += 64) {
        const auto *pa = reinterpret_cast<const __m128i *>(a + i);
        const auto *pb = reinterpret_cast<const __m128i *>(b + i);
        sum0 = _mm_add_epi64(sum0, _mm_sad_epu8(_mm_loadu_si128(pa), _mm_loadu_si128(pb)));
        sum1 = _mm_add_epi64(sum1, _mm_sad_epu8(_mm_loadu_si128(pa + 1), _mm_loadu_si128(pb + 1)));
        sum2 = _mm_add_epi64(sum2, _mm_sad_epu8(_mm_loadu_si128(pa + 2), _mm_loadu_si128(pb + 2)));
        sum3 = _mm_add_epi64(sum3, _mm_sad_epu8(_mm_loadu_si128(pa + 3), _mm_loadu_si128(pb + 3)));
    }
    // Takes up the whole 16-byte blocks left over. With 100 bytes, the loop above covers 0 to 63,
    // this one 64 to 95, and the byte loop at the end the last 4.
    for (; i + 16 <= length; i += 16) {
        const __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
        const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        sum0 = _mm_add_epi64(sum0, _mm_sad_epu8(va, vb));
    }
    // The order in which the accumulators are joined does not matter here, as integer sums are
    // exact, unlike the float lanes below.
    const __m128i sum = _mm_add_epi64(_mm_add_epi64(sum0, sum1), _mm_add_epi64(sum2, sum3));
    std::uint64_t halves[2];
    _mm_storeu_si128(reinterpret_cast<__m128i *>(halves), sum);
    std::uint64_t total = halves[0] + halves[1];
    for (; i < length; ++i) total += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return total;
}

double sumOfSquaredFloatDifferences(const std::uint8_t *a, const std::uint8_t *b,
                                    std::size_t count) {
    __m128 lanes = _mm_setzero_ps();
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4) {
        // The index i counts floats, not bytes, so it is added after the cast; the unaligned load
        // accepts any address.
        const __m128 d = _mm_sub_ps(_mm_loadu_ps(reinterpret_cast<const float *>(a) + i),
                                    _mm_loadu_ps(reinterpret_cast<const float *>(b) + i));
        lanes = _mm_add_ps(lanes, _mm_mul_ps(d, d));
    }
    float lane[4];
    _mm_storeu_ps(lane, lanes);
    // At most three floats remain, and i is a multiple of 4 here, so k equals i % 4. With 6
    // floats, floats 4 and 5 go into lanes 0 and 1, just as in the plain loop.
    for (std::size_t k = 0; i < count; ++i, ++k) {
        const float d = floatAt(a, i) - floatAt(b, i);
        lane[k] += d * d;
    }
    return static_cast<double>((lane[0] + lane[1]) + (lane[2] + lane[3]));
}

#else

std::uint64_t sumOfAbsoluteByteDifferences(const std::uint8_t *a, const std::uint8_t *b,
                                           std::size_t length) {
    return kthashdistance::sumOfAbsoluteByteDifferencesScalar(a, b, length);
}

double sumOfSquaredFloatDifferences(const std::uint8_t *a, const std::uint8_t *b,
                                    std::size_t count) {
    return kthashdistance::sumOfSquaredFloatDifferencesScalar(a, b, count);
}

#endif

}  // namespace

namespace kthashdistance {

std::uint64_t sumOfAbsoluteByteDifferencesScalar(const std::uint8_t *a, const std::uint8_t *b,
                                                 std::size_t length) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < length; ++i) total += a[i] > b[i] ? a[i] - b[i] : b[i] - a[i];
    return total;
}

double sumOfSquaredFloatDifferencesScalar(const std::uint8_t *a, const std::uint8_t *b,
                                          std::size_t count) {
    float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t i = 0; i < count; ++i) {
        const float d = floatAt(a, i) - floatAt(b, i);
        // Mirrors the vector lanes; one running total would round differently and break the
        // bit-for-bit match.
        lane[i % 4] += d * d;
    }
    return static_cast<double>((lane[0] + lane[1]) + (lane[2] + lane[3]));
}

}  // namespace kthashdistance

namespace ktimaging {

double meanAbsoluteByteDifference(const void *a, qsizetype lengthA, const void *b,
                                  qsizetype lengthB) {
    if (!areComparable(a, lengthA, b, lengthB)) return kIncomparable;
    const auto length = static_cast<std::size_t>(lengthA);
    const std::uint64_t sum = sumOfAbsoluteByteDifferences(
        static_cast<const std::uint8_t *>(a), static_cast<const std::uint8_t *>(b), length);
    // Sixteen byte pairs that each differ by 51 sum to 816; 816 / 255 / 16 gives 0.2.
    return static_cast<double>(sum) / 255.0 / static_cast<double>(length);
}

double sumOfSquaredFloatDifferences(const void *a, qsizetype lengthA, const void *b,
                                    qsizetype lengthB) {
    if (!areComparable(a, lengthA, b, lengthB)) return kIncomparable;
    if (lengthA % static_cast<qsizetype>(sizeof(float)) != 0) return kIncomparable;
    const auto count = static_cast<std::size_t>(lengthA) / sizeof(float);
    // The leading :: selects the byte-pointer function of the unnamed namespace. Without it,
    // lookup would stop at this function's own name in ktimaging, which takes other arguments.
    return ::sumOfSquaredFloatDifferences(static_cast<const std::uint8_t *>(a),
                                          static_cast<const std::uint8_t *>(b), count);
}

}  // namespace ktimaging
