/*
 * Drives a navigation controller through pushes, pops, slides and fades, and checks the order in
 * which its child controllers are told that their views come and go. Recording controllers write
 * each hook to one shared log, which the tests clear before the step of interest and then compare
 * as a whole, so a missing, repeated or misplaced hook shows at once. Without animation the old
 * view finishes leaving before the new one starts to appear; with animation both are announced
 * first and the closing hooks wait for the end. Ownership is tested as well: controllers may die
 * before the navigation controller or outlive it.
 */
#include "views/ktnavigationcontroller.h"

#include <memory>

#include <QImage>
#include <QSignalSpy>
#include <QStringList>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include "views/kttransitionview_p.h"

namespace {

// Writes every hook it receives to a shared log as "name hook animated", plus whether it still
// had its navigation controller when it lost its view.
class RecordingController : public KTViewController {
public:
    // The log is kept by reference and shared between controllers, so it has to be declared before
    // them and outlive them.
    RecordingController(QString name, QStringList &log, QColor colour = Qt::gray)
        : m_name(std::move(name)), m_log(log), m_colour(colour) {}

    QString displayName() const override { return m_name; }
    void ktViewWillAppear(bool animated) override { record("WillAppear", animated); }
    void ktViewDidAppear(bool animated) override { record("DidAppear", animated); }
    void ktViewWillDisappear(bool animated) override { record("WillDisappear", animated); }
    // Whether the link is still there is read at the moment of the call. A popped controller is
    // therefore logged as "(unlinked)", while one that is merely covered by a push is not.
    void ktViewDidDisappear(bool animated) override {
        record(navigationController() ? "DidDisappear" : "DidDisappear(unlinked)", animated);
    }

protected:
    QWidget *loadView() override {
        auto *view = new QWidget;
        // The view fills itself with one solid colour, which lets the slide test tell from a
        // single pixel whose picture is shown there.
        view->setAutoFillBackground(true);
        QPalette palette = view->palette();
        palette.setColor(QPalette::Window, m_colour);
        view->setPalette(palette);
        return view;
    }
    void ktViewDidLoad() override {
        m_log.append(m_name + " DidLoad");
        KTViewController::ktViewDidLoad();
    }

private:
    void record(const char *hook, bool animated) {
        m_log.append(QStringLiteral("%1 %2 %3").arg(m_name, hook, animated ? "1" : "0"));
    }

    QString m_name;
    QStringList &m_log;
    QColor m_colour;
};

// The controllers' views that the navigation view shows (the overlay of a slide left out).
int shownControllerViews(KTNavigationController &navigation) {
    int count = 0;
    const auto children = navigation.view()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        // Uses isHidden and not isVisible, because most tests never show the navigation view: a
        // child of an unshown parent is not visible, yet it does not count as hidden unless it was
        // hidden itself.
        if (!qobject_cast<KTTransitionView *>(child) && !child->isHidden()) ++count;
    }
    return count;
}

struct Stack {
    // Members are destroyed in reverse order, so the three controllers go first, while the
    // navigation controller still exists, and the log goes last. The controllers can thus still
    // leave the stack and write to the log during the clean-up.
    QStringList log;
    KTNavigationController navigation;
    RecordingController a{"A", log, Qt::red};
    RecordingController b{"B", log, Qt::blue};
    RecordingController c{"C", log, Qt::green};
};

TEST(KTNavigationControllerTest, SwitchesWithoutAnimationRunEachHookOnceInOrder) {
    Stack s;
    s.navigation.pushViewController(&s.a, false);
    EXPECT_EQ(s.log, QStringList({"A DidLoad", "A WillAppear 0", "A DidAppear 0"}));

    s.log.clear();
    s.navigation.pushViewController(&s.b, false);
    EXPECT_EQ(s.log, QStringList({"B DidLoad", "A WillDisappear 0", "A DidDisappear 0",
                                  "B WillAppear 0", "B DidAppear 0"}));
    // After the push A stays in the stack as the controller to go back to, but its view no longer
    // has a parent. Only the view of the top controller sits inside the navigation view.
    EXPECT_EQ(s.navigation.topViewController(), &s.b);
    EXPECT_EQ(s.navigation.backViewController(), &s.a);
    EXPECT_EQ(s.b.navigationController(), &s.navigation);
    EXPECT_EQ(s.b.parentViewController(), &s.navigation);
    EXPECT_EQ(s.b.view()->parentWidget(), s.navigation.view());
    EXPECT_EQ(s.a.view()->parentWidget(), nullptr);

    s.log.clear();
    s.navigation.popViewControllerAnimated(false);
    // The popped controller has lost its links by the time its view has gone.
    EXPECT_EQ(s.log, QStringList({"B WillDisappear 0", "B DidDisappear(unlinked) 0",
                                  "A WillAppear 0", "A DidAppear 0"}));
    EXPECT_EQ(s.b.navigationController(), nullptr);
    EXPECT_EQ(s.b.parentViewController(), nullptr);
    EXPECT_EQ(s.navigation.childViewControllers(), QList<KTViewController *>({&s.a}));
    EXPECT_EQ(shownControllerViews(s.navigation), 1);
}

TEST(KTNavigationControllerTest, RequestsThatChangeNothingRunNoHook) {
    Stack s;
    s.navigation.pushViewController(nullptr, false);
    EXPECT_EQ(s.navigation.numberOfChildViewControllers(), 0);
    s.navigation.pushViewController(&s.a, false);
    EXPECT_EQ(s.navigation.backViewController(), nullptr);
    s.log.clear();

    // With A alone in the stack there is nothing to pop, B and null are not in it, -1 and 5 are
    // out of range, and index 0 is already the top. One request asks for animation, so the last
    // check also shows that no slide was started for it.
    s.navigation.popViewControllerAnimated(false);
    s.navigation.popToRootViewControllerAnimated(true);
    s.navigation.popToViewController(&s.b, false);
    s.navigation.popToViewController(nullptr, false);
    s.navigation.popToViewControllerAtIndex(-1, false);
    s.navigation.popToViewControllerAtIndex(0, false);
    s.navigation.popToViewControllerAtIndex(5, false);
    EXPECT_TRUE(s.log.isEmpty()) << s.log.join(", ").toStdString();
    EXPECT_EQ(s.navigation.childViewControllers(), QList<KTViewController *>({&s.a}));
    EXPECT_FALSE(s.navigation.isTransitioning());
}

TEST(KTNavigationControllerTest, ShowPopsBackToAControllerInTheStackAndPushesANewOne) {
    Stack s;
    s.navigation.pushViewController(&s.a, false);
    s.navigation.pushViewController(&s.b, false);
    s.navigation.showViewController(&s.c, false);
    EXPECT_EQ(s.navigation.childViewControllers(), QList<KTViewController *>({&s.a, &s.b, &s.c}));

    s.log.clear();
    // B is taken out from between C and A. Its link is cleared like that of C, but it gets no
    // hook, since its view was not showing.
    s.navigation.showViewController(&s.a, false);
    EXPECT_EQ(s.navigation.childViewControllers(), QList<KTViewController *>({&s.a}));
    EXPECT_EQ(s.b.navigationController(), nullptr);
    // Only the top and the controller it returns to see the switch.
    EXPECT_EQ(s.log, QStringList({"C WillDisappear 0", "C DidDisappear(unlinked) 0",
                                  "A WillAppear 0", "A DidAppear 0"}));
}

TEST(KTNavigationControllerTest, ASlideRunsTheDidHooksWhenItEnds) {
    Stack s;
    s.navigation.setTransitionDurationForTesting(20);
    s.navigation.pushViewController(&s.a, false);
    s.log.clear();

    s.navigation.pushViewController(&s.b, true);
    // The stack is final at once; the views follow when the slide ends.
    EXPECT_EQ(s.navigation.topViewController(), &s.b);
    EXPECT_TRUE(s.navigation.isTransitioning());
    EXPECT_EQ(s.log, QStringList({"B DidLoad", "A WillDisappear 1", "B WillAppear 1"}));

    // Control has not returned to the event loop since the push, so the animation cannot have
    // ended before the spy is attached. Waiting runs that loop, which the animation needs to
    // advance; the five seconds are only an upper limit for a slide of 20 ms.
    QSignalSpy finished(s.navigation.transitionAnimationForTesting(),
                        &QAbstractAnimation::finished);
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_FALSE(s.navigation.isTransitioning());
    EXPECT_EQ(s.log, QStringList({"B DidLoad", "A WillDisappear 1", "B WillAppear 1",
                                  "A DidDisappear 1", "B DidAppear 1"}));
    EXPECT_EQ(shownControllerViews(s.navigation), 1);
    EXPECT_FALSE(s.b.view()->isHidden());
}

TEST(KTNavigationControllerTest, ASwitchDuringASlideCompletesItFirst) {
    struct Case {
        const char *name;
        bool secondIsPush;
        // Holds the four hooks of the second switch: the first two are due when it starts, the
        // last two when it ends. The checks split the list at that point.
        QStringList expected;
        QList<QString> stack;
    };
    const Case cases[] = {
        {"push",
         true,
         {"B WillDisappear 1", "C WillAppear 1", "B DidDisappear 1", "C DidAppear 1"},
         {"A", "B", "C"}},
        {"pop",
         false,
         {"B WillDisappear 1", "A WillAppear 1", "B DidDisappear(unlinked) 1", "A DidAppear 1"},
         {"A"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stack s;
        // A minute is far longer than the test runs, so the first slide can end only because the
        // second switch completes it.
        s.navigation.setTransitionDurationForTesting(60000);
        s.navigation.pushViewController(&s.a, false);
        s.navigation.pushViewController(&s.b, true);
        // Cleared while the slide to B is still running, so the log goes on with the closing hooks
        // of that first slide.
        s.log.clear();

        if (c.secondIsPush) {
            s.navigation.pushViewController(&s.c, true);
        } else {
            s.navigation.popViewControllerAnimated(true);
        }
        // The first slide ended before the second began.
        QStringList expectedStart = {"A DidDisappear 1", "B DidAppear 1"};
        // Only the push loads a view. For the pop A was loaded long before, so the log goes
        // straight from "B DidAppear 1" to "B WillDisappear 1".
        if (c.secondIsPush) expectedStart.append("C DidLoad");
        expectedStart.append(c.expected.mid(0, 2));
        EXPECT_EQ(s.log, expectedStart);

        s.navigation.finishTransition();
        EXPECT_EQ(s.log.mid(s.log.size() - 2), c.expected.mid(2));
        QStringList stack;
        for (KTViewController *child : s.navigation.childViewControllers())
            stack.append(child->displayName());
        EXPECT_EQ(stack, c.stack);
        EXPECT_EQ(shownControllerViews(s.navigation), 1);
        // Each hook ran once for every controller that switched twice.
        EXPECT_EQ(s.log.count("B DidAppear 1"), 1);
    }
}

TEST(KTNavigationControllerTest, TheNewScreenSlidesInFromTheRightForwardAndFromTheLeftBack) {
    // At a quarter of the time the new picture has entered by about a seventh of the width.
    struct Case {
        const char *name;
        bool forward;
        // The expected colours at x = 5, 150 and 195 in a picture 200 wide. A seventh of that is
        // about 29, so on a push blue B covers roughly x = 171 onwards and leaves 150 red, and on
        // a pop red A covers only up to about 29.
        QColor left, middleRight, rightEdge;
    };
    const Case cases[] = {
        {"push", true, Qt::red, Qt::red, Qt::blue},
        {"pop", false, Qt::red, Qt::blue, Qt::blue},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Stack s;
        s.navigation.setTransitionDurationForTesting(60000);
        s.navigation.view()->resize(200, 100);
        s.navigation.view()->show();
        s.navigation.pushViewController(&s.a, false);
        if (c.forward) {
            s.navigation.pushViewController(&s.b, true);
        } else {
            // B is pushed without a slide here, so that the pop is the only animation and the
            // clock set below belongs to it.
            s.navigation.pushViewController(&s.b, false);
            s.navigation.popViewControllerAnimated(true);
        }
        QVariantAnimation *animation = s.navigation.transitionAnimationForTesting();
        // Paused first, so that real time cannot move the slide on between setting the clock and
        // taking the picture. 15000 of 60000 ms is the quarter named above.
        animation->pause();
        animation->setCurrentTime(15000);
        const QImage picture = s.navigation.view()->grab().toImage();
        EXPECT_EQ(picture.pixelColor(5, 50), c.left);
        EXPECT_EQ(picture.pixelColor(150, 50), c.middleRight);
        EXPECT_EQ(picture.pixelColor(195, 50), c.rightEdge);
        s.navigation.finishTransition();
        EXPECT_EQ(s.navigation.view()->grab().toImage().pixelColor(100, 50),
                  c.forward ? QColor(Qt::blue) : QColor(Qt::red));
    }
}

TEST(KTNavigationControllerTest, TheFadeDimsTheOldPictureBeforeTheNewOneComesUp) {
    struct Case {
        double progress, out, in;
    };
    // The old picture is gone after two thirds of the time, and the new one starts after one
    // third. Between the two points both are partly visible: at one third the old one is at a
    // half, and at two thirds the new one is.
    const Case cases[] = {{0, 1, 0}, {1.0 / 3, 0.5, 0}, {2.0 / 3, 0, 0.5}, {1, 0, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.progress);
        EXPECT_NEAR(KTTransitionView::fadeOutOpacity(c.progress), c.out, 1e-3);
        EXPECT_NEAR(KTTransitionView::fadeInOpacity(c.progress), c.in, 1e-3);
    }
    Stack s;
    s.navigation.pushViewController(&s.a, false);
    s.navigation.pushViewController(&s.b, false);
    s.log.clear();
    // The fade moves between two views without popping: B still has its navigation controller when
    // its view goes, so the log lacks "(unlinked)". The hooks report an animated switch although
    // the last argument is false. No test duration was set, so the 600 is the fade's own.
    s.navigation.animateFadeTransitionFromController(&s.b, &s.a, false);
    EXPECT_EQ(s.navigation.transitionAnimationForTesting()->duration(), 600);
    s.navigation.finishTransition();
    EXPECT_EQ(s.log, QStringList({"B WillDisappear 1", "A WillAppear 1", "B DidDisappear 1",
                                  "A DidAppear 1"}));
}

TEST(KTNavigationControllerTest, AControllerThatIsDestroyedLeavesTheStack) {
    QStringList log;
    KTNavigationController navigation;
    RecordingController a("A", log);
    // Held by pointer so that it can be destroyed while it is the top of a navigation controller
    // that is still alive. The stack must drop it by itself, or it would keep a dangling pointer.
    auto b = std::make_unique<RecordingController>("B", log);
    navigation.pushViewController(&a, false);
    navigation.pushViewController(b.get(), false);
    b.reset();
    EXPECT_EQ(navigation.childViewControllers(), QList<KTViewController *>({&a}));
}

TEST(KTNavigationControllerTest, TheRootIsPushedAndViewsOutliveTheNavigationView) {
    QStringList log;
    RecordingController a("A", log);
    {
        // The inner scope ends the navigation controller before A. A Qt widget deletes its
        // children, so the view of A has to be detached before the navigation view goes, or A
        // would be left with a deleted view.
        KTNavigationController navigation(&a);
        EXPECT_EQ(navigation.rootViewController(), &a);
        EXPECT_EQ(navigation.view()->size(), QSize(800, 600));
        EXPECT_EQ(a.view()->size(), QSize(800, 600));
    }
    // The controller still owns its view, and its set-up ran once.
    EXPECT_EQ(a.view()->parentWidget(), nullptr);
    // Asking for the view again after the scope returns the existing one; a second "A DidLoad"
    // would mean that it had been lost and built anew.
    EXPECT_EQ(log.count("A DidLoad"), 1);
}

}  // namespace
