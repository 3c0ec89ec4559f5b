#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class KTError;
class QCheckBox;
class QMessageBox;
class QPushButton;
class QWidget;

// How serious an alert is; it picks the icon. The numbers are the platform's alert styles.
enum class KTAlertStyle { Warning = 0, Informational = 1, Critical = 2 };

// A question or a message to the user, in a QMessageBox: a message, an informative text, buttons
// and an optional "Don't show again" check box. The answer is a return code by the button's
// place: 1 for the first (default) button, 0 for the second (alternate), -1 for the third (other),
// and -2, -3, … for any further one. A button added with addKeepOpenButtonWithTitle() leaves
// the alert open: its owner connects to the button's clicked() signal.
//
// Shown as a sheet on a window (window-modal, recorded as that window's sheet) or, when that
// window already has a sheet up or there is no window, application-modal. Callers that can be
// silenced store the negation of isSuppressed() in their key.
//
// Ownership: the alert owns its message box. Keep the alert alive until it has ended; the usual
// way is a parent, or deleteLater() in the completion.
// Threads: GUI thread only.
class KTAlert : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultReturn = 1;
    static constexpr int kAlternateReturn = 0;
    static constexpr int kOtherReturn = -1;
    // The return code of the button at `index` among the buttons that end the alert.
    static int returnCodeForButtonIndex(int index);

    explicit KTAlert(QObject *parent = nullptr);
    ~KTAlert() override;
    KTAlert(const KTAlert &) = delete;
    KTAlert &operator=(const KTAlert &) = delete;

    // An alert for the error: its localized description as the message, its recovery suggestion
    // as the informative text, critical style, one "OK" button.
    static std::unique_ptr<KTAlert> alertWithError(const KTError &error, QObject *parent = nullptr);

    QString messageText() const;
    void setMessageText(const QString &text);
    QString informativeText() const;
    void setInformativeText(const QString &text);
    KTAlertStyle alertStyle() const { return m_style; }
    void setAlertStyle(KTAlertStyle style);

    // Adds a button that ends the alert; the first is the default button. An alert shown without
    // any button gets an "OK" button.
    QPushButton *addButtonWithTitle(const QString &title);
    // Adds a button that does not end the alert.
    QPushButton *addKeepOpenButtonWithTitle(const QString &title);
    // The buttons that end the alert, in the order they were added.
    QList<QPushButton *> buttons() const { return m_buttons; }

    // The check box is hidden until shown; its title is "Don't show again" unless changed
    // through suppressionButton().
    bool showsSuppressionButton() const;
    void setShowsSuppressionButton(bool shows);
    QCheckBox *suppressionButton() const;
    // Whether the check box is shown and ticked.
    bool isSuppressed() const;

    // Shows the alert application-modal and returns its return code when it ends.
    // REQUIRES: the alert is not up.
    int runModal();
    // Shows the alert as a sheet on the top-level window of `window` and returns at once;
    // `completion` (may be empty) gets the return code when it ends. The window's sheet record
    // is cleared before the completion runs, so the completion may begin another sheet.
    // REQUIRES: the alert is not up.
    void beginSheetModalForWindow(QWidget *window, std::function<void(int)> completion);
    bool isUp() const { return m_up; }

    // The message box, for callers that position or inspect it.
    QMessageBox *messageBox() const;

Q_SIGNALS:
    // Sent when the alert has ended, before a sheet's completion.
    void ended(int returnCode);

private:
    void prepareToShow();
    void boxFinished();

    QPointer<QMessageBox> m_box;
    QList<QPushButton *> m_buttons;
    KTAlertStyle m_style = KTAlertStyle::Warning;
    std::function<void(int)> m_completion;
    QPointer<QWidget> m_sheetWindow;
    int m_returnCode = kAlternateReturn;
    bool m_up = false;
};
