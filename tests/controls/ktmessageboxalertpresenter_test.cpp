/*
 * Checks that the alert presenter shows an error in a modal message box and stays silent for a
 * user's cancel.
 */
#include "controls/ktmessageboxalertpresenter.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/kterror.h"

namespace {

TEST(KTMessageBoxAlertPresenterTest, ShowsTheErrorModallyAndReturnsWhenClosed) {
    QString text, informative;
    Qt::WindowModality modality = Qt::NonModal;
    // presentError() blocks until the box closes, so the box is read and accepted from a timer
    // that fires inside its event loop.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        informative = box->informativeText();
        modality = box->windowModality();
        box->accept();
    });
    KTMessageBoxAlertPresenter().presentError(KTError::withDescription(
        kKTOSStatusErrorDomain, -10814, QStringLiteral("“Lib” could not be opened in iPhoto."),
        QStringLiteral("Please close iPhoto, and then try again.")));
    EXPECT_EQ(text, QStringLiteral("“Lib” could not be opened in iPhoto."));
    EXPECT_EQ(informative, QStringLiteral("Please close iPhoto, and then try again."));
    EXPECT_EQ(modality, Qt::ApplicationModal);
}

TEST(KTMessageBoxAlertPresenterTest, AUsersCancelIsNotShown) {
    bool shown = false;
    QTimer timer;
    // The repeating timer closes a box that does appear, so a failure is reported instead of
    // hanging the test.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto *box = QApplication::activeModalWidget()) {
            shown = true;
            box->close();
        }
    });
    timer.start(0);
    KTMessageBoxAlertPresenter().presentError(
        KTError::withDescription(kKTCocoaErrorDomain, kKTUserCancelledError, QStringLiteral("x")));
    // With no box there is no event loop to run the timer, so it gets its turn here.
    QApplication::processEvents();
    EXPECT_FALSE(shown);
}

}  // namespace
