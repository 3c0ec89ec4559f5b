#pragma once

#include <functional>

#include <QByteArray>
#include <QDialog>
#include <QPointer>
#include <QVariant>

class QEventLoop;

// The base of the application's own dialogs and sheets. A dialog is shown either as a sheet on a
// host window (window-modal, opened with open(), recorded as that window's sheet) or
// application-modal (runModalForHostWindow). It ends with one of three codes: 1 for the default
// button, 0 for the alternate one (also Escape and closing the window), -1 for the other one.
//
// Ending a sheet runs, in this order: the window closes; the button hook of the code;
// the caller's callback (the completion first, then the delegate's method); prepareToClose();
// the host window is forgotten. Ending a dialog that is not up does nothing, and a dialog
// stops only the modal loop that it started itself.
//
// Ownership: a Qt parent. While a sheet is up the host window is the parent; a caller that made
// the dialog for one use deletes it with deleteLater() from its callback.
// Threads: GUI thread only.
class KTDialogController : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDefaultReturn = 1;
    static constexpr int kAlternateReturn = 0;
    static constexpr int kOtherReturn = -1;

    explicit KTDialogController(QWidget *parent = nullptr);
    ~KTDialogController() override;

    // The end callback of the block form: the code and the caller's context.
    using CompletionHandler = std::function<void(int returnCode, const QVariant &context)>;

    // Shows the dialog as a sheet on the top-level window of `host`. When that window already
    // has a sheet up (or there is no host), the dialog runs application-modal instead, without a
    // loop of its own, and ends the same way.
    // REQUIRES: the dialog is not up.
    void beginSheetForHostWindow(QWidget *host);
    // The delegate form: when the sheet ends, `delegate`'s invokable method or slot named
    // `member` (just the name, e.g. "compareDidFinish") is called with
    // (KTDialogController *dialog, int returnCode, void *context) if it has one of that name and
    // shape. The delegate is not owned; one that is gone by then gets no call.
    void beginSheetForHostWindow(QWidget *host, QObject *delegate, const char *member,
                                 void *contextInfo);
    // The block form: `completion` gets the code and `context` once, when the sheet ends.
    void beginSheetForHostWindow(QWidget *host, const QVariant &context,
                                 CompletionHandler completion);

    // Runs the dialog application-modal over `host` (may be null) and returns its code.
    // REQUIRES: the dialog is not up.
    int runModalForHostWindow(QWidget *host);

    // Ends the dialog with `code`: an edit in progress is committed first. Nothing when the
    // dialog is not up.
    void endWithCode(int code);
    // QDialog's ends (accept, reject, Escape, closing the window) lead to endWithCode().
    void done(int code) override;

    bool isUp() const { return m_state != State::Down; }
    // The window the dialog is attached to or runs over while it is up; null otherwise.
    QWidget *hostWindow() const { return m_hostWindow; }
    void setHostWindow(QWidget *host) { m_hostWindow = host; }

public Q_SLOTS:
    void defaultButtonClick() { endWithCode(kDefaultReturn); }
    void alternateButtonClick() { endWithCode(kAlternateReturn); }
    void otherButtonClick() { endWithCode(kOtherReturn); }

protected:
    // Runs once, before the dialog is first shown: the base calls initializeWindow(). Subclasses
    // that override it call the base first.
    virtual void windowDidLoad();

    // Hooks, empty in the base.
    // Once, after the window was made.
    virtual void initializeWindow() {}
    // Before the dialog is shown, every time.
    virtual void prepareToShow() {}
    // The dialog ended with 1, 0 or -1; before the caller is called back.
    virtual void handleDefaultButtonClick() {}
    virtual void handleAlternateButtonClick() {}
    virtual void handleOtherButtonClick() {}
    // After the caller was called back.
    virtual void prepareToClose() {}
    // When the dialog is shown and after each input in it, to enable its controls.
    virtual void updateItems() {}

    // Activates the host window, then hides the dialog.
    void orderOutModalWindow();

    bool event(QEvent *event) override;

private:
    enum class State { Down, Sheet, Modal, Ending };

    void ensureWindowLoaded();
    void showAsSheet(QWidget *host);
    void sheetDidEnd(int code);
    void handleDialogEndWithReturnCode(int code);
    void callSheetDidEndCallbackWithCode(int code);

    QPointer<QWidget> m_hostWindow;
    QPointer<QObject> m_sheetDidEndDelegate;
    QByteArray m_sheetDidEndMember;
    void *m_sheetDidEndContextInfo = nullptr;
    CompletionHandler m_completionHandler;
    QVariant m_completionContextInfo;
    QEventLoop *m_modalLoop = nullptr;
    State m_state = State::Down;
    bool m_windowLoaded = false;
    bool m_recordedAsSheet = false;
};
