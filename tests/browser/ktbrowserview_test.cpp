/*
 * Drives a shown browser view through a fake data source and a recording delegate, and checks its
 * grid, its loading, and its answers to mouse, key, zoom and scroll input. Each test builds its
 * own Browser, which fixes the viewport size and, unless told otherwise, the cell size, so that
 * expected positions and counts can be worked out by hand. Input arrives as Qt events or direct
 * calls, and the outcome is read from the view's accessors, the delegate's records or a grabbed
 * image. The fakes' counters keep running from construction, so a test zeroes one after any setup
 * that should not count.
 */
#include "browser/ktbrowserview.h"

#include <memory>

#include <QKeyEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "browser/ktbrowseritemcell.h"
#include "ktfakebrowserdatasource.h"

// Failures show the members.
void PrintTo(const KTIndexRangeSet &set, std::ostream *out) {
    *out << "{";
    // gtest finds PrintTo through argument-dependent lookup, so it has to stay in the global
    // namespace beside the type and outside the unnamed one below. A set of 1 and 5 prints as "{ 1
    // 5 }", an empty one as "{ }".
    set.forEachIndex([out](qint64 index) { *out << " " << index; });
    *out << " }";
}

namespace {

// Every cell 200 × 240 points, whatever the bounds, so the grid's arithmetic is plain to see.
class FixedCell : public KTBrowserItemCell {
public:
    using KTBrowserItemCell::KTBrowserItemCell;
    QSizeF cellSizeForBounds(const QRectF &, qreal) const override { return {200, 240}; }
    // The copy has to be a FixedCell again: copying only the base part would lose the fixed size
    // and with it every sum the tests rely on.
    std::unique_ptr<KTBrowserItemCell> clone() const override {
        return std::make_unique<FixedCell>(*this);
    }
};

// A shown browser whose viewport is exactly `width` × `height` points, over `groups`.
struct Browser {
    // Members are destroyed in reverse order, so the view goes first, while the data source and
    // the delegate it points to still exist. Keep the view last.
    KTFakeBrowserDataSource dataSource;
    KTRecordingBrowserDelegate delegate;
    KTBrowserView view;

    explicit Browser(std::vector<qint64> groups, bool headers = false, int width = 1000,
                     int height = 800, bool fixedCells = true) {
        // With fixedCells false the view keeps its stock cell, for the tests of scaling and
        // drawing. The cell is replaced before any data is attached, so the first layout already
        // uses the 200 × 240 size.
        if (fixedCells) view.setItemCell(std::make_unique<FixedCell>(&view));
        view.setFrameShape(QFrame::NoFrame);
        view.setShowGroupHeaders(headers);
        dataSource.groupCounts = std::move(groups);
        view.setDataSource(&dataSource);
        view.setDelegate(&delegate);
        // Sized once before and once after show(), since showing a widget can settle its layout
        // and change how much of it the viewport gets. The reload comes last, at the final size.
        resizeViewport(width, height);
        view.show();
        resizeViewport(width, height);
        view.reloadData();
    }
    void resizeViewport(int width, int height) {
        // Adds to the wanted size whatever the view now spends around its viewport, such as a
        // visible scroll bar. If a bar appears or goes because of this resize, the result is off
        // by its thickness, and a second call corrects it.
        view.resize(width + view.width() - view.viewport()->width(),
                    height + view.height() - view.viewport()->height());
    }
    QWidget *viewport() { return view.viewport(); }
    // The middle of item `index`'s cell, in viewport coordinates.
    QPoint centreOf(qint64 index) {
        // Cell frames are in content coordinates, so the scrolled offset is taken away to get the
        // viewport position that QTest expects.
        return (view.cellFrameAtIndex(index).center() - view.visibleRect().topLeft()).toPoint();
    }
};

// Lets a set be written inside the gtest macros: the preprocessor splits a bare braced list at its
// commas, but not one within a call's parentheses.
KTIndexRangeSet indexes(std::initializer_list<qint64> list) { return KTIndexRangeSet(list); }

// Delivers the key straight to the view, so no focus is needed, and returns only after it has been
// handled. A Qt event starts out accepted, so false means that the view explicitly ignored the key
// and left it to others.
bool sendKey(KTBrowserView &view, int key, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&view, &event);
    return event.isAccepted();
}

}  // namespace

// --- Geometry

TEST(KTBrowserView, SharesSpareWidthOutOnlyWithoutHeaders) {
    struct Case {
        bool headers;
        int width;
        qint64 columns;
        qreal spacing;
    } cases[] = {
        {false, 1000, 4, 40},  // trunc(988 / 212) columns; trunc(140 / 5) + 12
        {true, 1000, 4, 12},   // the 140 spare points stay at the right
        {false, 100, 1, 0},    // narrower than a cell: one column at the edge
        {false, 212 * 2 + 12, 2, 12},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " headers " << c.headers);
        Browser browser({10}, c.headers, c.width);
        // The expected columns hold only for this exact width, so a viewport of another size stops
        // the test here instead of giving misleading failures below.
        ASSERT_EQ(browser.viewport()->width(), c.width);
        EXPECT_EQ(browser.view.numberOfColumns(), c.columns);
        EXPECT_EQ(browser.view.horizontalSpacing(), c.spacing);
        EXPECT_EQ(browser.view.verticalSpacing(), 12);
        // Rounds up, so a part-filled last row counts: 10 items in 4 columns give 13 / 4 = 3 rows,
        // and in 1 column 10 rows.
        EXPECT_EQ(browser.view.numberOfRows(), (10 + c.columns - 1) / c.columns);
    }
}

TEST(KTBrowserView, EmptyBrowserFillsItsViewportAndAStripGrowsSideways) {
    // With no items there are no rows, yet the content is still as large as the viewport and not
    // zero.
    Browser empty({}, false, 600, 400);
    EXPECT_EQ(empty.view.numberOfRows(), 0);
    EXPECT_EQ(empty.view.contentSize(), QSizeF(600, 400));

    Browser strip({30}, false, 600, 300);
    strip.view.setHorizontal(true);
    // The size is set again because turning the view into a strip can change which scroll bar
    // takes up room, and the height checked below depends on it.
    strip.resizeViewport(600, 300);
    EXPECT_EQ(strip.view.numberOfRows(), 1);
    EXPECT_EQ(strip.view.numberOfColumns(), 30);
    EXPECT_EQ(strip.view.contentSize().height(), strip.viewport()->height());
    // A strip puts 4 points before, between and after its cells, in place of the grid's 12: 30 ×
    // 204 + 4 = 6124. The bar then ends at 6124 − 600 = 5524.
    EXPECT_EQ(strip.view.contentSize().width(), 30 * (200 + 4) + 4);
    EXPECT_EQ(strip.view.horizontalScrollBar()->maximum(), 30 * 204 + 4 - 600);
}

TEST(KTBrowserView, RealCellsKeepAtLeastOneColumnAndAWholePictureBox) {
    // The stock cell at absurd scales and widths: clamped before any count is made.
    for (qreal scale : {0.0, -1.0, 1e-9, 1e9}) {
        for (int width : {1, 30, 5000}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << " width " << width);
            Browser browser({7}, false, width, 300, false);
            // Zero, negative, tiny and huge scales all have to end in a cell at least one point
            // wide, since the column count comes from dividing the width by the cell's pitch.
            browser.view.setScale(scale);
            EXPECT_GE(browser.view.numberOfColumns(), 1);
            EXPECT_GE(browser.view.itemCellWidth(), 1);
            EXPECT_GE(browser.view.horizontalSpacing(), 0);
            // Grabbing paints the viewport at once, so the drawing code also runs at these sizes
            // and not just the arithmetic.
            browser.viewport()->grab();
        }
    }
}

TEST(KTBrowserView, HeaderBandsSitInTheGapAboveTheirGroups) {
    // Group 0 fills 2 rows of 4 columns; group 1 begins on row 2.
    Browser browser({6, 3}, true);
    KTBrowserView &view = browser.view;
    // The sums below count one header for each group begun so far. Row 2 opens the second group,
    // so its cells start at 2 × 252 + 12 + 2 × 28 = 572.
    const qreal h = 240, sv = 12, hh = view.headerCellHeight();
    ASSERT_EQ(hh, 28);
    EXPECT_EQ(view.cellFrameAtRow(0, 0).top(), sv + hh);
    EXPECT_EQ(view.cellFrameAtRow(2, 0).top(), 2 * (h + sv) + sv + 2 * hh);
    // The band starts half a gap below the previous row's cells: 6 + 504 + 28 = 538. It ends half
    // a gap above its own cells, at 572 − 6 = 566, which leaves exactly the 28 points of a header.
    EXPECT_EQ(view.rectForGroupHeader(1).top(), sv / 2 + 2 * (h + sv) + hh);
    EXPECT_EQ(view.rectForGroupHeader(1).bottom(), view.cellFrameAtRow(2, 0).top() - sv / 2);
    EXPECT_EQ(view.contentSize().height(), 3 * (h + sv) + sv + 2 * hh);
}

TEST(KTBrowserView, RowForPointFindsTheLastRowWhoseTopIsAbove) {
    Browser browser({5, 9, 1, 13}, true);
    KTBrowserView &view = browser.view;
    // The walk from the header-free estimate, as the rows are defined.
    auto walk = [&view](qreal y) -> qint64 {
        // One row's height without headers, 240 + 12 = 252. Headers only push rows further down,
        // so dividing by this can overshoot the right row but not fall short of it.
        const qreal pitch = view.itemCellHeight() + view.verticalSpacing();
        if (y - view.verticalSpacing() <= 0) return 0;
        // Starts at the overshooting estimate and steps back until a row begins above y. At y =
        // 560 the estimate is trunc(548 / 252) = 2. Row 0 is the answer when no later row
        // qualifies, so the loop need not test it.
        for (qint64 n = qint64((y - view.verticalSpacing()) / pitch); n > 0; --n)
            if (view.rectForRow(n).top() < y) return n;
        return 0;
    };
    // Runs from above the content to well past its end. Steps of 7.5 are smaller than the 12-point
    // gap and the 28-point header, so no band between rows is jumped over.
    for (qreal y = -10; y < view.contentSize().height() + 300; y += 7.5) {
        SCOPED_TRACE(y);
        EXPECT_EQ(view.rowForPoint(QPointF(50, y)), walk(y));
    }
}

TEST(KTBrowserView, HitTestsMissMarginsAndRims) {
    Browser browser({6, 2}, true);
    KTBrowserView &view = browser.view;
    const QRectF frame = view.cellFrameAtRow(0, 1);
    EXPECT_EQ(view.itemIndexAtPoint(frame.center()), 1);
    EXPECT_EQ(view.itemIndexAtPoint(frame.topLeft()), KTNotFound);                     // on the rim
    // With headers the spacing stays 12, so the four columns end at 4 × 212 + 12 = 860 and x = 995
    // falls in the spare width.
    EXPECT_EQ(view.itemIndexAtPoint(QPointF(995, frame.center().y())), KTNotFound);    // right
    EXPECT_EQ(view.itemIndexAtPoint(view.cellFrameAtRow(1, 3).center()), KTNotFound);  // empty
    EXPECT_EQ(view.itemIndexAtPoint(QPointF(50, 1e7)), KTNotFound);  // below the grid
    // The short last row of group 0 gives its 2 items only.
    const QRectF row = view.rectForRow(1).adjusted(0, 1, 0, -1);
    // The row's rectangle was drawn in by a point at top and bottom so that it cannot touch the
    // rows next to it. It spans four cells, of which the last two are empty.
    EXPECT_EQ(view.itemIndexesInRect(row), indexes({4, 5}));
    // Item 7 is the second of group 1. A group always opens a new row, so it sits at row 2, column
    // 1, although row 1 still has room.
    EXPECT_EQ(view.cellFrameAtIndex(7), view.cellFrameAtRow(2, 1));
    EXPECT_TRUE(view.cellFrameAtIndex(KTNotFound).isNull());
}

// --- Loading

TEST(KTBrowserView, AppendingKeepsOrShiftsTheSelection) {
    {
        SCOPED_TRACE("items appended to the end of the only group");
        Browser browser({10});
        browser.view.setSelectionIndexes(indexes({3, 7}), false);
        browser.dataSource.groupCounts = {15};
        // Zeroed after the first load, so that the count below shows only what the append asks
        // for: the 5 new items, not all 15.
        browser.dataSource.itemRequests = 0;
        browser.view.noteItemsAppended();
        EXPECT_EQ(browser.dataSource.itemRequests, 5);
        EXPECT_EQ(browser.view.numberOfItems(), 15);
        EXPECT_EQ(browser.view.selectionIndexes(), indexes({3, 7}));
    }
    {
        SCOPED_TRACE("items inserted at the end of the first of two groups");
        Browser browser({10, 10});
        browser.view.setSelectionIndexes(indexes({2, 12}), false);
        browser.view.setAllowsAlternateSelection(true);
        browser.view.setAlternateSelectionIndexes(indexes({15}), false);
        // Holds on to the item object itself, to show later that the append moved it to its new
        // index and did not fetch a replacement.
        const auto moved = browser.view.itemAtIndex(12);
        browser.dataSource.groupCounts = {15, 10};
        browser.view.noteItemsAppended();
        // The 5 new items take indexes 10 to 14, so whatever stood at 10 or later moves up by 5:
        // 12 becomes 17 and the alternate 15 becomes 20, while 2 stays.
        EXPECT_EQ(browser.view.selectionIndexes(), indexes({2, 17}));
        EXPECT_EQ(browser.view.alternateSelectionIndexes(), indexes({20}));
        EXPECT_EQ(browser.view.itemAtIndex(17), moved);
        // Each item carries its own index, so the moved ones must be renumbered along with the new
        // ones. The ASSERT stops at the first mismatch.
        for (qint64 i = 0; i < browser.view.numberOfItems(); ++i)
            ASSERT_EQ(browser.view.itemAtIndex(i)->browserIndex(), i);
        EXPECT_EQ(browser.view.itemAtIndex(10)->browserItemUUID(), QStringLiteral("item-g0-10"));
    }
    {
        SCOPED_TRACE("a group that shrank: everything is loaded again");
        Browser browser({10, 10});
        browser.view.setSelectionIndexes(indexes({12}), false);
        browser.dataSource.groupCounts = {4, 10};
        browser.dataSource.itemRequests = 0;
        browser.view.noteItemsAppended();
        // A smaller group cannot be an append, so all 4 + 10 items are requested afresh. The
        // selection goes too, since its old indexes no longer stand for the same items.
        EXPECT_EQ(browser.dataSource.itemRequests, 14);
        EXPECT_FALSE(browser.view.hasSelection());
    }
    {
        SCOPED_TRACE("fewer groups: everything is loaded again");
        Browser browser({3, 3});
        browser.dataSource.groupCounts = {3};
        browser.view.noteItemsAppended();
        EXPECT_EQ(browser.view.numberOfItems(), 3);
        EXPECT_EQ(browser.view.groups().size(), 1u);
    }
}

TEST(KTBrowserView, ReloadEmptiesTheSelectionSilently) {
    Browser browser({5});
    browser.view.setSelectionIndexes(indexes({1, 2}), false);
    // Clears whatever the setup reported, so the zero below speaks for the reload alone.
    browser.delegate.selectionChanges = 0;
    browser.view.reloadData();
    EXPECT_FALSE(browser.view.hasSelection());
    EXPECT_EQ(browser.delegate.selectionChanges, 0);
}

TEST(KTBrowserView, OwnersHearTheirOwnGroupNumbersAroundEmptyGroups) {
    Browser browser({3, 0, 2}, true);
    // Painting is what makes the view ask for visible items and headers to be updated, so nothing
    // is recorded until this grab.
    browser.viewport()->grab();
    // The empty group 1 gets no update, and the group after it is still reported as 2, not closed
    // up to 1.
    EXPECT_EQ(browser.dataSource.updatedGroups, (std::vector<qint64>{0, 2}));
    for (const auto &[index, group] : browser.dataSource.updatedItems)
        EXPECT_EQ(group, index < 3 ? 0 : 2) << index;
    // The first number counts within the group: item 1 of group 2 comes after the 3 + 0 items
    // before that group, so its index in the whole view is 4.
    browser.view.selectItemAtIndex(1, 2, false, false);
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({4}));
    EXPECT_EQ(browser.view.firstSelectedGroupIndex(), 2);
    EXPECT_EQ(browser.view.firstSelectedItemIndex(), 1);
    browser.view.selectGroupAtIndex(1, false);  // empty: nothing
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({4}));
    browser.view.selectGroupAtIndex(0, true);
    // Extending with group 0 keeps item 4. Group 2 is listed although only one of its two items is
    // selected, so a partly selected group counts.
    EXPECT_EQ(browser.view.selectedGroupsIndexes(), (KTIndexSet{0, 2}));
}

TEST(KTBrowserView, AnInconsistentDataSourceLeavesAUsableBrowser) {
    struct Odd : KTFakeBrowserDataSource {
        qint64 numberOfGroupsInBrowserView(KTBrowserView *) override { return 3; }
        qint64 browserViewNumberOfItemsInGroup(KTBrowserView *, qint64 g) override {
            // The negative count has to be taken as an empty group. The total is then 4 + 0 + 4 =
            // 8.
            return g == 1 ? -5 : 4;
        }
        std::shared_ptr<KTBrowserItem> browserViewItemAtIndex(KTBrowserView *view, qint64 index,
                                                              qint64 g) override {
            // The index counts within the group, so both groups of four have a hole at their third
            // place: items 2 and 6 of the whole view.
            if (index == 2) return nullptr;
            return KTFakeBrowserDataSource::browserViewItemAtIndex(view, index, g);
        }
    } odd;
    // The view is declared after odd, so it is destroyed before the data source it was switched
    // to.
    Browser browser({});
    browser.view.setDataSource(&odd);
    browser.view.reloadData();
    EXPECT_EQ(browser.view.numberOfItems(), 8);
    browser.viewport()->grab();
    // The hole still has a cell in the grid, but clicking it must not select an item that does not
    // exist.
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.centreOf(2));
    EXPECT_FALSE(browser.view.hasSelection());
    browser.view.selectAll();
    // The two holes keep their indexes and are left out of the result: 8 − 2 = 6 items.
    EXPECT_EQ(browser.view.selectedItems().size(), 6);
}

TEST(KTBrowserView, OddPicturesDrawWithoutTrouble) {
    Browser browser({4}, false, 1000, 800, false);
    browser.dataSource.configure = [](KTFakeBrowserItem &item, qint64 index, qint64) {
        // One size for each of the four items; the group must not grow beyond this list. The 0 × 0
        // image is null, hence the check before filling it.
        const QSize sizes[] = {{0, 0}, {10000, 1}, {1, 10000}, {1, 1}};
        item.icon = QImage(sizes[index], QImage::Format_RGB32);
        if (!item.icon.isNull()) item.icon.fill(Qt::red);
    };
    // The constructor has already loaded the items without this hook, so they must be loaded again
    // for it to apply.
    browser.view.reloadData();
    const QImage image = browser.viewport()->grab().toImage();
    EXPECT_FALSE(image.isNull());
}

// --- Zoom

TEST(KTBrowserView, ZoomNotifiesOnlyForANewScaleAndPinchesStopAtTheBounds) {
    Browser browser({5}, false, 1000, 800, false);
    browser.view.setScale(browser.view.scale());
    EXPECT_EQ(browser.delegate.scaleChanges, 0);
    browser.view.magnify(0.3);
    EXPECT_DOUBLE_EQ(browser.view.scale(), 0.8);
    browser.view.magnify(0.5);
    EXPECT_EQ(browser.view.scale(), browser.view.maxScale());
    browser.view.magnify(0.5);
    // Three pinches but two notices: the first two changed the scale, and the third found it
    // already at the maximum.
    EXPECT_EQ(browser.delegate.scaleChanges, 2);
    browser.view.magnify(-5);
    EXPECT_EQ(browser.view.scale(), browser.view.minScale());
}

// --- Mouse

TEST(KTBrowserView, ClicksChangeTheSelectionAsTheModifiersSayAndNotifyOnceAtRelease) {
    enum Target { Selected, Unselected, Background };
    struct Case {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        Target target;
        bool alternate;
        bool allowsEmpty;
        KTIndexRangeSet primary;
        KTIndexRangeSet alternateSet;
        int notices;
    } cases[] = {
        {"plain on selected", {}, Selected, false, true, indexes({1}), {}, 0},
        {"plain on unselected", {}, Unselected, false, true, indexes({5}), {}, 1},
        {"plain on background", {}, Background, false, true, {}, {}, 1},
        {"plain on background, empty not allowed",
         {},
         Background,
         false,
         false,
         indexes({1}),
         {},
         0},
        {"shift on selected", Qt::ShiftModifier, Selected, false, true, indexes({1}), {}, 0},
        {"shift on unselected", Qt::ShiftModifier, Unselected, false, true, indexes({1, 5}), {}, 1},
        {"shift on background", Qt::ShiftModifier, Background, false, true, indexes({1}), {}, 0},
        {"ctrl on selected", Qt::ControlModifier, Selected, false, true, {}, {}, 1},
        {"ctrl on unselected",
         Qt::ControlModifier,
         Unselected,
         false,
         true,
         indexes({1, 5}),
         {},
         1},
        {"ctrl on background", Qt::ControlModifier, Background, false, true, indexes({1}), {}, 0},
        {"alt without alternate selection",
         Qt::AltModifier,
         Unselected,
         false,
         true,
         indexes({5}),
         {},
         1},
        {"alt on selected swaps", Qt::AltModifier, Selected, true, true, {}, indexes({1}), 1},
        {"alt on unselected picks the alternate", Qt::AltModifier, Unselected, true, true,
         indexes({1}), indexes({5}), 1},
        {"alt on background", Qt::AltModifier, Background, true, true, indexes({1}), {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser browser({10});
        browser.view.setAllowsAlternateSelection(c.alternate);
        browser.view.setAllowsEmptySelection(c.allowsEmpty);
        // The last argument keeps this setup from notifying. The counter is not zeroed here, so a
        // notice from it would spoil the totals below.
        browser.view.setSelectionIndexes(indexes({1}), false, false);
        // Without headers the columns are 40 apart, so (20, 20) lies in the left margin, beside
        // the first cell.
        const QPoint point = c.target == Selected     ? browser.centreOf(1)
                             : c.target == Unselected ? browser.centreOf(5)
                                                      : QPoint(20, 20);
        QTest::mousePress(browser.viewport(), Qt::LeftButton, c.modifiers, point);
        // Of the cases above, only Alt on the selected item meets this. The swap is left out of
        // the check that a press alone notifies nobody; its total of one notice is still checked
        // after the release.
        const bool swaps = c.alternate && c.target == Selected;
        if (!swaps) {
            EXPECT_EQ(browser.delegate.selectionChanges, 0);
        }
        QTest::mouseRelease(browser.viewport(), Qt::LeftButton, c.modifiers, point);
        EXPECT_EQ(browser.view.selectionIndexes(), c.primary);
        EXPECT_EQ(browser.view.alternateSelectionIndexes(), c.alternateSet);
        EXPECT_EQ(browser.delegate.selectionChanges, c.notices);
        EXPECT_TRUE(browser.view.selectionRect().isEmpty());
    }
}

TEST(KTBrowserView, AStripWithoutMultipleSelectionExchangesOrPicksTheAlternateItem) {
    Browser browser({6});
    browser.view.setAllowsAlternateSelection(true);
    browser.view.setAllowsMultipleSelection(false);
    browser.view.setSelectionIndexes(indexes({0}), false);
    browser.view.setAlternateSelectionIndexes(indexes({1}), false);
    // A plain click on the alternate item exchanges the two: 1 becomes primary and 0 alternate.
    // The Alt-click on 3 afterwards replaces just the alternate and leaves 1 in place.
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.centreOf(1));
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({1}));
    EXPECT_EQ(browser.view.alternateSelectionIndexes(), indexes({0}));
    EXPECT_TRUE(browser.view.isSelectionSwapped());
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, Qt::AltModifier, browser.centreOf(3));
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({1}));
    EXPECT_EQ(browser.view.alternateSelectionIndexes(), indexes({3}));
}

TEST(KTBrowserView, RightAndDoubleClicksReachTheDelegate) {
    Browser browser({6});
    browser.view.setSelectionIndexes(indexes({0, 1}), false);
    // Only a press is sent, with no release, so the right click has to be reported at the press.
    // On a selected item it keeps the whole selection, so that a menu can act on all of it; on
    // another item it selects that one alone.
    QTest::mousePress(browser.viewport(), Qt::RightButton, {}, browser.centreOf(1));
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({0, 1}));
    QTest::mousePress(browser.viewport(), Qt::RightButton, {}, browser.centreOf(4));
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({4}));
    EXPECT_EQ(browser.delegate.rightClicked, (std::vector<qint64>{1, 4}));
    QTest::mousePress(browser.viewport(), Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(browser.delegate.backgroundRightClicks, 1);
    // A Ctrl-click is the toggle, never a right click.
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, Qt::ControlModifier, browser.centreOf(2));
    EXPECT_EQ(browser.delegate.rightClicked.size(), 2u);
    QTest::mouseDClick(browser.viewport(), Qt::LeftButton, {}, browser.centreOf(3));
    EXPECT_EQ(browser.delegate.doubleClicked, (std::vector<qint64>{3}));
}

TEST(KTBrowserView, APressOnASelectedItemThatMovesIsADragNotAClick) {
    Browser browser({6});
    browser.view.setSelectionIndexes(indexes({1, 2}), false);
    int drags = 0;
    QObject::connect(&browser.view, &KTBrowserView::dragRequested, [&drags] { ++drags; });
    QTest::mousePress(browser.viewport(), Qt::LeftButton, {}, browser.centreOf(1));
    // A move of 30 points is well beyond Qt's usual drag distance. Once the drag has begun,
    // releasing back at the starting point must not turn it into a click, which would cut the
    // selection down to item 1.
    QTest::mouseMove(browser.viewport(), browser.centreOf(1) + QPoint(30, 0));
    QTest::mouseRelease(browser.viewport(), Qt::LeftButton, {}, browser.centreOf(1));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({1, 2}));
    // Released at once without moving: a click, which selects the item alone.
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, browser.centreOf(1));
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({1}));
}

// The band's result must equal a pass over every cell of the grid, as the rule is written.
TEST(KTBrowserView, TheRubberBandEqualsTheWholeGridPass) {
    struct Case {
        const char *name;
        std::vector<qint64> groups;
        bool headers;
        Qt::KeyboardModifiers modifiers;
        KTIndexRangeSet primary;
        KTIndexRangeSet alternate;
        QPoint from, to;
    } cases[] = {
        {"plain over three rows", {14}, false, {}, indexes({0}), {}, {20, 20}, {700, 700}},
        {"plain, headers, groups", {5, 3, 7}, true, {}, {}, {}, {990, 30}, {300, 1100}},
        {"shift keeps the old",
         {14},
         false,
         Qt::ShiftModifier,
         indexes({0, 13}),
         {},
         {30, 130},
         {600, 400}},
        {"ctrl toggles",
         {14},
         false,
         Qt::ControlModifier,
         indexes({1, 5, 6, 9}),
         {},
         {25, 20},
         {990, 560}},
        {"band leaves the alternate out",
         {14},
         false,
         {},
         {},
         indexes({5, 6}),
         {20, 20},
         {990, 790}},
        {"past the grid", {3, 2}, true, {}, {}, {}, {20, 5}, {5000, 5000}},
        {"one row", {9}, false, {}, {}, {}, {20, 140}, {990, 150}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser browser(c.groups, c.headers);
        KTBrowserView &view = browser.view;
        view.setAllowsAlternateSelection(!c.alternate.isEmpty());
        view.setSelectionIndexes(c.primary, false, false);
        view.setAlternateSelectionIndexes(c.alternate, false, false);
        QTest::mousePress(browser.viewport(), Qt::LeftButton, c.modifiers, c.from);
        QTest::mouseMove(browser.viewport(), c.to);
        // The band reaches half a point beyond both end positions, so it is never empty: a move
        // straight down still gives a band 1 wide. The view is not scrolled, so viewport and
        // content coordinates are the same and can be compared directly.
        const QRectF band(std::min(c.from.x(), c.to.x()) - 0.5,
                          std::min(c.from.y(), c.to.y()) - 0.5, std::abs(c.to.x() - c.from.x()) + 1,
                          std::abs(c.to.y() - c.from.y()) + 1);
        EXPECT_EQ(view.selectionRect(), band);

        const qint64 rows = view.numberOfRows(), columns = view.numberOfColumns();
        // A corner beyond the grid, as in the case that drags to (5000, 5000), counts as lying in
        // the last row or column.
        const qint64 r0 = std::min(view.rowForPoint(band.topLeft()), rows - 1);
        const qint64 r1 = std::min(view.rowForPoint(band.bottomRight()), rows - 1);
        const qint64 c0 = std::min(view.columnForPoint(band.topLeft()), columns - 1);
        const qint64 c1 = std::min(view.columnForPoint(band.bottomRight()), columns - 1);
        const bool toggle = c.modifiers & Qt::ControlModifier;
        const bool keep = c.modifiers & (Qt::ControlModifier | Qt::ShiftModifier);
        KTIndexRangeSet expected;
        for (qint64 row = 0; row < rows; ++row) {
            for (qint64 column = 0; column < columns; ++column) {
                const qint64 item =
                    view.layoutMatrix().itemIndexFromCellIndex(row * columns + column);
                // Empty cells come only at the end of a group's last row, so the rest of this row
                // can be skipped. Later rows may still hold items.
                if (item == KTNotFound) break;
                // An alternate item cannot become primary through the band, whether it is covered
                // or not.
                if (c.alternate.contains(item)) continue;
                // The old selection matters only with Ctrl or Shift; a plain band starts from
                // nothing.
                const bool was = keep && c.primary.contains(item);
                // Cells strictly inside the edge rows and columns are covered without measuring.
                // Edge rows use the view's finer item hit test, and edge columns between them just
                // need their frame to meet the band. With rows 0 to 2 and columns 0 to 2 as the
                // edges in a grid of four columns, item 5 at row 1, column 1 is the one taken
                // unmeasured.
                const bool covered =
                    (row > r0 && row < r1 && column > c0 && column < c1) ||
                    ((row == r0 || row == r1) && view.hitTestItemAtRow(row, column, band)) ||
                    (row > r0 && row < r1 && (column == c0 || column == c1) &&
                     view.cellFrameAtRow(row, column).intersects(band));
                // A covered item is added, or flipped under Ctrl; an uncovered one keeps its
                // earlier state. In the Ctrl case, item 5 was selected and drops out, while item 4
                // beside it joins.
                if (covered ? (toggle ? !was : true) : was) expected.addIndex(item);
            }
        }
        EXPECT_EQ(view.selectionIndexes().toIndexSet(), expected.toIndexSet());
        QTest::mouseRelease(browser.viewport(), Qt::LeftButton, c.modifiers, c.to);
        EXPECT_TRUE(view.selectionRect().isEmpty());
    }
}

TEST(KTBrowserView, NoBandOutlineRemainsAfterTheRelease) {
    Browser browser({3}, false, 1000, 600);
    const QImage before = browser.viewport()->grab().toImage();
    // The three cells end at y = 252, so this band covers only background. Nothing is selected
    // before or after, and any difference between the first and last image must come from the
    // outline or fill left behind.
    QTest::mousePress(browser.viewport(), Qt::LeftButton, {}, QPoint(600, 400));
    QTest::mouseMove(browser.viewport(), QPoint(900, 550));
    const QImage during = browser.viewport()->grab().toImage();
    EXPECT_NE(during.pixel(750, 520), before.pixel(750, 520));
    QTest::mouseRelease(browser.viewport(), Qt::LeftButton, {}, QPoint(900, 550));
    EXPECT_EQ(browser.viewport()->grab().toImage(), before);
}

// --- Keys

TEST(KTBrowserView, EscapeIsTakenOnlyWhenItClearsSomething) {
    Browser browser({6});
    EXPECT_FALSE(sendKey(browser.view, Qt::Key_Escape));
    browser.view.setSelectionIndexes(indexes({2}), false);
    // The setup must not count, so that the single notice at the end belongs to the Escape that
    // really cleared the selection. The refused one before it must stay silent.
    browser.delegate.selectionChanges = 0;
    browser.view.setAllowsEmptySelection(false);
    EXPECT_FALSE(sendKey(browser.view, Qt::Key_Escape));
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({2}));
    browser.view.setAllowsEmptySelection(true);
    EXPECT_TRUE(sendKey(browser.view, Qt::Key_Escape));
    EXPECT_FALSE(browser.view.hasSelection());
    EXPECT_EQ(browser.delegate.selectionChanges, 1);
}

TEST(KTBrowserView, ArrowsMoveThroughTheGrid) {
    // Four columns: group 0 is rows 0 (items 0–3) and 1 (4, 5); group 1 is row 2 (6–8).
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        KTIndexRangeSet from;
        KTIndexRangeSet to;
    } cases[] = {
        {"down into a short row", Qt::Key_Down, {}, indexes({3}), indexes({5})},
        {"down", Qt::Key_Down, {}, indexes({5}), indexes({7})},
        {"up into a short row", Qt::Key_Up, {}, indexes({8}), indexes({5})},
        {"down on the last row", Qt::Key_Down, {}, indexes({7}), indexes({7})},
        {"down from nothing", Qt::Key_Down, {}, {}, indexes({0})},
        {"up from nothing", Qt::Key_Up, {}, {}, indexes({8})},
        {"right at the end", Qt::Key_Right, {}, indexes({8}), indexes({8})},
        {"left from nothing", Qt::Key_Left, {}, {}, indexes({8})},
        {"shift down", Qt::Key_Down, Qt::ShiftModifier, indexes({1}), indexes({1, 2, 3, 4, 5})},
        {"shift up", Qt::Key_Up, Qt::ShiftModifier, indexes({7}), indexes({5, 6, 7})},
        {"shift right", Qt::Key_Right, Qt::ShiftModifier, indexes({1}), indexes({1, 2})},
        {"ctrl down", Qt::Key_Down, Qt::ControlModifier, indexes({1}), indexes({8})},
        {"shift end", Qt::Key_End, Qt::ShiftModifier, indexes({6}), indexes({6, 7, 8})},
        {"shift home", Qt::Key_Home, Qt::ShiftModifier, indexes({2}), indexes({0, 1, 2})},
        {"ctrl shift up", Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier, indexes({2}),
         indexes({0, 1, 2})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Browser browser({6, 3});
        browser.view.setSelectionIndexes(c.from, false);
        // The key is taken even where the selection cannot move, as at the last item. In a short
        // row the column is pulled in: 3 is in column 3, the row below has only 4 and 5, so Down
        // lands on 5. With Shift, everything between the old and new place is added.
        EXPECT_TRUE(sendKey(browser.view, c.key, c.modifiers));
        EXPECT_EQ(browser.view.selectionIndexes(), c.to);
    }
}

TEST(KTBrowserView, LeftAndRightStepOverTheOtherSelection) {
    Browser browser({6});
    browser.view.setAllowsAlternateSelection(true);
    browser.view.setSelectionIndexes(indexes({2}), false);
    browser.view.setAlternateSelectionIndexes(indexes({3, 4, 5}), false);
    browser.delegate.selectionChanges = 0;
    browser.view.moveRight();  // everything after is alternate: nothing but a scroll
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({2}));
    EXPECT_EQ(browser.delegate.selectionChanges, 0);
    // Ctrl and Alt both steer the alternate selection here. Left starts from its first item, 3,
    // and must pass over the primary 2 to reach 1; Right then passes over 2 again and lands on 3.
    EXPECT_TRUE(sendKey(browser.view, Qt::Key_Left, Qt::ControlModifier));
    EXPECT_EQ(browser.view.alternateSelectionIndexes(), indexes({1}));  // over the primary 2
    EXPECT_TRUE(sendKey(browser.view, Qt::Key_Right, Qt::AltModifier));
    EXPECT_EQ(browser.view.alternateSelectionIndexes(), indexes({3}));
    browser.view.setAllowsAlternateSelection(false);
    // With alternate selection switched off, the call that would move it has to leave it alone.
    browser.view.moveWordRight();
    EXPECT_EQ(browser.view.alternateSelectionIndexes(), indexes({3}));
}

TEST(KTBrowserView, AStripLeavesTheVerticalKeysToOthers) {
    Browser browser({6});
    browser.view.setHorizontal(true);
    browser.view.setSelectionIndexes(indexes({2}), false);
    // A strip has one row, so these keys have nothing to do in it and are ignored, which lets a
    // surrounding widget use them.
    for (int key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown})
        EXPECT_FALSE(sendKey(browser.view, key)) << key;
    EXPECT_TRUE(sendKey(browser.view, Qt::Key_Right));
    EXPECT_EQ(browser.view.selectionIndexes(), indexes({3}));
}

// --- Scrolling

TEST(KTBrowserView, ScrollsToTheEndAndBackPageByPage) {
    Browser browser({400}, true, 1000, 700);
    KTBrowserView &view = browser.view;
    QScrollBar *bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 10000);
    // 400 items make 100 rows, so the content is 100 × 252 + 12 + 28 = 25240 high and the bar ends
    // at 25240 − 700 = 24540.
    EXPECT_EQ(bar->maximum(), int(std::ceil(view.contentSize().height())) - 700);
    int pages = 0;
    // The page limit ends the loop if paging ever stops making progress; the count below would
    // then fail instead of the test hanging.
    while (bar->value() < bar->maximum() && pages < 1000) {
        EXPECT_TRUE(sendKey(view, Qt::Key_PageDown));
        browser.viewport()->grab();
        ++pages;
    }
    EXPECT_EQ(view.visibleRect().bottom(), view.contentSize().height());
    // Each page moves a full 700 points except the last, which stops at the end: 24540 / 700 is
    // just over 35, so 36 pages.
    EXPECT_EQ(pages, int(std::ceil(bar->maximum() / 700.0)));
    EXPECT_TRUE(sendKey(view, Qt::Key_Home));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_TRUE(sendKey(view, Qt::Key_End));
    EXPECT_EQ(bar->value(), bar->maximum());
    // A keyboard move to the first item brings its row and its header back into view.
    view.moveToBeginningOfDocument();
    // Row 0's cells start at 40, below the gap and the header. Reaching 0 shows that the header
    // was brought back as well, not only the cell.
    EXPECT_EQ(bar->value(), 0);
    view.scrollToIndex(399);
    EXPECT_TRUE(view.visibleRect().contains(view.cellFrameAtIndex(399)));
}

TEST(KTBrowserView, ScrollRectToVisibleMovesTheLeastAndNotWhenAllFits) {
    Browser fits({3}, false, 1000, 800);
    // All three items fit into the viewport, so even a jump to the end must not move it.
    fits.view.scrollToEndOfDocument();
    EXPECT_EQ(fits.view.visibleRect().top(), 0);

    Browser browser({40}, false, 1000, 600);
    KTBrowserView &view = browser.view;
    view.scrollRectToVisibleRect(QRectF(0, 1000, 100, 900));  // taller than the view
    // A rectangle 900 high cannot fit into 600. Coming from above, the view stops when the
    // rectangle's lower edge is in sight, so it shows 1300 to 1900.
    EXPECT_EQ(view.visibleRect().bottom(), 1900);
    view.scrollRectToVisibleRect(QRectF(0, 500, 100, 100));
    // This rectangle lies above the view, so scrolling stops as soon as its top edge appears. The
    // view then covers 500 to 1100, which already contains the next rectangle, 700 to 800.
    EXPECT_EQ(view.visibleRect().top(), 500);
    view.scrollRectToVisibleRect(QRectF(0, 700, 100, 100));  // inside already
    EXPECT_EQ(view.visibleRect().top(), 500);
}
