// The browser's Select All and zoom keys and its Ctrl+wheel, sent as a user's keys and wheel
// turns to the real widget.
#include <memory>

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "browser/ktbrowserview.h"
#include "ktfakebrowserdatasource.h"

namespace {

class KTBrowserViewZoomKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        dataSource.groupCounts = {60};
        view = std::make_unique<KTBrowserView>();
        view->resize(600, 300);
        view->setMinScale(0.5);
        view->setMaxScale(1.0);
        view->setScale(0.7);
        view->setDataSource(&dataSource);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        view->reloadData();
    }

    // A wheel turn of `delta` (120 a notch) over the middle of the browser.
    bool turnWheel(int delta, Qt::KeyboardModifiers modifiers) {
        const QPointF at(view->viewport()->width() / 2.0, view->viewport()->height() / 2.0);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view->viewport(), &event);
        return event.isAccepted();
    }

    KTFakeBrowserDataSource dataSource;
    std::unique_ptr<KTBrowserView> view;
};

}  // namespace

TEST_F(KTBrowserViewZoomKeysTest, CtrlASelectsEveryItemWhereSeveralMayBeSelected) {
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selectionIndexes(), KTIndexRangeSet(KTIndexRange{0, 60}));

    // One item at a time: the key is left to others and the selection stays.
    view->setSelectionIndexes(KTIndexRangeSet(), false);
    view->setAllowsMultipleSelection(false);
    QTest::keyClick(view.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(view->hasSelection());
}

TEST_F(KTBrowserViewZoomKeysTest, ZoomKeysStepATenthOfTheRangeAndStopAtItsEnds) {
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double scale;
    };
    // From 0.7, in order.
    const Step steps[] = {
        {Qt::Key_Plus, Qt::ControlModifier, 0.75},
        {Qt::Key_Equal, Qt::ControlModifier, 0.80},  // plus without Shift
        {Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, 0.85},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, 0.90},
        {Qt::Key_Plus, Qt::ControlModifier, 0.95},
        {Qt::Key_Plus, Qt::ControlModifier, 1.0},
        {Qt::Key_Plus, Qt::ControlModifier, 1.0},
        {Qt::Key_Minus, Qt::ControlModifier, 0.95},
        {Qt::Key_Plus, Qt::NoModifier, 0.95},  // without Ctrl nothing zooms
    };
    for (const Step &step : steps) {
        QTest::keyClick(view.get(), step.key, step.modifiers);
        EXPECT_NEAR(view->scale(), step.scale, 1e-9) << int(step.key) << " " << int(step.modifiers);
    }
    view->setScale(0.5);
    QTest::keyClick(view.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->scale(), 0.5);

    // A strip keeps its size.
    view->setHorizontal(true);
    view->setScale(0.7);
    QTest::keyClick(view.get(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(view->scale(), 0.7);
}

TEST_F(KTBrowserViewZoomKeysTest, CtrlWheelZoomsANotchAStepAndThePlainWheelScrolls) {
    EXPECT_TRUE(turnWheel(120, Qt::ControlModifier));
    EXPECT_NEAR(view->scale(), 0.75, 1e-9);
    EXPECT_TRUE(turnWheel(-240, Qt::ControlModifier));
    EXPECT_NEAR(view->scale(), 0.65, 1e-9);
    // A touchpad's parts of a notch add up to one step.
    turnWheel(60, Qt::ControlModifier);
    EXPECT_NEAR(view->scale(), 0.65, 1e-9);
    turnWheel(60, Qt::ControlModifier);
    EXPECT_NEAR(view->scale(), 0.70, 1e-9);

    // Without Ctrl the grid scrolls and keeps its size.
    ASSERT_GT(view->verticalScrollBar()->maximum(), 0);
    const int before = view->verticalScrollBar()->value();
    turnWheel(-120, Qt::NoModifier);
    EXPECT_GT(view->verticalScrollBar()->value(), before);
    EXPECT_NEAR(view->scale(), 0.70, 1e-9);
}
