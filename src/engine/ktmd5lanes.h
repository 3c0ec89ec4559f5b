#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// MD5 digests of several messages at once, one message a lane of the processor's vector
// registers. MD5 is one long chain of dependent steps, so a single message keeps a core waiting
// on each step's result; lanes run independent messages in the same instructions and digest
// many times as many bytes per second. The digests are the plain MD5 of each message.
//
// A lane is started with a message whose buffer has kPaddingRoom writable bytes beyond its end,
// where the lane writes MD5's padding; the bytes must stay unchanged until the lane finishes.
// run() advances every busy lane until at least one has finished; finish() takes a finished
// lane's digest and frees the lane for the next message.
//
// Threads: one thread at a time.
class KTMD5Lanes {
public:
    static constexpr int kMaxLanes = 16;
    static constexpr std::size_t kPaddingRoom = 72;
    static constexpr int kDigestLength = 16;
    using Digest = std::array<unsigned char, kDigestLength>;

    // Lanes as wide as the processor's widest vectors this code knows (16, 8 or 4); with
    // `maxLanes`, no more than that many (tests run the narrower kernels that way).
    explicit KTMD5Lanes(int maxLanes = kMaxLanes);

    int laneCount() const { return m_laneCount; }
    bool isBusy(int lane) const { return m_remainingBlocks[lane] != 0 || m_finished[lane]; }
    bool isFinished(int lane) const { return m_finished[lane]; }
    // Whether some lane still has blocks to digest.
    bool isRunning() const;

    // Starts digesting the `length` bytes at `message` in the free `lane`.
    void start(int lane, unsigned char *message, std::size_t length);
    // Digests the blocks every running lane has in common, so that at least one finishes.
    void run();
    // The digest of the finished `lane`'s message; frees the lane.
    Digest finish(int lane);

private:
    using Kernel = void (*)(std::uint32_t (*state)[kMaxLanes], const unsigned char **blocks,
                            std::size_t blockCount);

    int m_laneCount = 1;
    Kernel m_kernel = nullptr;
    alignas(64) std::uint32_t m_state[4][kMaxLanes] = {};
    const unsigned char *m_next[kMaxLanes] = {};
    std::size_t m_remainingBlocks[kMaxLanes] = {};
    bool m_finished[kMaxLanes] = {};
};
