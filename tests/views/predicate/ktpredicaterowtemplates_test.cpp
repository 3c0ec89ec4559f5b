/*
 * Checks the predicate editor's row templates, from the typed text or chosen pop-up item to the
 * predicate a row builds. Most tests take the filter or auto-lock set, let rowFor clone the
 * template that offers a key path, set the row's operator and value widgets, and then call
 * predicate(). The result is evaluated against a Values map or compared as text through format().
 * Because predicate() reads the widgets as they stand, they have to be set before each call. Later
 * tests send rules through the editor and back, and run through the combinations each set offers.
 */
#include "views/predicate/ktpredicaterowtemplates.h"

#include <cmath>
#include <limits>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include "items/ktautolockitem.h"
#include "items/ktfiltereditem.h"
#include "views/predicate/ktconstantnumberpredicateeditorrowtemplate.h"
#include "views/predicate/ktfilesizepredicateeditorrowtemplate.h"
#include "views/predicate/ktnumberpredicateeditorrowtemplate.h"
#include "views/predicate/ktpredicateeditor.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"

namespace {

using Template = KTPredicateEditorRowTemplate;
using Op = KTPredicateOperator;

struct Values : KTPredicateValueSource {
    QVariantMap values;
    explicit Values(QVariantMap map) : values(std::move(map)) {}
    QVariant valueForKeyPath(const QString &keyPath) const override {
        // An absent key gives an invalid QVariant, which is how a test presents an item that lacks
        // a property.
        return values.value(keyPath);
    }
};

// A row of the set's template whose left expressions include `keyPath`, with it chosen.
std::unique_ptr<Template> rowFor(const std::vector<std::unique_ptr<Template>> &templates,
                                 const QString &keyPath) {
    for (const auto &prototype : templates) {
        for (const auto &expression : prototype->leftExpressions()) {
            if (expression.keyPath != keyPath) continue;
            // Working on a clone leaves the set's prototypes untouched, so one set can supply many
            // independent rows.
            auto row = prototype->clone();
            QComboBox *left = row->leftPopUp();
            // A template may offer several left expressions, so the wanted one has to be picked
            // explicitly.
            left->setCurrentIndex(left->findData(keyPath));
            return row;
        }
    }
    // Null means that no template offers the key path; callers that name one by hand assert on the
    // row before using it.
    return nullptr;
}

void choose(QComboBox *popUp, const QVariant &data) {
    // The search goes by item data rather than title, so the wording shown to the user can change
    // without touching these tests.
    const int index = popUp->findData(data);
    // A fatal assertion returns only from this helper: the test is marked failed but carries on
    // with the pop-up's former choice.
    ASSERT_GE(index, 0) << data.toString().toStdString();
    popUp->setCurrentIndex(index);
}

void chooseOperator(Template &row, Op type) { choose(row.operatorPopUp(), static_cast<int>(type)); }

QString format(const std::optional<KTPredicate> &predicate) {
    // The placeholder turns a missing predicate into a readable mismatch in EXPECT_EQ instead of
    // dereferencing an empty optional.
    return predicate ? predicate->predicateFormat() : QStringLiteral("<none>");
}

}  // namespace

TEST(KTNumberPredicateEditorRowTemplateTest, ExpressionFromStringReadsNumbersAndRatios) {
    struct Case {
        const char *text;
        double value;
    };
    // Expected for numbers too large for a double, with their sign kept: 1e300/1e-300 would be
    // 1e600, so it is to give this value.
    const double largest = std::numeric_limits<double>::max();
    // A denominator that is zero, absent or unreadable is ignored, so "3/0" gives 3 and "4/x"
    // gives 4. Text after a leading number is dropped ("2.8f" gives 2.8), and text without a
    // leading number gives 0.
    for (const Case &c :
         {Case{"4/3", 4.0 / 3.0}, Case{"12", 12}, Case{"3/0", 3}, Case{"abc", 0}, Case{"x", 0},
          Case{"", 0}, Case{"  1/250", 0.004}, Case{"4 / 2", 2}, Case{"-2.5", -2.5}, Case{"4/", 4},
          Case{"4/x", 4}, Case{"2.8f", 2.8}, Case{".5", 0.5}, Case{"1e3", 1000},
          Case{"1e999", largest}, Case{"-1e999", -largest}, Case{"1e300/1e-300", largest}}) {
        SCOPED_TRACE(c.text);
        EXPECT_DOUBLE_EQ(KTNumberPredicateEditorRowTemplate::expressionFromString(c.text), c.value);
    }
}

TEST(KTPredicateRowTemplatesTest, FileTypeJPEGOrRAWSelectsEitherWithIsAndNeitherWithIsNot) {
    const auto templates = ktviews::filterRowTemplates();
    auto row = rowFor(templates, "filteredIsJPEGFile");
    ASSERT_TRUE(row);
    // Tag 2 is the combined choice, JPEG or RAW, so the predicate has to read two properties
    // although the row's left expression names only one.
    choose(row->valuePopUp(), 2);
    const Values jpeg({{"filteredIsJPEGFile", true}, {"filteredIsRAWFile", false}});
    const Values raw({{"filteredIsJPEGFile", false}, {"filteredIsRAWFile", true}});
    const Values movie({{"filteredIsJPEGFile", false}, {"filteredIsRAWFile", false}});

    chooseOperator(*row, Op::EqualTo);
    std::optional<KTPredicate> either = row->predicate();
    ASSERT_TRUE(either);
    EXPECT_TRUE(either->evaluate(jpeg));
    EXPECT_TRUE(either->evaluate(raw));
    EXPECT_FALSE(either->evaluate(movie));

    // The negation must cover the whole pair. Negating each half and keeping the OR would give
    // "not JPEG or not RAW", which is true for the JPEG item because it is not RAW.
    chooseOperator(*row, Op::NotEqualTo);
    std::optional<KTPredicate> neither = row->predicate();
    ASSERT_TRUE(neither);
    EXPECT_FALSE(neither->evaluate(jpeg));
    EXPECT_FALSE(neither->evaluate(raw));
    EXPECT_TRUE(neither->evaluate(movie));

    chooseOperator(*row, Op::EqualTo);
    // Tag 4 makes the predicate read filteredIsVideoFile while the left pop-up still holds
    // filteredIsJPEGFile: here the value item decides the key path.
    choose(row->valuePopUp(), 4);
    EXPECT_EQ(format(row->predicate()), "filteredIsVideoFile == YES");
}

TEST(KTPredicateRowTemplatesTest, FileSizesCountInPowersOfAThousandAndStayFinite) {
    const auto templates = ktviews::filterRowTemplates();
    auto row = rowFor(templates, "filteredFileSize");
    ASSERT_TRUE(row);
    // The unit pop-up belongs to the derived template, so the cast is needed to reach it.
    auto *size = dynamic_cast<KTFileSizePredicateEditorRowTemplate *>(row.get());
    ASSERT_TRUE(size);
    EXPECT_EQ(row->views().size(), 4);
    chooseOperator(*row, Op::GreaterThan);
    struct Case {
        const char *text;
        int unit;
        double bytes;
    };
    // Units 1, 2 and 3 multiply by 10^3, 10^6 and 10^9, so "1.5" with unit 2 is 1,500,000 bytes.
    // In "0.5 MB" only the number counts, as the pop-up supplies the unit. 1e308 times 10^9
    // overflows and is expected as the largest double.
    for (const Case &c :
         {Case{"1.5", 2, 1'500'000}, Case{"2", 1, 2000}, Case{"1", 3, 1e9},
          Case{"0.5 MB", 2, 500'000}, Case{"1e308", 3, std::numeric_limits<double>::max()}}) {
        SCOPED_TRACE(c.text);
        row->textField()->setText(c.text);
        choose(size->sizeKindPopUp(), c.unit);
        const std::optional<KTPredicate> predicate = row->predicate();
        ASSERT_TRUE(predicate);
        EXPECT_EQ(predicate->operatorType(), Op::GreaterThan);
        EXPECT_DOUBLE_EQ(predicate->constantValue().toDouble(), c.bytes);
    }
}

TEST(KTPredicateRowTemplatesTest, AnEmptyTextFiltersNothingAndLocksNothing) {
    const auto filter = ktviews::filterRowTemplates();
    for (const char *keyPath :
         {"filteredFileName", "filteredKeywords", "filteredFileSize", "filteredExposureTime"}) {
        SCOPED_TRACE(keyPath);
        // The text field is left as cloned, so this covers a row the user has just added.
        auto row = rowFor(filter, keyPath);
        ASSERT_TRUE(row);
        EXPECT_EQ(format(row->predicate()), "TRUEPREDICATE");
    }
    // A pop-up of numbers as texts: the empty item too filters nothing.
    KTConstantNumberPredicateEditorRowTemplate constants(
        {{"Width", "width"}}, Template::operatorsWithTitles({Op::GreaterThan}),
        {{"any", QString()}, {"2.5", QStringLiteral("2.5")}});
    // A combo box selects its first item by itself, so "any", with its empty text, is current here
    // without a call.
    EXPECT_EQ(format(constants.predicate()), "TRUEPREDICATE");
    constants.valuePopUp()->setCurrentIndex(1);
    EXPECT_EQ(format(constants.predicate()), "width > 2.5");

    // The neutral result is the opposite for this set: a filter row without text must let
    // everything through, whereas a locking rule that is true for everything would lock every
    // item.
    const auto autoLock = ktviews::autoLockRowTemplates();
    for (const char *keyPath : {"autoLockFileName", "autoLockKeywords"}) {
        SCOPED_TRACE(keyPath);
        auto row = rowFor(autoLock, keyPath);
        ASSERT_TRUE(row);
        EXPECT_EQ(format(row->predicate()), "FALSEPREDICATE");
    }
}

TEST(KTPredicateRowTemplatesTest, KeywordsMatchWhenAnyKeywordComparesWithTheText) {
    const auto templates = ktviews::filterRowTemplates();
    auto row = rowFor(templates, "filteredKeywords");
    ASSERT_TRUE(row);
    const Values item({{"filteredKeywords", QStringList{"Été à Paris", R"(say "x" \ y)"}}});
    struct Case {
        Op type;
        const char *text;
        bool matches;
    };
    // Letter case and accents are ignored, so "ete" begins "Été à Paris". EqualTo needs the whole
    // keyword, which is why "paris" alone fails. The last case shows that quotes and backslashes
    // in the typed text are compared literally.
    for (const Case &c : {Case{Op::Contains, "paris", true}, Case{Op::BeginsWith, "ete", true},
                          Case{Op::EqualTo, "paris", false}, Case{Op::EndsWith, "Été", false},
                          Case{Op::EqualTo, R"(SAY "X" \ Y)", true}}) {
        SCOPED_TRACE(c.text);
        chooseOperator(*row, c.type);
        row->textField()->setText(c.text);
        const std::optional<KTPredicate> predicate = row->predicate();
        ASSERT_TRUE(predicate);
        EXPECT_EQ(predicate->kind(), KTPredicate::Kind::Code);
        EXPECT_EQ(predicate->evaluate(item), c.matches);
    }
    // The row still holds the last case's operator and text; an item without any keywords must not
    // match it.
    EXPECT_FALSE(row->predicate()->evaluate(Values({})));
}

TEST(KTPredicateRowTemplatesTest, TagsOutsideTheListsGiveNoPredicate) {
    const auto filter = ktviews::filterRowTemplates();
    const auto autoLock = ktviews::autoLockRowTemplates();
    struct Case {
        std::unique_ptr<Template> row;
        QVariant tag;
    };
    // The tags are numbers outside the list or texts that are no number. QVariant's toInt() gives
    // 0 for "JPEG", so without a check on the conversion such a text would pass for tag 0.
    Case cases[] = {{rowFor(filter, "filteredIsJPEGFile"), 5},
                    {rowFor(filter, "filteredIsJPEGFile"), "JPEG"},
                    {rowFor(filter, "filteredRating"), "x"},
                    {rowFor(autoLock, "autoLockIsJPEGFile"), 3},
                    {rowFor(autoLock, "autoLockIsJPEGFile"), -1}};
    // Each case owns its row through a unique_ptr, so the loop takes a reference; the cases cannot
    // be copied.
    for (Case &c : cases) {
        SCOPED_TRACE(c.tag.toString().toStdString());
        ASSERT_TRUE(c.row);
        // An item added behind the template's back, as a hand-made set-up could.
        c.row->valuePopUp()->addItem("odd", c.tag);
        c.row->valuePopUp()->setCurrentIndex(c.row->valuePopUp()->count() - 1);
        EXPECT_FALSE(c.row->predicate());
    }
}

TEST(KTPredicateRowTemplatesTest, TheStoredLockingRuleReloadsIntoTheSameRows) {
    // Six comparisons joined by OR, covering an ANY over keywords, escaped quotes and backslashes,
    // a number, flags and a text prefix.
    const QString stored = QStringLiteral(
        R"(ANY autoLockKeywords CONTAINS[cd] "a \"b\" \\c" OR autoLockRating >= 3 OR )"
        R"(autoLockFileLabel != 2 OR autoLockIsRAWFile != YES OR autoLockIsVideoFile == YES OR )"
        R"(autoLockFolderName BEGINSWITH[cd] "Trips")");
    const std::optional<KTPredicate> rule =
        ktitems::autoLockItemKeyPathTable().predicateWithFormat(stored);
    ASSERT_TRUE(rule);
    KTPredicateEditor editor;
    // The templates go in before the predicate, since the editor needs them to find a row for each
    // comparison. The top-level type Any corresponds to the OR that joins the rule.
    editor.setRowTemplates(ktviews::autoLockRowTemplates());
    editor.setTopLevelType(KTPredicateEditor::TopLevelType::Any);
    editor.setPredicate(*rule);
    EXPECT_EQ(editor.numberOfRows(), 6);
    EXPECT_EQ(format(editor.predicate()), stored);
    // The field shows the unescaped text, while the format above carries the escapes again.
    EXPECT_EQ(editor.templateForRow(0)->textField()->text(), R"(a "b" \c)");
}

TEST(KTPredicateRowTemplatesTest, EveryRowOfBothSetsBuildsARuleOverItsItemsKeyPaths) {
    // Each left expression, operator and pop-up item of a set must make a predicate that reads
    // back through its item's key paths: a typo in a key path would filter or lock nothing.
    struct Set {
        const char *name;
        std::vector<std::unique_ptr<Template>> templates;
        QStringList keyPaths;
    };
    Set sets[] = {
        {"filter", ktviews::filterRowTemplates(), ktitems::filteredItemKeyPathTable().keyPaths()},
        {"auto-lock", ktviews::autoLockRowTemplates(),
         ktitems::autoLockItemKeyPathTable().keyPaths()}};
    for (Set &set : sets) {
        for (const auto &prototype : set.templates) {
            for (const auto &expression : prototype->leftExpressions()) {
                SCOPED_TRACE(expression.keyPath.toStdString());
                auto row = rowFor(set.templates, expression.keyPath);
                EXPECT_TRUE(set.keyPaths.contains(expression.keyPath)) << set.name;
                // "12" reads both as a text and as a number, so it suits every text field. An
                // empty field would give a constant predicate without a key path and leave nothing
                // to check.
                if (QLineEdit *field = row->textField()) field->setText("12");
                // A row without a value pop-up still needs one pass per operator, hence the count
                // of 1.
                const int values = row->valuePopUp() ? row->valuePopUp()->count() : 1;
                for (int op = 0; op < row->operatorPopUp()->count(); ++op) {
                    row->operatorPopUp()->setCurrentIndex(op);
                    for (int value = 0; value < values; ++value) {
                        if (row->valuePopUp()) row->valuePopUp()->setCurrentIndex(value);
                        const std::optional<KTPredicate> predicate = row->predicate();
                        ASSERT_TRUE(predicate);
                        // Predicates of this kind, such as the keyword rows of the filter set, are
                        // left out of the read-back through the format.
                        if (predicate->kind() == KTPredicate::Kind::Code) continue;
                        // Parsing against the set's own key paths also covers those brought in by
                        // a value item, such as filteredIsVideoFile, which the check on the left
                        // expression does not see.
                        EXPECT_TRUE(KTPredicate::predicateWithFormat(predicate->predicateFormat(),
                                                                     set.keyPaths))
                            << predicate->predicateFormat().toStdString();
                    }
                }
            }
        }
    }
}

// Every operator has its usual title, in the order asked for.
TEST(KTPredicateRowTemplatesTest, OperatorsCarryTheirUsualTitles) {
    const QList<std::pair<Op, QString>> expected = {
        {Op::LessThan, "is less than"},
        {Op::LessThanOrEqualTo, "is less than or equal to"},
        {Op::GreaterThan, "is greater than"},
        {Op::GreaterThanOrEqualTo, "is greater than or equal to"},
        {Op::EqualTo, "is"},
        {Op::NotEqualTo, "is not"},
        {Op::BeginsWith, "begins with"},
        {Op::EndsWith, "ends with"},
        {Op::Contains, "contains"},
    };
    QList<Op> types;
    for (const auto &[type, title] : expected) types.append(type);
    const QList<Template::Operator> operators = Template::operatorsWithTitles(types);
    // Fatal, because the loop below indexes both lists by the expected size and would run past the
    // end of a shorter result.
    ASSERT_EQ(operators.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(operators[i].type, expected[i].first);
        EXPECT_EQ(operators[i].title, expected[i].second);
    }
}
