/*
 * Gives a window its answers to Escape and Return through event filters set on the window object.
 * Each filter is created as a child of its window, which deletes it, so callers keep and free
 * nothing. A matching key press is consumed; other events go on to the window.
 */
#include "controls/ktwindowkeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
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
        // The keypad flag is masked out, but Shift+Escape, for instance, still passes through.
        if (key->key() != Qt::Key_Escape ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        m_window->close();
        return true;
    }

private:
    QWidget *m_window;
};

// Watches the window itself, as EscapeCloser does.
class ReturnClicker : public QObject {
public:
    ReturnClicker(QWidget *window, QAbstractButton *button)
        : QObject(window), m_window(window), m_button(button) {}

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched != m_window || event->type() != QEvent::KeyPress) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // Enter on the numeric keypad carries KeypadModifier, so without the mask it would never
        // match.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // With the button gone, disabled or hidden, nothing is clicked, yet the key is still
        // consumed.
        if (m_button && m_button->isEnabled() && m_button->isVisible()) m_button->click();
        return true;
    }

private:
    QWidget *m_window;
    // Becomes null if the button is destroyed before the window.
    QPointer<QAbstractButton> m_button;
};

}  // namespace

namespace ktcontrols {

void closeOnEscape(QWidget &window) { window.installEventFilter(new EscapeCloser(&window)); }

void clickOnReturn(QWidget &window, QAbstractButton &button) {
    window.installEventFilter(new ReturnClicker(&window, &button));
}

}  // namespace ktcontrols
