#pragma once

#include <QByteArray>
#include <QList>

// Bitmap hashes without pictures, for tests and benchmarks of the pair comparison. They depend
// only on Qt Core, so a benchmark can compile them in.
namespace synthetichashes {

struct Options {
    int count = 100;
    // Edge in pixels and bytes per pixel (3 colour, 1 grey); a hash is side × side × channels.
    int side = 48;
    int channels = 3;
    // Share of hashes that are a slightly changed copy of an earlier one (differing by a few
    // levels: they score well below the link cut-off).
    double nearDuplicateShare = 0.1;
    // Share of hashes of plain random bytes (no structure at all).
    double noiseShare = 0.05;
    quint32 seed = 1;
};

// The rest are smooth fields like blurred photos: a base colour, gradients and soft blobs per
// channel. The same options always give the same hashes.
QList<QByteArray> bitmapHashes(const Options &options);

}  // namespace synthetichashes
