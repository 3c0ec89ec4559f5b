#pragma once

#include <functional>

class QObject;
class QWidget;

// One question at a time: a message or question that comes while another is up waits for its
// turn, rather than going up over it, where the one below is all but hidden and the user can't
// tell which to answer first.
//
// Threads: GUI thread only.
namespace ktcontrols {

// Runs `turn` once no question is up for `window`: no sheet on its top-level window and no
// modal window. At once when none is; otherwise after the one up has ended, on a later turn of
// the event loop, since its answer may put up the next question, which is waited for in turn.
// Nothing runs once `context` is gone.
void whenNoQuestionIsUp(QWidget *window, QObject *context, std::function<void()> turn);

}  // namespace ktcontrols
