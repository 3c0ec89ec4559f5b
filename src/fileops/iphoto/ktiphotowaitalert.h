#pragma once

#include <functional>
#include <memory>

#include <QString>

// The alert shown while a file operation waits for iPhoto to open a library: a message, an
// informative text, one button that cancels the wait, and an indeterminate progress bar. The
// core has no windows of its own, so the widgets install the presenter that shows it; without
// one the alert only goes to the log.
//
// Threads: show() and close() are called on the GUI thread, close() only after show(); the
// cancel function is called there too, at most once, while the alert is up.
class KTIPhotoWaitAlert {
public:
    struct Content {
        QString messageText;
        QString informativeText;
        QString buttonTitle;
    };

    virtual ~KTIPhotoWaitAlert() = default;

    virtual void show(const Content &content, std::function<void()> cancel) = 0;
    virtual void close() = 0;
};

namespace ktfileops {

// Installs the process's presenter; null goes back to the one that logs. Any thread.
void setIPhotoWaitAlert(std::shared_ptr<KTIPhotoWaitAlert> alert);
// The installed presenter, else the one that logs. Never null.
std::shared_ptr<KTIPhotoWaitAlert> iPhotoWaitAlert();

}  // namespace ktfileops
