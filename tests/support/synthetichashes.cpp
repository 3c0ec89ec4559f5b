/*
 * Generates lists of byte arrays shaped like bitmap hashes: smooth fields, random noise and
 * slightly altered copies. bitmapHashes chooses the kind for each entry and passes one seeded
 * generator by reference to the helpers. Each draw shifts those after it, so adding, removing or
 * reordering draws changes the hashes that follow for a given seed.
 */
#include "support/synthetichashes.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace synthetichashes {

namespace {

QByteArray smoothField(QRandomGenerator &random, int side, int channels) {
    QByteArray hash(side * side * channels, Qt::Uninitialized);
    for (int c = 0; c < channels; ++c) {
        const double base = random.bounded(256);
        const double gradientX = random.bounded(160.0) - 80.0;
        const double gradientY = random.bounded(160.0) - 80.0;
        struct Blob {
            double x, y, radius, strength;
        } blobs[3];
        // Braces evaluate their items from left to right, which fixes the order of the draws;
        // function arguments would not. Positions and radii are fractions of the side, and a
        // negative strength darkens.
        for (Blob &blob : blobs)
            blob = {random.bounded(1.0), random.bounded(1.0), 0.08 + random.bounded(0.25),
                    random.bounded(200.0) - 100.0};
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                // Pixel centres measured from the middle: for side 48, x = 0 gives -0.49, so a
                // gradient of 80 adds about 40 levels at most.
                const double u = (x + 0.5) / side - 0.5;
                const double v = (y + 0.5) / side - 0.5;
                double value = base + gradientX * u + gradientY * v;
                for (const Blob &blob : blobs) {
                    const double dx = u + 0.5 - blob.x;
                    const double dy = v + 0.5 - blob.y;
                    value += blob.strength *
                             std::exp(-(dx * dx + dy * dy) / (blob.radius * blob.radius));
                }
                // Channels are interleaved: with side 48 and 3 channels, x = 2, y = 1, c = 1 lands
                // at (48 + 2) × 3 + 1 = 151.
                hash[(y * side + x) * channels + c] =
                    char(std::clamp(std::lround(value), 0L, 255L));
            }
        }
    }
    return hash;
}

QByteArray nearCopy(QRandomGenerator &random, const QByteArray &original) {
    QByteArray copy = original;
    // One shift of -3 to 3 for the whole hash plus -4 to 4 per byte, so no byte moves more than 7
    // levels from the original.
    const int shift = random.bounded(7) - 3;
    for (char &byte : copy) {
        const int value = quint8(byte) + shift + random.bounded(9) - 4;
        byte = char(std::clamp(value, 0, 255));
    }
    return copy;
}

}  // namespace

QList<QByteArray> bitmapHashes(const Options &options) {
    QRandomGenerator random(options.seed);
    QList<QByteArray> hashes;
    hashes.reserve(options.count);
    const int length = options.side * options.side * options.channels;
    for (int i = 0; i < options.count; ++i) {
        // One draw decides the kind: by default below 0.1 is a copy, below 0.15 noise, the rest
        // smooth. With no earlier hash to copy, a first draw of 0.05 falls through to noise.
        const double pick = random.bounded(1.0);
        if (!hashes.isEmpty() && pick < options.nearDuplicateShare) {
            hashes.append(nearCopy(random, hashes[random.bounded(int(hashes.size()))]));
        } else if (pick < options.nearDuplicateShare + options.noiseShare) {
            QByteArray noise(length, Qt::Uninitialized);
            for (char &byte : noise) byte = char(random.bounded(256));
            hashes.append(noise);
        } else {
            hashes.append(smoothField(random, options.side, options.channels));
        }
    }
    return hashes;
}

}  // namespace synthetichashes
