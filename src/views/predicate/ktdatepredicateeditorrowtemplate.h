#pragma once

#include <functional>

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include "views/predicate/ktpredicateeditorrowtemplate.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class KTDatePickerMenu;

// The date row of the search bar. The right pop-up chooses a kind (the constants' values, 0–8);
// a fourth view shows what the kind needs: for 0 a number field and a unit pop-up, for 1–3 a
// button that opens a calendar.
//
//   0 within the last N days, weeks, months or years, up to now (no number: always-true)
//   1 on the chosen day     2 before the chosen moment     3 after the chosen moment
//   4 today   5 yesterday   6 this week (from Sunday)   7 this month   8 this year
//
// A range is L >= its start AND L < its end, where the whole days, weeks, months and years end
// at the next midnight so that every moment of their last second belongs to them; kind 0 ends
// at now itself (L <= now). Days are those of the local time zone, so a day across a
// daylight-saving change has 23 or 25 hours. The chosen moment is the picked day at the time of
// day at which the date button was made. Any other kind gives no predicate.
//
// GUI thread only.
class KTDatePredicateEditorRowTemplate : public KTPredicateEditorRowTemplate {
public:
    using Now = std::function<QDateTime()>;
    enum class Unit { Days = 0, Weeks = 1, Months = 2, Years = 3 };

    using KTPredicateEditorRowTemplate::KTPredicateEditorRowTemplate;
    KTDatePredicateEditorRowTemplate(const KTDatePredicateEditorRowTemplate &other);

    std::unique_ptr<KTPredicateEditorRowTemplate> clone() const override;
    std::optional<KTPredicate> predicate() override;

    // Where "now" comes from (the clock by default); clones share it.
    void setNow(Now now) { m_now = std::move(now); }
    QDateTime now() const;

    // The rule of `kind` for the key path: `date` is the chosen moment (kinds 1–3) or now,
    // `offset` a number of `unit`s added to it for kind 0. Nothing for a kind outside 0–8.
    std::optional<KTPredicate> predicateForType(int kind, const QString &keyPath,
                                                const QDateTime &date, int offset, Unit unit) const;

    // The fourth view and its parts, made on first use.
    QWidget *lastView();
    QLineEdit *timeIntervalTextField();
    QComboBox *timeIntervalPopUp();
    QPushButton *datePickerPopup();
    KTDatePickerMenu *datePickerMenu();
    // The moment the date button stands for.
    QDateTime chosenDate();
    // As if the user picked `day` in the calendar: keeps the time of day, retitles the button and
    // tells the editor when the day changed.
    void chooseDay(const QDate &day);
    // Shows the parts the kind needs.
    void updateLastViewForType(int kind);

    static QStringList timeIntervals();

protected:
    QList<QWidget *> templateViews() override;

private:
    Now m_now;
    QDateTime m_chosenDate;
    QPointer<QWidget> m_lastView;
    QPointer<QLineEdit> m_timeIntervalTextField;
    QPointer<QComboBox> m_timeIntervalPopUp;
    QPointer<QPushButton> m_datePickerPopup;
    QPointer<KTDatePickerMenu> m_datePickerMenu;
};
