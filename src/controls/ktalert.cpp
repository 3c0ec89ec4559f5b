/*
 * Wraps a QMessageBox and turns the way it was closed into a return code that depends on the order
 * in which buttons were added. Both ways of showing it go through prepareToShow(), and the box's
 * finished signal leads to boxFinished(), which works out the code, releases the window's sheet
 * record and then tells the listeners. Buttons have to be added before showing, since an alert
 * without any gets an "OK".
 */
#include "controls/ktalert.h"

#include <utility>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

#include "controls/ktsheetrecord.h"
#include "platform/kterror.h"

namespace {

QMessageBox::Icon iconForStyle(KTAlertStyle style) {
    switch (style) {
        case KTAlertStyle::Informational:
            return QMessageBox::Information;
        case KTAlertStyle::Critical:
            return QMessageBox::Critical;
        case KTAlertStyle::Warning:
            break;
    }
    return QMessageBox::Warning;
}

// The roles only order the buttons the way the desktop expects and let Escape find the
// alternate button; the return code comes from the button's place.
QMessageBox::ButtonRole roleForButtonIndex(qsizetype index) {
    switch (index) {
        case 0:
            return QMessageBox::AcceptRole;
        case 1:
            return QMessageBox::RejectRole;
        default:
            return QMessageBox::ActionRole;
    }
}

}  // namespace

// Indexes 0, 1, 2 and 3 give 1, 0, -1 and -2. A negative index would give the default answer, so
// boxFinished() sorts out "no button" before calling this.
int KTAlert::returnCodeForButtonIndex(int index) { return index <= 0 ? kDefaultReturn : 1 - index; }

KTAlert::KTAlert(QObject *parent) : QObject(parent), m_box(new QMessageBox) {
    m_box->setIcon(iconForStyle(m_style));
    m_box->setTextFormat(Qt::PlainText);
    auto *checkBox = new QCheckBox(tr("Don't show again"));
    m_box->setCheckBox(checkBox);
    // The explicit hide matters: showsSuppressionButton() asks isHidden(), which gives the right
    // answer even while the box itself is not on screen.
    checkBox->hide();
    connect(m_box, &QDialog::finished, this, &KTAlert::boxFinished);
}

KTAlert::~KTAlert() {
    // The box may have been reparented to the sheet's window and deleted along with it; both
    // members are QPointers, so whichever has gone reads as null here.
    if (m_sheetWindow) ktcontrols::clearAttachedSheet(m_sheetWindow, m_box);
    delete m_box.data();
}

std::unique_ptr<KTAlert> KTAlert::alertWithError(const KTError &error, QObject *parent) {
    auto alert = std::make_unique<KTAlert>(parent);
    alert->setAlertStyle(KTAlertStyle::Critical);
    alert->setMessageText(error.localizedDescription());
    alert->setInformativeText(error.localizedRecoverySuggestion());
    alert->addButtonWithTitle(tr("OK"));
    return alert;
}

QMessageBox *KTAlert::messageBox() const { return m_box.data(); }

QString KTAlert::messageText() const { return m_box->text(); }
void KTAlert::setMessageText(const QString &text) { m_box->setText(text); }
QString KTAlert::informativeText() const { return m_box->informativeText(); }
void KTAlert::setInformativeText(const QString &text) { m_box->setInformativeText(text); }

void KTAlert::setAlertStyle(KTAlertStyle style) {
    m_style = style;
    m_box->setIcon(iconForStyle(style));
}

QPushButton *KTAlert::addButtonWithTitle(const QString &title) {
    // The role is taken from the count before this button is appended, so the first gets index 0.
    // Keep-open buttons are not in m_buttons and never shift the codes.
    QPushButton *button = m_box->addButton(title, roleForButtonIndex(m_buttons.size()));
    if (m_buttons.isEmpty()) m_box->setDefaultButton(button);
    m_buttons.append(button);
    return button;
}

QPushButton *KTAlert::addKeepOpenButtonWithTitle(const QString &title) {
    QPushButton *button = m_box->addButton(title, QMessageBox::ActionRole);
    // The button box ends the message box on every click of its buttons; cutting this one's
    // click from the box leaves only the owner's connection.
    if (auto *buttonBox = m_box->findChild<QDialogButtonBox *>())
        disconnect(button, &QAbstractButton::clicked, buttonBox, nullptr);
    // An auto-default button becomes the dialog's default while it has the focus; without this,
    // Return could press it in place of the alert's default button.
    button->setAutoDefault(false);
    return button;
}

bool KTAlert::showsSuppressionButton() const { return !m_box->checkBox()->isHidden(); }
void KTAlert::setShowsSuppressionButton(bool shows) { m_box->checkBox()->setHidden(!shows); }
QCheckBox *KTAlert::suppressionButton() const { return m_box->checkBox(); }
bool KTAlert::isSuppressed() const {
    return showsSuppressionButton() && m_box->checkBox()->isChecked();
}

void KTAlert::prepareToShow() {
    Q_ASSERT(!m_up);
    if (m_buttons.isEmpty()) addButtonWithTitle(tr("OK"));
    m_returnCode = kAlternateReturn;
    m_up = true;
}

int KTAlert::runModal() {
    prepareToShow();
    m_box->setWindowModality(Qt::ApplicationModal);
    // exec() returns after finished has run boxFinished(), so the code is already set. The alert
    // must not be deleted directly from an ended() handler here, because m_returnCode is read
    // afterwards.
    m_box->exec();
    return m_returnCode;
}

void KTAlert::beginSheetModalForWindow(QWidget *window, std::function<void(int)> completion) {
    prepareToShow();
    m_completion = std::move(completion);
    QWidget *top = window ? window->window() : nullptr;
    // Passing the window flags keeps the box a window of its own; setParent() with the parent
    // alone would turn it into a child widget embedded in `top`.
    if (top != m_box->parentWidget()) m_box->setParent(top, m_box->windowFlags());
    if (top && !ktcontrols::hasAttachedSheet(top)) {
        m_sheetWindow = top;
        ktcontrols::setAttachedSheet(top, m_box);
        m_box->open();
    } else {
        // A window carries one sheet at a time: a second question waits for the user on its own.
        m_box->setWindowModality(Qt::ApplicationModal);
        m_box->show();
    }
    ktcontrols::activateSheet(m_box);
}

void KTAlert::boxFinished() {
    // Closing a box that was not put up through this class sends no answer.
    if (!m_up) return;
    m_up = false;
    // Escape or closing the window without an escape button count as the alternate answer.
    const auto index = m_buttons.indexOf(qobject_cast<QPushButton *>(m_box->clickedButton()));
    m_returnCode = index < 0 ? kAlternateReturn : returnCodeForButtonIndex(int(index));
    if (m_sheetWindow) ktcontrols::clearAttachedSheet(m_sheetWindow, m_box);
    m_sheetWindow = nullptr;
    // A listener of ended() may delete the alert; the guard then keeps the members below from
    // being touched, and the completion does not run.
    const QPointer<KTAlert> guard(this);
    Q_EMIT ended(m_returnCode);
    if (!guard) return;
    // The completion is moved out of the member first, so it may delete the alert or begin another
    // sheet with a new completion while it is still running.
    if (auto completion = std::exchange(m_completion, {})) completion(m_returnCode);
}
