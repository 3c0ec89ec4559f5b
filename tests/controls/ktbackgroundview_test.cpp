/*
 * Paints background, separator and gradient views into images and compares single pixels with the
 * expected greys. The helper painted() renders a view over a red canvas, so a place the view
 * leaves alone stays red, and rows() reduces the image to one grey level per pixel row. Other
 * tests count calls in small subclasses to see when a view repaints or builds its gradient anew.
 * The window tests need real activation, so they wait for it before they compare.
 */
#include "controls/ktbackgroundview.h"

#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktbackgroundviews.h"
#include "controls/ktcolors.h"
#include "controls/ktgradientview.h"
#include "controls/ktseparateline.h"

namespace {

// Pure red is neither black nor grey, so it cannot be mistaken for something a view painted.
const QColor kBelow(255, 0, 0);

// `widget` at `size` painted over a red canvas at `ratio` pixels per point.
QImage painted(QWidget &widget, QSize size, qreal ratio = 1) {
    widget.resize(size);
    // The image has size times ratio pixels while the view keeps its size in points: 10 x 4 at
    // ratio 2 gives 20 x 8 pixels.
    QImage image(size * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(kBelow);
    // DrawChildren without DrawWindowBackground keeps Qt from filling in the widget's default
    // background, which would cover the red.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// One channel is enough, since red, green and blue are equal in a grey. For the red canvas it
// gives 255, so tests for unpainted pixels compare the full colour instead.
int grey(const QColor &colour) { return colour.red(); }

// The grey level of each pixel row down the middle column.
QList<int> rows(const QImage &image) {
    QList<int> levels;
    for (int y = 0; y < image.height(); ++y)
        levels.append(grey(image.pixelColor(image.width() / 2, y)));
    return levels;
}

// 8-bit levels of the named greys.
const int kSeparator = grey(KTColors::darkSeparatorColor());  // 26
const int kHeader = grey(KTColors::headerBackgroundColor());  // 41
const int kToolbar = grey(KTColors::toolbarBackgroundColor());
const int kDialog = grey(KTColors::darkContentBackgroundColor());

TEST(KTBackgroundViewTest, NamedBackdropsFillAndLineTheirEdges) {
    // White 1.0 at 0.2 over the dialog grey.
    const int dialogLine = qRound(kDialog * 0.8 + 255 * 0.2);
    const struct {
        const char *name;
        KTBackgroundView *(*make)(QWidget *);
        QList<int> rows;  // top to bottom, for a view 5 pixels high
    } cases[] = {
        {"header",
         ktcontrols::makeHeaderBackgroundView,
         {kHeader, kHeader, kHeader, kHeader, kSeparator}},
        {"footer",
         ktcontrols::makeFooterBackgroundView,
         {kSeparator, kHeader, kHeader, kHeader, kHeader}},
        {"navigation", ktcontrols::makeNavigationBackgroundView, {54, 54, 54, 54, kSeparator}},
        {"toolbar",
         ktcontrols::makeToolbarBackgroundView,
         {kSeparator, 61, kToolbar, kToolbar, kToolbar}},
        {"face to face", ktcontrols::makeFaceToFaceBackgroundView, {64, 64, 64, 64, 64}},
        {"face to face header",
         ktcontrols::makeFaceToFaceHeaderBackgroundView,
         {kHeader, kHeader, kHeader, kHeader, kSeparator}},
        {"face to face footer",
         ktcontrols::makeFaceToFaceFooterBackgroundView,
         {kSeparator, kHeader, kHeader, kHeader, kHeader}},
        {"info panel", ktcontrols::makeInfoPanelBackgroundView, {36, 36, 36, 36, 36}},
        {"tips", ktcontrols::makeTipsBackgroundView, {38, 38, 38, 38, 38}},
        {"dialog title",
         ktcontrols::makeDialogTitleBackgroundView,
         {kDialog, kDialog, kDialog, kDialog, kDialog}},
        {"dialog header",
         ktcontrols::makeDialogHeaderBackgroundView,
         {dialogLine, kDialog, kDialog, kDialog, dialogLine}},
        {"dialog navigation",
         ktcontrols::makeDialogNavigationBackgroundView,
         {kDialog, kDialog, kDialog, kDialog, kDialog}},
        {"dialog content",
         ktcontrols::makeDialogContentBackgroundView,
         {kDialog, kDialog, kDialog, kDialog, kDialog}},
        {"dialog footer",
         ktcontrols::makeDialogFooterBackgroundView,
         {dialogLine, kDialog, kDialog, kDialog, kDialog}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made without a parent, the view belongs to the caller and has to be deleted here.
        std::unique_ptr<KTBackgroundView> view(c.make(nullptr));
        const QImage image = painted(*view, QSize(40, 5));
        EXPECT_EQ(rows(image), c.rows);
        // Lines run across the full width.
        EXPECT_EQ(image.pixelColor(0, 0), image.pixelColor(39, 0));
        EXPECT_EQ(image.pixelColor(0, 4), image.pixelColor(39, 4));
    }
}

TEST(KTBackgroundViewTest, LinesCoverWholeDeviceRowsAtDoubleDensity) {
    std::unique_ptr<KTBackgroundView> view(ktcontrols::makeToolbarBackgroundView());
    const QImage image = painted(*view, QSize(10, 4), 2);
    // One point is two device rows here, so the separator takes rows 0 and 1, the lighter line
    // rows 2 and 3, and the fill the other four.
    EXPECT_EQ(rows(image),
              QList<int>({kSeparator, kSeparator, 61, 61, kToolbar, kToolbar, kToolbar, kToolbar}));
}

TEST(KTBackgroundViewTest, WithoutAFillOnlyTheLinesAreDrawn) {
    std::unique_ptr<KTBackgroundView> titleBar(ktcontrols::makeTitleBarBackgroundView());
    // An invalid colour is how a view says that it has no fill.
    EXPECT_FALSE(titleBar->backgroundColor().isValid());
    const QImage image = painted(*titleBar, QSize(20, 3));
    // Of the three rows, the upper two keep the red and the last holds the bottom line.
    EXPECT_EQ(image.pixelColor(10, 0), kBelow);
    EXPECT_EQ(image.pixelColor(10, 1), kBelow);
    EXPECT_EQ(image.pixelColor(10, 2), QColor(Qt::black));

    // The plain base fills black.
    KTBackgroundView plain;
    EXPECT_EQ(painted(plain, QSize(4, 4)).pixelColor(2, 2), QColor(Qt::black));
}

TEST(KTBackgroundViewTest, AChartSectionFlushWithItsParentsTopDrawsNoTopLine) {
    QWidget parent;
    parent.resize(40, 40);
    KTBackgroundView *section = ktcontrols::makeChartSectionView(&parent);
    const int side = grey(KTColors::sidePanelBackgroundColor());

    // painted() sets the size but leaves the position alone, so the place set here decides about
    // the line: at y = 0 there is none, at y = 10 row 0 becomes the separator.
    section->move(0, 0);
    EXPECT_EQ(rows(painted(*section, QSize(40, 3))), QList<int>({side, side, side}));
    section->move(0, 10);
    EXPECT_EQ(rows(painted(*section, QSize(40, 3))), QList<int>({kSeparator, side, side}));

    // Without a parent there is nothing to sit below.
    std::unique_ptr<KTBackgroundView> alone(ktcontrols::makeChartSectionView());
    EXPECT_EQ(rows(painted(*alone, QSize(40, 3))), QList<int>({side, side, side}));
}

TEST(KTBackgroundViewTest, ASeparateLineRunsThroughTheMiddleAlongItsLongerSide) {
    // `on` lies on the line and `off` beside it. At 20 x 5 the line is row 2, so (10, 1) stays
    // red; at 5 x 5 it is column 2, and a horizontal line would swap the two results.
    const struct {
        QSize size;
        QPoint on, off;
    } cases[] = {
        {{20, 5}, {10, 2}, {10, 1}},  // wider than high: horizontal
        {{5, 20}, {2, 10}, {1, 10}},  // higher than wide: vertical
        {{5, 5}, {2, 0}, {0, 2}},     // square: vertical
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.size.width() << "x" << c.size.height());
        KTSeparateLine line;
        const QImage image = painted(line, c.size);
        // rgb() compares 8-bit values, so a difference in how the two colours are stored does not
        // matter.
        EXPECT_EQ(image.pixelColor(c.on).rgb(), KTColors::darkSeparatorColor().rgb());
        EXPECT_EQ(image.pixelColor(c.off), kBelow);
    }
}

// Counts its paints.
class CountingBackgroundView : public KTBackgroundView {
public:
    using KTBackgroundView::KTBackgroundView;
    int paints = 0;

protected:
    void drawBackground(QPainter &painter, const QRegion &dirty) override {
        ++paints;
        // The base still draws, so counting does not change what the view shows.
        KTBackgroundView::drawBackground(painter, dirty);
    }
};

TEST(KTBackgroundViewTest, ItRedrawsWhenItsWindowBecomesOrStopsBeingActive) {
    QWidget window, other;
    auto *view = new CountingBackgroundView(&window);
    view->resize(20, 20);
    window.resize(40, 40);
    other.resize(40, 40);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_TRUE(view->isInKeyWindow());
    // The first paint has to be over before the count is taken, or it could pass for the redraw
    // expected later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->paints > 0; }));

    const int before = view->paints;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_FALSE(view->isInKeyWindow());
    // Asks for more paints than before, not for an exact number, because the window system may
    // cause extra ones.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->paints > before; }));

    // Not in a shown window, it counts as in the key window.
    KTBackgroundView hidden;
    EXPECT_TRUE(hidden.isInKeyWindow());
}

TEST(KTGradientViewTest, NamedGradientsRunAlongTheirAngle) {
    // Lighter towards the top for both: the search bar from 0.85 at the bottom, the auto-lock
    // header from 1.0 at the top.
    std::unique_ptr<KTGradientView> search(ktcontrols::makeMediaPaletteSearchbarBackgroundView());
    // Of the 21 rows, 0 to 19 hold the gradient and row 20 the bottom line.
    const QList<int> searchRows = rows(painted(*search, QSize(20, 21)));
    // The tolerance of 4 levels allows for a pixel row lying slightly inside the gradient's end:
    // 0.95 * 255 is about 242, and 0.85 * 255 about 217.
    EXPECT_NEAR(searchRows[0], 0.95 * 255, 4);
    EXPECT_NEAR(searchRows[19], 0.85 * 255, 4);
    EXPECT_GT(searchRows[5], searchRows[15]);
    EXPECT_EQ(searchRows[20], grey(KTColors::systemSeparatorColor()));

    std::unique_ptr<KTGradientView> autoLock(ktcontrols::makeAutoLockHeaderBackgroundView());
    const QImage header = painted(*autoLock, QSize(20, 21));
    const QList<int> lockRows = rows(header);
    // The frame is one pixel wide on the four sides, so the gradient is checked from row 1 to row
    // 19.
    const int frame = grey(KTColors::white(0.72));
    EXPECT_EQ(lockRows[0], frame);
    EXPECT_EQ(lockRows[20], frame);
    EXPECT_EQ(grey(header.pixelColor(0, 10)), frame);
    EXPECT_EQ(grey(header.pixelColor(19, 10)), frame);
    EXPECT_NEAR(lockRows[1], 255, 4);
    EXPECT_NEAR(lockRows[19], 0.85 * 255, 4);
}

// Counts how often its colours are asked for, which happens once per made gradient.
class CountingGradientView : public KTGradientView {
public:
    QList<QColor> colors() const override {
        ++asked;
        return KTGradientView::colors();
    }
    // Mutable because colors() is const.
    mutable int asked = 0;
};

TEST(KTGradientViewTest, TheGradientIsKeptUntilTheWindowStateOrParentChanges) {
    CountingGradientView view;
    painted(view, QSize(10, 10));
    painted(view, QSize(10, 10));
    // Two paints at the same size ask for the colours once, so the second reuses the stored
    // gradient.
    EXPECT_EQ(view.asked, 1);

    QEvent activation(QEvent::WindowDeactivate);
    // sendEvent() delivers at once, so the stored gradient is dropped before the next paint
    // without a real window change.
    QCoreApplication::sendEvent(&view, &activation);
    painted(view, QSize(10, 10));
    EXPECT_EQ(view.asked, 2);

    QWidget window;
    view.setParent(&window);
    painted(view, QSize(10, 10));
    EXPECT_EQ(view.asked, 3);
    // `window` is declared after `view` and destroyed first. As its parent it would delete `view`,
    // which lives on the stack, so the two must be parted here.
    view.setParent(nullptr);
}

TEST(KTGradientViewTest, FewerThanTwoColoursDrawNoGradient) {
    KTGradientView view;
    view.setColors({Qt::white});
    // A single colour is not used as a plain fill; the red stays visible.
    EXPECT_EQ(painted(view, QSize(4, 4)).pixelColor(2, 2), kBelow);
}

}  // namespace
