#pragma once

#include <mutex>

#include <QImage>
#include <QPixmap>
#include <QWidget>

// One picture drawn into the view's bounds: scaled proportionally, centred and aligned to device
// pixels, optionally over a dark background (or, for a picture with transparency, over a
// checkerboard), with a drop shadow, a dark outline along the bounds and a thin light frame.
// Used by the large item views, the info panel and the comparison's progress sheet.
//
// Threads: image() and setImage() may be called from any thread (a worker hands over pictures as
// it makes them); the picture is kept under a lock and the repaint is queued to the GUI thread,
// where it is dropped if the view has gone by then. A caller that hands pictures over from a
// worker keeps the view alive until that worker is done with it. Everything else is GUI thread
// only.
class KTImageView : public QWidget {
    Q_OBJECT

public:
    // How the picture fills its area; the stored numbers are the ones callers pass around.
    enum ImageScaling : unsigned {
        ScaleProportionallyDown = 0,
        ScaleProportionallyUpOrDown = 3,
    };
    // Interpolation while the picture is drawn scaled: none keeps hard pixel edges.
    enum InterpolationQuality : int {
        InterpolationDefault = 0,
        InterpolationNone = 1,
        InterpolationLow = 2,
        InterpolationHigh = 3,
        InterpolationMedium = 4,
    };

    explicit KTImageView(QWidget *parent = nullptr);

    QImage image() const;
    // Nothing for the picture already shown (the same QImage data); otherwise replaces it and
    // repaints.
    void setImage(const QImage &image);

    // 3 (the default) scales up or down to fit, 0 only down; any other value fills the area.
    unsigned imageScaling() const { return m_imageScaling; }
    void setImageScaling(unsigned scaling);
    // Fills the whole bounds with grey 0.14.
    bool shouldDrawBackground() const { return m_shouldDrawBackground; }
    void setShouldDrawBackground(bool draw);
    // Strokes a dark outline along the bounds.
    bool shouldDrawBorder() const { return m_shouldDrawBorder; }
    void setShouldDrawBorder(bool draw);
    // A shadow under the picture, and room for it: the picture area loses 6 points each way.
    bool shouldDrawShadow() const { return m_shouldDrawShadow; }
    void setShouldDrawShadow(bool draw);
    // A thin light frame around the picture.
    bool shouldFrameImage() const { return m_shouldFrameImage; }
    void setShouldFrameImage(bool frame);
    // On by default.
    bool shouldAntialias() const { return m_shouldAntialias; }
    void setShouldAntialias(bool antialias);
    int interpolationQuality() const { return m_interpolationQuality; }
    void setInterpolationQuality(int quality);

    // The largest size the picture can take: the bounds, less 6 points each way with the shadow.
    QSizeF imageFitSize() const;
    // Where the picture is drawn, in the view's coordinates, every edge on a device pixel. The
    // whole picture area when there is no picture.
    QRectF imageRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Every drawing option is set through here, so a change shows at once and none waits for
    // some later repaint.
    template <typename T>
    void setDrawingOption(T &option, T value) {
        if (option == value) return;
        option = value;
        update();
    }
    // The picture's area inside the bounds: all of it, or what the shadow leaves.
    QRectF imageArea() const;
    void drawShadow(QPainter &painter, const QImage &image, const QRectF &rect);

    mutable std::mutex m_imageMutex;
    QImage m_image;  // Guarded by m_imageMutex.

    // GUI thread only from here on.
    QPixmap m_shadow;
    qint64 m_shadowImageKey = 0;
    QRectF m_shadowRect;
    unsigned m_imageScaling = ScaleProportionallyUpOrDown;
    int m_interpolationQuality = InterpolationDefault;
    bool m_shouldDrawBackground = false;
    bool m_shouldDrawBorder = false;
    bool m_shouldDrawShadow = false;
    bool m_shouldFrameImage = false;
    bool m_shouldAntialias = true;
};
