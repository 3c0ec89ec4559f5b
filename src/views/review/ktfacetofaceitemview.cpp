#include "views/review/ktfacetofaceitemview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCursor>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QToolButton>

#include "browser/ktcellgeometry.h"
#include "browser/ktthumbnailplaceholder.h"
#include "controls/ktstripebadgeview.h"
#include "controls/ktwhitespinningprogress.h"
#include "engine/ktresourcemanager.h"
#include "items/ktimage.h"
#include "views/review/kthistogramview.h"
#include "views/review/ktimageview.h"

namespace {

constexpr qreal kMargin = 8;
constexpr qreal kHistogramHeight = 64;
constexpr qreal kStripeSize = 24;
constexpr int kSpinnerSize = 32;
constexpr qreal kLabelHeight = 19;
// Room beside the band's text, and the least picture height the view keeps above the histogram
// (a few bands high, so that the picture still shows behind its band).
constexpr qreal kLabelPadding = 6;
constexpr qreal kMinimumPictureHeight = 4 * kLabelHeight;
constexpr qreal kArrowInset = 8;
constexpr int kArrowSize = 32;

// A white chevron on a dark translucent disc, pointing left or right.
QIcon arrowIcon(bool pointsLeft) {
    QPixmap pixmap(kArrowSize * 2, kArrowSize * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.5));
    painter.drawEllipse(QRectF(1, 1, kArrowSize - 2, kArrowSize - 2));
    QPainterPath chevron;
    const qreal tip = pointsLeft ? 12 : 20;
    const qreal back = pointsLeft ? 19 : 13;
    chevron.moveTo(back, 9);
    chevron.lineTo(tip, 16);
    chevron.lineTo(back, 23);
    painter.setPen(
        QPen(QColor::fromRgbF(1, 1, 1, 0.9), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(chevron);
    painter.end();
    return QIcon(pixmap);
}

QToolButton *makeArrowButton(QWidget *parent, bool pointsLeft) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setIcon(arrowIcon(pointsLeft));
    button->setIconSize(QSize(kArrowSize, kArrowSize));
    button->adjustSize();
    button->hide();
    return button;
}

}  // namespace

KTFaceToFaceItemView::KTFaceToFaceItemView(KTResourceManager &manager, QWidget *parent)
    : QWidget(parent), m_manager(manager) {
    setMouseTracking(true);
    m_liveResizeTimer.setSingleShot(true);
    m_liveResizeTimer.setInterval(kLiveResizeSettleMilliseconds);
    connect(&m_liveResizeTimer, &QTimer::timeout, this,
            &KTFaceToFaceItemView::viewDidEndLiveResize);

    m_imageView = new KTImageView(this);
    m_imageView->setShouldDrawShadow(true);
    m_imageView->setShouldDrawBackground(false);
    m_imageView->setImageScaling(KTImageView::ScaleProportionallyDown);
    m_imageView->setInterpolationQuality(KTImageView::InterpolationMedium);
    m_histogramView = new KTHistogramView(this);
    m_progress = new KTWhiteSpinningProgress(this);
    m_stripeBadgeView = new KTStripeBadgeView(this);
    // Presses and moves over the pictures are this view's to judge against the picture's
    // rectangle.
    for (QWidget *child :
         {static_cast<QWidget *>(m_imageView.data()),
          static_cast<QWidget *>(m_histogramView.data()), static_cast<QWidget *>(m_progress.data()),
          static_cast<QWidget *>(m_stripeBadgeView.data())})
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    setupControls();
    layoutSubviews();
}

KTFaceToFaceItemView::~KTFaceToFaceItemView() {
    if (!m_requestUUID.isNull()) m_manager.cancelRequestForUUID(m_requestUUID);
}

void KTFaceToFaceItemView::setupControls() {
    m_progress->setIndeterminate(true);
    m_progress->resize(kSpinnerSize, kSpinnerSize);
    m_progress->hide();

    m_imageLabel = new QLabel(this);
    m_imageLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_imageLabel->setAlignment(Qt::AlignCenter);
    m_imageLabel->setTextFormat(Qt::PlainText);
    m_imageLabel->setAutoFillBackground(true);
    QPalette palette = m_imageLabel->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgbF(0.9, 0.9, 0.9));
    m_imageLabel->setPalette(palette);
    m_imageLabel->hide();
    // Under the stripe, which may reach over the picture's corner.
    m_imageLabel->stackUnder(m_stripeBadgeView);

    m_leftArrowButton = makeArrowButton(this, true);
    m_rightArrowButton = makeArrowButton(this, false);
    connect(m_leftArrowButton, &QToolButton::clicked, this,
            &KTFaceToFaceItemView::leftArrowButtonClicked);
    connect(m_rightArrowButton, &QToolButton::clicked, this,
            &KTFaceToFaceItemView::rightArrowButtonClicked);
}

// --- Item and picture

void KTFaceToFaceItemView::setImage(const std::shared_ptr<KTImage> &image) {
    if (image == m_image) return;
    m_image = image;
    updateItemState();
    reloadContentWithProgress(true);
}

QStringList KTFaceToFaceItemView::stateTexts() {
    return {tr("Locked"), tr("Click to Unmark"), tr("Click to Mark")};
}

void KTFaceToFaceItemView::updateItemState() {
    if (!m_image) return;
    const QStringList texts = stateTexts();
    QString text;
    QColor background;
    // A lock outranks a mark: a locked item is never removed.
    if (m_image->isLocked()) {
        text = texts.at(0);
        background = QColor::fromHsvF(0, 0, 0.45, 0.8);
    } else if (m_image->isMarked()) {
        text = texts.at(1);
        background = QColor::fromHsvF(0, 0.5, 0.45, 0.8);
    } else {
        text = texts.at(2);
        background = QColor::fromHsvF(1.0 / 3.0, 0.5, 0.45, 0.8);
    }
    m_imageLabel->setText(text);
    QPalette palette = m_imageLabel->palette();
    palette.setColor(QPalette::Window, background);
    m_imageLabel->setPalette(palette);
    // Another text may need a wider band.
    layoutImageLabel();
}

void KTFaceToFaceItemView::reloadContentWithProgress(bool showProgress) {
    if (!m_requestUUID.isNull()) m_manager.cancelRequestForUUID(m_requestUUID);
    m_requestUUID = QUuid();
    if (!m_image) {
        imageLoaded(QImage());
        return;
    }
    m_requestedPixelSize = maxPixelSize();
    m_requestUUID = m_manager.requestThumbnailForBrowserItem(*m_image, m_requestedPixelSize, this);
    if (!m_requestUUID.isNull()) {
        if (showProgress) {
            m_progress->show();
            m_progress->startAnimation();
        }
        return;
    }
    imageLoaded(placeholderImage());
}

void KTFaceToFaceItemView::receiveThumbnail(const QImage &thumbnail, const QUuid &uuid) {
    if (uuid.isNull() || uuid != m_requestUUID) return;
    m_requestUUID = QUuid();
    imageLoaded(thumbnail.isNull() ? placeholderImage() : thumbnail);
}

QImage KTFaceToFaceItemView::placeholderImage() const {
    return ktbrowser::thumbnailPlaceholder(m_image ? m_image->mediaType()
                                                   : KTMediaType::NotDetermined);
}

void KTFaceToFaceItemView::imageLoaded(const QImage &image) {
    m_progress->stopAnimation();
    m_progress->hide();
    const bool hasImage = !image.isNull();
    m_imageLabel->setVisible(hasImage);
    m_imageView->setImage(image);
    m_histogramView->setImage(image);
    layoutImageLabel();
    // The arrows come back only where the pointer stands over the new picture.
    m_pointerInsideImage = false;
    if (hasImage)
        updateHoverAtCursor();
    else
        mouseExited();
}

quint32 KTFaceToFaceItemView::maxPixelSize() const {
    return maxPixelSizeFor(m_imageView->imageFitSize(),
                           m_image ? m_image->imageSizeRotated() : QSizeF(),
                           m_imageView->devicePixelRatioF());
}

quint32 KTFaceToFaceItemView::maxPixelSizeFor(const QSizeF &fitSize, const QSizeF &imageSize,
                                              qreal ratio) {
    qreal width = std::max(0.0, fitSize.width() * ratio);
    qreal height = std::max(0.0, fitSize.height() * ratio);
    const qreal imageWidth = imageSize.width() * ratio;
    const qreal imageHeight = imageSize.height() * ratio;
    if (imageWidth > 0 && imageHeight > 0) {
        width = std::min(width, imageWidth);
        height = std::min(height, imageHeight);
        if (width / imageWidth > height / imageHeight)
            width = imageWidth * height / imageHeight;
        else
            height = imageHeight * width / imageWidth;
    }
    const qreal longer = std::round(std::max(width, height));
    // A view not laid out yet has no area; 0 would ask the service for the whole picture.
    if (!std::isfinite(longer) || longer < 1) return 1;
    return quint32(std::min(longer, qreal(std::numeric_limits<quint32>::max())));
}

// --- Layout

QRectF KTFaceToFaceItemView::imageRect() const {
    return m_imageView->imageRect().translated(m_imageView->pos());
}

void KTFaceToFaceItemView::layoutSubviews() {
    const qreal width = this->width();
    const qreal height = this->height();
    const qreal imageHeight = std::max(0.0, height - 3 * kMargin - kHistogramHeight);
    m_imageView->setGeometry(
        QRectF(kMargin, kMargin, std::max(0.0, width - 2 * kMargin), imageHeight).toRect());
    m_histogramView->setGeometry(QRectF(kStripeSize + kMargin, 2 * kMargin + imageHeight,
                                        std::max(0.0, width - 2 * (kStripeSize + kMargin)),
                                        std::min(kHistogramHeight, height))
                                     .toRect());
    m_stripeBadgeView->setGeometry(
        QRectF(0, height - kStripeSize, kStripeSize, kStripeSize).toRect());
    const QRect imageArea = m_imageView->geometry();
    m_progress->move(imageArea.center() - QPoint(kSpinnerSize / 2, kSpinnerSize / 2));
    layoutImageLabel();
}

QSize KTFaceToFaceItemView::minimumSizeHint() const {
    // The band's longest text whole across the picture area, and a picture above the histogram
    // with room for its band.
    const QFontMetricsF metrics(m_imageLabel->font());
    qreal textWidth = 0;
    for (const QString &text : stateTexts())
        textWidth = std::max(textWidth, metrics.horizontalAdvance(text));
    return QSizeF(std::ceil(textWidth) + 2 * kLabelPadding + 2 * kMargin,
                  3 * kMargin + kHistogramHeight + kMinimumPictureHeight)
        .toSize();
}

void KTFaceToFaceItemView::layoutImageLabel() {
    const QRectF rect = imageRect();
    // Along the picture's bottom edge, as wide as the picture; over a picture narrower than the
    // text (a tall one) the band reaches beyond its sides, centred on it and kept in the view,
    // so that the text is never cut.
    const QFontMetricsF metrics(m_imageLabel->font());
    const qreal textWidth =
        std::ceil(metrics.horizontalAdvance(m_imageLabel->text())) + 2 * kLabelPadding;
    QRectF band(rect.left(), rect.bottom() - kLabelHeight, rect.width(), kLabelHeight);
    if (band.width() < textWidth) {
        const qreal width = std::min(textWidth, qreal(this->width()));
        band.moveLeft(
            std::clamp(rect.center().x() - width / 2, 0.0, std::max(0.0, this->width() - width)));
        band.setWidth(width);
    }
    m_imageLabel->setGeometry(band.toRect());
    const QSize left = m_leftArrowButton->size();
    const QSize right = m_rightArrowButton->size();
    const qreal middle = rect.top() + rect.height() / 2;
    m_leftArrowButton->move(int(std::ceil(rect.left() + kArrowInset)),
                            int(std::ceil(middle - left.height() / 2.0)));
    m_rightArrowButton->move(int(std::ceil(rect.right() - right.width() - kArrowInset)),
                             int(std::ceil(middle - right.height() / 2.0)));
}

void KTFaceToFaceItemView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutSubviews();
    // Every resize restarts the wait; the picture is asked for again once it has settled.
    m_liveResizeTimer.start();
}

void KTFaceToFaceItemView::viewDidEndLiveResize() {
    layoutImageLabel();
    updateHoverAtCursor();
    if (m_image && maxPixelSize() != m_requestedPixelSize) reloadContentWithProgress(false);
}

// --- Pointer

void KTFaceToFaceItemView::updateHoverAtCursor() { updateHover(mapFromGlobal(QCursor::pos())); }

void KTFaceToFaceItemView::updateHover(const QPointF &position) {
    const bool inside =
        !m_imageView->image().isNull() && ktbrowser::pointInRect(position, imageRect());
    if (inside)
        mouseEntered();
    else
        mouseExited();
    if (inside)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void KTFaceToFaceItemView::mouseEntered() {
    m_pointerInsideImage = true;
    m_leftArrowButton->setVisible(m_canMoveLeft);
    m_rightArrowButton->setVisible(m_canMoveRight);
}

void KTFaceToFaceItemView::mouseExited() {
    m_pointerInsideImage = false;
    m_leftArrowButton->hide();
    m_rightArrowButton->hide();
}

void KTFaceToFaceItemView::setCanMoveLeft(bool canMove) {
    m_canMoveLeft = canMove;
    if (m_pointerInsideImage) m_leftArrowButton->setVisible(canMove);
    if (!canMove) m_leftArrowButton->hide();
}

void KTFaceToFaceItemView::setCanMoveRight(bool canMove) {
    m_canMoveRight = canMove;
    if (m_pointerInsideImage) m_rightArrowButton->setVisible(canMove);
    if (!canMove) m_rightArrowButton->hide();
}

QColor KTFaceToFaceItemView::stripeColor() const { return m_stripeBadgeView->stripeColor(); }

void KTFaceToFaceItemView::setStripeColor(const QColor &color) {
    m_stripeBadgeView->setStripeColor(color);
}

void KTFaceToFaceItemView::mouseMoveEvent(QMouseEvent *event) {
    updateHover(event->position());
    QWidget::mouseMoveEvent(event);
}

void KTFaceToFaceItemView::leaveEvent(QEvent *event) {
    mouseExited();
    unsetCursor();
    QWidget::leaveEvent(event);
}

void KTFaceToFaceItemView::mousePressEvent(QMouseEvent *event) {
    if (!m_delegate || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    if (ktbrowser::pointInRect(event->position(), imageRect()))
        m_delegate->faceToFaceItemViewDidClickInImage(this);
    else
        m_delegate->faceToFaceItemViewDidClickInStripeBadge(this);
}

void KTFaceToFaceItemView::leftArrowButtonClicked() {
    if (m_delegate) m_delegate->faceToFaceItemViewDidClickLeftArrow(this);
}

void KTFaceToFaceItemView::rightArrowButtonClicked() {
    if (m_delegate) m_delegate->faceToFaceItemViewDidClickRightArrow(this);
}
