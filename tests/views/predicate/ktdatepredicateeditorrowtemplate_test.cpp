/*
 * Checks date rows by driving their controls and reading back the predicate they build, with "now"
 * fixed by the test instead of taken from the clock. A helper makes a row whose pop-up position
 * equals the kind of period, and another splits the resulting predicate into start, end and their
 * operators, so that the cases compare plain dates. The earlier tests use a row on its own and
 * need no signals. The last one puts the row into an editor and counts change signals, which makes
 * the order of its steps matter.
 */
#include "views/predicate/ktdatepredicateeditorrowtemplate.h"

#include <cstdlib>
#include <ctime>

#include <QCalendarWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "support/timezonescope.h"

#include "controls/ktstyle.h"
#include "views/predicate/ktdatepickermenu.h"
#include "views/predicate/ktpredicateeditor.h"

namespace {

using DateTemplate = KTDatePredicateEditorRowTemplate;
using Op = KTPredicateOperator;

const QString kKeyPath = QStringLiteral("date");

std::unique_ptr<DateTemplate> dateTemplate(const QDateTime &now) {
    QList<KTPredicateEditorRowTemplate::Constant> kinds;
    // Items are added in the order of their kind, so position and stored constant agree:
    // setCurrentIndex(4) picks kind 4. The tests below choose kinds by position and rely on this.
    for (int kind = 0; kind <= 8; ++kind) kinds.append({QString::number(kind), kind});
    auto row = std::make_unique<DateTemplate>(
        QList<KTPredicateEditorRowTemplate::Expression>{{"Date", kKeyPath}},
        QList<KTPredicateEditorRowTemplate::Operator>{{"is", Op::EqualTo}}, kinds);
    row->setNow([now] { return now; });
    return row;
}

QDateTime local(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                int millisecond = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond));
}

struct Range {
    QDateTime start;
    Op startOperator;
    QDateTime end;
    Op endOperator;
};

// The two ends of a range predicate; a single comparison gives only its start.
Range rangeOf(const std::optional<KTPredicate> &predicate) {
    // A missing predicate, or a compound without exactly two parts, gives invalid dates. A
    // comparison with a real date then fails with a readable message instead of the helper
    // dereferencing nothing.
    if (!predicate) return {};
    if (predicate->kind() == KTPredicate::Kind::Comparison)
        return {
            // The end date stays invalid here; EqualTo merely fills the slot and says nothing
            // about the predicate.
            predicate->constantValue().toDateTime(), predicate->operatorType(), {}, Op::EqualTo};
    const QList<KTPredicate> ends = predicate->subpredicates();
    if (ends.size() != 2) return {};
    return {ends[0].constantValue().toDateTime(), ends[0].operatorType(),
            ends[1].constantValue().toDateTime(), ends[1].operatorType()};
}

// Gives the same date for whatever key path is asked, so evaluating a predicate depends on its
// operators and bounds alone.
struct DateValues : KTPredicateValueSource {
    QDateTime date;
    QVariant valueForKeyPath(const QString &) const override { return date; }
};

// A missing predicate counts as not holding. An expected false therefore proves something only
// next to an expected true on the same predicate.
bool holds(const std::optional<KTPredicate> &predicate, const QDateTime &date) {
    DateValues values;
    values.date = date;
    return predicate && predicate->evaluate(values);
}

}  // namespace

TEST(KTDatePredicateEditorRowTemplateTest, KindsCoverTheirPeriodAroundAnInjectedNow) {
    // Set before the first date is built, so that expected and computed local times are resolved
    // in the same zone.
    testutils::TimeZoneScope zone("Europe/Berlin");
    struct Case {
        const char *name;
        QDateTime now;
        int kind;
        Range range;
    };
    const QDateTime tuesdayFirst = local(2026, 9, 1, 15, 30);
    // Ranges are half-open: the midnight that ends one period starts the next and belongs to the
    // next alone. Kinds 4 to 8 are today, yesterday, this week, this month and this year. Weeks
    // begin on Sunday, so Thursday 1 January 2026 goes back four days to 28 December 2025, while
    // Sunday 8 March is its own start, even at 23:59.
    const Case cases[] = {
        {"today",
         tuesdayFirst,
         4,
         {local(2026, 9, 1), Op::GreaterThanOrEqualTo, local(2026, 9, 2), Op::LessThan}},
        {"yesterday at a month start",
         tuesdayFirst,
         5,
         {local(2026, 8, 31), Op::GreaterThanOrEqualTo, local(2026, 9, 1), Op::LessThan}},
        // The Sunday before Tuesday the 1st is in the previous month, not a day -1.
        {"this week on Tuesday the 1st",
         tuesdayFirst,
         6,
         {local(2026, 8, 30), Op::GreaterThanOrEqualTo, local(2026, 9, 6), Op::LessThan}},
        {"this week across a year end",
         local(2026, 1, 1, 9),
         6,
         {local(2025, 12, 28), Op::GreaterThanOrEqualTo, local(2026, 1, 4), Op::LessThan}},
        {"this week on a Sunday",
         local(2026, 3, 8, 23, 59),
         6,
         {local(2026, 3, 8), Op::GreaterThanOrEqualTo, local(2026, 3, 15), Op::LessThan}},
        {"this month on the first",
         local(2026, 9, 1, 0, 0),
         7,
         {local(2026, 9, 1), Op::GreaterThanOrEqualTo, local(2026, 10, 1), Op::LessThan}},
        {"this month on the last day of the year",
         local(2026, 12, 31, 23, 59, 59),
         7,
         {local(2026, 12, 1), Op::GreaterThanOrEqualTo, local(2027, 1, 1), Op::LessThan}},
        {"this year",
         tuesdayFirst,
         8,
         {local(2026, 1, 1), Op::GreaterThanOrEqualTo, local(2027, 1, 1), Op::LessThan}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto row = dateTemplate(c.now);
        // Setting the position is enough, as predicate() works from the current state of the
        // pop-up; no activated signal is needed without an editor.
        row->valuePopUp()->setCurrentIndex(c.kind);
        const Range range = rangeOf(row->predicate());
        EXPECT_EQ(range.start, c.range.start);
        EXPECT_EQ(range.startOperator, c.range.startOperator);
        EXPECT_EQ(range.end, c.range.end);
        EXPECT_EQ(range.endOperator, c.range.endOperator);
    }
}

TEST(KTDatePredicateEditorRowTemplateTest, WithinTheLastCountsUnitsBackFromNow) {
    testutils::TimeZoneScope zone("Europe/Berlin");
    // The 31st tests months of unequal length, and Berlin's clocks went forward on 29 March,
    // between this moment and several of the expected starts.
    const QDateTime now = local(2026, 3, 31, 10, 0);
    auto row = dateTemplate(now);
    row->valuePopUp()->setCurrentIndex(0);
    EXPECT_EQ(row->predicate()->kind(), KTPredicate::Kind::True);  // no number yet
    struct Case {
        const char *count;
        int unit;
        QDateTime start, end;
    };
    // Units 0 to 3 are days, weeks, months and years. Counting follows the calendar, not elapsed
    // seconds: two weeks back is again 10:00 on the 17th, though only 335 hours have passed. A
    // negative count reaches into the future, and the ends swap so that the start stays the
    // earlier one: -2 days runs from now to 2 April.
    for (const Case &c :
         {Case{"2", 1, local(2026, 3, 17, 10), now},  // exactly 14 days
          Case{"1", 2, local(2026, 2, 28, 10), now},  // no February 31st
          Case{"3", 0, local(2026, 3, 28, 10), now}, Case{"1", 3, local(2025, 3, 31, 10), now},
          Case{"-2", 0, now, local(2026, 4, 2, 10)}}) {
        SCOPED_TRACE(c.count);
        row->timeIntervalTextField()->setText(c.count);
        row->timeIntervalPopUp()->setCurrentIndex(c.unit);
        const Range range = rangeOf(row->predicate());
        EXPECT_EQ(range.start, c.start);
        EXPECT_EQ(range.startOperator, Op::GreaterThanOrEqualTo);
        EXPECT_EQ(range.end, c.end);
        // Both ends are included here, unlike the calendar periods, so a date equal to now still
        // matches.
        EXPECT_EQ(range.endOperator, Op::LessThanOrEqualTo);
    }
}

TEST(KTDatePredicateEditorRowTemplateTest, ADayRunsUpToTheNextMidnightAlsoAcrossAClockChange) {
    testutils::TimeZoneScope zone("America/New_York");
    // Clocks went forward on 8 March 2026: that day has 23 hours.
    auto row = dateTemplate(local(2026, 3, 8, 12));
    row->valuePopUp()->setCurrentIndex(4);
    const std::optional<KTPredicate> today = row->predicate();
    const Range range = rangeOf(today);
    // Adding a fixed 86400 seconds to the start would end the day at 01:00 on 9 March.
    EXPECT_EQ(range.start.secsTo(range.end), 23 * 3600);
    EXPECT_TRUE(holds(today, local(2026, 3, 8)));
    // Half a second before midnight still matches because the bound is the next midnight,
    // excluded, and not 23:59:59.
    EXPECT_TRUE(holds(today, local(2026, 3, 8, 23, 59, 59, 500)));
    EXPECT_FALSE(holds(today, local(2026, 3, 9)));
    EXPECT_FALSE(holds(today, local(2026, 3, 7, 23, 59, 59, 999)));

    // The chosen day of "on" is the day picked, whatever the time of day of the button.
    row->valuePopUp()->setCurrentIndex(1);
    // The row's now is noon on 8 March, so a start at midnight on 1 November shows that "on" drops
    // the time of day. A fixed 24 hours would end this day at 23:00.
    row->chooseDay(QDate(2026, 11, 1));  // back to standard time: 25 hours
    const Range onDay = rangeOf(row->predicate());
    EXPECT_EQ(onDay.start, local(2026, 11, 1));
    EXPECT_EQ(onDay.start.secsTo(onDay.end), 25 * 3600);
}

TEST(KTDatePredicateEditorRowTemplateTest, BeforeAndAfterKeepTheTimeOfDayTheButtonWasMadeAt) {
    auto row = dateTemplate(local(2026, 5, 20, 14, 45));
    // Replaces the date but keeps 14:45 from the injected now. Kinds 2 and 3 compare with that
    // exact moment, so rangeOf sees a single comparison and returns it as the start.
    row->chooseDay(QDate(2026, 1, 2));
    row->valuePopUp()->setCurrentIndex(2);
    EXPECT_EQ(rangeOf(row->predicate()).start, local(2026, 1, 2, 14, 45));
    EXPECT_EQ(rangeOf(row->predicate()).startOperator, Op::LessThan);
    row->valuePopUp()->setCurrentIndex(3);
    EXPECT_EQ(rangeOf(row->predicate()).startOperator, Op::GreaterThan);

    // Lands at position 9, after kinds 0 to 8. A kind the row doesn't know gives no predicate at
    // all, in contrast to the missing number above, which gives a true one.
    row->valuePopUp()->addItem("unknown", 9);
    row->valuePopUp()->setCurrentIndex(9);
    EXPECT_FALSE(row->predicate());
}

TEST(KTDatePredicateEditorRowTemplateTest, ItsOwnControlsTellTheEditor) {
    std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> templates;
    templates.push_back(dateTemplate(local(2026, 5, 20, 14, 45)));
    KTPredicateEditor editor;
    // The editor takes over the templates, so the test must ask it for the row's template
    // afterwards. The cast also checks that the row kept its derived type.
    editor.setRowTemplates(std::move(templates));
    editor.addRow();
    auto *row = dynamic_cast<DateTemplate *>(editor.templateForRow(0));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->views().size(), 4);
    // The calendar button opens a menu: it is themed as a pop-up, not as a round button.
    EXPECT_EQ(KTStyle::variant(*row->datePickerPopup()), "predicatePopup");
    EXPECT_EQ(KTStyle::variant(*row->timeIntervalPopUp()), "predicatePopup");
    // isVisible() is false for the children of a window that hasn't been shown, so the visibility
    // checks below need this.
    editor.show();
    // Created after addRow(), whose own signal would otherwise be in the count.
    QSignalSpy changed(&editor, &KTPredicateEditor::predicateChanged);

    row->valuePopUp()->setCurrentIndex(0);
    // QComboBox emits activated for a user's choice, not for setCurrentIndex(), so the test sends
    // it by hand.
    Q_EMIT row->valuePopUp()->activated(0);
    EXPECT_TRUE(row->timeIntervalTextField()->isVisible());
    EXPECT_FALSE(row->datePickerPopup()->isVisible());
    QTest::keyClicks(row->timeIntervalTextField(), "3");
    // Three days before 20 May is the 17th; with the unit changed to weeks below, 21 days back is
    // 29 April.
    EXPECT_EQ(rangeOf(editor.predicate()).start, local(2026, 5, 17, 14, 45));
    row->timeIntervalPopUp()->setCurrentIndex(1);
    Q_EMIT row->timeIntervalPopUp()->activated(1);
    EXPECT_EQ(rangeOf(editor.predicate()).start, local(2026, 4, 29, 14, 45));
    // One signal each for the kind, the typed digit and the unit.
    EXPECT_EQ(changed.count(), 3);

    row->valuePopUp()->setCurrentIndex(1);
    Q_EMIT row->valuePopUp()->activated(1);
    EXPECT_FALSE(row->timeIntervalTextField()->isVisible());
    EXPECT_TRUE(row->datePickerPopup()->isVisible());
    // Picking the day already shown changes nothing; another day is heard.
    Q_EMIT row->datePickerMenu()->calendar()->clicked(QDate(2026, 5, 20));
    EXPECT_EQ(changed.count(), 4);
    Q_EMIT row->datePickerMenu()->calendar()->clicked(QDate(2026, 2, 28));
    EXPECT_EQ(changed.count(), 5);
    // The kind is "on", so the start is midnight and not 14:45.
    EXPECT_EQ(rangeOf(editor.predicate()).start, local(2026, 2, 28));
    EXPECT_FALSE(row->datePickerPopup()->text().isEmpty());
}
