#include "controls/ktwheelguard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace {

// Offers `wheel` to the parents of `widget`, nearest first, as the application does with a turn
// that a widget ignores, until one takes it; stops at the window.
void offerToParents(QWidget &widget, const QWheelEvent &wheel) {
    QPointF position = wheel.position();
    QWidget *current = &widget;
    while (!current->isWindow() && !current->testAttribute(Qt::WA_NoMousePropagation)) {
        position = current->mapToParent(position);
        current = current->parentWidget();
        if (!current) return;
        QWheelEvent offered(position, wheel.globalPosition(), wheel.pixelDelta(),
                            wheel.angleDelta(), wheel.buttons(), wheel.modifiers(), wheel.phase(),
                            wheel.inverted(), wheel.source(), wheel.pointingDevice());
        offered.setTimestamp(wheel.timestamp());
        QCoreApplication::sendEvent(current, &offered);
        if (offered.isAccepted()) return;
    }
}

}  // namespace

KTWheelGuard::KTWheelGuard(QObject *parent) : QObject(parent) {}

bool KTWheelGuard::guardsWidget(const QWidget &widget) {
    if (widget.property(kKTAcceptsWheelWithoutFocusProperty).toBool()) return false;
    if (qobject_cast<const QComboBox *>(&widget) || qobject_cast<const QAbstractSpinBox *>(&widget))
        return true;
    return qobject_cast<const QAbstractSlider *>(&widget) &&
           !qobject_cast<const QScrollBar *>(&widget);
}

bool KTWheelGuard::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if ((type != QEvent::Wheel && type != QEvent::Polish) || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *widget = static_cast<QWidget *>(watched);
    if (!guardsWidget(*widget)) return QObject::eventFilter(watched, event);
    if (type == QEvent::Polish) {
        // The application hands the focus to a wheel-focus widget before the wheel event
        // arrives, which would let the first turn change the value.
        if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
        return QObject::eventFilter(watched, event);
    }
    if (widget->hasFocus()) return QObject::eventFilter(watched, event);
    // Handed on here rather than ignored: the application passes an ignored turn to the parents
    // only when it came from the window system.
    offerToParents(*widget, *static_cast<QWheelEvent *>(event));
    event->accept();
    return true;
}

namespace ktcontrols {

void installWheelGuard(QApplication &application) {
    if (application.findChild<KTWheelGuard *>(QString(), Qt::FindDirectChildrenOnly)) return;
    application.installEventFilter(new KTWheelGuard(&application));
}

}  // namespace ktcontrols
