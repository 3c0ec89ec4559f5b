/*
 * Swaps the views of a stack of controllers inside one container widget, either directly or behind
 * an animated overlay. A push or pop first completes any running transition, then changes
 * m_children, parents the new view hidden in the container, and ends in switchWithoutAnimation()
 * or startTransition(). The latter hands pictures of both views to an overlay whose progress
 * m_animation drives, while m_transition remembers the two controllers and the overlay.
 * finishTransition() is the one place that clears m_transition, whether the animation ran out or a
 * new switch cut it short.
 */
#include "views/ktnavigationcontroller.h"

#include <utility>

#include <QEasingCurve>
#include <QLayout>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QWidget>

#include "views/kttransitionview_p.h"

namespace {

// Keeps every child widget at its own size. The children's views belong to their controllers:
// they are taken out before the widget's own destructor would delete them with it.
//
// Its smallest size is the largest of its views' smallest sizes, so that the window that holds
// it never squeezes a view's controls (a bar's buttons) below what they need to show whole.
class KTNavigationView final : public QWidget {
public:
    KTNavigationView() { resize(800, 600); }
    ~KTNavigationView() override {
        const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) {
            // The overlay has no controller that owns it, so it stays a child and goes with this
            // widget.
            if (!qobject_cast<KTTransitionView *>(child)) child->setParent(nullptr);
        }
    }

    // Hidden views count too, so a view that prepareView() has just parented raises the minimum
    // before it is shown. With views that need 300 by 200 and 250 by 400, the answer is 300 by
    // 400.
    QSize minimumSizeHint() const override {
        QSize size(0, 0);
        const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (const QWidget *child : children) {
            if (qobject_cast<const KTTransitionView *>(child)) continue;
            size = size.expandedTo(child->minimumSizeHint()).expandedTo(child->minimumSize());
        }
        return size;
    }

    // Takes up a change of the views' smallest sizes at once, so that a view about to be shown
    // is laid out at a size where it fits.
    void updateMinimumSize() {
        // updateGeometry() alone leaves the new size to a later event. Activating the window's
        // layout applies it now, so the callers can read container->rect() straight afterwards.
        // When this widget is itself the window, there is no layout around it to run.
        updateGeometry();
        if (QLayout *layout = window() != this ? window()->layout() : nullptr) layout->activate();
    }

protected:
    // Each direct child gets the full area, hidden views and the overlay included, so a resize
    // during a transition leaves none at the old size.
    void resizeEvent(QResizeEvent *event) override {
        const auto children = findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *child : children) child->setGeometry(QRect(QPoint(), event->size()));
    }

    bool event(QEvent *event) override {
        // A view's layout asks here when its smallest size may have changed: the views are not
        // in a layout of this widget, so the request goes on to the window's layout.
        if (event->type() == QEvent::LayoutRequest) updateGeometry();
        return QWidget::event(event);
    }
};

// A container of another class, as a subclass's loadView() could return, is left alone.
// KTNavigationView has no Q_OBJECT macro, so the test is a dynamic_cast rather than a
// qobject_cast.
void updateMinimumSize(QWidget *container) {
    if (auto *view = dynamic_cast<KTNavigationView *>(container)) view->updateMinimumSize();
}

// The curve is symmetrical, slow at both ends: half the time gives half the distance.
QEasingCurve easeInEaseOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

}  // namespace

// One animation serves both kinds of transition: it counts progress from 0 to 1, and
// startTransition() sets the curve and duration for each run. Values that arrive without a
// transition or after its overlay is gone are dropped.
KTNavigationController::KTNavigationController(QObject *parent)
    : KTViewController(parent), m_animation(new QVariantAnimation(this)) {
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (m_transition && m_transition->overlay)
            m_transition->overlay->setProgress(value.toDouble());
    });
    connect(m_animation, &QAbstractAnimation::finished, this,
            &KTNavigationController::finishTransition);
}

KTNavigationController::KTNavigationController(KTViewController *root, QObject *parent)
    : KTNavigationController(parent) {
    pushViewController(root, false);
}

// QObject's destructor would cut these connections only after m_children is destroyed; a child
// dying in between would run its handler on a dead list.
KTNavigationController::~KTNavigationController() {
    for (KTViewController *child : std::as_const(m_children))
        disconnect(child, nullptr, this, nullptr);
}

int KTNavigationController::indexOfChildViewController(const KTViewController *controller) const {
    return int(m_children.indexOf(controller));
}

bool KTNavigationController::containsChildViewController(const KTViewController *controller) const {
    return controller && m_children.contains(controller);
}

bool KTNavigationController::isViewControllerInStack(const KTViewController *controller) const {
    return containsChildViewController(controller);
}

KTViewController *KTNavigationController::topViewController() const {
    return m_children.isEmpty() ? nullptr : m_children.last();
}

KTViewController *KTNavigationController::rootViewController() const {
    return m_children.isEmpty() ? nullptr : m_children.first();
}

KTViewController *KTNavigationController::backViewController() const {
    return m_children.size() < 2 ? nullptr : m_children.at(m_children.size() - 2);
}

// The running transition is finished before the old top is read, so its closing hooks run against
// the stack they belong to. addChild() comes before prepareView(), so the controller already has
// its navigation controller when its view is first asked for.
void KTNavigationController::pushViewController(KTViewController *controller, bool animated) {
    if (!controller) return;
    Q_ASSERT(!containsChildViewController(controller));
    if (containsChildViewController(controller)) return;
    finishTransition();
    KTViewController *oldTop = topViewController();
    addChild(controller);
    prepareView(controller);
    if (animated) {
        animateMoveTransitionFromController(oldTop, controller, false);
    } else {
        switchWithoutAnimation(oldTop, controller);
    }
}

void KTNavigationController::popViewControllerAnimated(bool animated) {
    // With three children this asks for index 1, which leaves indexes 0 and 1 in the stack.
    if (m_children.size() >= 2) popToViewControllerAtIndex(int(m_children.size()) - 2, animated);
}

void KTNavigationController::popToViewController(KTViewController *controller, bool animated) {
    const int index = indexOfChildViewController(controller);
    if (index >= 0) popToViewControllerAtIndex(index, animated);
}

void KTNavigationController::popToRootViewControllerAnimated(bool animated) {
    if (m_children.size() > 1) popToViewControllerAtIndex(0, animated);
}

void KTNavigationController::popToViewControllerAtIndex(int index, bool animated) {
    if (index < 0 || index + 1 >= m_children.size()) return;
    finishTransition();
    // The old top leaves the stack here but lives on with its owner; the transition keeps a
    // guarded pointer to it until its last hook.
    KTViewController *oldTop = topViewController();
    // Removing from the end keeps the lower indexes valid: with four children and index 1,
    // children 3 and 2 go. Only the old and the new top get appearance hooks; children in between
    // leave without any. Their links to this controller are already cleared when the old top's
    // hooks run.
    for (int i = int(m_children.size()) - 1; i > index; --i) removeChildAtIndex(i);
    KTViewController *newTop = m_children.at(index);
    prepareView(newTop);
    if (animated) {
        animateMoveTransitionFromController(oldTop, newTop, true);
    } else {
        switchWithoutAnimation(oldTop, newTop);
    }
}

void KTNavigationController::showViewController(KTViewController *controller, bool animated) {
    if (isViewControllerInStack(controller)) {
        popToViewController(controller, animated);
    } else {
        pushViewController(controller, animated);
    }
}

// Changes only what is on screen: a direct caller finds the stack as it was.
void KTNavigationController::animateMoveTransitionFromController(KTViewController *from,
                                                                 KTViewController *to,
                                                                 bool backward) {
    startTransition(from, to, TransitionKind::Move, backward);
}

void KTNavigationController::animateFadeTransitionFromController(KTViewController *from,
                                                                 KTViewController *to,
                                                                 bool backward) {
    startTransition(from, to, TransitionKind::Fade, backward);
}

void KTNavigationController::finishTransition() {
    if (!m_transition) return;
    // m_transition is emptied before anything else runs, so a nested call, from a hook for
    // instance, returns at once and no hook runs twice.
    const Transition transition = *std::exchange(m_transition, std::nullopt);
    m_animation->stop();
    if (transition.overlay) {
        transition.overlay->hide();
        transition.overlay->deleteLater();
    }
    // Both controllers are guarded pointers tested just before use, because either may have been
    // destroyed during the animation, or the new one by the old one's last hook.
    if (transition.from) {
        hideView(transition.from);
        transition.from->ktViewDidDisappear(true);
    }
    if (transition.to) {
        showView(transition.to);
        transition.to->ktViewDidAppear(true);
    }
}

QWidget *KTNavigationController::loadView() { return new KTNavigationView; }

void KTNavigationController::addChild(KTViewController *controller) {
    m_children.append(controller);
    controller->setParentViewController(this);
    controller->setNavigationController(this);
    // When destroyed() arrives the controller is already partly torn down, so the handler uses the
    // pointer only as a value to look up and calls nothing on it.
    connect(controller, &QObject::destroyed, this,
            [this, controller] { m_children.removeAll(controller); });
}

void KTNavigationController::removeChildAtIndex(int index) {
    KTViewController *controller = m_children.takeAt(index);
    // Without this, a controller that is popped and pushed again would collect one more connection
    // each time.
    disconnect(controller, &QObject::destroyed, this, nullptr);
    controller->setParentViewController(nullptr);
    controller->setNavigationController(nullptr);
}

void KTNavigationController::prepareView(KTViewController *controller) {
    QWidget *container = view();
    QWidget *childView = controller->view();
    // Parented but hidden: the view is not on screen until the switch shows it, yet it can be
    // laid out and grabbed at the container's size.
    if (childView->parentWidget() != container) childView->setParent(container);
    childView->hide();
    // The view must be a child by now for its smallest size to count, and the container's
    // rectangle is read only afterwards because this call may enlarge it.
    updateMinimumSize(container);
    childView->setGeometry(container->rect());
}

// Repeats the sizing of prepareView(), since the old view has left by now and the container's
// minimum may have changed with it.
void KTNavigationController::showView(KTViewController *controller) {
    QWidget *container = view();
    QWidget *childView = controller->view();
    if (childView->parentWidget() != container) childView->setParent(container);
    updateMinimumSize(container);
    childView->setGeometry(container->rect());
    childView->show();
}

void KTNavigationController::hideView(KTViewController *controller) {
    // Asking for view() could load one just to hide it.
    if (!controller->isViewLoaded()) return;
    QWidget *childView = controller->view();
    // A view that has meanwhile been given another parent is left where it is. Taking the parent
    // away also hides the view and stops its smallest size from counting here.
    if (childView->parentWidget() == view()) {
        childView->setParent(nullptr);
        updateMinimumSize(view());
    }
}

void KTNavigationController::switchWithoutAnimation(KTViewController *from, KTViewController *to) {
    if (from) {
        from->ktViewWillDisappear(false);
        hideView(from);
        from->ktViewDidDisappear(false);
    }
    to->ktViewWillAppear(false);
    showView(to);
    to->ktViewDidAppear(false);
}

void KTNavigationController::startTransition(KTViewController *from, KTViewController *to,
                                             TransitionKind kind, bool backward) {
    if (!to) return;
    // Push and pop have done this already; a direct call of the animate methods has not.
    finishTransition();
    if (from) from->ktViewWillDisappear(true);
    to->ktViewWillAppear(true);

    QWidget *container = view();
    QWidget *toView = to->view();
    // The new view is still hidden and may never have been styled or laid out, so both are done
    // now for the picture to match what appears at the end.
    toView->ensurePolished();
    if (QLayout *layout = toView->layout()) layout->activate();

    QPixmap fromPicture;
    // Without an old controller the picture stays empty, but the container's rectangle still
    // supplies the distance the new view travels.
    QRect fromRect = container->rect();
    if (from) {
        QWidget *fromView = from->view();
        fromPicture = fromView->grab();
        fromRect = fromView->geometry();
    }
    const QPixmap toPicture = toView->grab();
    QRect toRect = toView->geometry();
    if (kind == TransitionKind::Move) {
        // In a container 800 wide the new picture starts at x = 800 going forward and at x = -800
        // going backward. A fade leaves it in place.
        toRect.translate(backward ? -toRect.width() : fromRect.width(), 0);
    }

    auto *overlay = new KTTransitionView(
        kind == TransitionKind::Move ? KTTransitionView::Mode::Slide : KTTransitionView::Mode::Fade,
        fromPicture, fromRect, toPicture, toRect, container);
    overlay->setGeometry(container->rect());
    overlay->raise();
    overlay->show();
    // Set before start(), because the animation's handlers read it and may run during that call.
    m_transition = Transition{from, to, overlay};

    if (kind == TransitionKind::Move) {
        m_animation->setEasingCurve(easeInEaseOut());
        m_animation->setDuration(m_transitionDuration);
    } else {
        // The fade eases each picture by itself; the clock runs straight.
        m_animation->setEasingCurve(QEasingCurve::Linear);
        // Multiplying first keeps the integer division exact for even durations: 400 gives 1200 /
        // 2 = 600.
        m_animation->setDuration(m_transitionDuration * 3 / 2);
    }
    m_animation->start();
}
