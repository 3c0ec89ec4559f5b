#include "engine/ktmd5lanes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace {

// The sine-derived constants of MD5's 64 steps, the rotation of each step and the message word
// each step adds.
constexpr std::uint32_t kStepConstants[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kRotations[4][4] = {
    {7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr std::uint32_t kInitialState[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

constexpr int messageWordOfStep(int step) {
    switch (step / 16) {
        case 0:
            return step;
        case 1:
            return (5 * step + 1) % 16;
        case 2:
            return (3 * step + 5) % 16;
        default:
            return (7 * step) % 16;
    }
}

// Step `Step` of MD5 on every lane at once.
template <int Step, typename V>
void md5Step(V &a, V &b, V &c, V &d, const V *words) {
    V mixed;
    if constexpr (Step < 16)
        mixed = d ^ (b & (c ^ d));
    else if constexpr (Step < 32)
        mixed = c ^ (d & (b ^ c));
    else if constexpr (Step < 48)
        mixed = b ^ c ^ d;
    else
        mixed = c ^ (b | ~d);
    const V sum = a + mixed + kStepConstants[Step] + words[messageWordOfStep(Step)];
    constexpr int rotation = kRotations[Step / 16][Step % 4];
    const V next = b + ((sum << rotation) | (sum >> (32 - rotation)));
    a = d;
    d = c;
    c = b;
    b = next;
}

template <typename V, int... Steps>
void md5Steps(V &a, V &b, V &c, V &d, const V *words, std::integer_sequence<int, Steps...>) {
    (md5Step<Steps>(a, b, c, d, words), ...);
}

// Whether the lanes' words can be loaded as they lie in memory and turned in registers: MD5's
// words are little-endian, and the shuffles are GCC's.
#if defined(__GNUC__) && !defined(__clang__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kTransposeInRegisters = true;
#else
constexpr bool kTransposeInRegisters = false;
#endif

// Swaps the off-diagonal blocks of `Block` × `Block` words of the square matrix in `rows`, for
// every aligned pair of rows `Block` apart; done for Block = N/2, N/4, ..., 1 it transposes the
// matrix.
template <typename V, int N, int Block>
void swapOffDiagonalBlocks(V *rows) {
    static constexpr auto masks = [] {
        // Row i takes the other row's left blocks into its right ones, and row i + Block its
        // right ones into the left.
        std::array<std::uint32_t, N> upper{}, lower{};
        for (int column = 0; column < N; ++column) {
            upper[column] = (column & Block) ? std::uint32_t(N + column - Block) : column;
            lower[column] = (column & Block) ? std::uint32_t(N + column) : column + Block;
        }
        return std::pair(upper, lower);
    }();
    V upperMask, lowerMask;
    std::memcpy(&upperMask, masks.first.data(), sizeof upperMask);
    std::memcpy(&lowerMask, masks.second.data(), sizeof lowerMask);
    for (int row = 0; row < N; ++row) {
        if (row & Block) continue;
        const V upper = rows[row];
        const V lower = rows[row + Block];
#if defined(__GNUC__) && !defined(__clang__)
        rows[row] = __builtin_shuffle(upper, lower, upperMask);
        rows[row + Block] = __builtin_shuffle(upper, lower, lowerMask);
#endif
    }
}

template <typename V, int N>
void transpose(V *rows) {
    if constexpr (N >= 16) swapOffDiagonalBlocks<V, N, 8>(rows);
    if constexpr (N >= 8) swapOffDiagonalBlocks<V, N, 4>(rows);
    if constexpr (N >= 4) swapOffDiagonalBlocks<V, N, 2>(rows);
    if constexpr (N >= 2) swapOffDiagonalBlocks<V, N, 1>(rows);
}

// The 16 message words of the lanes' blocks at `next`, word i of every lane side by side in
// words[i]; moves each lane on by a block. A null lane gives zeros.
template <typename V, int Lanes>
void loadWords(const unsigned char **next, V *words) {
    if constexpr (kTransposeInRegisters) {
        // Each lane's block is 16 / Lanes rows of Lanes words; the q-th rows of all lanes form
        // a square that, turned, gives words q × Lanes onwards.
        for (int quarter = 0; quarter < 16 / Lanes; ++quarter) {
            V rows[Lanes];
            for (int lane = 0; lane < Lanes; ++lane) {
                if (next[lane])
                    std::memcpy(&rows[lane], next[lane] + quarter * sizeof(V), sizeof(V));
                else
                    rows[lane] = V{};
            }
            transpose<V, Lanes>(rows);
            for (int word = 0; word < Lanes; ++word) words[quarter * Lanes + word] = rows[word];
        }
        for (int lane = 0; lane < Lanes; ++lane)
            if (next[lane]) next[lane] += 64;
        return;
    }
    alignas(64) std::uint32_t columns[16][Lanes];
    for (int lane = 0; lane < Lanes; ++lane) {
        const unsigned char *bytes = next[lane];
        if (!bytes) {
            for (int word = 0; word < 16; ++word) columns[word][lane] = 0;
            continue;
        }
        for (int word = 0; word < 16; ++word, bytes += 4)
            columns[word][lane] = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                                  std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
        next[lane] = bytes;
    }
    std::memcpy(words, columns, 16 * sizeof(V));
}

// Digests `blockCount` blocks of 64 bytes for each of the first `Lanes` lanes; a lane whose
// pointer is null digests zeros, and its state means nothing.
template <typename V, int Lanes>
void digestBlocks(std::uint32_t (*state)[KTMD5Lanes::kMaxLanes], const unsigned char **blocks,
                  std::size_t blockCount) {
    static_assert(sizeof(V) == Lanes * sizeof(std::uint32_t));
    V a, b, c, d;
    std::memcpy(&a, state[0], sizeof a);
    std::memcpy(&b, state[1], sizeof b);
    std::memcpy(&c, state[2], sizeof c);
    std::memcpy(&d, state[3], sizeof d);
    const unsigned char *next[Lanes];
    std::copy_n(blocks, Lanes, next);
    for (std::size_t block = 0; block < blockCount; ++block) {
        V words[16];
        loadWords<V, Lanes>(next, words);
        const V a0 = a, b0 = b, c0 = c, d0 = d;
        md5Steps(a, b, c, d, words, std::make_integer_sequence<int, 64>{});
        a += a0;
        b += b0;
        c += c0;
        d += d0;
    }
    // Only the lanes that digested a message keep their new state: an idle lane may hold the
    // digest of a finished one that has not been taken yet.
    alignas(64) std::uint32_t out[4][Lanes];
    std::memcpy(out[0], &a, sizeof a);
    std::memcpy(out[1], &b, sizeof b);
    std::memcpy(out[2], &c, sizeof c);
    std::memcpy(out[3], &d, sizeof d);
    for (int lane = 0; lane < Lanes; ++lane) {
        if (!blocks[lane]) continue;
        for (int word = 0; word < 4; ++word) state[word][lane] = out[word][lane];
    }
}

using Lanes4 = std::uint32_t __attribute__((vector_size(16)));

void digestBlocks4(std::uint32_t (*state)[KTMD5Lanes::kMaxLanes], const unsigned char **blocks,
                   std::size_t blockCount) {
    digestBlocks<Lanes4, 4>(state, blocks, blockCount);
}

#if defined(__x86_64__) && defined(__GNUC__)
using Lanes8 = std::uint32_t __attribute__((vector_size(32)));
using Lanes16 = std::uint32_t __attribute__((vector_size(64)));

// Everything the kernels call is inlined into them, so that all of it is built for their
// instruction set; they run only where the processor has it.
[[gnu::target("avx2"), gnu::flatten]] void digestBlocks8(
    std::uint32_t (*state)[KTMD5Lanes::kMaxLanes], const unsigned char **blocks,
    std::size_t blockCount) {
    digestBlocks<Lanes8, 8>(state, blocks, blockCount);
}

[[gnu::target("avx512f,avx512vl"), gnu::flatten]] void digestBlocks16(
    std::uint32_t (*state)[KTMD5Lanes::kMaxLanes], const unsigned char **blocks,
    std::size_t blockCount) {
    digestBlocks<Lanes16, 16>(state, blocks, blockCount);
}
#endif

}  // namespace

KTMD5Lanes::KTMD5Lanes(int maxLanes) {
    m_laneCount = 4;
    m_kernel = digestBlocks4;
#if defined(__x86_64__) && defined(__GNUC__)
    if (maxLanes >= 16 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")) {
        m_laneCount = 16;
        m_kernel = digestBlocks16;
    } else if (maxLanes >= 8 && __builtin_cpu_supports("avx2")) {
        m_laneCount = 8;
        m_kernel = digestBlocks8;
    }
#endif
    // Fewer lanes than the kernel has leave the others idle.
    m_laneCount = std::clamp(maxLanes, 1, m_laneCount);
}

bool KTMD5Lanes::isRunning() const {
    return std::any_of(m_remainingBlocks, m_remainingBlocks + m_laneCount,
                       [](std::size_t blocks) { return blocks != 0; });
}

void KTMD5Lanes::start(int lane, unsigned char *message, std::size_t length) {
    // MD5's padding: a one bit, zeros up to 8 bytes short of a whole block, and the message's
    // length in bits, least significant byte first.
    const std::size_t padded = (length + 8) / 64 * 64 + 64;
    unsigned char *end = message + length;
    end[0] = 0x80;
    std::memset(end + 1, 0, padded - length - 9);
    const std::uint64_t bits = std::uint64_t(length) * 8;
    for (int i = 0; i < 8; ++i)
        message[padded - 8 + i] = static_cast<unsigned char>(bits >> (8 * i));

    for (int word = 0; word < 4; ++word) m_state[word][lane] = kInitialState[word];
    m_next[lane] = message;
    m_remainingBlocks[lane] = padded / 64;
    m_finished[lane] = false;
}

void KTMD5Lanes::run() {
    std::size_t blocks = 0;
    for (int lane = 0; lane < m_laneCount; ++lane) {
        const std::size_t remaining = m_remainingBlocks[lane];
        if (remaining != 0 && (blocks == 0 || remaining < blocks)) blocks = remaining;
    }
    if (blocks == 0) return;
    const unsigned char *pointers[kMaxLanes] = {};
    for (int lane = 0; lane < m_laneCount; ++lane)
        if (m_remainingBlocks[lane] != 0) pointers[lane] = m_next[lane];
    m_kernel(m_state, pointers, blocks);
    for (int lane = 0; lane < m_laneCount; ++lane) {
        if (m_remainingBlocks[lane] == 0) continue;
        m_next[lane] += blocks * 64;
        m_remainingBlocks[lane] -= blocks;
        if (m_remainingBlocks[lane] == 0) m_finished[lane] = true;
    }
}

KTMD5Lanes::Digest KTMD5Lanes::finish(int lane) {
    Digest digest{};
    for (int word = 0; word < 4; ++word)
        for (int i = 0; i < 4; ++i)
            digest[std::size_t(word * 4 + i)] =
                static_cast<unsigned char>(m_state[word][lane] >> (8 * i));
    m_finished[lane] = false;
    m_next[lane] = nullptr;
    return digest;
}
