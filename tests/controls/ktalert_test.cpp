/*
 * Checks how an alert reports the chosen button, both through the blocking runModal() and as a
 * sheet that calls a completion later. Because runModal() does not return until the alert is
 * answered, those tests first queue a zero-delay timer that inspects the box and answers it from
 * inside the alert's own event loop. Sheets return at once, so they are clicked directly. The
 * sheet test also follows the per-window record of the attached sheet, read through
 * ktcontrols::attachedSheet().
 */
#include "controls/ktalert.h"

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include "controls/ktsheetrecord.h"
#include "platform/kterror.h"

namespace {

// What a shown message box looked like, taken when the user answers it.
struct ShownAlert {
    QString text;
    QString informativeText;
    QStringList buttonTitles;
    Qt::WindowModality modality = Qt::NonModal;
    QWidget *parent = nullptr;
    bool checkBoxShown = false;
    QString checkBoxTitle;
};

ShownAlert record(const QMessageBox &box) {
    // The button titles start empty and are filled in below; the last two values stand for a box
    // without a check box.
    ShownAlert shown{
        box.text(), box.informativeText(), {}, box.windowModality(), box.parentWidget(), false,
        QString()};
    const auto buttons = box.buttons();
    for (QAbstractButton *button : buttons) shown.buttonTitles.append(button->text());
    if (box.checkBox()) {
        // isHidden() tells whether the check box itself was hidden, since it may exist without
        // being offered.
        shown.checkBoxShown = !box.checkBox()->isHidden();
        shown.checkBoxTitle = box.checkBox()->text();
    }
    return shown;
}

// Gives null when no button has the title. The callers click the result straight away, so they
// must pass a title the alert really has.
QPushButton *buttonTitled(const QMessageBox &box, const QString &title) {
    const auto buttons = box.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == title) return button;
    }
    return nullptr;
}

TEST(KTAlertTest, EachButtonAnswersByItsPlace) {
    const QStringList titles = {"Save", "Cancel", "Don't Save", "Later"};
    // The code is 1 minus the button's place: the first gives 1, the second 0, the third -1 and
    // the fourth -2.
    const int codes[] = {1, 0, -1, -2};
    for (int i = 0; i < titles.size(); ++i) {
        SCOPED_TRACE(titles.at(i).toStdString());
        KTAlert alert;
        for (const QString &title : titles) alert.addButtonWithTitle(title);
        ShownAlert shown;
        // Has to be queued before runModal(), which blocks; the captured locals stay alive because
        // the call returns only after the answer.
        QTimer::singleShot(0, [&] {
            shown = record(*alert.messageBox());
            buttonTitled(*alert.messageBox(), titles.at(i))->click();
        });
        EXPECT_EQ(alert.runModal(), codes[i]);
        EXPECT_EQ(shown.modality, Qt::ApplicationModal);
        EXPECT_FALSE(alert.isUp());
    }
}

TEST(KTAlertTest, EscapeAnswersAsTheAlternateButtonAndAnAlertWithoutButtonsGetsOK) {
    KTAlert question;
    question.addButtonWithTitle("Remove");
    question.addButtonWithTitle("Cancel");
    QTimer::singleShot(0, [&] { QTest::keyClick(question.messageBox(), Qt::Key_Escape); });
    // Escape stands for the second button here, and 1 - 1 gives 0.
    EXPECT_EQ(question.runModal(), 0);

    KTAlert message;
    ShownAlert shown;
    QTimer::singleShot(0, [&] {
        shown = record(*message.messageBox());
        QTest::keyClick(message.messageBox(), Qt::Key_Escape);
    });
    // The added OK is the first button, so Escape gives its code, 1.
    EXPECT_EQ(message.runModal(), 1);
    EXPECT_EQ(shown.buttonTitles, QStringList({"OK"}));
}

TEST(KTAlertTest, ASheetIsWindowModalOnItsWindowAndFreesTheRecordBeforeTheCompletion) {
    QWidget window;
    QWidget child(&window);
    window.show();
    KTAlert alert;
    alert.setMessageText("Are you sure you want to clear Photo List?");
    alert.addButtonWithTitle("Clear");
    alert.addButtonWithTitle("Cancel");
    // 99 is no answer code in these tests, so it shows that the completion has not run yet.
    int answer = 99;
    // Starts as something other than null, so that a null afterwards can come only from the
    // completion's own look at the record.
    QWidget *recordedInCompletion = &window;
    // Asked for on a child, the sheet still attaches to the top-level window around it, as the
    // checks below show.
    alert.beginSheetModalForWindow(&child, [&](int code) {
        answer = code;
        recordedInCompletion = ktcontrols::attachedSheet(&window);
    });
    const ShownAlert shown = record(*alert.messageBox());
    EXPECT_EQ(shown.parent, &window);
    EXPECT_EQ(shown.modality, Qt::WindowModal);
    EXPECT_EQ(ktcontrols::attachedSheet(&window), alert.messageBox());

    // A question while the sheet is up waits on its own and leaves the record alone.
    KTAlert second;
    // The completion may be left empty. The window already has a sheet, so this alert becomes
    // application modal.
    second.beginSheetModalForWindow(&window, {});
    EXPECT_EQ(second.messageBox()->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(ktcontrols::attachedSheet(&window), alert.messageBox());
    // No button was added to this alert, so the first one is the OK it got by itself.
    second.buttons().first()->click();

    buttonTitled(*alert.messageBox(), "Cancel")->click();
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(recordedInCompletion, nullptr);
    EXPECT_FALSE(alert.messageBox()->isVisible());
}

TEST(KTAlertTest, AKeepOpenButtonLeavesTheAlertUp) {
    QWidget window;
    window.show();
    KTAlert alert;
    alert.addButtonWithTitle("Auto Mark");
    alert.addButtonWithTitle("Don't Mark");
    QPushButton *preferences = alert.addKeepOpenButtonWithTitle("Show Preferences");
    int preferencesShown = 0;
    QObject::connect(preferences, &QPushButton::clicked, [&] { ++preferencesShown; });
    int answer = 99;
    alert.beginSheetModalForWindow(&window, [&](int code) { answer = code; });

    preferences->click();
    EXPECT_EQ(preferencesShown, 1);
    EXPECT_TRUE(alert.isUp());
    EXPECT_TRUE(alert.messageBox()->isVisible());
    EXPECT_EQ(answer, 99);
    // The keep-open button is not counted among the answering buttons, so the codes of the other
    // two keep their places.
    EXPECT_EQ(alert.buttons().size(), 2);

    alert.buttons().first()->click();
    EXPECT_EQ(answer, 1);
}

TEST(KTAlertTest, TheSuppressionBoxCountsOnlyWhenShown) {
    KTAlert alert;
    alert.addButtonWithTitle("Remove");
    EXPECT_FALSE(alert.showsSuppressionButton());
    // Ticked while hidden: the tick is stored but has no effect, because the user was not offered
    // the choice.
    alert.suppressionButton()->setChecked(true);
    EXPECT_FALSE(alert.isSuppressed());

    alert.setShowsSuppressionButton(true);
    ShownAlert shown;
    QTimer::singleShot(0, [&] {
        shown = record(*alert.messageBox());
        alert.buttons().first()->click();
    });
    alert.runModal();
    EXPECT_TRUE(shown.checkBoxShown);
    EXPECT_EQ(shown.checkBoxTitle, QStringLiteral("Don't show again"));
    // Nobody ticked the box again, so the earlier tick survived and counts now that the box is
    // shown.
    EXPECT_TRUE(alert.isSuppressed());
}

TEST(KTAlertTest, AnErrorAlertShowsTheDescriptionAndTheSuggestion) {
    const auto alert = KTAlert::alertWithError(KTError::withDescription(
        kKTErrorDomain, 1, QStringLiteral("Not enough photos were added to be compared"),
        QStringLiteral("Add a folder.")));
    EXPECT_EQ(alert->alertStyle(), KTAlertStyle::Critical);
    EXPECT_EQ(alert->messageBox()->icon(), QMessageBox::Critical);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Not enough photos were added to be compared"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Add a folder."));
    // The OK button is there before the alert is shown. The assertion also guards the first()
    // below against an empty list.
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("OK"));
}

}  // namespace
