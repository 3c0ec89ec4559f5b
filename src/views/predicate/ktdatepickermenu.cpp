/*
 * Shows a month calendar inside a menu and reports the picked day once the menu has closed,
 * whether the pick came from the mouse or the keyboard.
 */
#include "views/predicate/ktdatepickermenu.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QWidgetAction>

KTDatePickerMenu::KTDatePickerMenu(QWidget *parent) : QMenu(parent) {
    auto *box = new QWidget(this);
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(4, 0, 4, 0);
    m_calendar = new QCalendarWidget(box);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    layout->addWidget(m_calendar);
    // A menu holds actions, not widgets, so the box goes in through a widget action, which takes
    // ownership of it.
    auto *action = new QWidgetAction(this);
    action->setDefaultWidget(box);
    addAction(action);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        hide();
        Q_EMIT dateChosen(date);
    });
    // Return on a day reports through activated, not clicked; without this connection a keyboard
    // pick would do nothing.
    connect(m_calendar, &QCalendarWidget::activated, this, [this](QDate date) {
        hide();
        Q_EMIT dateChosen(date);
    });
}

QDate KTDatePickerMenu::selectedDate() const { return m_calendar->selectedDate(); }

// Sends no dateChosen(): clicked and activated come only from user input.
void KTDatePickerMenu::setSelectedDate(const QDate &date) { m_calendar->setSelectedDate(date); }
