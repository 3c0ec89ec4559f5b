#include "engine/ktbitmapcomparator.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "imaging/kthashdistance.h"
#include "platform/ktdispatch.h"

namespace {

// Groups smaller than this are scored without bounds: the tile sums would cost about as much as
// the few pairs.
constexpr qsizetype kMinimumGroupSizeForBounds = 8;
// The bounds are tried from coarse to fine: each colour channel whole, then cut into 3 × 3 and
// 6 × 6 tiles. Most pairs of different pictures already fail on the channel sums (a few
// integer operations); the fine tiles catch pictures of similar colours but another layout.
constexpr quint64 kTilesPerSideOfLevel[] = {1, 3, 6};

// Tile sums of every hash of the group that has the expected layout. Each level keeps the sums
// of all items together, so the coarse level that decides most pairs stays in the cache.
struct TileBounds {
    struct Level {
        qsizetype count = 0;         // Sums per item.
        std::vector<qint32> sums;    // Per item, count each.
        std::vector<qint32> tileOf;  // Per byte position of a hash: its tile.
    };
    std::vector<Level> levels;
    quint64 limit = 0;
    std::vector<quint8> valid;  // Per item.

    bool cannotLink(qsizetype i, qsizetype j) const {
        if (!valid[std::size_t(i)] || !valid[std::size_t(j)]) return false;
        for (const Level &level : levels) {
            const qint32 *a = level.sums.data() + i * level.count;
            const qint32 *b = level.sums.data() + j * level.count;
            qint64 sum = 0;
            for (qsizetype t = 0; t < level.count; ++t) sum += std::abs(a[t] - b[t]);
            if (quint64(sum) >= limit) return true;
        }
        return false;
    }
};

}  // namespace

double KTBitmapComparator::compareImageHashes(const QByteArray &a, const QByteArray &b) const {
    if (a.isEmpty() || b.isEmpty() || a.size() != b.size()) return kIncomparableScore;
    const double difference = ktimaging::meanAbsoluteByteDifference(a, b);
    if (difference == kIncomparableScore) return kIncomparableScore;
    return std::min(1.0, difference);
}

quint64 KTBitmapComparator::linkingDifferenceLimit(qsizetype length) const {
    std::scoped_lock lock(m_limitsMutex);
    if (const auto it = m_limits.find(length); it != m_limits.end()) return it->second;
    // The score depends only on the sum of the differences, and grows with it. Search the
    // smallest sum that scores kLinkCutoff or more, against zeros, with a hash whose bytes add up
    // to the sum.
    const QByteArray zeros(length, '\0');
    const auto scores = [&](quint64 sum) {
        QByteArray bytes(length, '\0');
        const auto full = qsizetype(sum / 255);
        std::fill(bytes.begin(), bytes.begin() + full, char(255));
        if (full < length) bytes[full] = char(sum % 255);
        return std::min(1.0, ktimaging::meanAbsoluteByteDifference(zeros, bytes)) >= kLinkCutoff;
    };
    quint64 low = 0;
    quint64 high = 255 * quint64(length) + 1;  // Past the largest sum: never reached.
    while (low < high) {
        const quint64 middle = low + (high - low) / 2;
        if (scores(middle))
            high = middle;
        else
            low = middle + 1;
    }
    m_limits.emplace(length, low);
    return low;
}

KTComparator::PairSkipTest KTBitmapComparator::pairSkipTestForGroup(
    const QList<KTMediaType> &mediaTypes, const QList<QByteArray> &hashes) const {
    const qsizetype n = hashes.size();
    const quint64 side = bitmapSize();
    if (n < kMinimumGroupSizeForBounds || side == 0) return {};
    // The hash layout: side × side pixels, top row first, one or three channel bytes a pixel.
    // The tables below are as large as a hash, so the layout is only trusted when a hash of the
    // group has its length: a configured size no hash was made with must not size them.
    const quint64 channels = grayscaleMode() ? 1 : 3;
    qsizetype longest = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (mediaTypes[i] == KTMediaType::Image) longest = std::max(longest, hashes[i].size());
    if (side > quint64(longest)) return {};
    const auto length = qsizetype(side * side * channels);
    if (length < 16 || length > longest) return {};
    const bool anyOfLayout = std::any_of(
        hashes.begin(), hashes.end(), [length](const auto &hash) { return hash.size() == length; });
    if (!anyOfLayout) return {};

    auto bounds = std::make_shared<TileBounds>();
    bounds->limit = linkingDifferenceLimit(length);
    for (const quint64 tilesPerSide : kTilesPerSideOfLevel) {
        const quint64 tileEdge = (side + tilesPerSide - 1) / tilesPerSide;
        const quint64 tilesX = (side + tileEdge - 1) / tileEdge;
        TileBounds::Level level;
        level.count = qsizetype(tilesX * tilesX * channels);
        level.tileOf.resize(static_cast<std::size_t>(length));
        for (quint64 y = 0; y < side; ++y)
            for (quint64 x = 0; x < side; ++x)
                for (quint64 c = 0; c < channels; ++c)
                    level.tileOf[std::size_t((y * side + x) * channels + c)] =
                        qint32(((y / tileEdge) * tilesX + x / tileEdge) * channels + c);
        level.sums.assign(std::size_t(n * level.count), 0);
        bounds->levels.push_back(std::move(level));
    }
    bounds->valid.assign(std::size_t(n), 0);

    // Items are independent: their sums are made on the workers the pair loop will use.
    const int workers = effectiveConcurrency(n);
    const qsizetype chunk = (n + workers - 1) / workers;
    const auto sumItems = [&](std::size_t worker) {
        const qsizetype end = std::min(n, qsizetype(worker + 1) * chunk);
        for (qsizetype i = qsizetype(worker) * chunk; i < end; ++i) {
            if (mediaTypes[i] != KTMediaType::Image || hashes[i].size() != length) continue;
            const auto *bytes = reinterpret_cast<const quint8 *>(hashes[i].constData());
            for (TileBounds::Level &level : bounds->levels) {
                qint32 *sums = level.sums.data() + i * level.count;
                const qint32 *tileOf = level.tileOf.data();
                for (qsizetype b = 0; b < length; ++b) sums[tileOf[b]] += bytes[b];
            }
            bounds->valid[std::size_t(i)] = 1;
        }
    };
    if (workers <= 1)
        sumItems(0);
    else
        ktplatform::dispatchApply(std::size_t(workers), sumItems, KTQueuePriority::Low);
    return [bounds](qsizetype i, qsizetype j) { return bounds->cannotLink(i, j); };
}
