/*
 * Builds repeatable test pictures from a seed and derives edited copies of them. photoLikeImage
 * fills sky and ground pixel by pixel, textured by valueNoise, which blends the hashed values of
 * latticeValue, and then paints hard-edged shapes on top with QPainter. Chance comes from hashing
 * the seed with coordinates, not from a running generator, so calls may come in any order. The
 * edit functions return a new image and leave their argument as it was.
 */
#include "support/photofixtures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QPainter>
#include <QPainterPath>

namespace photofixtures {

namespace {

// A hash of three integers to [0, 1): the value noise below needs random values at lattice
// points that do not depend on the order in which pixels are made.
double latticeValue(int x, int y, int seed) {
    // Unsigned products wrap modulo 2^32 by definition, so large or negative coordinates hash
    // without undefined behaviour.
    std::uint32_t h = std::uint32_t(x) * 374761393u + std::uint32_t(y) * 668265263u +
                      std::uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    // The low 24 bits over 2^24: 0x800000 gives 0.5, and the largest value, 0xFFFFFF, stays just
    // below 1.
    return double(h & 0xFFFFFF) / double(0x1000000);
}

// Smoothly interpolated value noise of lattice spacing `cell` pixels, in [0, 1).
double valueNoise(double x, double y, double cell, int seed) {
    const double fx = x / cell;
    const double fy = y / cell;
    const int ix = int(std::floor(fx));
    const int iy = int(std::floor(fy));
    const double tx = fx - ix;
    const double ty = fy - iy;
    // The weights have zero slope at 0 and 1, so neighbouring cells meet without a crease; tx =
    // 0.25 gives 0.0625 × 2.5 = 0.156.
    const double sx = tx * tx * (3 - 2 * tx);
    const double sy = ty * ty * (3 - 2 * ty);
    const double a = latticeValue(ix, iy, seed);
    const double b = latticeValue(ix + 1, iy, seed);
    const double c = latticeValue(ix, iy + 1, seed);
    const double d = latticeValue(ix + 1, iy + 1, seed);
    return (a * (1 - sx) + b * sx) * (1 - sy) + (c * (1 - sx) + d * sx) * sy;
}

// qRgb keeps just the low eight bits of a channel, so an unclamped 256 would turn black instead of
// staying at 255.
int clampLevel(double value) { return std::clamp(int(std::lround(value)), 0, 255); }

}  // namespace

QImage photoLikeImage(int seed, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A longer side of 800 gives 2, so the coarse lattice spacing grows from 60 to 120 pixels and
    // the same lattice values fall on the same parts of the picture.
    const double scale = std::max(width, height) / 400.0;  // features keep their place at any size
    // 83 shares no factor with 360, so successive seeds step through the hues without an early
    // repeat: seed 1 gives 83, seed 2 gives 166. The ground's hue lies 150 degrees further on.
    const QColor sky = QColor::fromHsv((seed * 83) % 360, 110 + (seed * 37) % 90, 225);
    const QColor ground = QColor::fromHsv((seed * 83 + 150) % 360, 150, 105);
    // Between 45% and 65% of the height, so neither division for t below can be by zero: a height
    // of 300 puts it from 135 to 195.
    const double horizon = height * (0.45 + 0.2 * latticeValue(seed, 1, 7));
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool below = y > horizon;
            // t runs from 0 at the top edge to 1 at the horizon in the sky, and starts again from
            // 0 at the horizon for the ground. Both shades are 0.75 where they meet; the sky
            // reaches 1.05 at the top and the ground nears 1.10 at the bottom.
            const double t = below ? (y - horizon) / (height - horizon) : y / horizon;
            const QColor &base = below ? ground : sky;
            const double shade = below ? 0.75 + 0.35 * t : 1.05 - 0.3 * t;
            // Texture at three scales: clouds or fields, leaves or gravel, and grain of about a
            // pixel of a 1,600-pixel picture.
            const double coarse = valueNoise(x, y, 60 * scale, seed) - 0.5;
            // The seed offsets keep the three layers from repeating one another's lattice values,
            // and subtracting 0.5 centres the noise so that it both darkens and brightens.
            const double middle = valueNoise(x, y, 9 * scale, seed + 101) - 0.5;
            const double fine = valueNoise(x, y, 1.3 * scale, seed + 202) - 0.5;
            // At most about 87 levels either way on the ground (half of 70 + 60 + 45) and 35 in
            // the sky, which stays the smoother part.
            const double texture =
                (below ? 70 : 40) * coarse + (below ? 60 : 18) * middle + (below ? 45 : 12) * fine;
            line[x] = qRgb(clampLevel(base.red() * shade + texture),
                           clampLevel(base.green() * shade + texture * 0.9),
                           clampLevel(base.blue() * shade + texture * 0.7));
        }
    }

    // Objects with hard edges: a few buildings or trunks and a bright disc.
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Each object starts 5% to 35% of the height above the horizon and reaches the bottom edge.
    // Later ones cover earlier ones, and the painter clips what runs past the right edge.
    for (int i = 0; i < 5; ++i) {
        const double left = width * latticeValue(seed, i, 11);
        const double w = width * (0.04 + 0.1 * latticeValue(seed, i, 12));
        const double top = horizon - height * (0.05 + 0.3 * latticeValue(seed, i, 13));
        painter.setBrush(QColor::fromHsv((seed * 29 + i * 67) % 360, 90 + i * 25, 60 + i * 35));
        painter.drawRect(QRectF(left, top, w, height - top));
        // Windows or bark: a regular pattern finer than the hash's pixels.
        painter.setBrush(QColor::fromHsv((seed * 29 + i * 67 + 180) % 360, 60, 230));
        // Squares one step wide with gaps of one step: 12 pixels each, 24 apart, when the longer
        // side is 800.
        const double step = 6 * scale;
        for (double wy = top + step; wy < height - step; wy += 2 * step)
            for (double wx = left + step / 2; wx < left + w - step; wx += 2 * step)
                painter.drawRect(QRectF(wx, wy, step, step));
    }
    painter.setBrush(QColor::fromHsv((seed * 53 + 30) % 360, 60, 250));
    // With the horizon at 45% of the height or lower, the centre is at least 15.75% down and the
    // radius is 8%, so the disc clears the top edge.
    painter.drawEllipse(QPointF(width * (0.2 + 0.6 * latticeValue(seed, 2, 14)), horizon * 0.35),
                        height * 0.08, height * 0.08);
    painter.end();
    return image;
}

QImage croppedImage(const QImage &image, double fraction) {
    // The margin is rounded once and taken from both sides, so the cut stays centred: width 101
    // with fraction 0.05 loses 3 pixels on each side and keeps 95.
    const int dx = int(std::lround(image.width() * fraction / 2));
    const int dy = int(std::lround(image.height() * fraction / 2));
    return image.copy(QRect(dx, dy, image.width() - 2 * dx, image.height() - 2 * dy));
}

QImage brightenedImage(const QImage &image, double factor) {
    QImage result = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = qRgb(clampLevel(qRed(line[x]) * factor), clampLevel(qGreen(line[x]) * factor),
                           clampLevel(qBlue(line[x]) * factor));
    }
    return result;
}

// The weights add up to 1, so white stays 255; pure red becomes 76.
QImage greyscaleImage(const QImage &image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    QImage grey(rgb.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *in = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        uchar *out = grey.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x)
            out[x] = uchar(
                clampLevel(0.299 * qRed(in[x]) + 0.587 * qGreen(in[x]) + 0.114 * qBlue(in[x])));
    }
    return grey;
}

}  // namespace photofixtures
