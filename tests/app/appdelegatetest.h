#pragma once

// The fixture of the application delegate's tests: the whole application launched over a scratch
// folder, with the tips palette off unless a test turns it on, the photos they write there, and
// the helpers that find and answer the question up on the main window.

#include <QAbstractButton>
#include <QCheckBox>
#include <QColor>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "platform/ktuserdefaults.h"

namespace appdelegatetests {

// The question up on the main window, if any.
inline QMessageBox *question(KTAppDelegate &delegate) {
    QWidget *window = delegate.mainWindowController()->window();
    return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(window));
}

inline void answer(QMessageBox &box, const QString &title, bool dontShowAgain) {
    if (dontShowAgain) box.checkBox()->setChecked(true);
    for (QAbstractButton *button : box.buttons()) {
        if (button->text() == title) {
            button->click();
            return;
        }
    }
    ADD_FAILURE() << "no button " << title.toStdString();
}

inline void writePhoto(const QString &path, int seed) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 40 % 360, 200, 200));
    ASSERT_TRUE(image.save(path, "JPEG"));
}

class KTAppDelegateTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        // The tips palette would open over every launch; the tests that want it turn it on.
        m_defaults->setBool(kKTShowTipsOnLaunchKey, false);
    }

    QString photo(int index) {
        const QString path = m_folder.filePath(QStringLiteral("Photos/p%1.jpg").arg(index));
        if (!QFileInfo::exists(path)) writePhoto(path, index);
        return path;
    }
};

}  // namespace appdelegatetests
