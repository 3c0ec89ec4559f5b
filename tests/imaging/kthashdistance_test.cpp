/*
 * Checks two distances between byte buffers: the mean absolute difference of bytes, scaled to 0 to
 * 1, and the sum of squared differences of floats. Tables fix known values and the inputs that are
 * refused with kMax. Randomized tests then hold the public functions to the scalar versions from
 * kthashdistance_p.h, with exact equality, over many lengths and alignments.
 */
#include "imaging/kthashdistance.h"

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/kthashdistance_p.h"

namespace {

// The answer for buffers that cannot be compared: it ranks them as farthest apart, where 0 would
// mean identical.
constexpr double kMax = std::numeric_limits<double>::max();

QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int value : values) bytes.append(static_cast<char>(value));
    return bytes;
}

// Copies the raw memory of the floats, four bytes each in the machine's own byte order, so the
// vector may be a temporary.
QByteArray floatsOf(const std::vector<float> &values) {
    return QByteArray(reinterpret_cast<const char *>(values.data()),
                      static_cast<qsizetype>(values.size() * sizeof(float)));
}

// The storage starts uninitialized and the loop fills every byte, one draw from the generator for
// each.
QByteArray randomBytes(std::mt19937 &random, qsizetype length) {
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &byte : bytes) byte = static_cast<char>(random() & 0xff);
    return bytes;
}

}  // namespace

// The sum is divided by 255 and by the length. One byte off by 51 among 16 gives 51 / 255 / 16 =
// 0.0125; a tail byte off by 255 among 17 gives 1 / 17.
TEST(KTHashDistance, MeanAbsoluteByteDifferenceCases) {
    struct Case {
        const char *name;
        QByteArray a;
        QByteArray b;
        double expected;
    };
    const QByteArray ramp = bytesOf({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
    QByteArray rampOff = ramp;
    rampOff[0] = 51;  // one byte off by 51
    QByteArray tailOff(17, '\0');
    tailOff[16] = '\xff';  // only the byte past the last whole block differs
    const Case cases[] = {
        {"identical", ramp + ramp, ramp + ramp, 0.0},
        {"all 0 against all 255", QByteArray(32, '\0'), QByteArray(32, '\xff'), 1.0},
        {"one byte of 16 off by 51", ramp, rampOff, 51.0 / 255.0 / 16.0},
        {"order does not matter", rampOff, ramp, 51.0 / 255.0 / 16.0},
        {"tail byte counted", QByteArray(17, '\0'), tailOff, 1.0 / 17.0},
        {"different lengths", QByteArray(32, '\0'), QByteArray(48, '\0'), kMax},
        {"shorter than one block", QByteArray(15, '\0'), QByteArray(15, '\0'), kMax},
        {"empty", QByteArray(), QByteArray(), kMax},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ktimaging::meanAbsoluteByteDifference(c.a, c.b), c.expected);
    }
    // A null buffer with a nonzero length is refused like the other bad inputs.
    EXPECT_EQ(ktimaging::meanAbsoluteByteDifference(nullptr, 32, ramp.constData(), 32), kMax);
}

// The vector loop must agree with the plain loop for every length (whole blocks of 64 and 16,
// and tails) and for buffers that are not 16-byte aligned.
TEST(KTHashDistance, MeanAbsoluteByteDifferenceMatchesPlainLoop) {
    // The fixed seed makes a failure repeatable. 300 bytes cover the farthest read, offset 3 plus
    // length 255.
    std::mt19937 random(7);
    const QByteArray a = randomBytes(random, 300);
    const QByteArray b = randomBytes(random, 300);
    // 16 is the shortest length accepted. 127 needs every step: one block of 64, three of 16 and a
    // tail of 15.
    for (qsizetype length : {16, 17, 31, 48, 63, 64, 65, 127, 128, 200, 255}) {
        for (qsizetype offset : {0, 1, 3}) {
            SCOPED_TRACE(testing::Message() << "length " << length << " offset " << offset);
            const auto *pa = reinterpret_cast<const std::uint8_t *>(a.constData()) + offset;
            const auto *pb = reinterpret_cast<const std::uint8_t *>(b.constData()) + offset;
            // The comparison is exact, so the order of the divisions matters: dividing by the
            // length first could round differently.
            const double expected =
                static_cast<double>(kthashdistance::sumOfAbsoluteByteDifferencesScalar(
                    pa, pb, static_cast<std::size_t>(length))) /
                255.0 / static_cast<double>(length);
            EXPECT_EQ(ktimaging::meanAbsoluteByteDifference(pa, length, pb, length), expected);
        }
    }
}

TEST(KTHashDistance, SumOfSquaredFloatDifferencesCases) {
    struct Case {
        const char *name;
        QByteArray a;
        QByteArray b;
        double expected;
    };
    // The 3.0 stands in the last place, so a loop that stops early loses its 9 from the expected
    // total of 16.5.
    const std::vector<float> halves = {0.5f, 1.0f, 1.5f, 2.0f, 0.f, 0.f, 0.f, 0.f,
                                       0.f,  0.f,  0.f,  0.f,  0.f, 0.f, 0.f, 3.0f};
    // A block here is four floats, so three are too few; 18 bytes hold four floats and two bytes
    // over, which is refused too.
    const Case cases[] = {
        {"identical", floatsOf(halves), floatsOf(halves), 0.0},
        {"known squares", floatsOf(halves), floatsOf(std::vector<float>(16, 0.0f)),
         0.25 + 1.0 + 2.25 + 4.0 + 9.0},
        {"tail float counted", floatsOf({0, 0, 0, 0, 3.0f}), floatsOf({0, 0, 0, 0, 0}), 9.0},
        {"different lengths", floatsOf(halves), floatsOf({0, 0, 0, 0}), kMax},
        {"shorter than one block", floatsOf({1, 2, 3}), floatsOf({1, 2, 3}), kMax},
        {"not a whole number of floats", QByteArray(18, '\0'), QByteArray(18, '\0'), kMax},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(ktimaging::sumOfSquaredFloatDifferences(c.a, c.b), c.expected);
    }
}

// The four lanes fix the order of the single-precision sums: the vector loop must give the same
// bits as the plain loop, including tails and unaligned buffers.
TEST(KTHashDistance, SumOfSquaredFloatDifferencesMatchesPlainLoopBitForBit) {
    std::mt19937 random(11);
    // Unlike the halves and whole numbers above, random fractions make the sums round, so adding
    // them in another order can change the result.
    std::uniform_real_distribution<float> share(0.0f, 0.2f);
    std::vector<float> a(130), b(130);
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = share(random);
        b[i] = share(random);
    }
    QByteArray bytesA = QByteArray(1, 'x') + floatsOf(a);  // offset 1: not aligned
    QByteArray bytesB = QByteArray(1, 'x') + floatsOf(b);
    // 5, 7, 49 and 129 leave tails of 1, 3, 1 and 1 after blocks of four; the other counts leave
    // none.
    for (std::size_t count : {4, 5, 7, 12, 48, 49, 96, 129}) {
        for (qsizetype offset : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "count " << count << " offset " << offset);
            // Both offsets read the same floats, from the vector itself or from the shifted copy,
            // so only the alignment changes.
            const auto *pa = offset ? reinterpret_cast<const std::uint8_t *>(bytesA.constData()) + 1
                                    : reinterpret_cast<const std::uint8_t *>(a.data());
            const auto *pb = offset ? reinterpret_cast<const std::uint8_t *>(bytesB.constData()) + 1
                                    : reinterpret_cast<const std::uint8_t *>(b.data());
            // The public function takes its length in bytes, the scalar one a count of floats: 5
            // floats are 20 bytes.
            const auto length = static_cast<qsizetype>(count * sizeof(float));
            EXPECT_EQ(ktimaging::sumOfSquaredFloatDifferences(pa, length, pb, length),
                      kthashdistance::sumOfSquaredFloatDifferencesScalar(pa, pb, count));
        }
    }
}
