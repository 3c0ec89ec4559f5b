/*
 * Lays out a label above a bar and moves the bar by animating its value, and overrides reject()
 * with an empty body so that the dialog stays up until its caller ends it.
 */
#include "views/dialogs/ktverysimpleprogresswindowcontroller.h"

#include <QLabel>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QVBoxLayout>

namespace {

// The platform's default length of an animated change.
constexpr int kVerySimpleProgressAnimationMilliseconds = 250;

}  // namespace

KTVerySimpleProgressWindowController::KTVerySimpleProgressWindowController(QWidget *parent)
    : KTDialogController(parent),
      m_progressIndicator(new QProgressBar),
      m_progressLabel(new QLabel) {
    m_progressIndicator->setTextVisible(false);
    m_progressLabel->setMinimumWidth(360);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_progressLabel);
    layout->addWidget(m_progressIndicator);
}

void KTVerySimpleProgressWindowController::animateProgressToValue(int value) {
    // Without a start value the animation takes the bar's current one. The bar is its parent, so
    // destroying the dialog midway destroys the animation too.
    auto *animation = new QPropertyAnimation(m_progressIndicator, "value", m_progressIndicator);
    animation->setDuration(kVerySimpleProgressAnimationMilliseconds);
    animation->setEndValue(value);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void KTVerySimpleProgressWindowController::reject() {}
