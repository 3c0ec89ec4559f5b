/*
 * Turns a row's chosen kind and its extra controls into a predicate on a date key path.
 * predicate() reads the kind from the value pop-up, fetches the moment it needs (the clock or the
 * date button) and leaves the range arithmetic to predicateForType(), which touches no control.
 * The controls are built on first use, and their getters call each other, so the order inside them
 * matters. User changes end in notifyChanged(), while filling the controls from code does not.
 */
#include "views/predicate/ktdatepredicateeditorrowtemplate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include "views/predicate/ktdatepickermenu.h"

namespace {

// `count` may be negative. Months and years keep the day of the month where they can and otherwise
// take the month's last day: 31 March less one month is 28 or 29 February.
QDateTime addUnits(const QDateTime &date, int count, KTDatePredicateEditorRowTemplate::Unit unit) {
    using Unit = KTDatePredicateEditorRowTemplate::Unit;
    switch (unit) {
        case Unit::Days:
            return date.addDays(count);
        case Unit::Weeks:
            return date.addDays(7LL * count);
        case Unit::Months:
            return date.addMonths(count);
        case Unit::Years:
            return date.addYears(count);
    }
    return date;
}

// start <= L < end.
KTPredicate halfOpenRange(const QString &keyPath, const QDateTime &start, const QDateTime &end) {
    // Both results are dereferenced without a check, so each comparison must exist;
    // predicateForType() turns away empty key paths and invalid dates before it gets here.
    return KTPredicate::andPredicate(
        {*KTPredicate::comparison(keyPath, KTPredicateOperator::GreaterThanOrEqualTo, start),
         *KTPredicate::comparison(keyPath, KTPredicateOperator::LessThan, end)});
}

// The whole local day of `day`, up to the next midnight.
KTPredicate wholeDays(const QString &keyPath, const QDate &first, const QDate &next) {
    // startOfDay() gives the first moment that exists on the day, which is later than 00:00 where
    // a clock change skips midnight.
    return halfOpenRange(keyPath, first.startOfDay(), next.startOfDay());
}

}  // namespace

// Copies the clock but no controls and no chosen date: the pointers stay null, so a clone builds
// controls of its own and takes its chosen date when its date button is made.
KTDatePredicateEditorRowTemplate::KTDatePredicateEditorRowTemplate(
    const KTDatePredicateEditorRowTemplate &other)
    : KTPredicateEditorRowTemplate(other), m_now(other.m_now) {}

std::unique_ptr<KTPredicateEditorRowTemplate> KTDatePredicateEditorRowTemplate::clone() const {
    return std::make_unique<KTDatePredicateEditorRowTemplate>(*this);
}

QDateTime KTDatePredicateEditorRowTemplate::now() const {
    return m_now ? m_now() : QDateTime::currentDateTime();
}

// The order must follow the values of Unit, since timeIntervalPopUp() stores each title's index as
// the unit.
QStringList KTDatePredicateEditorRowTemplate::timeIntervals() {
    return {tr("days"), tr("weeks"), tr("months"), tr("years")};
}

std::optional<KTPredicate> KTDatePredicateEditorRowTemplate::predicateForType(
    int kind, const QString &keyPath, const QDateTime &date, int offset, Unit unit) const {
    if (keyPath.isEmpty() || !date.isValid()) return std::nullopt;
    const QDate day = date.date();
    switch (kind) {
        case 0: {
            // A negative count still gives a range: its ends are taken in order.
            const QDateTime other = addUnits(date, offset, unit);
            // The references point at `date` and `other`, which both outlive them. With -7 days
            // from 10 May 12:00 the range runs from 3 May 12:00 to 10 May 12:00, both ends
            // included.
            const QDateTime &earlier = std::min(date, other), &later = std::max(date, other);
            return KTPredicate::andPredicate(
                {*KTPredicate::comparison(keyPath, KTPredicateOperator::GreaterThanOrEqualTo,
                                          earlier),
                 *KTPredicate::comparison(keyPath, KTPredicateOperator::LessThanOrEqualTo, later)});
        }
        // The two kinds differ only in the date passed in: predicate() hands over the chosen
        // moment for 1 and now for 4.
        case 1:
        case 4:
            return wholeDays(keyPath, day, day.addDays(1));
        case 2:
            return KTPredicate::comparison(keyPath, KTPredicateOperator::LessThan, date);
        case 3:
            return KTPredicate::comparison(keyPath, KTPredicateOperator::GreaterThan, date);
        case 5:
            return wholeDays(keyPath, day.addDays(-1), day);
        // A Wednesday (3) goes back three days; a Sunday gives 7 % 7 = 0 and stays where it is.
        case 6: {
            // Step back whole days to Sunday (Qt counts Monday 1 … Sunday 7), never to a day 0 of
            // the month.
            const QDate sunday = day.addDays(-(day.dayOfWeek() % 7));
            return wholeDays(keyPath, sunday, sunday.addDays(7));
        }
        case 7: {
            // Starting from day 1 keeps addMonths() from shortening the date, and December runs on
            // into 1 January of the next year.
            const QDate first(day.year(), day.month(), 1);
            return wholeDays(keyPath, first, first.addMonths(1));
        }
        case 8: {
            const QDate first(day.year(), 1, 1);
            return wholeDays(keyPath, first, first.addYears(1));
        }
        default:
            return std::nullopt;
    }
}

std::optional<KTPredicate> KTDatePredicateEditorRowTemplate::predicate() {
    bool isInteger = false;
    const int kind = selectedConstant().toInt(&isInteger);
    if (!isInteger) return std::nullopt;
    // Every read also brings the fourth view in line with the kind, so a new choice in the value
    // pop-up shows the right controls without a connection of its own.
    updateLastViewForType(kind);
    const QString keyPath = selectedKeyPath();
    switch (kind) {
        case 0: {
            const QString text = timeIntervalTextField()->text().trimmed();
            if (text.isEmpty()) return KTPredicate::truePredicate();
            const int count = text.toInt();
            // The clamp keeps the cast within Unit; with no current item the data converts to 0,
            // which is days.
            const auto unit =
                static_cast<Unit>(std::clamp(timeIntervalPopUp()->currentData().toInt(), 0, 3));
            // The count is negated to reach into the past: "2" with weeks passes -2, and
            // addUnits() goes back 14 days from now.
            return predicateForType(kind, keyPath, now(), -count, unit);
        }
        case 1:
        case 2:
        case 3:
            // chosenDate() makes the date button if it is not there yet, so a date exists even
            // before the view is shown. The offset and unit count only for kind 0.
            return predicateForType(kind, keyPath, chosenDate(), 0, Unit::Days);
        default:
            return predicateForType(kind, keyPath, now(), 0, Unit::Days);
    }
}

QList<QWidget *> KTDatePredicateEditorRowTemplate::templateViews() { return {lastView()}; }

QWidget *KTDatePredicateEditorRowTemplate::lastView() {
    if (!m_lastView) {
        m_lastView = new QWidget;
        m_lastView->setFixedWidth(198);
        auto *layout = new QHBoxLayout(m_lastView);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
        layout->addWidget(timeIntervalTextField());
        layout->addWidget(timeIntervalPopUp());
        layout->addWidget(datePickerPopup());
        layout->addStretch(1);
        adoptView(m_lastView);
        const QVariant kind = valuePopUp() ? valuePopUp()->currentData() : QVariant();
        // Must come after m_lastView is set, because updateLastViewForType() returns at once while
        // it is null. The kind -1 hides all the parts.
        updateLastViewForType(kind.isValid() ? kind.toInt() : -1);
    }
    return m_lastView;
}

QLineEdit *KTDatePredicateEditorRowTemplate::timeIntervalTextField() {
    if (!m_timeIntervalTextField) {
        m_timeIntervalTextField = new QLineEdit;
        m_timeIntervalTextField->setFixedWidth(96);
        m_timeIntervalTextField->setAttribute(Qt::WA_MacSmallSize);
        // textEdited comes from typing only, so setText() from code does not notify.
        QObject::connect(m_timeIntervalTextField, &QLineEdit::textEdited, m_timeIntervalTextField,
                         [this] { notifyChanged(); });
        adoptView(m_timeIntervalTextField);
    }
    return m_timeIntervalTextField;
}

QComboBox *KTDatePredicateEditorRowTemplate::timeIntervalPopUp() {
    if (!m_timeIntervalPopUp) {
        m_timeIntervalPopUp = new QComboBox;
        const QStringList titles = timeIntervals();
        for (int unit = 0; unit < titles.size(); ++unit)
            m_timeIntervalPopUp->addItem(titles[unit], unit);
        m_timeIntervalPopUp->setAttribute(Qt::WA_MacSmallSize);
        m_timeIntervalPopUp->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        QObject::connect(m_timeIntervalPopUp, &QComboBox::activated, m_timeIntervalPopUp,
                         [this] { notifyChanged(); });
        adoptView(m_timeIntervalPopUp);
    }
    return m_timeIntervalPopUp;
}

KTDatePickerMenu *KTDatePredicateEditorRowTemplate::datePickerMenu() {
    // The menu is made together with the button, so the button has to come first.
    datePickerPopup();
    return m_datePickerMenu;
}

QPushButton *KTDatePredicateEditorRowTemplate::datePickerPopup() {
    if (!m_datePickerPopup) {
        // The moment the control is made: its time of day stays with every day picked later.
        m_chosenDate = now();
        m_datePickerPopup = new QPushButton;
        m_datePickerPopup->setFixedWidth(104);
        m_datePickerPopup->setAttribute(Qt::WA_MacSmallSize);
        m_datePickerMenu = new KTDatePickerMenu(m_datePickerPopup);
        m_datePickerPopup->setMenu(m_datePickerMenu);
        QObject::connect(m_datePickerMenu, &KTDatePickerMenu::dateChosen, m_datePickerPopup,
                         [this](const QDate &day) { chooseDay(day); });
        adoptView(m_datePickerPopup);
        // Fills in the title and the calendar. The day equals the one just stored, so nothing is
        // notified, and the button pointer is already set, so chooseDay() does not build a second
        // button.
        chooseDay(m_chosenDate.date());
    }
    return m_datePickerPopup;
}

QDateTime KTDatePredicateEditorRowTemplate::chosenDate() {
    datePickerPopup();
    return m_chosenDate;
}

void KTDatePredicateEditorRowTemplate::chooseDay(const QDate &day) {
    if (!day.isValid()) return;
    // Fetched before the comparison below, since making the button is what gives m_chosenDate its
    // first value.
    QPushButton *button = datePickerPopup();
    const bool changed = day != m_chosenDate.date();
    if (changed) m_chosenDate = QDateTime(day, m_chosenDate.time());
    button->setText(QLocale().toString(m_chosenDate.date(), QLocale::ShortFormat));
    m_datePickerMenu->setSelectedDate(day);
    // Comes last, so that whoever reads the predicate in answer already finds the new date.
    if (changed) notifyChanged();
}

void KTDatePredicateEditorRowTemplate::updateLastViewForType(int kind) {
    // predicate() may run before the view was ever asked for; then there is nothing to show, and
    // the getters below would build controls for nothing. Kinds 4–8 leave all the parts hidden.
    if (!m_lastView) return;
    timeIntervalTextField()->setVisible(kind == 0);
    timeIntervalPopUp()->setVisible(kind == 0);
    datePickerPopup()->setVisible(kind >= 1 && kind <= 3);
}
