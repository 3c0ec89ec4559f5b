/*
 * Exercises the predicate editor from both sides: rows built by clicks and typing must give the
 * right predicate text, and stored text must load back into matching rows. The tests share one set
 * of templates, whose order decides owner indexes, pop-up positions and what a new row looks like.
 * Changes are observed through a signal spy, and styling through style variants and rendered
 * pixels. The editor with the white background serves as the contrast to the dark one.
 */
#include "views/predicate/ktpredicateeditor.h"

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktcolors.h"
#include "controls/ktstyle.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"
#include "views/predicate/ktwhitebackgroundpredicateeditor.h"

namespace {

using Template = KTPredicateEditorRowTemplate;
using Op = KTPredicateOperator;

// Two kinds of row: a name typed into a field, and a rating chosen from a pop-up.
std::vector<std::unique_ptr<Template>> nameAndRatingTemplates() {
    // Order matters: the name and folder template has owner index 0 and rating has 1. New rows
    // start from the first template with its first key path and operator, hence the "name
    // CONTAINS" in the expected texts.
    std::vector<std::unique_ptr<Template>> templates;
    // An empty list of constants makes the value a text field. The case-insensitive option shows
    // up as [c] in the predicate text.
    templates.push_back(std::make_unique<Template>(
        QList<Template::Expression>{{"Name", "name"}, {"Folder", "folder"}},
        Template::operatorsWithTitles({Op::Contains, Op::EqualTo}), QList<Template::Constant>{},
        KTPredicateModifier::Direct, KTPredicateOption::CaseInsensitive));
    templates.push_back(std::make_unique<Template>(
        QList<Template::Expression>{{"Rating", "rating"}},
        Template::operatorsWithTitles({Op::GreaterThanOrEqualTo, Op::EqualTo}),
        QList<Template::Constant>{{"1", 1}, {"2", 2}, {"3", 3}}));
    return templates;
}

void setUp(KTPredicateEditor &editor) {
    editor.setRowTemplates(nameAndRatingTemplates());
    editor.resize(500, 200);
}

// The text must parse, as the result is dereferenced at once. "other" is listed as a known key
// path although no template offers it, so that a test can load a part that fits no row.
KTPredicate parsed(const QString &text) {
    return *KTPredicate::predicateWithFormat(text, {"name", "folder", "rating", "other"});
}

// Searches one row's view, because the buttons have the same titles in every row. Returns null if
// no button has the title.
QPushButton *button(KTPredicateEditor &editor, int row, const QString &title) {
    for (QPushButton *candidate : editor.rowView(row)->findChildren<QPushButton *>())
        if (candidate->text() == title) return candidate;
    return nullptr;
}

}  // namespace

TEST(KTPredicateEditorTest, AddingAndRemovingRowsTellsTheUserEveryTime) {
    KTPredicateEditor editor;
    setUp(editor);
    QSignalSpy changed(&editor, &KTPredicateEditor::predicateChanged);

    // A row added from code signals too: this call is the first of the two counted changes, the
    // click on "+" the second.
    editor.addRow();
    QTest::mouseClick(button(editor, 0, "+"), Qt::LeftButton);
    EXPECT_EQ(editor.numberOfRows(), 2);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(editor.sizeHint().height(), 2 * editor.rowHeight());

    // The lower row goes first, so index 0 still names a row for the second click.
    QTest::mouseClick(button(editor, 1, "-"), Qt::LeftButton);
    QTest::mouseClick(button(editor, 0, "-"), Qt::LeftButton);
    // The last row gone is what closes the search bar: it must be heard and seen.
    EXPECT_EQ(changed.count(), 4);
    EXPECT_EQ(editor.numberOfRows(), 0);
    EXPECT_FALSE(editor.predicate().has_value());
}

TEST(KTPredicateEditorTest, RowsJoinByTheTopLevelType) {
    KTPredicateEditor editor;
    setUp(editor);
    editor.addRow();
    editor.addRow();
    QTest::keyClicks(editor.templateForRow(0)->textField(), "a");
    QTest::keyClicks(editor.templateForRow(1)->textField(), "b");
    ASSERT_TRUE(editor.predicate());
    EXPECT_EQ(editor.predicate()->predicateFormat(),
              R"(name CONTAINS[c] "a" AND name CONTAINS[c] "b")");

    // Changes just the joining word; the rows and their typed text stay.
    editor.setTopLevelType(KTPredicateEditor::TopLevelType::Any);
    EXPECT_EQ(editor.predicate()->predicateFormat(),
              R"(name CONTAINS[c] "a" OR name CONTAINS[c] "b")");
}

TEST(KTPredicateEditorTest, TypedQuotesAndBackslashesRoundTripThroughTheStoredText) {
    KTPredicateEditor editor;
    setUp(editor);
    editor.addRow();
    // Mixes both kinds of quote, a lone backslash and a backslash right before a quote. The last
    // would end the string early if the backslash and the quote weren't both escaped.
    const QString typed = QStringLiteral(R"(say "hi" \ and 'bye' \" end)");
    QTest::keyClicks(editor.templateForRow(0)->textField(), typed);
    ASSERT_TRUE(editor.predicate());
    const QString stored = editor.predicate()->predicateFormat();

    KTPredicateEditor reloaded;
    // A second editor shares no state with the first, so the stored text alone has to carry the
    // value. Comparing the format again afterwards shows that saving repeatedly doesn't pile up
    // escapes.
    setUp(reloaded);
    reloaded.setPredicate(parsed(stored));
    ASSERT_EQ(reloaded.numberOfRows(), 1);
    EXPECT_EQ(reloaded.templateForRow(0)->textField()->text(), typed);
    EXPECT_EQ(reloaded.predicate()->predicateFormat(), stored);
}

TEST(KTPredicateEditorTest, StoredRulesLoadIntoRowsOfTheMatchingTemplates) {
    KTPredicateEditor editor;
    setUp(editor);
    // Set to match the OR in the text; the expected format below is joined by this type.
    editor.setTopLevelType(KTPredicateEditor::TopLevelType::Any);
    QSignalSpy changed(&editor, &KTPredicateEditor::predicateChanged);
    editor.setPredicate(parsed(R"(rating >= 2 OR folder ==[c] "x")"));

    ASSERT_EQ(editor.numberOfRows(), 2);
    // Row order follows the text and not the templates: the rating part comes first and gets the
    // second template, owner index 1.
    EXPECT_EQ(editor.templateForRow(0)->ownerIndex(), 1);
    EXPECT_EQ(editor.templateForRow(0)->valuePopUp()->currentText(), "2");
    EXPECT_EQ(editor.templateForRow(1)->selectedKeyPath(), "folder");
    EXPECT_EQ(editor.templateForRow(1)->selectedOperator(), Op::EqualTo);
    EXPECT_EQ(editor.predicate()->predicateFormat(), R"(rating >= 2 OR folder ==[c] "x")");
    // Loading is silent, unlike addRow(), so showing stored rules doesn't count as an edit.
    EXPECT_EQ(changed.count(), 0);
}

TEST(KTPredicateEditorTest, PartsNoTemplateShowsAreLeftOutWithoutHarm) {
    // Hand-edited rules: an unknown key path, a compound inside the top level, a constant no
    // pop-up item has, a number where a text is typed. Only the rows that can be shown stay.
    KTPredicateEditor editor;
    setUp(editor);
    editor.setTopLevelType(KTPredicateEditor::TopLevelType::Any);
    editor.setPredicate(parsed(R"(other == "x" OR (name == "a" AND name == "b") OR rating == 7 )"
                               R"(OR name == 3 OR name ==[c] "kept")"));
    ASSERT_EQ(editor.numberOfRows(), 1);
    // With one row left there is nothing to join, so the text has no OR.
    EXPECT_EQ(editor.predicate()->predicateFormat(), R"(name ==[c] "kept")");

    // The kept row is still there at this point, so this also checks that loading replaces old
    // rows. A true predicate has no part to show, and the emptied editor then reports no
    // predicate, not a true one.
    editor.setPredicate(KTPredicate::truePredicate());
    EXPECT_EQ(editor.numberOfRows(), 0);
    EXPECT_FALSE(editor.predicate());
    editor.setPredicate(std::nullopt);
    EXPECT_EQ(editor.numberOfRows(), 0);
}

TEST(KTPredicateEditorTest, ChoosingAnotherTemplatesKeyPathTurnsTheRowIntoItsRow) {
    KTPredicateEditor editor;
    setUp(editor);
    editor.addRow();
    QSignalSpy changed(&editor, &KTPredicateEditor::predicateChanged);
    QComboBox *left = editor.templateForRow(0)->leftPopUp();
    ASSERT_EQ(left->count(), 3);  // Name, Folder, Rating
    // The index travels with the signal; the pop-up's current item isn't changed first. Position 2
    // is Rating, which belongs to the other template.
    Q_EMIT left->activated(2);

    EXPECT_EQ(changed.count(), 1);
    // Fetched again because the row now has another template with controls of its own; the earlier
    // pop-up pointer must not be used any more.
    Template *rowTemplate = editor.templateForRow(0);
    EXPECT_EQ(rowTemplate->ownerIndex(), 1);
    EXPECT_EQ(rowTemplate->leftPopUp()->currentText(), "Rating");
    // The new row starts with its template's first operator and first constant: >= and 1.
    EXPECT_EQ(editor.predicate()->predicateFormat(), "rating >= 1");

    // Back to a key path of the first template, not the first one listed.
    Q_EMIT rowTemplate->leftPopUp()->activated(1);
    EXPECT_EQ(editor.templateForRow(0)->selectedKeyPath(), "folder");
    EXPECT_EQ(editor.predicate()->predicateFormat(), R"(folder CONTAINS[c] "")");
}

TEST(KTPredicateEditorTest, EveryRowControlIsThemedOnceAfterRebuilds) {
    KTPredicateEditor editor;
    setUp(editor);
    editor.addRow();
    editor.addRow();
    // The steps up to the loop create or replace rows in different ways: changing template,
    // removing, loading and adding. Controls made on any of these paths must be themed without a
    // further call.
    Q_EMIT editor.templateForRow(1)->leftPopUp()->activated(2);
    editor.removeRow(0);
    editor.setPredicate(parsed(R"(name == "a" AND rating == 1)"));
    editor.addRow();

    for (int row = 0; row < editor.numberOfRows(); ++row) {
        SCOPED_TRACE(row);
        const QWidget *view = editor.rowView(row);
        for (const QComboBox *popUp : view->findChildren<QComboBox *>())
            EXPECT_EQ(KTStyle::variant(*popUp), "predicatePopup");
        for (const QPushButton *circle : view->findChildren<QPushButton *>())
            EXPECT_EQ(KTStyle::variant(*circle), "predicateCircle");
        for (const QLineEdit *field : view->findChildren<QLineEdit *>())
            if (!field->isReadOnly()) {
                EXPECT_EQ(KTStyle::variant(*field), "predicate");
            }
    }
    // Zero means this pass found nothing left to theme, so the controls had already been handled
    // when their rows were built.
    EXPECT_EQ(editor.updateCells(), 0);

    // The white editor leaves the same controls without a variant, so they don't pick up the dark
    // look.
    KTWhiteBackgroundPredicateEditor white;
    setUp(white);
    white.addRow();
    EXPECT_EQ(KTStyle::variant(*white.templateForRow(0)->leftPopUp()), "");
    EXPECT_EQ(KTStyle::variant(*white.templateForRow(0)->textField()), "");
}

TEST(KTPredicateEditorTest, TheDarkEditorLinesEveryRowAndTheWhiteOneDoesNot) {
    const auto render = [](KTPredicateEditor &editor) {
        setUp(editor);
        editor.addRow();
        editor.addRow();
        // Has to follow setUp(), which sets 500 by 200. At two row heights the rows fill the
        // picture exactly, which fixes where the lines fall.
        editor.resize(300, 2 * editor.rowHeight());
        QImage image(editor.size(), QImage::Format_ARGB32);
        editor.render(&image);
        return image;
    };
    KTPredicateEditor dark;
    const QImage darkImage = render(dark);
    const int h = dark.rowHeight();
    const int x = 2;  // left of every control
    struct Case {
        int y;
        QColor colour;
    };
    // Each row has a lighter line on top, a darker one at the bottom and the background between.
    // If a row were 24 pixels high, the lines would be at 0, 23, 24 and 47, with the background
    // checked at 12. Comparing by name() leaves alpha out.
    for (const Case &c : {Case{0, KTColors::white(0.21)}, Case{h - 1, KTColors::white(0.07)},
                          Case{h, KTColors::white(0.21)}, Case{2 * h - 1, KTColors::white(0.07)},
                          Case{h / 2, KTColors::white(0.15)}}) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(darkImage.pixelColor(x, c.y).name(), c.colour.name());
        // The lines run the full width, under the row's buttons too.
        if (c.y != h / 2) {
            EXPECT_EQ(darkImage.pixelColor(299, c.y).name(), c.colour.name());
        }
    }

    KTWhiteBackgroundPredicateEditor white;
    const QImage whiteImage = render(white);
    // Looks where the dark editor has its lines. The height was read from the dark editor, so this
    // relies on both having equally high rows.
    for (const int y : {0, h - 1, h, 2 * h - 1}) EXPECT_EQ(whiteImage.pixelColor(x, y), Qt::white);
}
