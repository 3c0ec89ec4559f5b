#include "views/ktattachedwindow.h"

#include <memory>

#include <QPainterPath>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using Side = KTAttachedWindowSide;

// A bubble around a 100 × 20 view in an 800 × 600 window; the window owns it.
struct Bubble {
    explicit Bubble(Side side, QPointF point = {400, 300}, double distance = 0) {
        window.resize(800, 600);
        view = new QWidget;
        view->resize(100, 20);
        bubble = new KTAttachedWindow(view, point, &window, side, distance);
    }

    QWidget window;
    QPointer<QWidget> view;
    KTAttachedWindow *bubble;
};

// The arrow's tip in the window: the corner of the shape that stands out furthest on the
// arrow's side.
QPointF arrowTip(const KTAttachedWindow &bubble, Side side) {
    const QPainterPath path = bubble.backgroundPath();
    QPointF tip = path.elementAt(0);
    for (int i = 1; i < path.elementCount(); ++i) {
        const QPointF p = path.elementAt(i);
        const int n = int(side);
        const bool further = (n == 0 || n == 4 || n == 5)     ? p.x() > tip.x()
                             : (n == 2 || n == 6 || n == 7)   ? p.x() < tip.x()
                             : (n == 1 || n == 10 || n == 11) ? p.y() < tip.y()
                                                              : p.y() > tip.y();
        if (further) tip = p;
    }
    return tip + bubble.frame().topLeft();
}

TEST(KTAttachedWindowTest, EachSidePlacesTheBubbleAndItsArrowTipByThePoint) {
    // Defaults (margin 1, radius 5, base 10, height 8) around 100 × 20, pointing at (400, 300)
    // from 4 points away. The arrow's tip lands a point beyond the distance, where the shape's
    // edges are pulled in onto whole points; the end-of-edge sides put it the inset (10) plus
    // that point from the bubble's corner.
    struct Case {
        Side side;
        QRectF frame;
        QPointF tip;
    };
    const Case cases[] = {
        {Side::Left, {286, 289, 110, 22}, {395, 300}},
        {Side::Below, {349, 304, 102, 30}, {400, 305}},
        {Side::Right, {404, 289, 110, 22}, {405, 300}},
        {Side::Above, {349, 266, 102, 30}, {400, 295}},
        {Side::LeftExtendingUp, {286, 288, 110, 22}, {395, 299}},
        {Side::LeftExtendingDown, {286, 290, 110, 22}, {395, 301}},
        {Side::RightExtendingUp, {404, 288, 110, 22}, {405, 299}},
        {Side::RightExtendingDown, {404, 290, 110, 22}, {405, 301}},
        {Side::AboveExtendingLeft, {308, 266, 102, 30}, {399, 295}},
        {Side::AboveExtendingRight, {390, 266, 102, 30}, {401, 295}},
        {Side::BelowExtendingLeft, {308, 304, 102, 30}, {399, 305}},
        {Side::BelowExtendingRight, {390, 304, 102, 30}, {401, 305}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.side));
        Bubble b(c.side, {400, 300}, 4);
        EXPECT_EQ(b.bubble->side(), c.side);
        EXPECT_EQ(b.bubble->frame(), c.frame);
        EXPECT_EQ(b.bubble->geometry(), c.frame.toRect());
        EXPECT_EQ(arrowTip(*b.bubble, c.side), c.tip);
        // The view lies inside the shape, a margin away from the edge without the arrow.
        const QRectF shape = b.bubble->backgroundPath().boundingRect();
        EXPECT_TRUE(shape.contains(b.bubble->viewFrame()));
        EXPECT_EQ(b.view->geometry(), b.bubble->viewFrame().toRect());
    }
}

TEST(KTAttachedWindowTest, DefaultBubbleBelowIs102By30CentredAndOutlinedOnePointWide) {
    Bubble b(Side::Below);
    EXPECT_EQ(b.bubble->frame(), QRectF(349, 300, 102, 30));
    EXPECT_EQ(b.bubble->viewFrame(), QRectF(1, 9, 100, 20));
    EXPECT_EQ(arrowTip(*b.bubble, Side::Below), QPointF(400, 301));

    const QImage image = b.bubble->backgroundImage();
    ASSERT_EQ(image.size(), QSize(102, 30));
    // Across the middle row: outside, the outline, the fill; and the same on the right.
    const int row = 19;
    EXPECT_EQ(image.pixelColor(0, row).alpha(), 0);
    EXPECT_EQ(image.pixelColor(1, row), QColor(Qt::white));
    EXPECT_NEAR(image.pixelColor(2, row).alphaF(), 0.85, 0.01);
    EXPECT_NEAR(image.pixelColor(2, row).redF(), 0.1, 0.01);
    EXPECT_EQ(image.pixelColor(100, row), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(101, row).alpha(), 0);
    // Rounded corners leave the corner pixel of the shape clear; above the shape only the arrow.
    EXPECT_EQ(image.pixelColor(1, 9).alpha(), 0);
    EXPECT_EQ(image.pixelColor(20, 5).alpha(), 0);
    EXPECT_GT(image.pixelColor(51, 5).alpha(), 0);

    b.bubble->setBorderColor(QColor(51, 51, 51));
    EXPECT_EQ(b.bubble->backgroundImage().pixelColor(1, row), QColor(51, 51, 51));
}

TEST(KTAttachedWindowTest, SquareCorners) {
    {
        SCOPED_TRACE("zero radius: square corners, the tip half the base from the corner");
        Bubble b(Side::BelowExtendingRight);
        b.bubble->setCornerRadius(0);
        EXPECT_EQ(b.bubble->arrowInset(), 5);
        EXPECT_EQ(b.bubble->frame().x(), 395);
        const QPainterPath path = b.bubble->backgroundPath();
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(1, 9));
        EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(6, 1));
        const QImage image = b.bubble->backgroundImage();
        EXPECT_GT(image.pixelColor(1, 9).alpha(), 0);
        EXPECT_GT(image.pixelColor(100, 29 - 1).alpha(), 0);
    }
    {
        SCOPED_TRACE("no round corner beside the arrow: only that corner is square");
        Bubble b(Side::BelowExtendingRight);
        b.bubble->setDrawsRoundCornerBesideArrow(false);
        EXPECT_EQ(b.bubble->arrowInset(), 5);
        const QPainterPath path = b.bubble->backgroundPath();
        // The arrow starts at the corner itself.
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(1, 9));
        EXPECT_EQ(QPointF(path.elementAt(1)), QPointF(6, 1));
        const QImage image = b.bubble->backgroundImage();
        EXPECT_GT(image.pixelColor(1, 9).alpha(), 0);
        EXPECT_EQ(image.pixelColor(100, 9).alpha(), 0);
    }
}

TEST(KTAttachedWindowTest, SettersKeepTheShapeWithinTheView) {
    Bubble b(Side::Below);
    KTAttachedWindow &bubble = *b.bubble;

    bubble.setBorderWidth(3);
    EXPECT_EQ(bubble.borderWidth(), 1);  // no wider than the margin

    // Half the short side with the margins, less the arrow's base: (2 + 20 - 10) / 2.
    bubble.setCornerRadius(50);
    EXPECT_EQ(bubble.cornerRadius(), 6);
    EXPECT_EQ(bubble.arrowBaseWidth(), 10);
    bubble.setCornerRadius(-3);
    EXPECT_EQ(bubble.cornerRadius(), 0);
    bubble.setCornerRadius(5);

    // The base leaves room for both corners beside it: 2 + 20 - 5 - 5.
    bubble.setArrowBaseWidth(30);
    EXPECT_EQ(bubble.arrowBaseWidth(), 12);
    bubble.setArrowBaseWidth(10);

    bubble.setViewMargin(-2);
    EXPECT_EQ(bubble.viewMargin(), 0);
    EXPECT_EQ(bubble.frame().size(), QSizeF(100, 28));
    bubble.setViewMargin(4);
    EXPECT_EQ(bubble.frame(), QRectF(346, 300, 108, 36));
    EXPECT_EQ(bubble.viewFrame(), QRectF(4, 12, 100, 20));

    bubble.setArrowHeight(12);
    EXPECT_EQ(bubble.frame().height(), 40);
}

TEST(KTAttachedWindowTest, AutomaticSideFitsTheBubbleInsideItsWindow) {
    // An 800 × 600 window; the bubble needs 30 points below or above the point and 110 beside it.
    struct Case {
        const char *name;
        QPointF point;
        QSize window;
        Side side;
    };
    const Case cases[] = {
        {"room below", {400, 300}, {800, 600}, Side::Below},
        {"near the left edge", {20, 100}, {800, 600}, Side::BelowExtendingRight},
        {"near the right edge", {790, 100}, {800, 600}, Side::BelowExtendingLeft},
        {"near the bottom", {300, 580}, {800, 600}, Side::Right},
        {"at the bottom edge", {300, 590}, {800, 600}, Side::RightExtendingUp},
        {"in the bottom-right corner", {790, 595}, {800, 600}, Side::LeftExtendingUp},
        {"room only above", {60, 35}, {120, 40}, Side::Above},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.resize(c.window);
        auto *view = new QWidget;
        view->resize(100, 20);
        KTAttachedWindow bubble(view, c.point, &window, Side::Automatic, 0);
        EXPECT_EQ(bubble.side(), c.side);
        EXPECT_EQ(bubble.point(), c.point);
    }
}

TEST(KTAttachedWindowTest, StaysOutOfTheKeyboardAndPassesCloseToItsWindow) {
    Bubble b(Side::Below);
    b.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&b.window));
    b.bubble->show();
    EXPECT_EQ(b.bubble->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(b.bubble->isWindow());

    b.bubble->performClose();
    EXPECT_FALSE(b.window.isVisible());
}

TEST(KTAttachedWindowTest, HandsItsViewBackWhenDeleted) {
    Bubble b(Side::Below);
    ASSERT_EQ(b.view->parentWidget(), b.bubble);
    delete b.bubble;
    ASSERT_TRUE(b.view);
    EXPECT_EQ(b.view->parentWidget(), nullptr);

    // The view can go into the next bubble.
    std::unique_ptr<QWidget> view(b.view.data());
    KTAttachedWindow next(view.get(), {400, 300}, &b.window, Side::Right, 0);
    EXPECT_EQ(view->parentWidget(), &next);
}

}  // namespace
