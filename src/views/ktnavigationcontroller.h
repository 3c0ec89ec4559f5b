#pragma once

#include <optional>

#include <QList>
#include <QPointer>

#include "views/ktviewcontroller.h"

class QVariantAnimation;
class KTTransitionView;

// Shows one child controller at a time from a stack, and slides between them: the main window's
// stages, the tips palette's pages.
//
// A switch calls the hooks of the controller that leaves and of the one that comes, each once:
// WillDisappear, WillAppear, then DidDisappear, DidAppear (animated: at the end of the slide;
// without animation the old view leaves between the two Will and Did pairs). The stack holds
// its final state as soon as a push or pop returns; only the views lag behind during a slide.
// A switch that arrives during a slide completes the running one first, so every hook still
// runs once and one view is left.
//
// The slide never animates live widgets: both views are grabbed once into pixmaps, and only the
// offset at which an overlay paints them moves.
//
// Ownership: the children are not owned (their owners keep them; a child that is destroyed
// leaves the stack). Their views are parented to the navigation view only while shown.
// Threads: GUI thread only.
class KTNavigationController : public KTViewController {
    Q_OBJECT
public:
    explicit KTNavigationController(QObject *parent = nullptr);
    // Pushes `root` without animation; a null root pushes nothing.
    explicit KTNavigationController(KTViewController *root, QObject *parent = nullptr);
    ~KTNavigationController() override;

    QList<KTViewController *> childViewControllers() const { return m_children; }
    int numberOfChildViewControllers() const { return int(m_children.size()); }
    // -1 when the controller is not in the stack.
    int indexOfChildViewController(const KTViewController *controller) const;
    bool containsChildViewController(const KTViewController *controller) const;
    bool isViewControllerInStack(const KTViewController *controller) const;

    // The last child (null when empty); the visible one is always the top.
    KTViewController *topViewController() const;
    KTViewController *visibleViewController() const { return topViewController(); }
    KTViewController *rootViewController() const;
    // The child below the top, the one a back button returns to; null with fewer than two.
    KTViewController *backViewController() const;

    // Nothing for null. REQUIRES: the controller is not in the stack.
    void pushViewController(KTViewController *controller, bool animated);
    // With at least two children, pops the top.
    void popViewControllerAnimated(bool animated);
    // Pops everything above the controller; nothing when it is not in the stack.
    void popToViewController(KTViewController *controller, bool animated);
    void popToRootViewControllerAnimated(bool animated);
    // Pops everything above `index`; nothing when `index` is out of range or already the top.
    void popToViewControllerAtIndex(int index, bool animated);
    // Pops back to the controller when it is in the stack, else pushes it.
    void showViewController(KTViewController *controller, bool animated);

    // The horizontal slide push and pop use: forward, the new screen comes in from the right;
    // backward, from the left. `from` may be null (nothing slides out).
    void animateMoveTransitionFromController(KTViewController *from, KTViewController *to,
                                             bool backward);
    // A cross-fade through black with the same hooks; the new picture starts fading in halfway
    // through the old one's fade, so it lasts one and a half times the slide. Push and pop do not
    // use it. `backward` has no effect.
    void animateFadeTransitionFromController(KTViewController *from, KTViewController *to,
                                             bool backward);

    bool isTransitioning() const { return m_transition.has_value(); }
    // Ends a running transition at once: the hooks of its end run and the new view is shown.
    void finishTransition();

    // The slide's length in milliseconds (400).
    int transitionDuration() const { return m_transitionDuration; }

    // For tests: a shorter slide, and the running animation (its current time can be set).
    void setTransitionDurationForTesting(int milliseconds) { m_transitionDuration = milliseconds; }
    QVariantAnimation *transitionAnimationForTesting() const { return m_animation; }

protected:
    // A plain view of 800 by 600 that keeps the child's view at its own size.
    QWidget *loadView() override;

private:
    enum class TransitionKind { Move, Fade };
    struct Transition {
        QPointer<KTViewController> from;
        QPointer<KTViewController> to;
        QPointer<KTTransitionView> overlay;
    };

    void addChild(KTViewController *controller);
    void removeChildAtIndex(int index);
    void prepareView(KTViewController *controller);
    void showView(KTViewController *controller);
    void hideView(KTViewController *controller);
    void switchWithoutAnimation(KTViewController *from, KTViewController *to);
    void startTransition(KTViewController *from, KTViewController *to, TransitionKind kind,
                         bool backward);

    QList<KTViewController *> m_children;
    QVariantAnimation *m_animation = nullptr;
    std::optional<Transition> m_transition;
    int m_transitionDuration = 400;
};
