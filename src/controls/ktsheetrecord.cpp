#include "controls/ktsheetrecord.h"

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

// The record lives on the window itself, so it goes away with the window, and the guarded
// pointer forgets a sheet that was destroyed while it was up.
constexpr char kSheetProperty[] = "ktAttachedSheet";

QWidget *topLevel(const QWidget *window) {
    return window ? const_cast<QWidget *>(window)->window() : nullptr;
}

}  // namespace

namespace ktcontrols {

QWidget *attachedSheet(const QWidget *window) {
    QWidget *top = topLevel(window);
    if (!top) return nullptr;
    return top->property(kSheetProperty).value<QPointer<QWidget>>().data();
}

bool hasAttachedSheet(const QWidget *window) { return attachedSheet(window) != nullptr; }

void setAttachedSheet(QWidget *window, QWidget *sheet) {
    QWidget *top = topLevel(window);
    if (!top) return;
    Q_ASSERT(!attachedSheet(top) || attachedSheet(top) == sheet);
    top->setProperty(kSheetProperty, QVariant::fromValue(QPointer<QWidget>(sheet)));
}

void clearAttachedSheet(const QWidget *window, const QWidget *sheet) {
    QWidget *top = topLevel(window);
    if (!top || attachedSheet(top) != sheet) return;
    top->setProperty(kSheetProperty, QVariant());
}

}  // namespace ktcontrols
