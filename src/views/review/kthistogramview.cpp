/*
 * Turns a picture into step curves and paints them beneath a grid. Painting pulls the data
 * through: paintEvent() asks for the curves, which are built from the histograms, which are
 * computed from the picture, and a stage whose loaded flag is already up is not run again.
 * setImage() lowers both flags, so the next paint starts over. The methods ending in Locked expect
 * the mutex to be held already, because a std::mutex must not be locked twice by one thread.
 */
#include "views/review/kthistogramview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QPainter>

#include "engine/ktresourcemanager.h"

namespace {

constexpr int kBinCount = 256;
// Bins 0 and 255 (pure black and pure white) are left out of the curves and their peak.
constexpr int kFirstBin = 1;
constexpr int kLastBin = 254;

// Copied with memcpy because a byte array promises no alignment for float. The caller must have
// checked the length with isWholeHistogram().
float binValue(const QByteArray &histogram, int bin) {
    float value = 0;
    std::memcpy(&value, histogram.constData() + bin * sizeof(float), sizeof(float));
    return value;
}

bool isWholeHistogram(const QByteArray &histogram) {
    return histogram.size() >= qsizetype(kBinCount * sizeof(float));
}

QColor gridColor() { return QColor::fromRgbF(1, 1, 1, 0.17f); }

}  // namespace

KTHistogramView::KTHistogramView(QWidget *parent) : QWidget(parent) {}

void KTHistogramView::setImage(const QImage &image) {
    if (m_image.cacheKey() == image.cacheKey()) return;
    m_image = image;
    {
        std::scoped_lock lock(m_mutex);
        m_histograms.clear();
        m_histogramPaths.clear();
        m_histogramsLoaded = false;
        m_pathsLoaded = false;
    }
    update();
}

QList<QByteArray> KTHistogramView::histograms() {
    std::scoped_lock lock(m_mutex);
    if (!m_histogramsLoaded) reloadHistogramsLocked();
    return m_histograms;
}

void KTHistogramView::reloadHistograms() {
    std::scoped_lock lock(m_mutex);
    reloadHistogramsLocked();
}

void KTHistogramView::reloadHistogramsLocked() {
    // Raised even without a picture, so the empty result stands until setImage() lowers the flag.
    m_histogramsLoaded = true;
    if (m_image.isNull()) return;
    m_histograms = KTResourceManager::newRGBHistogramsFromImage(m_image);
}

QList<QPainterPath> KTHistogramView::histogramPaths() {
    std::scoped_lock lock(m_mutex);
    if (!m_pathsLoaded) reloadHistogramPathsLocked();
    return m_histogramPaths;
}

void KTHistogramView::reloadHistogramPaths() {
    std::scoped_lock lock(m_mutex);
    reloadHistogramPathsLocked();
}

void KTHistogramView::reloadHistogramPathsLocked() {
    if (!m_histogramsLoaded) reloadHistogramsLocked();
    m_pathsLoaded = true;
    // Cleared before the checks below, so that an early return leaves no curves instead of old
    // ones.
    m_histogramPaths.clear();
    // One peak for all channels keeps their heights comparable: with peaks of 0.02 in red and 0.04
    // in blue, red reaches 0.5 and blue 1.
    float peak = 0;
    for (const QByteArray &histogram : std::as_const(m_histograms)) {
        if (!isWholeHistogram(histogram)) return;
        for (int bin = kFirstBin; bin <= kLastBin; ++bin)
            peak = std::max(peak, binValue(histogram, bin));
    }
    if (!(peak > 0)) return;
    constexpr qreal kSpan = kLastBin;
    for (const QByteArray &histogram : std::as_const(m_histograms)) {
        QPainterPath path(QPointF(0, 0));
        for (int bin = kFirstBin; bin <= kLastBin; ++bin) {
            // Two points per bin draw its flat top. Bin 1 spans x from 0 to 1/254, and bin 254
            // ends at exactly 1, where the path drops to the base line.
            const qreal value = binValue(histogram, bin) / peak;
            path.lineTo((bin - 1) / kSpan, value);
            path.lineTo(bin / kSpan, value);
        }
        path.lineTo(1, 0);
        path.closeSubpath();
        m_histogramPaths.append(path);
    }
}

int KTHistogramView::gridColumnsForWidth(qreal width) {
    // Rounded down: 200 points give 6 cells, while 20 points give 0, which is raised to 2.
    const int cells = int(width / 32);
    return cells > 2 ? cells : 2;
}

void KTHistogramView::paintEvent(QPaintEvent *) {
    const QList<QPainterPath> paths = histogramPaths();
    const qreal width = this->width();
    const qreal height = this->height();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The curves rise from the bottom edge: unit y grows upwards, the widget's y downwards.
    static const QColor kChannelColors[] = {QColor::fromRgbF(1, 0, 0, 0.5f),
                                            QColor::fromRgbF(0, 1, 0, 0.5f),
                                            QColor::fromRgbF(0, 0, 1, 0.5f)};
    // Scales first, then moves: (0, 0) lands on (1, height - 1) and (1, 1) on (width - 1, 1),
    // inside the outline.
    const QTransform toInner =
        QTransform::fromScale(width - 2, -(height - 2)) * QTransform::fromTranslate(1, height - 1);
    for (int channel = 0; channel < std::min<qsizetype>(paths.size(), 3); ++channel)
        painter.fillPath(toInner.map(paths[channel]), kChannelColors[channel]);

    // Lines at half points, so that each covers one pixel row or column.
    QPen dashed(gridColor(), 1);
    dashed.setDashPattern({2, 2});
    painter.setPen(dashed);
    const int columns = gridColumnsForWidth(width);
    const int rows = gridColumnsForWidth(height);
    for (int k = 1; k < columns; ++k) {
        // At width 100 there are 3 columns, and the first line falls at ceil(33.3) - 0.5 = 33.5.
        const qreal x = std::ceil(k * width / columns) - 0.5;
        painter.drawLine(QPointF(x, 1), QPointF(x, height - 1));
    }
    for (int k = 1; k < rows; ++k) {
        // Counted from the bottom edge, as the curves are.
        const qreal y = height - (std::ceil(k * height / rows) - 0.5);
        painter.drawLine(QPointF(1, y), QPointF(width - 1, y));
    }
    painter.setPen(QPen(gridColor(), 1));
    painter.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
}
