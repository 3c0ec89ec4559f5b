#include "controls/ktwindowkeys.h"

#include <QEvent>
#include <QKeyEvent>
#include <QWidget>

namespace {

// Watches the window itself: a key event reaches the window only after every widget between
// the focus and the window let it pass.
class EscapeCloser : public QObject {
public:
    explicit EscapeCloser(QWidget *window) : QObject(window), m_window(window) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_window || event->type() != QEvent::KeyPress) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() != Qt::Key_Escape ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        m_window->close();
        return true;
    }

private:
    QWidget *m_window;
};

}  // namespace

namespace ktcontrols {

void closeOnEscape(QWidget &window) { window.installEventFilter(new EscapeCloser(&window)); }

}  // namespace ktcontrols
