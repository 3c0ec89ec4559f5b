#pragma once

#include <QObject>

class QApplication;
class QWidget;

// Keeps the mouse wheel from changing a setting by accident: a wheel turned over a pop-up, a
// number field or a slider (not a scroll bar) that does not have the keyboard focus goes on to
// what surrounds it, which scrolls, and the control keeps its value. Such controls no longer
// take the focus from the wheel either, only from a click or Tab; once focused, the wheel steps
// them as before. A control whose whole purpose is the wheel opts out with the dynamic property
// kKTAcceptsWheelWithoutFocusProperty set to true.
//
// Ownership: the application's guard is a child of the application. GUI thread only.
class KTWheelGuard : public QObject {
    Q_OBJECT

public:
    explicit KTWheelGuard(QObject *parent = nullptr);

    // Whether `widget` is a value control that a wheel without the focus must leave alone.
    static bool guardsWidget(const QWidget &widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

inline constexpr char kKTAcceptsWheelWithoutFocusProperty[] = "ktAcceptsWheelWithoutFocus";

namespace ktcontrols {

// Installs one guard on `application`, for every window it shows; a second call does nothing.
void installWheelGuard(QApplication &application);

}  // namespace ktcontrols
