/*
 * Places one picture in the widget and paints it in layers. A paint takes the picture under the
 * lock, works out its rectangle with imageRect(), then draws background, shadow, checkerboard,
 * picture and lines in that order, each layer covering the one before. The shadow is blurred in
 * software and cached as a pixmap, since doing that on every paint would be slow. Only the picture
 * is shared between threads; the options and the shadow cache have no lock.
 */
#include "views/review/ktimageview.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <QPainter>
#include <QThread>

namespace {

// Room the shadow takes from the picture area: 3 points at the sides, 1 above, 5 below (it falls
// 2 points down and spreads 3).
constexpr qreal kShadowInset = 6;
constexpr qreal kShadowLeft = 3;
constexpr qreal kShadowTop = 1;
constexpr qreal kShadowOffset = 2;
constexpr qreal kShadowBlur = 3;
constexpr qreal kShadowOpacity = 0.33;

// Rounds a coordinate in points to the nearest device pixel: at ratio 2, 10.3 becomes 21 pixels,
// which is 10.5 points.
qreal alignedToPixels(qreal value, qreal ratio) { return std::round(value * ratio) / ratio; }

// The checkerboard behind transparent pictures; made once and kept.
const QImage &chessboard() {
    static const QImage board = [] {
        constexpr int kSquare = 8;
        QImage image(2 * kSquare, 2 * kSquare, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        const QColor grey = QColor::fromRgbF(0.8f, 0.8f, 0.8f);
        // Grey in two opposite corners of a 16 by 16 tile, so that repeating it gives an unbroken
        // checkerboard.
        painter.fillRect(kSquare, 0, kSquare, kSquare, grey);
        painter.fillRect(0, kSquare, kSquare, kSquare, grey);
        return image;
    }();
    return board;
}

// One pass of a box blur of `radius` pixels along rows (step 1) or columns (step width).
void boxBlur(std::vector<float> &values, int width, int height, int radius, bool alongRows) {
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const int step = alongRows ? 1 : width;
    // Each line is copied first, because the results overwrite the values the window still has to
    // read.
    std::vector<float> line(length);
    const float scale = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        float *start = values.data() + (alongRows ? l * width : l);
        for (int i = 0; i < length; ++i) line[i] = start[i * step];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[i] : 0;
        for (int i = 0; i < length; ++i) {
            start[i * step] = sum * scale;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0) sum -= line[leaving];
            if (entering < length) sum += line[entering];
        }
    }
}

}  // namespace

KTImageView::KTImageView(QWidget *parent) : QWidget(parent) {}

QImage KTImageView::image() const {
    std::scoped_lock lock(m_imageMutex);
    return m_image;
}

void KTImageView::setImage(const QImage &image) {
    // Declared outside the locked block, so the old picture's memory, if this was its last user,
    // is released after the lock and does not hold up other threads.
    QImage previous;
    {
        std::scoped_lock lock(m_imageMutex);
        if (m_image.cacheKey() == image.cacheKey()) return;
        previous = std::exchange(m_image, image);
    }
    // Widgets are repainted on the GUI thread only; a worker's picture waits for the event loop.
    if (QThread::currentThread() == thread())
        update();
    else
        QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::QueuedConnection);
}

void KTImageView::setImageScaling(unsigned scaling) { setDrawingOption(m_imageScaling, scaling); }

void KTImageView::setShouldDrawBackground(bool draw) {
    setDrawingOption(m_shouldDrawBackground, draw);
}

void KTImageView::setShouldDrawBorder(bool draw) { setDrawingOption(m_shouldDrawBorder, draw); }

void KTImageView::setShouldDrawShadow(bool draw) { setDrawingOption(m_shouldDrawShadow, draw); }

void KTImageView::setShouldFrameImage(bool frame) { setDrawingOption(m_shouldFrameImage, frame); }

void KTImageView::setShouldAntialias(bool antialias) {
    setDrawingOption(m_shouldAntialias, antialias);
}

void KTImageView::setInterpolationQuality(int quality) {
    setDrawingOption(m_interpolationQuality, quality);
}

QSizeF KTImageView::imageFitSize() const { return imageArea().size(); }

QRectF KTImageView::imageArea() const {
    const QRectF bounds(QPointF(0, 0), QSizeF(size()));
    if (!m_shouldDrawShadow) return bounds;
    return QRectF(kShadowLeft, kShadowTop, bounds.width() - kShadowInset,
                  bounds.height() - kShadowInset);
}

QRectF KTImageView::imageRect() const {
    const QRectF area = imageArea();
    QRectF rect = area;
    const QSizeF imageSize = image().size();
    // Guards the divisions below: an empty picture leaves the rectangle as the whole area.
    const bool hasSize = imageSize.width() > 0 && imageSize.height() > 0;
    const bool fits = imageSize.width() <= area.width() && imageSize.height() <= area.height();
    if (hasSize && (m_imageScaling == ScaleProportionallyUpOrDown ||
                    m_imageScaling == ScaleProportionallyDown)) {
        // A picture that already fits keeps its size, one image pixel counting as one point.
        if (m_imageScaling == ScaleProportionallyDown && fits) {
            rect.setSize(imageSize);
        } else if (area.width() < imageSize.width() / imageSize.height() * area.height()) {
            rect.setHeight(area.width() * imageSize.height() / imageSize.width());
        } else {
            rect.setWidth(area.height() * imageSize.width() / imageSize.height());
        }
        rect.moveCenter(area.center());
    }
    const qreal ratio = devicePixelRatioF();
    // The edges are rounded one by one, not the position and size, so that the right and bottom
    // edges also fall on device pixels.
    const qreal left = alignedToPixels(rect.left(), ratio);
    const qreal top = alignedToPixels(rect.top(), ratio);
    return QRectF(QPointF(left, top), QPointF(alignedToPixels(rect.right(), ratio),
                                              alignedToPixels(rect.bottom(), ratio)));
}

void KTImageView::drawShadow(QPainter &painter, const QImage &image, const QRectF &rect) {
    // The shadow follows the picture's own transparency only where nothing opaque is drawn
    // under it first; the shape is kept until the picture or its place changes.
    const bool followsAlpha = m_shouldDrawBackground && image.hasAlphaChannel();
    // Key 0 stands for a plain rectangular shadow, which different pictures of the same size can
    // share.
    const qint64 key = followsAlpha ? image.cacheKey() : 0;
    const qreal ratio = devicePixelRatioF();
    // Only the size of the rectangle is compared, because a picture that merely moved can use the
    // same pixmap at its new place.
    if (m_shadow.isNull() || key != m_shadowImageKey || rect.size() != m_shadowRect.size() ||
        m_shadow.devicePixelRatio() != ratio) {
        // Transparent room on each side for the blur to spread into. At ratio 2 the pad is 6
        // pixels, so a 100 by 50 point picture gets a mask of 212 by 112.
        const int pad = int(std::ceil(kShadowBlur * ratio));
        const int width = int(std::round(rect.width() * ratio)) + 2 * pad;
        const int height = int(std::round(rect.height() * ratio)) + 2 * pad;
        QImage mask(width, height, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        {
            // Ends with this block, so that painting on the mask is finished before its pixels are
            // read.
            QPainter maskPainter(&mask);
            const QRect inner(pad, pad, width - 2 * pad, height - 2 * pad);
            if (followsAlpha)
                maskPainter.drawImage(inner, image);
            else
                maskPainter.fillRect(inner, Qt::black);
        }
        std::vector<float> alpha(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int x = 0; x < width; ++x) alpha[size_t(y) * width + x] = float(qAlpha(row[x]));
        }
        // Three box passes come close to the soft edge of a Gaussian blur.
        const int radius = std::max(1, int(std::round(kShadowBlur * ratio / 3)));
        for (int pass = 0; pass < 3; ++pass) {
            boxBlur(alpha, width, height, radius, true);
            boxBlur(alpha, width, height, radius, false);
        }
        for (int y = 0; y < height; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(mask.scanLine(y));
            for (int x = 0; x < width; ++x) {
                // Full coverage of 255 becomes 84. The colour is black, so the premultiplied
                // format needs no further scaling.
                const int a = int(std::round(alpha[size_t(y) * width + x] * kShadowOpacity));
                row[x] = qRgba(0, 0, 0, std::clamp(a, 0, 255));
            }
        }
        // Lets the pixmap be drawn in points: 212 pixels at ratio 2 cover 106 points.
        mask.setDevicePixelRatio(ratio);
        m_shadow = QPixmap::fromImage(std::move(mask));
        m_shadowImageKey = key;
        m_shadowRect = rect;
    }
    // The pad in points, here taken off the position again. At ratio 2 it is 3, so the pixmap
    // starts 3 points left of the picture and 1 above it, just the room imageArea() leaves.
    const qreal pad = std::ceil(kShadowBlur * ratio) / ratio;
    painter.drawPixmap(rect.topLeft() + QPointF(-pad, kShadowOffset - pad), m_shadow);
}

void KTImageView::paintEvent(QPaintEvent *) {
    const QImage picture = image();
    const QRectF pictureRect = imageRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, m_shouldAntialias);
    // Only InterpolationNone makes a difference here; the other qualities are all drawn smoothly.
    painter.setRenderHint(QPainter::SmoothPixmapTransform,
                          m_interpolationQuality != InterpolationNone);

    if (m_shouldDrawBackground) painter.fillRect(rect(), QColor::fromRgbF(0.14f, 0.14f, 0.14f));
    if (m_shouldDrawShadow && !picture.isNull()) drawShadow(painter, picture, pictureRect);
    if (!m_shouldDrawBackground && picture.hasAlphaChannel()) {
        QBrush board(chessboard());
        // Ties the pattern to the picture's corner. Otherwise it would start at the widget's
        // corner and shift against the picture when the view is resized.
        board.setTransform(QTransform::fromTranslate(pictureRect.left(), pictureRect.top()));
        painter.fillRect(pictureRect, board);
    }
    if (!picture.isNull()) painter.drawImage(pictureRect, picture);

    painter.setBrush(Qt::NoBrush);
    if (m_shouldDrawBorder) {
        painter.setPen(QPen(QColor::fromRgbF(0.15f, 0.15f, 0.15f), 1));
        // A one-point pen is centred on its path, so half a point inwards puts the whole stroke
        // inside the bounds.
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    if (m_shouldFrameImage) {
        painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.17f), 1));
        painter.drawRect(pictureRect.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}
