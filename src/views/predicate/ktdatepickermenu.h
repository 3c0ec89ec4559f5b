#pragma once

#include <QDate>
#include <QMenu>

class QCalendarWidget;

// The menu of a date row's date button: a month calendar to pick one day. Picking a day closes
// the menu and sends dateChosen(); the day shown is the local calendar's.
//
// GUI thread only.
class KTDatePickerMenu : public QMenu {
    Q_OBJECT

public:
    explicit KTDatePickerMenu(QWidget *parent = nullptr);

    QDate selectedDate() const;
    void setSelectedDate(const QDate &date);
    QCalendarWidget *calendar() const { return m_calendar; }

Q_SIGNALS:
    void dateChosen(const QDate &date);

private:
    QCalendarWidget *m_calendar = nullptr;
};
