#include "views/dialogs/ktdialogcontroller.h"

#include <utility>

#include <QEvent>
#include <QEventLoop>
#include <QMetaMethod>
#include <QMetaObject>

#include "controls/ktsheetrecord.h"

KTDialogController::KTDialogController(QWidget *parent) : QDialog(parent) {}

KTDialogController::~KTDialogController() {
    if (m_recordedAsSheet) ktcontrols::clearAttachedSheet(m_hostWindow, this);
    // A modal run whose dialog goes away still has to return to its caller.
    if (m_modalLoop) m_modalLoop->exit(kAlternateReturn);
}

void KTDialogController::beginSheetForHostWindow(QWidget *host) {
    beginSheetForHostWindow(host, nullptr, nullptr, nullptr);
}

void KTDialogController::beginSheetForHostWindow(QWidget *host, QObject *delegate,
                                                 const char *member, void *contextInfo) {
    Q_ASSERT(!isUp());
    if (isUp()) return;
    m_sheetDidEndDelegate = delegate;
    m_sheetDidEndMember = member ? QByteArray(member) : QByteArray();
    m_sheetDidEndContextInfo = contextInfo;
    showAsSheet(host);
}

void KTDialogController::beginSheetForHostWindow(QWidget *host, const QVariant &context,
                                                 CompletionHandler completion) {
    Q_ASSERT(!isUp());
    if (isUp()) return;
    m_completionHandler = std::move(completion);
    m_completionContextInfo = context;
    beginSheetForHostWindow(host);
}

int KTDialogController::runModalForHostWindow(QWidget *host) {
    Q_ASSERT(!isUp());
    if (isUp()) return kAlternateReturn;
    ensureWindowLoaded();
    m_hostWindow = host ? host->window() : nullptr;
    m_state = State::Modal;
    prepareToShow();
    setWindowModality(Qt::ApplicationModal);
    show();

    QEventLoop loop;
    m_modalLoop = &loop;
    const QPointer<KTDialogController> guard(this);
    const int code = loop.exec(QEventLoop::DialogExec);
    if (!guard) return code;
    m_modalLoop = nullptr;

    handleDialogEndWithReturnCode(code);
    if (!guard) return code;
    prepareToClose();
    if (!guard) return code;
    m_hostWindow = nullptr;
    m_state = State::Down;
    return code;
}

void KTDialogController::endWithCode(int code) {
    // A dialog that is not up, or is already ending, has nothing to end; in particular it must
    // not stop a modal loop that someone else runs.
    if (m_state == State::Down || m_state == State::Ending) return;
    // Taking the focus away commits an edit in progress before the hooks read the controls.
    if (QWidget *focus = focusWidget()) focus->clearFocus();
    if (m_state == State::Sheet) {
        m_state = State::Ending;
        QDialog::done(code);
        sheetDidEnd(code);
    } else {
        m_state = State::Ending;
        orderOutModalWindow();
        setResult(code);
        if (m_modalLoop) m_modalLoop->exit(code);
    }
}

void KTDialogController::done(int code) { endWithCode(code); }

void KTDialogController::windowDidLoad() { initializeWindow(); }

void KTDialogController::orderOutModalWindow() {
    if (m_hostWindow) m_hostWindow->activateWindow();
    hide();
}

bool KTDialogController::event(QEvent *event) {
    const bool handled = QDialog::event(event);
    // An update request reaches the dialog whenever something in it is to be repainted, which
    // follows every change the user makes: the moment to bring its controls up to date.
    if (event->type() == QEvent::Show || event->type() == QEvent::UpdateRequest) updateItems();
    return handled;
}

void KTDialogController::ensureWindowLoaded() {
    if (m_windowLoaded) return;
    m_windowLoaded = true;
    windowDidLoad();
}

void KTDialogController::showAsSheet(QWidget *host) {
    ensureWindowLoaded();
    QWidget *window = host ? host->window() : nullptr;
    m_hostWindow = window;
    m_state = State::Sheet;
    prepareToShow();
    if (window && parentWidget() != window) setParent(window, windowFlags());
    if (window && !ktcontrols::hasAttachedSheet(window)) {
        ktcontrols::setAttachedSheet(window, this);
        m_recordedAsSheet = true;
        open();
    } else {
        // One sheet per window: a second dialog waits for the user on its own.
        setWindowModality(Qt::ApplicationModal);
        show();
    }
    ktcontrols::activateSheet(this);
}

void KTDialogController::sheetDidEnd(int code) {
    // The window is closed: free the host for the next sheet, which a callback may begin.
    if (m_recordedAsSheet) ktcontrols::clearAttachedSheet(m_hostWindow, this);
    m_recordedAsSheet = false;
    // A callback may delete the dialog (deleteLater is the safe way, but not the only one).
    const QPointer<KTDialogController> guard(this);
    handleDialogEndWithReturnCode(code);
    if (!guard) return;
    callSheetDidEndCallbackWithCode(code);
    if (!guard) return;
    prepareToClose();
    if (!guard) return;
    m_hostWindow = nullptr;
    m_state = State::Down;
}

void KTDialogController::handleDialogEndWithReturnCode(int code) {
    switch (code) {
        case kDefaultReturn:
            handleDefaultButtonClick();
            break;
        case kAlternateReturn:
            handleAlternateButtonClick();
            break;
        case kOtherReturn:
            handleOtherButtonClick();
            break;
        default:
            break;
    }
}

void KTDialogController::callSheetDidEndCallbackWithCode(int code) {
    const QPointer<KTDialogController> guard(this);
    if (auto handler = std::exchange(m_completionHandler, {})) {
        handler(code, std::exchange(m_completionContextInfo, {}));
        if (!guard) return;
    }
    m_completionContextInfo = QVariant();

    const QPointer<QObject> delegate = std::exchange(m_sheetDidEndDelegate, nullptr);
    const QByteArray member = std::exchange(m_sheetDidEndMember, {});
    void *context = std::exchange(m_sheetDidEndContextInfo, nullptr);
    if (!delegate || member.isEmpty()) return;
    const QByteArray signature = member + "(KTDialogController*,int,void*)";
    const int index = delegate->metaObject()->indexOfMethod(signature.constData());
    if (index < 0) return;
    delegate->metaObject()->method(index).invoke(delegate, Qt::DirectConnection,
                                                 Q_ARG(KTDialogController *, this),
                                                 Q_ARG(int, code), Q_ARG(void *, context));
}
