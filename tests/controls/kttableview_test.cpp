/*
 * Shows a real table and records which rows get painted, to check KTTableView's header styling and
 * how much a selection change repaints. Each test builds its own Table; select() empties the
 * delegate's log, changes the selection, lets the event loop deliver the repaint and returns the
 * log.
 */
#include "controls/kttableview.h"

#include <set>

#include <QApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktstyle.h"
#include "controls/kttablecornerview.h"

namespace {

// Notes which rows were painted since the last clear().
class RowCountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        painted.insert(index.row());
        QStyledItemDelegate::paint(painter, option, index);
    }
    // Mutable because paint() is const; a set, so a row's two cells count once.
    mutable std::set<int> painted;
};

struct Table {
    Table() : model(10, 2) {
        for (int row = 0; row < 10; ++row)
            for (int column = 0; column < 2; ++column)
                model.setItem(row, column, new QStandardItem(QStringLiteral("%1").arg(row)));
        view.setModel(&model);
        view.setItemDelegate(&delegate);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.resize(300, 400);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
        QApplication::processEvents();
    }
    // Selects `row` alone and returns the rows painted because of it.
    std::set<int> select(int row) {
        // Flushes repaints still pending from earlier changes, which would otherwise land in the
        // freshly cleared log.
        QApplication::processEvents();
        delegate.painted.clear();
        view.selectionModel()->select(
            model.index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        QApplication::processEvents();
        return delegate.painted;
    }
    // Model and delegate come before the view so they outlive it: members are destroyed in reverse
    // order, and the view owns neither.
    QStandardItemModel model;
    RowCountingDelegate delegate;
    KTTableView view;
};

TEST(KTTableView, HasTheDarkHeaderItsCornerAndNoGrid) {
    Table table;
    EXPECT_FALSE(table.view.showGrid());
    EXPECT_EQ(KTStyle::variant(*table.view.horizontalHeader()), QStringLiteral("dark"));
    ASSERT_NE(table.view.cornerView(), nullptr);
    EXPECT_EQ(table.view.cornerView()->height(), table.view.horizontalHeader()->height());
}

TEST(KTTableView, ANewSelectionRepaintsTheRowsAboveTheOldAndTheNewFirstRow) {
    Table table;
    table.select(2);
    const std::set<int> painted = table.select(5);
    // Rows 5 and 2 change state; 4 and 1 carry the selection's top edge.
    for (int row : {1, 2, 4, 5}) EXPECT_TRUE(painted.count(row)) << "row " << row;
    // Row 7 touches neither selection, so a repaint of the whole view would fail here.
    EXPECT_FALSE(painted.count(7));
}

TEST(KTTableView, SelectingTheFirstRowRepaintsNothingAboveIt) {
    Table table;
    const std::set<int> painted = table.select(0);
    // Exact equality, since with no earlier selection and no row above, only row 0 may be painted.
    EXPECT_EQ(painted, std::set<int>({0}));
}

}  // namespace
