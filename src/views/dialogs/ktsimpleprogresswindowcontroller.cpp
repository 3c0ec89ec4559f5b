/*
 * Lays out a label, a bar and a Cancel button from top to bottom, with the button pushed to the
 * right, and moves the bar by animating its value. Cancel is wired straight to
 * alternateButtonClick(), so the work's owner learns of it from how the dialog ends.
 */
#include "views/dialogs/ktsimpleprogresswindowcontroller.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ktstyle.h"

namespace {

// The platform's default length of an animated change.
constexpr int kSimpleProgressAnimationMilliseconds = 250;

}  // namespace

KTSimpleProgressWindowController::KTSimpleProgressWindowController(QWidget *parent)
    : KTDialogController(parent),
      m_progressIndicator(new QProgressBar),
      m_progressLabel(new QLabel),
      m_cancelButton(new QPushButton(tr("Cancel"))) {
    m_progressIndicator->setTextVisible(false);
    m_progressLabel->setMinimumWidth(360);
    // An auto-default button in a Qt dialog answers Return, which would cancel the work.
    m_cancelButton->setAutoDefault(false);
    m_cancelButton->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    connect(m_cancelButton, &QPushButton::clicked, this,
            &KTSimpleProgressWindowController::alternateButtonClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_progressLabel);
    layout->addWidget(m_progressIndicator);
    layout->addLayout(buttons);
}

void KTSimpleProgressWindowController::animateProgressToValue(int value) {
    // No start value is set, so the animation begins at the bar's current value: from 40, a call
    // with 60 runs 40 to 60.
    auto *animation = new QPropertyAnimation(m_progressIndicator, "value", m_progressIndicator);
    animation->setDuration(kSimpleProgressAnimationMilliseconds);
    animation->setEndValue(value);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}
