/*
 * Takes a comparison from the settings sheet to its results on behalf of the photo list stage.
 * Once the settings are accepted, the start waits for the loading queue to empty, builds a request
 * from the filtered items and hands it to the compare manager with the stage as its delegate. The
 * manager's reports then drive the progress sheet, if there is one, and its last report ends the
 * run. m_pendingStartToken stands for a start that still waits, m_request for one that runs, and
 * m_progressController for the sheet; cancelling has to clear the first two.
 */
#include "views/photolist/ktstagesetupcontroller.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include "controls/ktalert.h"
#include "controls/ktdarkprogressindicator.h"
#include "engine/ktcomparemanager.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "items/ktimage.h"
#include "platform/ktdispatch.h"
#include "platform/kterror.h"
#include "views/dialogs/ktcompareprogresswindowcontroller.h"
#include "views/dialogs/ktcomparesettingsdialog.h"
#include "views/ktmaincontroller.h"
#include "views/review/ktimageview.h"

namespace {

// Which side the next preloaded picture of a plain run goes to. One flag for the whole
// application, so that successive runs keep alternating; GUI thread only.
bool gPreloadPictureGoesLeft = true;

// Picks the picture that belongs to the comparator in use, so the sheet shows bitmap data or
// histograms when those are being matched. Other types fall back to the ordinary thumbnail.
QImage comparedPicture(const KTImage &image, KTComparatorType type) {
    switch (type) {
        case KTComparatorType::SimilarBitmap:
            return image.bitmapDataThumbnail();
        case KTComparatorType::SimilarHistogram:
            return image.histogramsThumbnail();
        default:
            return image.imageThumbnail();
    }
}

}  // namespace

KTCompareProgressWindowController *KTStageSetupController::progressController() const {
    return m_progressController;
}

// Asks for the settings first; nothing is started until the sheet's callback sees the default
// button. Each accepted start takes a new token, which replaces that of an earlier start still
// waiting.
void KTStageSetupController::startComparing() {
    QWidget *host = mainController() ? mainController()->window() : view();
    auto *dialog = mainController()
                       ? new KTCompareSettingsDialog(mainController()->userDefaults(), host)
                       : new KTCompareSettingsDialog(host);
    // The answer comes after this method has returned, when the stage may already be destroyed;
    // the guarded pointer lets the callback notice that.
    QPointer<KTStageSetupController> self(this);
    dialog->beginSheetForHostWindow(host, {}, [self, dialog, host](int code, const QVariant &) {
        // Deletion waits for the event loop, so the dialog can still be read for its settings
        // further down.
        dialog->deleteLater();
        if (!self || code != KTDialogController::kDefaultReturn) return;
        const std::shared_ptr<KTCompareSettings> settings = dialog->compareSettings();
        // Such a series runs without a progress sheet. The report methods therefore have to cope
        // with a null m_progressController.
        const bool seriesWithNothingLoading =
            self->m_loadingOperationCount == 0 &&
            settings->compareToFindKind() == KTCompareSettings::CompareKind::SeriesOfShots;
        const quint64 token = ++self->m_lastStartToken;
        self->m_pendingStartToken = token;
        if (!seriesWithNothingLoading && !self->m_progressController) {
            auto *progress = new KTCompareProgressWindowController(KTSessionBus::session(), host);
            self->m_progressController = progress;
            progress->beginSheetForHostWindow(host, self, "compareDidFinish", nullptr);
            KTDarkProgressIndicator *bar = progress->progressIndicator();
            // The sheet opens in the middle of a loading, so it copies the range and value the
            // stage's own bar has reached; later steps arrive through updateProgressWithValue.
            if (self->m_loadingOperationCount > 0 && self->m_loadingProgress) {
                progress->stageLabel()->setText(tr("Adding photos:"));
                bar->setMinValue(self->m_loadingProgress->minimum());
                bar->setMaxValue(self->m_loadingProgress->maximum());
                bar->setDoubleValue(self->m_loadingProgress->value());
            } else {
                bar->setVisible(true);
            }
        }
        self->startComparingWhenLoadingEnds(settings, token);
    });
}

void KTStageSetupController::startComparingWhenLoadingEnds(
    const std::shared_ptr<KTCompareSettings> &settings, quint64 token) {
    // A cancel sets the pending token to 0 and a newer start replaces it. Either way this chain of
    // polls ends here without starting anything.
    if (m_pendingStartToken != token) return;
    // The queue is looked at now and then rather than waited on by a blocked worker, which
    // could outlive the stage and its queue.
    if (m_loadingOperationQueue.operationCount() > 0) {
        // With this object as the timer's context, the callback is dropped if the stage is
        // destroyed before it fires.
        QTimer::singleShot(kLoadingPollMilliseconds, this, [this, settings, token] {
            startComparingWhenLoadingEnds(settings, token);
        });
        return;
    }
    // The loading's last reports to the GUI thread are already queued: the request is built
    // after them, from the list they made.
    QPointer<KTStageSetupController> self(this);
    ktplatform::dispatchMain([self, settings, token] {
        // The token is checked again because a cancel or another start can slip in between the
        // dispatch and this call.
        if (!self || self->m_pendingStartToken != token) return;
        // Cleared before the request is made: from here on m_request alone says that a comparison
        // is under way.
        self->m_pendingStartToken = 0;
        self->startComparingOperationWithCompareSettings(settings);
    });
}

void KTStageSetupController::startComparingOperationWithCompareSettings(
    const std::shared_ptr<KTCompareSettings> &settings) {
    // One request at a time: a start that arrives while another runs is ignored, since replacing
    // m_request would leave the running one out of reach of a cancel.
    if (m_request || !settings) return;
    auto request = std::make_shared<KTCompareRequest>(
        settings, KTRequestGroup::groupWithItems(filteredItems()),
        mainController() ? &mainController()->userDefaults() : nullptr);
    request->setDelegate(this);
    m_request = request;
    // A manager set on the stage takes precedence over the shared default one.
    KTCompareManager &manager =
        m_compareManager ? *m_compareManager : KTCompareManager::defaultManager();
    manager.performRequest(request);
}

void KTStageSetupController::cancelComparingOperation() {
    // A start still waiting for the loading to end would begin after the cancel.
    m_pendingStartToken = 0;
    if (!m_request) return;
    // The request is marked before it is let go, because resetting the pointer drops only the
    // stage's own reference. Without the delegate, it has no stage to report to any more.
    m_request->setCancelled(true);
    m_request->setDelegate(nullptr);
    m_request.reset();
}

// Callback of the progress sheet, for success and cancel alike. The default return code leads to
// the results; any other only refreshes the status bar.
void KTStageSetupController::compareDidFinish(KTDialogController *dialog, int returnCode, void *) {
    if (returnCode != KTDialogController::kDefaultReturn) m_pendingStartToken = 0;
    // Needed after a success too: it empties m_request, without which the next start would be
    // turned away.
    cancelComparingOperation();
    if (returnCode == KTDialogController::kDefaultReturn) {
        if (mainController()) mainController()->showResultsModeAfterComparison();
    } else {
        updateStatusBar();
    }
    if (dialog) dialog->deleteLater();
    // Reports that come later find no sheet and skip it, rather than touch one that is about to be
    // deleted.
    m_progressController = nullptr;
}

// Compare manager reports.

void KTStageSetupController::compareManagerWillPrepareImages(KTCompareManager *) {
    if (!m_progressController) return;
    // The length of this step is not reported, so the bar runs without a value until the
    // preloading gives it a range from 0 to 1.
    m_progressController->progressIndicator()->setIndeterminate(true);
    m_progressController->progressIndicator()->startAnimation();
    m_progressController->stageLabel()->setText(tr("Preparing photos:"));
}

void KTStageSetupController::compareManagerDidPrepareImages(KTCompareManager *) {
    if (!m_progressController) return;
    m_progressController->progressIndicator()->stopAnimation();
    m_progressController->fileLabel()->clear();
}

void KTStageSetupController::compareManagerWillPreloadImages(KTCompareManager *) {
    if (!m_progressController) return;
    KTDarkProgressIndicator *bar = m_progressController->progressIndicator();
    bar->setMinValue(0);
    bar->setMaxValue(1.0);
    bar->setDoubleValue(0);
    bar->setIndeterminate(false);
    m_progressController->stageLabel()->setText(tr("Loading photos:"));
}

void KTStageSetupController::compareManagerDidPreloadImage(KTCompareManager *,
                                                           const std::shared_ptr<KTImage> &image,
                                                           const QImage &thumbnail,
                                                           double progress) {
    // The request is needed for its comparator type, so a report that arrives after a cancel is
    // dropped.
    if (!m_progressController || !image || !m_request) return;
    if (image->mediaType() == KTMediaType::Image) {
        const KTComparatorType type = m_request->comparatorType();
        KTImageView *left = m_progressController->leftImageView();
        KTImageView *right = m_progressController->rightImageView();
        if (type == KTComparatorType::SimilarBitmap || type == KTComparatorType::SimilarHistogram) {
            // For these two types the sides form a pair: the picture itself on the left, the data
            // derived from it on the right.
            left->setImage(thumbnail);
            right->setImage(comparedPicture(*image, type));
        } else {
            // The report may come without a thumbnail; the image's own then takes its place.
            const QImage picture = thumbnail.isNull() ? image->imageThumbnail() : thumbnail;
            (gPreloadPictureGoesLeft ? left : right)->setImage(picture);
            gPreloadPictureGoesLeft = !gPreloadPictureGoesLeft;
        }
    }
    // Videos and other media leave both views as they were but still move the file name and the
    // bar.
    m_progressController->fileLabel()->setText(image->fileName());
    m_progressController->progressIndicator()->setDoubleValue(progress);
}

void KTStageSetupController::compareManagerDidPreloadImages(KTCompareManager *) {
    if (!m_progressController) return;
    m_progressController->progressIndicator()->stopAnimation();
    m_progressController->fileLabel()->clear();
}

void KTStageSetupController::compareManagerWillCompareImages(KTCompareManager *) {
    if (!m_progressController) return;
    KTDarkProgressIndicator *bar = m_progressController->progressIndicator();
    bar->setIndeterminate(false);
    bar->setMinValue(0);
    bar->setDoubleValue(0);
    bar->setMaxValue(1.0);
    m_progressController->stageLabel()->setText(tr("Comparing photos:"));
}

void KTStageSetupController::compareManagerDidCompareImage(
    KTCompareManager *, const std::shared_ptr<KTImage> &image,
    const std::shared_ptr<KTImage> &otherImage, double progress) {
    if (!m_progressController || !m_request) return;
    // Unless both sides are still images, the views keep the previous pair; the progress below is
    // taken in any case.
    if (image && otherImage && image->mediaType() == KTMediaType::Image &&
        otherImage->mediaType() == KTMediaType::Image) {
        const KTComparatorType type = m_request->comparatorType();
        m_progressController->leftImageView()->setImage(comparedPicture(*image, type));
        m_progressController->rightImageView()->setImage(comparedPicture(*otherImage, type));
    }
    m_progressController->progressIndicator()->setDoubleValue(progress);
}

void KTStageSetupController::compareManagerDidCompareImages(KTCompareManager *) {
    if (m_progressController) m_progressController->progressIndicator()->stopAnimation();
}

void KTStageSetupController::compareManagerWillRegroupImages(KTCompareManager *) {
    if (!m_progressController) return;
    m_progressController->progressIndicator()->setIndeterminate(true);
    m_progressController->progressIndicator()->startAnimation();
    m_progressController->stageLabel()->setText(tr("Preparing results:"));
}

void KTStageSetupController::compareManagerDidRegroupImages(KTCompareManager *) {
    if (!m_progressController) return;
    m_progressController->progressIndicator()->stopAnimation();
    m_progressController->fileLabel()->clear();
}

// Hands over the results and notifies the user before the sheet is ended, so the results are in
// place by the time the main controller switches to them.
void KTStageSetupController::compareManagerDidFinishWithResult(
    KTCompareManager *, const std::shared_ptr<KTCompareResults> &results) {
    if (mainController()) {
        mainController()->setCompareResults(results);
        // Null results count as no groups and no items, and lead to the message that nothing was
        // found.
        const qsizetype groups = results ? results->numberOfGroups() : 0;
        const quint64 items = results ? results->numberOfItems() : 0;
        QString subtitle;
        if (groups >= 2)
            subtitle = tr("Found %1 duplicates in %2 groups").arg(items).arg(groups);
        else if (groups == 1)
            subtitle = tr("Found %1 duplicates").arg(items);
        else
            subtitle = tr("No duplicates were found");
        mainController()->deliverUserNotification(tr("Comparison Succeeded"), subtitle);
    }
    if (m_progressController) {
        // The sheet was begun with compareDidFinish as its callback, so the ending is left to it.
        // Without a sheet, the other branch drops the request and shows the results itself.
        m_progressController->defaultButtonClick();
    } else {
        cancelComparingOperation();
        if (mainController()) mainController()->showResultsModeAfterComparison();
    }
}

void KTStageSetupController::compareManagerDidFailWithError(KTCompareManager *,
                                                            const KTError &error) {
    // The sheet is dealt with before the alert below blocks in runModal, so the alert does not
    // come up over a comparison still shown as running.
    if (m_progressController)
        m_progressController->otherButtonClick();
    else
        cancelComparingOperation();
    // An empty error ends the comparison without a message.
    if (!error) return;
    std::unique_ptr<KTAlert> alert = KTAlert::alertWithError(error);
    alert->runModal();
}
