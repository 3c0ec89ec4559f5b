// The Results stage's grouping slider, its regroups, the automatic marking that follows them, the
// two questions about it, and the spinner and the time-gap bubble over the stage.
#include <cmath>

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "controls/ktalert.h"
#include "controls/ktpropertybinding.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktslider.h"
#include "controls/ktvaluetransformer.h"
#include "engine/ktautomarkmanager.h"
#include "engine/ktautomarkpass.h"
#include "engine/ktcompareresults.h"
#include "items/ktitemcontainer.h"
#include "platform/ktdispatch.h"
#include "platform/ktuserdefaults.h"
#include "views/ktattachedwindow.h"
#include "views/ktmaincontroller.h"
#include "views/ktprogresswindow.h"
#include "views/ktsliderscales.h"
#include "views/results/ktstageresultscontroller.h"

namespace {

const QString kTimeIntervalSliderTransformer =
    QStringLiteral("KTRequiredTimeIntervalSliderTransformer");

bool isSeries(const std::shared_ptr<KTCompareResults> &results) {
    return results && results->comparatorType() == KTComparatorType::SeriesByCaptureDate;
}

// The slider position whose gap lies closest to `interval` seconds; the tighter one on a tie.
int nearestTimeIntervalPosition(double interval) {
    const QList<qint64> &positions = ktviews::timeIntervalPositions();
    int best = 0;
    for (int i = 1; i < positions.size(); ++i) {
        if (std::abs(double(positions[i]) - interval) <=
            std::abs(double(positions[best]) - interval))
            best = i;
    }
    return best;
}

}  // namespace

KTAutomarkManager &KTStageResultsController::automarkManager() const {
    return m_automarkManager ? *m_automarkManager : KTAutomarkManager::defaultManager();
}

// --- The slider.

void KTStageResultsController::updateMatchingLevelSlider() {
    if (!m_matchingLevelSlider) return;
    const auto results = compareResults();
    const KTComparatorType type =
        results ? results->comparatorType() : KTComparatorType::Duplicates;
    KTSlider &slider = *m_matchingLevelSlider;
    if (type == KTComparatorType::Duplicates) {
        m_matchingLevelLabel->hide();
        slider.hide();
        return;
    }
    KTPropertyBinding::unbind(slider, "value");
    disconnect(this, &KTStageResultsController::requiredTimeIntervalChanged, this,
               &KTStageResultsController::placeTimeIntervalSliderAtNearestPosition);
    if (type == KTComparatorType::SeriesByCaptureDate) {
        m_matchingLevelLabel->setText(tr("Time Gap:"));
        slider.setRange(0, int(ktviews::timeIntervalPositions().size()) - 1);
        new KTPropertyBinding(slider, "value", *this, "requiredTimeInterval",
                              kTimeIntervalSliderTransformer);
        // Connected after the binding, so that it runs after the binding has set the slider.
        connect(this, &KTStageResultsController::requiredTimeIntervalChanged, this,
                &KTStageResultsController::placeTimeIntervalSliderAtNearestPosition);
        placeTimeIntervalSliderAtNearestPosition();
    } else {
        m_matchingLevelLabel->setText(tr("Matching Level:"));
        slider.setRange(900, 1000);
        new KTPropertyBinding(slider, "value", *this, "requiredMatchingLevelPosition");
    }
    m_matchingLevelLabel->show();
    slider.show();
}

void KTStageResultsController::placeTimeIntervalSliderAtNearestPosition() {
    if (!m_matchingLevelSlider || !isSeries(compareResults())) return;
    const double interval = requiredTimeInterval();
    const auto transformer = ktcontrols::valueTransformerForName(kTimeIntervalSliderTransformer);
    const qint64 position =
        transformer ? transformer->transformedValue(qint64(std::llround(interval))).toLongLong()
                    : ktviews::kTimeIntervalPositionNotFound;
    // A gap the table does not hold would otherwise pin the slider to its end ("no gap").
    if (position != ktviews::kTimeIntervalPositionNotFound &&
        double(qint64(std::llround(interval))) == interval)
        return;
    const QSignalBlocker blocker(m_matchingLevelSlider.data());
    m_matchingLevelSlider->setValue(nearestTimeIntervalPosition(interval));
}

void KTStageResultsController::sliderWillStartTracking(KTSlider *slider) {
    m_hideTimeIntervalTimer.stop();
    if (!slider || !isSeries(compareResults()) || m_timeIntervalAttachedWindow) return;
    QWidget *host = window() ? window() : slider->window();
    if (!host || !m_timeIntervalContainerView) return;
    m_timeIntervalContainerView->adjustSize();
    auto *bubble = new KTAttachedWindow(m_timeIntervalContainerView, QPointF(), host,
                                        KTAttachedWindowSide::Below, 0);
    bubble->setBorderColor(QColor::fromRgbF(0.2f, 0.2f, 0.2f, 1.0f));
    m_timeIntervalAttachedWindow = bubble;
    fitTimeIntervalAttachedWindow();
    bubble->show();
    bubble->raise();
}

void KTStageResultsController::fitTimeIntervalAttachedWindow() {
    KTAttachedWindow *bubble = m_timeIntervalAttachedWindow;
    QWidget *host = bubble ? bubble->attachedToWindow() : nullptr;
    if (!host || !m_matchingLevelSlider || !m_timeIntervalContainerView) return;
    // The words of the gap grow and shrink as the slider moves: the bubble takes the whole text.
    m_timeIntervalContainerView->adjustSize();
    const QRect slider(m_matchingLevelSlider->mapTo(host, QPoint()), m_matchingLevelSlider->size());
    const double middle = slider.x() + slider.width() / 2.0;
    const double margin = bubble->viewMargin();
    const double width = m_timeIntervalContainerView->width() + 2 * margin;
    const double height =
        m_timeIntervalContainerView->height() + 2 * margin + bubble->arrowHeight();
    // Two points under the slider; the bubble is seen only inside the window, so where the
    // slider sits at the window's bottom edge it points up at the slider from above instead of
    // lying over it.
    QPointF point(middle, slider.y() + slider.height() + 2);
    const bool below = point.y() + height <= host->height();
    if (!below) point.setY(slider.y() - 2);
    // Centred on the slider unless that would cut it at the window's side.
    KTAttachedWindowSide side = below ? KTAttachedWindowSide::Below : KTAttachedWindowSide::Above;
    if (middle - width / 2 < 0)
        side = below ? KTAttachedWindowSide::BelowExtendingRight
                     : KTAttachedWindowSide::AboveExtendingRight;
    else if (middle + width / 2 > host->width())
        side = below ? KTAttachedWindowSide::BelowExtendingLeft
                     : KTAttachedWindowSide::AboveExtendingLeft;
    bubble->setPoint(point, side);
}

void KTStageResultsController::sliderDidFinishTracking(KTSlider *) {
    if (m_timeIntervalAttachedWindow) m_hideTimeIntervalTimer.start();
    regroupResultsIfNeeded();
}

void KTStageResultsController::hideTimeIntervalAttachedWindow() {
    m_hideTimeIntervalTimer.stop();
    if (!m_timeIntervalAttachedWindow) return;
    delete m_timeIntervalAttachedWindow.data();
    m_timeIntervalAttachedWindow = nullptr;
}

// --- The spinner.

void KTStageResultsController::showAttachedProgressWindow() {
    m_hideProgressTimer.stop();
    if (m_attachedProgressWindow || !m_contentView) return;
    QWidget *host = m_contentView->window();
    if (!host) return;
    KTProgressWindow *overlay = KTProgressWindow::overlayWindowPositionedAboveView(m_contentView);
    if (!overlay) return;
    overlay->attachToWindow(host, m_contentView);
    overlay->startAnimation();
    m_attachedProgressWindow = overlay;
    // The bubble stays in front of the spinner.
    if (m_timeIntervalAttachedWindow) m_timeIntervalAttachedWindow->raise();
}

void KTStageResultsController::hideAttachedProgressWindow() {
    m_hideProgressTimer.stop();
    if (!m_attachedProgressWindow) return;
    m_attachedProgressWindow->stopAnimation();
    m_attachedProgressWindow->detach();
    m_attachedProgressWindow = nullptr;
}

void KTStageResultsController::scheduleProgressHide() {
    if (m_attachedProgressWindow) m_hideProgressTimer.start();
}

// --- Regrouping and marking.

void KTStageResultsController::regroupResultsIfNeeded() {
    const auto results = compareResults();
    if (!results || !results->needsRegroup()) return;
    // Marks ordered for the groups being replaced must not land on the new ones.
    ++m_automarkGeneration;
    showAttachedProgressWindow();
    QPointer<KTStageResultsController> self(this);
    results->regroupIfNeededWithCompletionBlock([self, results] {
        // Results replaced in the meantime have a regroup of their own to come.
        if (!self || self->compareResults() != results) return;
        self->controllerDidChangeOrder();
        if (results->numberOfGroups() > 0) {
            self->automarkItemsDependingOnPrefsAndShowProgressIfNeed(false);
        } else {
            if (KTItemContainer *container = self->itemsContainer()) container->unmarkAllItems();
            self->scheduleProgressHide();
        }
    });
    m_needsUpdateAfterComparison = false;
}

void KTStageResultsController::automarkItemsDependingOnPrefsAndShowProgressIfNeed(
    bool showProgress) {
    const auto results = compareResults();
    KTItemContainer *container = itemsContainer();
    ++m_automarkGeneration;
    if (!isSeries(results) && mainController()) {
        const qint64 action =
            mainController()->userDefaults().integerForKey(kKTAutoMarkFirstActionKey);
        if (action == 0) {
            scheduleProgressHide();
            if (container) container->unmarkAllItems();
            showAutomarkQuestion();
            return;
        }
        if (action == 1) {
            if (showProgress) showAttachedProgressWindow();
            performAutomarkItems();
            return;
        }
    }
    if (container) container->unmarkAllItems();
    scheduleProgressHide();
}

void KTStageResultsController::showAutomarkAlert(
    const QString &message, const QString &informative, const QString &defaultTitle,
    const QString &otherTitle, void (KTStageResultsController::*didFinish)(int, bool)) {
    auto *alert = new KTAlert(this);
    alert->setMessageText(message);
    alert->setInformativeText(informative);
    alert->addButtonWithTitle(defaultTitle);
    alert->addButtonWithTitle(otherTitle);
    alert->setShowsSuppressionButton(true);
    QPushButton *preferences = alert->addKeepOpenButtonWithTitle(tr("Show Preferences"));
    connect(preferences, &QPushButton::clicked, this, [this] {
        if (mainController())
            mainController()->sendCommand("showPreferencesWithAutomarkRules:", this);
    });
    alert->beginSheetModalForWindow(window(), [this, alert, didFinish](int code) {
        const bool suppressed = alert->isSuppressed();
        alert->deleteLater();
        (this->*didFinish)(code, suppressed);
    });
}

void KTStageResultsController::showAutomarkQuestion() {
    showAutomarkAlert(
        tr("Would you like to mark photos automatically?"),
        tr("Photos in each group except one will be marked according to rules defined in the "
           "Preferences window. Then you can move marked photos to Trash."),
        tr("Auto Mark"), tr("Don't Mark"),
        &KTStageResultsController::askAutomarkItemsAlertDidFinish);
}

void KTStageResultsController::askAutomarkItemsAlertDidFinish(int returnCode, bool suppressed) {
    KTUserDefaults *defaults = mainController() ? &mainController()->userDefaults() : nullptr;
    if (returnCode == KTAlert::kDefaultReturn) {
        if (suppressed && defaults) defaults->setInteger(kKTAutoMarkFirstActionKey, 1);
        showAttachedProgressWindow();
        performAutomarkItems();
    } else if (suppressed && defaults) {
        defaults->setInteger(kKTAutoMarkFirstActionKey, 2);
    }
}

void KTStageResultsController::automarkItems() {
    // A regroup or a marking is running: its own marks are on the way.
    if (m_attachedProgressWindow) return;
    if (!mainController() ||
        !mainController()->userDefaults().boolForKey(kKTAutoMarkShouldShowAlertKey)) {
        showAttachedProgressWindow();
        performAutomarkItems();
        return;
    }
    showAutomarkAlert(
        tr("You can customize Auto Mark Rules in the Preferences window before continuing."),
        QStringLiteral("The rules determine which photo will be marked in each group."),
        tr("Continue"), tr("Cancel"), &KTStageResultsController::automarkItemsAlertDidFinish);
}

void KTStageResultsController::automarkItemsAlertDidFinish(int returnCode, bool suppressed) {
    if (returnCode != KTAlert::kDefaultReturn) return;
    if (mainController())
        mainController()->userDefaults().setBool(kKTAutoMarkShouldShowAlertKey, !suppressed);
    showAttachedProgressWindow();
    performAutomarkItems();
}

void KTStageResultsController::performAutomarkItems() {
    const auto results = compareResults();
    if (!results) {
        scheduleProgressHide();
        return;
    }
    // What the rules read is taken here, on the GUI thread; the worker only orders it.
    QList<KTRequestGroup::ItemList> groups;
    const KTCompareResults::GroupList displayed = results->sortedGroups();
    groups.reserve(displayed.size());
    for (const auto &group : displayed) {
        if (!group) continue;
        KTRequestGroup::ItemList items = group->items();
        items.removeAll(nullptr);
        groups.append(std::move(items));
    }
    // A pass still on its worker belongs to it until it reports back.
    if (!m_automarkPass || m_automarkPassRunning)
        m_automarkPass = std::make_shared<KTAutomarkPass>();
    std::shared_ptr<KTAutomarkPass> pass = m_automarkPass;
    pass->capture(automarkManager(), groups);
    m_automarkPassRunning = true;
    const quint64 generation = ++m_automarkGeneration;
    QPointer<KTStageResultsController> self(this);
    ktplatform::dispatchGlobal(KTQueuePriority::Low, [self, pass, generation] {
        pass->run();
        ktplatform::dispatchMain([self, pass, generation] {
            if (!self) return;
            if (self->m_automarkPass == pass) self->m_automarkPassRunning = false;
            // The marked items' references go back to the worker pool, so that the GUI thread
            // does not spend its time releasing them.
            KTRequestGroup::ItemList marks = pass->takeItemsToMark();
            if (self->m_automarkGeneration == generation) {
                if (KTItemContainer *container = self->itemsContainer()) {
                    container->beginEditing();
                    container->unmarkAllItems();
                    container->markItems(marks);
                    container->endEditing();
                }
                ++self->m_automarkPassCount;
                self->scheduleProgressHide();
            }
            ktplatform::dispatchGlobal(KTQueuePriority::Low, [marks = std::move(marks)] {});
        });
    });
}
