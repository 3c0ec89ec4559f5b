#include "engine/ktbitmapcomparator.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/kthashdistance.h"

namespace {

// Groups smaller than this are scored without bounds: the tile sums would cost about as much as
// the few pairs.
constexpr qsizetype kMinimumGroupSizeForBounds = 8;
// Tiles per side of the bitmap; each colour channel has its own tiles.
constexpr quint64 kTilesPerSide = 6;

// Tile sums of every hash of the group that has the expected layout.
struct TileBounds {
    qsizetype tileCount = 0;
    quint64 limit = 0;
    std::vector<quint8> valid;     // Per item.
    std::vector<qint64> totals;    // Per item: the sum of all bytes.
    std::vector<qint32> tileSums;  // Per item, tileCount each.

    bool cannotLink(qsizetype i, qsizetype j) const {
        if (!valid[std::size_t(i)] || !valid[std::size_t(j)]) return false;
        if (quint64(std::llabs(totals[std::size_t(i)] - totals[std::size_t(j)])) >= limit) return true;
        const qint32 *a = tileSums.data() + i * tileCount;
        const qint32 *b = tileSums.data() + j * tileCount;
        qint64 sum = 0;
        for (qsizetype t = 0; t < tileCount; ++t) sum += std::abs(a[t] - b[t]);
        return quint64(sum) >= limit;
    }
};

}  // namespace

double KTBitmapComparator::compareImageHashes(const QByteArray &a, const QByteArray &b) const {
    if (a.isEmpty() || b.isEmpty() || a.size() != b.size()) return kIncomparableScore;
    const double difference = meanAbsoluteByteDifference(a, b);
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
        return std::min(1.0, meanAbsoluteByteDifference(zeros, bytes)) >= kLinkCutoff;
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
    const QList<qint32> &mediaTypes, const QList<QByteArray> &hashes) const {
    const qsizetype n = hashes.size();
    const quint64 side = bitmapSize();
    if (n < kMinimumGroupSizeForBounds || side == 0) return {};
    // The hash layout: side × side pixels, top row first, one or three channel bytes a pixel.
    const quint64 channels = grayscaleMode() ? 1 : 3;
    const auto length = qsizetype(side * side * channels);
    if (length < 16) return {};

    auto bounds = std::make_shared<TileBounds>();
    const quint64 tileEdge = (side + kTilesPerSide - 1) / kTilesPerSide;
    const quint64 tilesX = (side + tileEdge - 1) / tileEdge;
    bounds->tileCount = qsizetype(tilesX * tilesX * channels);
    bounds->limit = linkingDifferenceLimit(length);
    bounds->valid.assign(std::size_t(n), 0);
    bounds->totals.assign(std::size_t(n), 0);
    bounds->tileSums.assign(std::size_t(n * bounds->tileCount), 0);

    // Tile of every byte position, computed once.
    std::vector<qint32> tileOf(static_cast<std::size_t>(length));
    for (quint64 y = 0; y < side; ++y)
        for (quint64 x = 0; x < side; ++x)
            for (quint64 c = 0; c < channels; ++c)
                tileOf[std::size_t((y * side + x) * channels + c)] =
                    qint32(((y / tileEdge) * tilesX + x / tileEdge) * channels + c);

    for (qsizetype i = 0; i < n; ++i) {
        if (mediaTypes[i] != 0 || hashes[i].size() != length) continue;
        const auto *bytes = reinterpret_cast<const quint8 *>(hashes[i].constData());
        qint32 *sums = bounds->tileSums.data() + i * bounds->tileCount;
        qint64 total = 0;
        for (qsizetype b = 0; b < length; ++b) {
            sums[tileOf[std::size_t(b)]] += bytes[b];
            total += bytes[b];
        }
        bounds->totals[std::size_t(i)] = total;
        bounds->valid[std::size_t(i)] = 1;
    }
    return [bounds](qsizetype i, qsizetype j) { return bounds->cannotLink(i, j); };
}
