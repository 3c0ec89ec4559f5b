#pragma once

#include <mutex>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QWidget>

// The red, green and blue histograms of one picture as overlapping translucent step curves over
// a dashed grid. The pure black and pure white bins are left out, so a picture of flat white
// shows only the grid. The histograms and their curves are worked out once per picture, on first
// use, and only scaled when drawn.
//
// Threads: setImage() on the GUI thread; histograms() and histogramPaths() hold the view's lock,
// so one picture's histograms are computed once even if asked from two threads.
class KTHistogramView : public QWidget {
    Q_OBJECT

public:
    explicit KTHistogramView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    // Nothing for the picture already shown; otherwise replaces it, drops the histograms and
    // curves, and repaints.
    void setImage(const QImage &image);

    // Red, green and blue: 256 floats each, the share of the pixels with that value. Empty
    // without a picture.
    QList<QByteArray> histograms();
    // Recomputes the histograms of the picture; without a picture it keeps what it has.
    void reloadHistograms();

    // One closed step curve per channel in unit coordinates (x 0 to 1 over bins 1 to 254, y 0 to
    // 1 up to the highest of those bins over all channels). Empty when there are no histograms or
    // all those bins are empty.
    QList<QPainterPath> histogramPaths();
    void reloadHistogramPaths();

    // The grid's columns and rows for a view of `size`: a cell per 32 points, at least 2.
    static int gridColumnsForWidth(qreal width);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void reloadHistogramsLocked();
    void reloadHistogramPathsLocked();

    QImage m_image;  // GUI thread.
    std::mutex m_mutex;
    QList<QByteArray> m_histograms;        // Guarded by m_mutex.
    QList<QPainterPath> m_histogramPaths;  // Guarded by m_mutex.
    bool m_histogramsLoaded = false;       // Guarded by m_mutex.
    bool m_pathsLoaded = false;            // Guarded by m_mutex.
};
