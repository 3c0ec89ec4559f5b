/*
 * Checks that hashing several messages side by side gives the same MD5 digests as Qt's one-shot
 * hash. The tests load a message into a lane with start(), call run() until isFinished() reports
 * lanes done, then take the digest with finish(), which leaves the lane idle for another message.
 * The caller owns the buffers, and they must outlive the run because a lane is given just a
 * pointer into them.
 */
#include "engine/ktmd5lanes.h"

#include <vector>

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QByteArray md5(const QByteArray &bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

QByteArray digestBytes(const KTMD5Lanes::Digest &digest) {
    return QByteArray(reinterpret_cast<const char *>(digest.data()), qsizetype(digest.size()));
}

// Every lane width the processor runs, on messages whose lengths straddle MD5's block and
// padding edges, more messages than lanes, so that lanes take new messages while others run.
TEST(KTMD5Lanes, DigestsEqualPlainMD5ForEveryLaneWidth) {
    // 55 bytes plus 1 marker byte and 8 length bytes fill one 64-byte block exactly, while 56
    // needs a second; 119 and 120 sit on the same edge one block later.
    const qsizetype lengths[] = {0,   1,   55,  56,   57,   63,    64,    65,    119,    120,
                                 121, 127, 128, 1000, 4096, 65535, 65536, 65537, 196608, 3};
    QRandomGenerator random(11);
    std::vector<QByteArray> messages;
    for (const qsizetype length : lengths) {
        QByteArray bytes(length, Qt::Uninitialized);
        for (char &byte : bytes) byte = char(random.bounded(256));
        messages.push_back(bytes);
    }
    for (const int width : {1, 4, 8, 16}) {
        KTMD5Lanes lanes(width);
        if (width > 1 && lanes.laneCount() < width) continue;  // not on this processor
        SCOPED_TRACE(testing::Message() << "lanes " << lanes.laneCount());
        std::vector<QByteArray> buffers(messages.size());
        std::vector<size_t> messageOfLane(size_t(lanes.laneCount()));
        std::vector<QByteArray> digests(messages.size());
        size_t next = 0;
        do {
            for (int lane = 0; lane < lanes.laneCount() && next < messages.size(); ++lane) {
                if (lanes.isBusy(lane)) continue;
                buffers[next] = messages[next];
                // The extra kPaddingRoom bytes lie past the message, and start() gets the length
                // without them. Resizing the copy detaches it, so messages keeps its bytes for the
                // next width and for md5().
                buffers[next].resize(messages[next].size() + qsizetype(KTMD5Lanes::kPaddingRoom));
                lanes.start(lane, reinterpret_cast<unsigned char *>(buffers[next].data()),
                            size_t(messages[next].size()));
                // finish() names no message, so this records whose digest the lane will give;
                // lanes may finish out of start order.
                messageOfLane[size_t(lane)] = next++;
            }
            lanes.run();
            for (int lane = 0; lane < lanes.laneCount(); ++lane)
                if (lanes.isFinished(lane))
                    digests[messageOfLane[size_t(lane)]] = digestBytes(lanes.finish(lane));
        } while (lanes.isRunning() || next < messages.size());
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(digests[i].toHex(), md5(messages[i]).toHex()) << "length " << lengths[i];
    }
}

// A finished lane keeps its digest while the others run on, until it is taken.
TEST(KTMD5Lanes, FinishedLaneKeepsItsDigestUntilTaken) {
    KTMD5Lanes lanes;
    if (lanes.laneCount() < 2) GTEST_SKIP() << "one lane";
    QByteArray shortMessage("short");
    QByteArray longMessage(10000, 'x');
    QByteArray shortBuffer = shortMessage + QByteArray(KTMD5Lanes::kPaddingRoom, 0);
    QByteArray longBuffer = longMessage + QByteArray(KTMD5Lanes::kPaddingRoom, 0);
    lanes.start(0, reinterpret_cast<unsigned char *>(shortBuffer.data()), 5);
    lanes.start(1, reinterpret_cast<unsigned char *>(longBuffer.data()), 10000);
    lanes.run();
    // With padding, 5 bytes make one block and 10000 make 157, so lane 0 is done while lane 1
    // still has work.
    ASSERT_TRUE(lanes.isFinished(0));
    ASSERT_FALSE(lanes.isFinished(1));
    while (lanes.isRunning()) lanes.run();
    EXPECT_EQ(digestBytes(lanes.finish(0)).toHex(), md5(shortMessage).toHex());
    EXPECT_EQ(digestBytes(lanes.finish(1)).toHex(), md5(longMessage).toHex());
    EXPECT_FALSE(lanes.isBusy(0));
}

}  // namespace
