#include "controls/ktsheetrecord.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include "controls/ktwindowplacement.h"

namespace {

// The record lives on the window itself, so it goes away with the window, and the guarded
// pointer forgets a sheet that was destroyed while it was up.
constexpr char kSheetProperty[] = "ktAttachedSheet";

QWidget *topLevel(const QWidget *window) {
    return window ? const_cast<QWidget *>(window)->window() : nullptr;
}

// Whether `widget` is `container` or lies in it, through windows parented to windows.
bool isWithin(const QWidget *widget, const QWidget *container) {
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (w == container) return true;
    }
    return false;
}

// The shown sheet that blocks `window`: the one up on it or on a window it belongs to.
QWidget *blockingSheet(const QWidget *window) {
    for (const QWidget *top = window; top;
         top = top->parentWidget() ? top->parentWidget()->window() : nullptr) {
        QWidget *sheet = ktcontrols::attachedSheet(top);
        if (sheet && sheet->isVisible() && !isWithin(window, sheet)) return sheet;
    }
    return nullptr;
}

void raiseAndActivate(QWidget *sheet) {
    sheet->raise();
    sheet->activateWindow();
}

// Whether a change of `type` to a window moves or resizes what a sheet on it stands over.
bool changesWindowFrame(QEvent::Type type) {
    return type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show ||
           type == QEvent::WindowStateChange;
}

// Hands the activation of a window that a sheet blocks on to the sheet, or to the question
// waiting application-modal over it; and keeps each sheet over the middle of its window as the
// window moves, grows or is maximized (the window manager may do that after the sheet is up,
// as it maximizes a window it has only just mapped).
class SheetActivationKeeper : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (!watched->isWidgetType()) return false;
        if (changesWindowFrame(event->type())) {
            auto *window = static_cast<QWidget *>(watched);
            if (!window->isWindow()) return false;
            // The window itself, or a sheet as it comes up (the dialog placed itself from the
            // frames it could guess, before the window manager framed either window) or as it
            // changes its own size (a resize keeps the top-left corner where it was). A sheet's
            // own move is left alone, so that a sheet moved by the user is not pulled back.
            QWidget *host = window->parentWidget() ? window->parentWidget()->window() : nullptr;
            if (host && ktcontrols::attachedSheet(host) == window &&
                (event->type() == QEvent::Show || event->type() == QEvent::Resize))
                ktcontrols::centreSheetOverWindow(host);
            // A sheet up on this one (a sheet may host another) follows it.
            ktcontrols::centreSheetOverWindow(window);
            return false;
        }
        if (event->type() != QEvent::WindowActivate) return false;
        auto *window = static_cast<QWidget *>(watched);
        if (!window->isWindow()) return false;
        QWidget *target = blockingSheet(window);
        if (!target) return false;
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->windowModality() == Qt::ApplicationModal) target = modal;
        if (isWithin(window, target)) return false;
        // Not from inside the activation under way.
        QMetaObject::invokeMethod(
            target,
            [target = QPointer<QWidget>(target)] {
                if (target && target->isVisible()) raiseAndActivate(target);
            },
            Qt::QueuedConnection);
        return false;
    }
};

void keepActivationOnSheets() {
    static QPointer<SheetActivationKeeper> keeper;
    if (keeper || !qApp) return;
    keeper = new SheetActivationKeeper(qApp);
    qApp->installEventFilter(keeper);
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
    keepActivationOnSheets();
}

void clearAttachedSheet(const QWidget *window, const QWidget *sheet) {
    QWidget *top = topLevel(window);
    if (!top || attachedSheet(top) != sheet) return;
    top->setProperty(kSheetProperty, QVariant());
}

void activateSheet(QWidget *sheet) {
    if (!sheet || !sheet->isVisible()) return;
    if (QGuiApplication::applicationState() != Qt::ApplicationActive) return;
    raiseAndActivate(sheet);
}

void centreSheetOverWindow(const QWidget *window) {
    QWidget *top = topLevel(window);
    QWidget *sheet = attachedSheet(top);
    if (!sheet || !sheet->isVisible() || !top->isVisible() || !sheet->isWindow()) return;
    // The sheet's client area is centred on the window's, as the dialog first opened, and its
    // frame kept inside the screen.
    QRect client = sheet->geometry();
    client.moveCenter(top->geometry().center());
    QRect frame = sheet->frameGeometry();
    frame.translate(client.topLeft() - sheet->geometry().topLeft());
    if (const QScreen *screen = top->screen())
        frame = frameInsideArea(frame, screen->availableGeometry());
    if (frame.topLeft() != sheet->frameGeometry().topLeft()) sheet->move(frame.topLeft());
}

void bringSheetToFront(const QWidget *window) {
    QWidget *sheet = attachedSheet(window);
    if (sheet && sheet->isVisible()) raiseAndActivate(sheet);
}

}  // namespace ktcontrols
