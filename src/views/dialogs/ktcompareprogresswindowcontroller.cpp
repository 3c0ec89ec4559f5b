#include "views/dialogs/ktcompareprogresswindowcontroller.h"

#include <utility>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "controls/ktdarkprogressindicator.h"
#include "controls/ktstyle.h"
#include "views/review/ktimageview.h"

namespace {

// Big enough to show the comparison's renderings (a few dozen pixels a side) enlarged.
constexpr int kPictureSide = 72;

KTImageView *makePictureView() {
    auto *view = new KTImageView;
    view->setFixedSize(kPictureSide, kPictureSide);
    return view;
}

}  // namespace

KTCompareProgressWindowController::KTCompareProgressWindowController(
    std::shared_ptr<KTSessionBus> bus, QWidget *parent)
    : KTDialogController(parent),
      m_progressIndicator(new KTDarkProgressIndicator),
      m_rightImageView(makePictureView()),
      m_leftImageView(makePictureView()),
      m_stageLabel(new QLabel),
      m_fileLabel(new QLabel),
      m_stopButton(new QPushButton(tr("Stop"))),
      m_launcherProgress(std::move(bus)) {
    setWindowTitle(tr("Comparing"));
    m_progressIndicator->setMinValue(0);
    m_progressIndicator->setMaxValue(1);
    m_progressIndicator->setDoubleValue(0);
    m_stageLabel->setTextFormat(Qt::PlainText);
    m_fileLabel->setTextFormat(Qt::PlainText);
    m_stageLabel->setMinimumWidth(320);
    // A long file name must not widen the sheet while it runs.
    m_fileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_stopButton->setAutoDefault(false);
    m_stopButton->setProperty(KTStyle::kVariantProperty, QStringLiteral("dark"));
    connect(m_stopButton, &QPushButton::clicked, this,
            &KTCompareProgressWindowController::alternateButtonClick);

    auto *pictures = new QHBoxLayout;
    pictures->addWidget(m_leftImageView);
    pictures->addWidget(m_rightImageView);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stopButton);
    auto *texts = new QVBoxLayout;
    texts->addWidget(m_stageLabel);
    texts->addWidget(m_progressIndicator);
    texts->addWidget(m_fileLabel);
    texts->addStretch();
    texts->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addLayout(pictures);
    layout->addLayout(texts, 1);

    // The comparison's renderings are a few dozen pixels a side: enlarged without smoothing
    // they show as crisp blocks.
    for (KTImageView *view : {m_leftImageView, m_rightImageView}) {
        view->setShouldDrawBackground(true);
        view->setShouldDrawBorder(false);
        view->setShouldAntialias(false);
        view->setInterpolationQuality(KTImageView::InterpolationNone);
    }
    connect(m_progressIndicator, &KTDarkProgressIndicator::progressChanged, this,
            &KTCompareProgressWindowController::updateLauncherProgress);
    // Hiding the bar hides the launcher's too.
    m_progressIndicator->installEventFilter(this);
}

KTCompareProgressWindowController::~KTCompareProgressWindowController() {
    // Going away with the sheet still up (its window closed under it) must not leave the
    // launcher showing a bar for work nobody follows.
    m_mirroring = false;
    m_launcherProgress.clear();
}

void KTCompareProgressWindowController::prepareToShow() {
    KTDialogController::prepareToShow();
    m_mirroring = true;
    updateLauncherProgress();
}

void KTCompareProgressWindowController::prepareToClose() {
    KTDialogController::prepareToClose();
    m_mirroring = false;
    m_launcherProgress.clear();
}

bool KTCompareProgressWindowController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_progressIndicator &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        updateLauncherProgress();
    return KTDialogController::eventFilter(watched, event);
}

void KTCompareProgressWindowController::updateLauncherProgress() {
    if (!m_mirroring) return;
    // A dock draws only a share done: an indeterminate bar has none to show.
    const bool visible =
        !m_progressIndicator->isHidden() && !m_progressIndicator->isIndeterminate();
    m_launcherProgress.setProgress(m_progressIndicator->filledFraction(), visible);
}
