#pragma once

#include <memory>

class KTError;

// Shows errors to the user. The core has no windows of its own: it hands an error to the
// process's presenter, which the widgets install at start-up (a message box); tests install a
// recording one.
//
// Threads: presentError may be called from any thread; a presenter that shows a window moves to
// the GUI thread itself and returns when the alert has been closed.
class KTAlertPresenter {
public:
    virtual ~KTAlertPresenter() = default;

    // Shows the error in an application-modal alert: its localized description as the message,
    // its recovery suggestion as the informative text. Returns when the user has closed it.
    virtual void presentError(const KTError &error) = 0;
    // Closes the alerts of presentError that are up, as their OK button would, so that whoever
    // waits on them goes on: the program is ending and nobody may be there. GUI thread.
    virtual void closePresentedErrors() {}
};

namespace ktplatform {

// Installs the process's presenter; null uninstalls it. Any thread.
void setAlertPresenter(std::shared_ptr<KTAlertPresenter> presenter);
// The installed presenter; without one, a presenter that writes the error to the log, so that
// a process without windows still says what went wrong. Never null.
std::shared_ptr<KTAlertPresenter> alertPresenter();

}  // namespace ktplatform
