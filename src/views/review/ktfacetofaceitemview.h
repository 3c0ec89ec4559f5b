#pragma once

#include <memory>

#include <QColor>
#include <QLabel>
#include <QPointer>
#include <QSizeF>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QWidget>

#include "controls/ktstripebadgeview.h"
#include "controls/ktwhitespinningprogress.h"
#include "engine/ktresourcereceiver.h"
#include "views/review/kthistogramview.h"
#include "views/review/ktimageview.h"

class KTFaceToFaceItemView;
class KTImage;
class KTResourceManager;

// What the owner of an item view hears of its clicks. Not owned by the view; it outlives the
// view or is unset first.
class KTFaceToFaceItemViewDelegate {
public:
    virtual ~KTFaceToFaceItemViewDelegate() = default;
    virtual void faceToFaceItemViewDidClickLeftArrow(KTFaceToFaceItemView *view) = 0;
    virtual void faceToFaceItemViewDidClickRightArrow(KTFaceToFaceItemView *view) = 0;
    virtual void faceToFaceItemViewDidClickInImage(KTFaceToFaceItemView *view) = 0;
    // A press anywhere in the view outside the picture: the stripe, or the margin around it.
    virtual void faceToFaceItemViewDidClickInStripeBadge(KTFaceToFaceItemView *view) = 0;
};

// One item of a result group shown large: its picture scaled into the view with a shadow, the
// picture's histogram below it, a coloured band along the bottom of the picture that tells the
// item's state ("Click to Mark", "Click to Unmark", "Locked"), a spinner while the picture loads,
// left and right arrows while the pointer is over the picture, and a stripe in the bottom left
// corner that tells which side of a pair the item is on.
//
// The picture is asked of the resource manager at the pixel size the view can show on its
// screen, and never larger than the picture itself; only the answer to the pending request is
// taken, so an answer for an item shown earlier changes nothing. A resize counts as going on
// until the size has stayed put for 200 ms; meanwhile the old picture is scaled, and when it
// settles one request at the new size follows if the size changed.
//
// Ownership: the resource manager is not owned and outlives the view. Threads: GUI thread only.
class KTFaceToFaceItemView : public QWidget, public KTResourceReceiver {
    Q_OBJECT

public:
    // How long a size must stay unchanged for a resize to count as finished.
    static constexpr int kLiveResizeSettleMilliseconds = 200;

    explicit KTFaceToFaceItemView(KTResourceManager &manager, QWidget *parent = nullptr);
    ~KTFaceToFaceItemView() override;

    const std::shared_ptr<KTImage> &image() const { return m_image; }
    // Nothing for the item already shown; otherwise shows the new one's state and asks for its
    // picture with the spinner.
    void setImage(const std::shared_ptr<KTImage> &image);

    // The state band's text and colour from the item's marked and locked states; the owner calls
    // it after changing them.
    void updateItemState();

    // Drops the pending request and asks again for the item's picture at maxPixelSize(). An item
    // with nowhere to read a picture from shows its placeholder at once; no item clears the view.
    void reloadContentWithProgress(bool showProgress);

    // The longer side, in pixels, of the picture the view can show: its picture area in device
    // pixels, limited to the item's own size and shape. At least 1.
    quint32 maxPixelSize() const;
    // The same for a picture area of `fitSize` points, an item of `imageSize` (either side not
    // positive: unknown) and `ratio` device pixels per point.
    static quint32 maxPixelSizeFor(const QSizeF &fitSize, const QSizeF &imageSize, qreal ratio);
    quint32 requestedPixelSize() const { return m_requestedPixelSize; }
    QUuid requestUUID() const { return m_requestUUID; }

    KTFaceToFaceItemViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(KTFaceToFaceItemViewDelegate *delegate) { m_delegate = delegate; }
    // Whether the arrow on that side may appear while the pointer is over the picture.
    bool canMoveLeft() const { return m_canMoveLeft; }
    void setCanMoveLeft(bool canMove);
    bool canMoveRight() const { return m_canMoveRight; }
    void setCanMoveRight(bool canMove);
    QColor stripeColor() const;
    void setStripeColor(const QColor &color);

    // True from the first resize until the size settles.
    bool isInLiveResize() const { return m_liveResizeTimer.isActive(); }

    KTImageView *imageView() const { return m_imageView; }
    KTHistogramView *histogramView() const { return m_histogramView; }
    KTWhiteSpinningProgress *progress() const { return m_progress; }
    KTStripeBadgeView *stripeBadgeView() const { return m_stripeBadgeView; }
    QLabel *imageLabel() const { return m_imageLabel; }
    QToolButton *leftArrowButton() const { return m_leftArrowButton; }
    QToolButton *rightArrowButton() const { return m_rightArrowButton; }

    // Where the picture is drawn, in this view's coordinates.
    QRectF imageRect() const;

    // Room for the state band's longest text and for a picture above the histogram.
    QSize minimumSizeHint() const override;

    void receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    // The band's texts for a locked, a marked and a plain item.
    static QStringList stateTexts();
    void setupControls();
    void layoutSubviews();
    void layoutImageLabel();
    void imageLoaded(const QImage &image);
    QImage placeholderImage() const;
    void viewDidEndLiveResize();
    // Shows or hides the arrows and the pointing hand for the pointer at `position`.
    void updateHover(const QPointF &position);
    void updateHoverAtCursor();
    void mouseEntered();
    void mouseExited();
    void leftArrowButtonClicked();
    void rightArrowButtonClicked();

    KTResourceManager &m_manager;
    std::shared_ptr<KTImage> m_image;
    QUuid m_requestUUID;
    quint32 m_requestedPixelSize = 0;
    KTFaceToFaceItemViewDelegate *m_delegate = nullptr;
    bool m_canMoveLeft = false;
    bool m_canMoveRight = false;
    bool m_pointerInsideImage = false;
    QTimer m_liveResizeTimer;
    QPointer<QToolButton> m_leftArrowButton;
    QPointer<QToolButton> m_rightArrowButton;
    QPointer<QLabel> m_imageLabel;
    QPointer<KTImageView> m_imageView;
    QPointer<KTHistogramView> m_histogramView;
    QPointer<KTWhiteSpinningProgress> m_progress;
    QPointer<KTStripeBadgeView> m_stripeBadgeView;
};
