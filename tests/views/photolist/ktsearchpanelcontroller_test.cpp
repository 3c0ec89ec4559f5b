#include "views/photolist/ktsearchpanelcontroller.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "items/ktfiltereditem.h"
#include "views/predicate/ktpredicateeditor.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"

namespace {

struct RecordingSearchDelegate : KTSearchPanelDelegate {
    void searchControllerDidChangePredicate(KTSearchPanelController *) override { ++changes; }
    void searchControllerShouldBeClosed(KTSearchPanelController *) override { ++closings; }
    int changes = 0;
    int closings = 0;
};

class KTSearchPanelControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.view();
        panel.setDelegate(&delegate);
        panel.predicateEditor()->addRow();
        delegate = {};
    }
    KTPredicateEditor &editor() { return *panel.predicateEditor(); }

    KTSearchPanelController panel;
    RecordingSearchDelegate delegate;
};

// The bar is as tall as its rows: a row more grows it by one row height, a row less shrinks it,
// and each edit reaches the delegate.
TEST_F(KTSearchPanelControllerTest, BarFollowsItsRows) {
    const int rowHeight = editor().rowHeight();
    ASSERT_GT(rowHeight, 0);
    EXPECT_EQ(panel.view()->height(), rowHeight);

    editor().addRow();
    EXPECT_EQ(editor().numberOfRows(), 2);
    EXPECT_EQ(panel.preferredHeight(), 2 * rowHeight);
    EXPECT_EQ(panel.view()->height(), 2 * rowHeight);
    EXPECT_EQ(delegate.changes, 1);

    editor().removeRow(1);
    EXPECT_EQ(panel.view()->height(), rowHeight);
    EXPECT_EQ(delegate.changes, 2);
    EXPECT_EQ(delegate.closings, 0);
}

// Removing the only row asks for the bar to close, and says no more about a change.
TEST_F(KTSearchPanelControllerTest, RemovingTheOnlyRowClosesTheBar) {
    editor().removeRow(0);
    EXPECT_EQ(delegate.closings, 1);
    EXPECT_EQ(delegate.changes, 0);
    EXPECT_EQ(panel.preferredHeight(), 0);
}

// The rows name only what the Photo List's items answer, and every row joins with AND: a
// typed name narrows what the other row lets through.
TEST_F(KTSearchPanelControllerTest, RowsUseTheItemsKeyPathsAndAllMustMatch) {
    const QStringList keyPaths = ktitems::filteredItemKeyPathTable().keyPaths();
    KTPredicateEditorRowTemplate *row = editor().templateForRow(0);
    ASSERT_NE(row, nullptr);
    QComboBox *left = row->leftPopUp();
    ASSERT_GT(left->count(), 5);
    for (int i = 0; i < left->count(); ++i)
        EXPECT_TRUE(keyPaths.contains(left->itemData(i).toString()))
            << left->itemData(i).toString().toStdString();

    editor().addRow();
    QLineEdit *field = editor().templateForRow(0)->textField();
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, QStringLiteral("IMG \"1\" \\"));
    const std::optional<KTPredicate> predicate = editor().predicate();
    ASSERT_TRUE(predicate);
    EXPECT_EQ(predicate->kind(), KTPredicate::Kind::And);
    // What was typed stays text, quotes and backslash included, and is read back as such.
    const QString format = predicate->predicateFormat();
    const auto reread = KTPredicate::predicateWithFormat(format, keyPaths);
    ASSERT_TRUE(reread) << format.toStdString();
    EXPECT_EQ(*reread, *predicate);
    EXPECT_GT(delegate.changes, 0);
}

// The keys go to the first row's value, whatever kind of row it became: a typed value's field
// with its text selected, the date row's number of days, or a value pop-up.
TEST_F(KTSearchPanelControllerTest, TheFirstRowsValueTakesTheKeys) {
    panel.view()->show();
    panel.view()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.view()));
    const struct {
        const char *keyPath;
        bool typed;
    } cases[] = {
        {"filteredFileName", true}, {"filteredCaptureDate", true}, {"filteredFileLabel", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keyPath);
        QComboBox *left = editor().templateForRow(0)->leftPopUp();
        const int index = left->findData(QString::fromLatin1(c.keyPath));
        ASSERT_GE(index, 0);
        left->setCurrentIndex(index);
        Q_EMIT left->activated(index);
        // A new kind's controls show on the next turn of the event loop.
        QCoreApplication::processEvents();
        KTPredicateEditorRowTemplate *row = editor().templateForRow(0);
        editor().rowView(0)->setFocus(Qt::OtherFocusReason);

        panel.focusValueField();
        QWidget *focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_TRUE(editor().rowView(0)->isAncestorOf(focused));
        if (!c.typed) {
            EXPECT_EQ(focused, row->valuePopUp());
            continue;
        }
        auto *field = qobject_cast<QLineEdit *>(focused);
        ASSERT_NE(field, nullptr);
        QTest::keyClicks(field, QStringLiteral("12"));
        panel.focusValueField();
        EXPECT_EQ(field->selectedText(), "12");
    }
}

}  // namespace
