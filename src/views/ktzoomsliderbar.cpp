/*
 * Binds a horizontal slider, flanked by a small and a large picture button, to the zoom of one
 * stage. A slider move travels from valueChanged to the stage's setZoomValue(), while the picture
 * buttons send the stage a command instead. In the other direction updateFromStage() copies the
 * stage's enabled state, range and value into the widgets, with the slider's signals blocked so
 * that the two directions cannot feed each other. Zoom is a fraction on the stage and a whole
 * number on the slider, converted by kPositionsPerUnit.
 */
#include "views/ktzoomsliderbar.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QSignalBlocker>
#include <QToolButton>

#include "controls/ktslider.h"
#include "controls/ktstyle.h"
#include "controls/ktwheelguard.h"
#include "views/ktstagecontrollerbase.h"

namespace {

// A framed landscape of `side` pixels: the small and the large picture at the slider's ends.
QIcon pictureIcon(int side, qreal devicePixelRatio) {
    // Sized in device pixels but drawn in logical ones: side 10 at ratio 2 gives a pixmap of 20 by
    // 20, and the painter below still works in 10 units.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor white(230, 230, 230);
    const qreal height = side * 0.75;
    // The half-unit inset keeps the one-unit outline inside the pixmap. For side 16 the height is
    // 12, so the frame starts at (0.5, 2.5) and measures 15 by 11.
    const QRectF frame(0.5, (side - height) / 2 + 0.5, side - 1, height - 1);
    painter.setPen(QPen(white, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    // A hill inside the frame.
    QPolygonF hill;
    hill << QPointF(frame.left() + 1, frame.bottom() - 1)
         << QPointF(frame.left() + frame.width() * 0.4, frame.top() + frame.height() * 0.4)
         << QPointF(frame.left() + frame.width() * 0.65, frame.top() + frame.height() * 0.65)
         << QPointF(frame.left() + frame.width() * 0.8, frame.top() + frame.height() * 0.5)
         << QPointF(frame.right() - 1, frame.bottom() - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(white);
    painter.drawPolygon(hill);
    return QIcon(pixmap);
}

QToolButton *pictureButton(int side, const QString &toolTip, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(side, side));
    button->setIcon(pictureIcon(side, parent->devicePixelRatioF()));
    button->setToolTip(toolTip);
    return button;
}

}  // namespace

KTZoomSliderBar::KTZoomSliderBar(KTStageControllerBase &stage, QWidget *parent)
    : QWidget(parent), m_stage(&stage) {
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_smallPictureButton = pictureButton(10, tr("Smallest thumbnails"), this);
    m_largePictureButton = pictureButton(16, tr("Largest thumbnails"), this);
    m_slider = new KTSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("zoomSlider"));
    m_slider->setToolTip(tr("Thumbnail size"));
    // The keys stay with the browser: Ctrl+plus and Ctrl+minus zoom there.
    m_slider->setFocusPolicy(Qt::NoFocus);
    // Never focused, and outside any scrolled area: the wheel over it can only mean zooming.
    m_slider->setProperty(kKTAcceptsWheelWithoutFocusProperty, true);
    m_slider->setMinimumWidth(70);
    m_slider->setMaximumWidth(100);
    KTStyle::setVariant(*m_slider, QStringLiteral("zoom"));
    layout->addWidget(m_smallPictureButton);
    layout->addWidget(m_slider);
    layout->addWidget(m_largePictureButton);

    connect(m_smallPictureButton, &QToolButton::clicked, this, [this] {
        // m_stage is a QPointer, so it turns null when the stage is destroyed and a late click
        // does nothing. The button goes along as the sender of the command.
        if (m_stage) m_stage->performCommand("zoomSliderMin:", m_smallPictureButton);
    });
    connect(m_largePictureButton, &QToolButton::clicked, this, [this] {
        if (m_stage) m_stage->performCommand("zoomSliderMax:", m_largePictureButton);
    });
    connect(m_slider, &QSlider::valueChanged, this, [this](int position) {
        // Only changes made on the slider itself arrive here, as updateFromStage() blocks this
        // signal. Position 250 becomes zoom 0.25.
        if (m_stage && m_stage->isZoomEnabled())
            m_stage->setZoomValue(double(position) / kPositionsPerUnit);
    });
    connect(&stage, &KTStageControllerBase::zoomValueChanged, this,
            &KTZoomSliderBar::updateFromStage);
    updateFromStage();
}

void KTZoomSliderBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    updateFromStage();
}

void KTZoomSliderBar::updateFromStage() {
    const bool enabled = m_stage && m_stage->isZoomEnabled();
    // An explicit hide outlasts the parent being shown again, so once the zoom is enabled it takes
    // another call of this method to bring the bar back.
    setVisible(enabled);
    if (!enabled) return;
    // Following the stage never writes back: a stored zoom outside the range stays as it is
    // while the slider stands at its end.
    const QSignalBlocker blocker(m_slider);
    // The range has to be set before the value, because setValue() clamps to the current range:
    // with an old maximum of 1000, a zoom of 1.5 would end at 1000 instead of 1500.
    m_slider->setRange(int(std::lround(m_stage->zoomMin() * kPositionsPerUnit)),
                       int(std::lround(m_stage->zoomMax() * kPositionsPerUnit)));
    // A tenth of the range, but at least 1: a range of 5 positions would otherwise divide down to
    // a page step of 0.
    m_slider->setPageStep(std::max(1, (m_slider->maximum() - m_slider->minimum()) / 10));
    m_slider->setValue(int(std::lround(m_stage->zoomValue() * kPositionsPerUnit)));
}
