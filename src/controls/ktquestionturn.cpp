/*
 * Runs a function at once when no sheet or modal window is up, and otherwise puts it off. A
 * watcher on the widget that is up keeps the function until that widget hides or is destroyed,
 * then asks again through a zero timer. The new look may find another question and start another
 * watcher, so this goes round until none is left.
 */
#include "controls/ktquestionturn.h"

#include <utility>

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "controls/ktsheetrecord.h"

namespace {

QWidget *questionUp(const QWidget *window) {
    if (QWidget *sheet = ktcontrols::attachedSheet(window); sheet && sheet->isVisible())
        return sheet;
    QWidget *modal = QApplication::activeModalWidget();
    return modal && modal->isVisible() ? modal : nullptr;
}

// Waits for one question to go (hidden or destroyed), then asks again. Owned by the context, so
// it goes, with the turn, when the context does.
class QuestionEndWatcher : public QObject {
public:
    QuestionEndWatcher(QWidget *question, QWidget *window, QObject *context,
                       std::function<void()> turn)
        : QObject(context),
          m_question(question),
          m_window(window),
          m_context(context),
          m_turn(std::move(turn)) {
        question->installEventFilter(this);
        connect(question, &QObject::destroyed, this, &QuestionEndWatcher::questionEnded);
    }

    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == m_question && event->type() == QEvent::Hide) questionEnded();
        return false;
    }

private:
    void questionEnded() {
        // A question that hides and is then destroyed would end twice; only the first counts,
        // since the function is moved out of m_turn below.
        if (m_ended) return;
        m_ended = true;
        if (m_question) m_question->removeEventFilter(this);
        // With the context as the timer's receiver, the call is dropped if the context goes before
        // it fires.
        QTimer::singleShot(0, m_context,
                           [window = m_window, context = m_context, turn = std::move(m_turn)] {
                               ktcontrols::whenNoQuestionIsUp(window, context, turn);
                           });
        // Deferred, because this can run from within this object's own eventFilter().
        deleteLater();
    }

    QPointer<QWidget> m_question;
    QPointer<QWidget> m_window;
    QObject *m_context;
    std::function<void()> m_turn;
    bool m_ended = false;
};

}  // namespace

namespace ktcontrols {

void whenNoQuestionIsUp(QWidget *window, QObject *context, std::function<void()> turn) {
    if (!context || !turn) return;
    QWidget *question = questionUp(window);
    if (!question) {
        turn();
        return;
    }
    new QuestionEndWatcher(question, window, context, std::move(turn));
}

}  // namespace ktcontrols
