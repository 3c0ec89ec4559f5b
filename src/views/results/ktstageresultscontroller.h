#pragma once

#include <atomic>
#include <memory>

#include <QButtonGroup>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "controls/ktslider.h"
#include "controls/ktsliderdelegate.h"
#include "views/ktattachedwindow.h"
#include "views/ktprogresswindow.h"
#include "views/ktstagecontrollerbase.h"

class KTZoomSliderBar;
class KTAutomarkManager;
class KTAutomarkPass;
class KTResourceManager;

// The "Results" stage of the main window: the groups of the last comparison in one of three view
// modes, a slider that tightens or loosens the grouping (matching level for similar photos, time
// gap for series of shots), and the stage's toolbar. Every regroup, and the first showing of fresh
// results, clears the marks and then, as "DHAutoMarkFirstAction" says, asks, marks by the rules
// or leaves the items unmarked; series are never marked by rules.
//
// The selection, zoom, info-panel and path-bar questions are answered by the presentation, a
// second stage object whose view fills the content area: the groups table for the one-photo and
// two-photo modes (0 and 1), the all-groups browser for mode 2. A presentation is made
// anew at every change of mode; the stage keeps the group and item the user was on.
//
// A regroup and an automatic marking run on low-priority workers behind a spinner over the
// content; while the spinner is up Auto Mark does nothing. The spinner and the time-gap bubble
// are hidden after a delay by member timers, which a new showing stops.
//
// Made on its first showing and kept from then on.
// Ownership: owned by the main window's controller; owns its presentation. The resource and
// automark managers are not owned. Threads: GUI thread only; workers report back on it.
class KTStageResultsController : public KTStageControllerBase, public KTSliderDelegate {
    Q_OBJECT
    Q_PROPERTY(double requiredMatchingLevel READ requiredMatchingLevel WRITE
                   setRequiredMatchingLevel NOTIFY requiredMatchingLevelChanged)
    Q_PROPERTY(double requiredTimeInterval READ requiredTimeInterval WRITE setRequiredTimeInterval
                   NOTIFY requiredTimeIntervalChanged)
    // The matching level in thousandths, the unit of the slider.
    Q_PROPERTY(int requiredMatchingLevelPosition READ requiredMatchingLevelPosition WRITE
                   setRequiredMatchingLevelPosition NOTIFY requiredMatchingLevelChanged)

public:
    // The view modes, as "DHResultsViewIndex" stores them.
    static constexpr qint64 kOneImageMode = 0;
    static constexpr qint64 kTwoImageMode = 1;
    static constexpr qint64 kAllImageMode = 2;
    // How long the spinner and the time-gap bubble stay after their work.
    static constexpr int kProgressHideDelay = 250;
    static constexpr int kTimeIntervalHideDelay = 1000;

    // `manager` answers the presentations' thumbnail requests; null means the default manager.
    explicit KTStageResultsController(KTMainController *mainController,
                                      KTResourceManager *manager = nullptr,
                                      QObject *parent = nullptr);
    ~KTStageResultsController() override;

    QString displayName() const override;

    // Set after a comparison succeeded: the stage marks the new results once when it appears.
    bool needsUpdateAfterComparison() const { return m_needsUpdateAfterComparison; }
    void setNeedsUpdateAfterComparison(bool needsUpdate) {
        m_needsUpdateAfterComparison = needsUpdate;
    }

    // The grouping parameters of the current results; 0 without results. The setters write only
    // a changed value, which flags a regroup.
    double requiredMatchingLevel() const;
    void setRequiredMatchingLevel(double level);
    double requiredTimeInterval() const;
    void setRequiredTimeInterval(double interval);
    int requiredMatchingLevelPosition() const;
    void setRequiredMatchingLevelPosition(int position);

    // "DHResultsViewIndex", read and written at every use.
    qint64 currentModeIndex() const;
    void setCurrentModeIndex(qint64 index);
    // Installs the presentation of mode `index`, keeping the selected group and item.
    void updateViewModeWithIndex(qint64 index);
    KTStageControllerBase *presentationViewController() const { return m_presentation.get(); }

    // Appearance.
    void ktViewWillAppear(bool animated) override;
    void ktViewDidAppear(bool animated) override;
    void ktViewWillDisappear(bool animated) override;
    void ktViewDidDisappear(bool animated) override;

    // Selection, zoom and panels: the presentation's answers.
    bool hasSelectedItems() const override;
    quint64 numberOfSelectedItems() const override;
    qint64 firstSelectedItemIndex() const;
    qint64 firstSelectedGroupIndex() const;
    std::shared_ptr<KTImage> firstSelectedItem() const override;
    std::shared_ptr<KTImage> lastSelectedItem() const override;
    KTImageList selectedItems() const override;
    QStringList selectedPaths() const override;
    QList<QUrl> selectedURLs() const override;
    void selectItemAtIndex(quint64 index, quint64 groupIndex) override;
    bool isZoomEnabled() const override;
    double zoomMin() const override;
    double zoomMax() const override;
    double zoomValue() const override;
    void setZoomValue(double value) override;
    bool isPathBarVisible() const override;
    void setPathBarVisible(bool visible) override;
    bool isInfoPanelVisible() const override;
    void setInfoPanelVisible(bool visible) override;

    // Hooks: passed to the presentation, then the toolbar follows. A new order of the Photo List
    // does not touch the results.
    void controllerDidChangeItems(const std::optional<KTImageList> &items) override;
    void controllerDidRemoveItems(const KTImageList &items) override;
    void controllerDidChangeOrder() override;
    void controllerDidChangeSelection() override;
    void containerDidChangeOrder(const KTNotification &notification) override;

    // Commands.
    // The mode of the segment the user chose, when it is not the current one.
    void changeViewMode();
    void showOneImageMode();
    void showTwoImageMode();
    void showAllImageMode();
    void showMarkedPhotos();
    // Asks first unless silenced, then marks by the rules; nothing while the spinner is up.
    void automarkItems();
    // Asks for a file ("ResultsList.plist") and writes the displayed groups to it.
    void exportAllItemsToXML() override;
    // The root of the export file: "Results", one dictionary per group in order, named from
    // "Group 1" on, with its items' records under "Files". Invalid once `cancelled` is seen.
    // Any thread.
    static QVariant exportRootForGroups(const QList<KTImageList> &groups,
                                        const std::atomic<bool> &cancelled);

    void updateMatchingLevelSlider();
    void updateToolbar();
    void updateWindowTitle();
    // Regroups in the background when the results ask for it, then marks as the settings say.
    void regroupResultsIfNeeded();
    // Follows "DHResultsSortKind" and "DHResultsSortDirection".
    void resortResultsIfNeeded();
    // Clears the marks, then asks, marks by the rules or leaves them as "DHAutoMarkFirstAction"
    // says; series of shots are only cleared.
    void automarkItemsDependingOnPrefsAndShowProgressIfNeed(bool showProgress);
    // Orders every displayed group by the rules on a worker and marks all items but the kept
    // one of each, in one batch of the item container.
    void performAutomarkItems();

    void showAttachedProgressWindow();
    void hideAttachedProgressWindow();
    void hideTimeIntervalAttachedWindow();
    KTProgressWindow *attachedProgressWindow() const { return m_attachedProgressWindow; }
    KTAttachedWindow *timeIntervalAttachedWindow() const { return m_timeIntervalAttachedWindow; }
    bool isProgressHidePending() const { return m_hideProgressTimer.isActive(); }

    // KTSliderDelegate: the bubble while the time gap is dragged; the regroup when a drag ends.
    void sliderWillStartTracking(KTSlider *slider) override;
    void sliderDidFinishTracking(KTSlider *slider) override;

    // The stage's commands first; what it does not know goes to the presentation (the groups'
    // own commands), then to the stage base.
    bool respondsToCommand(const QByteArray &command) const override;
    void performCommand(const QByteArray &command, QObject *sender) override;
    bool validateCommand(const QByteArray &command, QAction *item) override;

    // The parts of the view; null before it is loaded.
    QWidget *contentView() const { return m_contentView; }
    QPushButton *backButton() const { return m_backButton; }
    QButtonGroup *modeSwitchControl() const { return m_modeSwitchControl; }
    QToolButton *infoButton() const { return m_infoButton; }
    QPushButton *markButton() const { return m_markButton; }
    // The zoom slider of the toolbar; null before the view is loaded.
    KTZoomSliderBar *zoomSliderBar() const { return m_zoomSliderBar; }
    QPushButton *automarkButton() const { return m_automarkButton; }
    QPushButton *removeAllInBoxButton() const { return m_removeAllInBoxButton; }
    QLabel *matchingLevelLabel() const { return m_matchingLevelLabel; }
    KTSlider *matchingLevelSlider() const { return m_matchingLevelSlider; }
    QWidget *timeIntervalContainerView() const { return m_timeIntervalContainerView; }

    // Test hooks: the rules to mark by (default: the application's manager), and a sign that a
    // marking pass has applied its marks.
    void setAutomarkManagerForTesting(KTAutomarkManager *manager) { m_automarkManager = manager; }
    quint64 automarkPassCountForTesting() const { return m_automarkPassCount; }

Q_SIGNALS:
    void requiredMatchingLevelChanged();
    void requiredTimeIntervalChanged();

protected:
    QWidget *loadView() override;
    void ktViewDidLoad() override;

private:
    QWidget *makeToolBar(QWidget *parent);
    void userDefaultsDidChange(const QString &key);
    // Puts a gap that is none of the slider's positions at the nearest one, without writing it.
    void placeTimeIntervalSliderAtNearestPosition();
    // Sizes the time-gap bubble to its text and points it at the slider, from below where the
    // window has room there and from above where it has not.
    void fitTimeIntervalAttachedWindow();
    void showAutomarkQuestion();
    // A question about automatic marking with a "Show Preferences" button that opens the rules
    // and keeps the question up, and a box to ask no more; `didFinish` gets the answer.
    void showAutomarkAlert(const QString &message, const QString &informative,
                           const QString &defaultTitle, const QString &otherTitle,
                           void (KTStageResultsController::*didFinish)(int, bool));
    void askAutomarkItemsAlertDidFinish(int returnCode, bool suppressed);
    void automarkItemsAlertDidFinish(int returnCode, bool suppressed);
    void scheduleProgressHide();
    KTAutomarkManager &automarkManager() const;

    KTResourceManager *m_resourceManager;
    KTAutomarkManager *m_automarkManager = nullptr;
    QPointer<QWidget> m_contentView;
    std::unique_ptr<KTStageControllerBase> m_presentation;
    QPointer<QPushButton> m_automarkButton;
    QPointer<QPushButton> m_backButton;
    QPointer<QToolButton> m_infoButton;
    QPointer<QPushButton> m_markButton;
    KTZoomSliderBar *m_zoomSliderBar = nullptr;
    QPointer<QButtonGroup> m_modeSwitchControl;
    QPointer<QLabel> m_numberOfPhotosLabel;
    QPointer<QPushButton> m_removeAllInBoxButton;
    QPointer<KTProgressWindow> m_attachedProgressWindow;
    QPointer<QLabel> m_matchingLevelLabel;
    QPointer<KTSlider> m_matchingLevelSlider;
    QPointer<QWidget> m_timeIntervalContainerView;
    QPointer<KTAttachedWindow> m_timeIntervalAttachedWindow;
    QTimer m_hideProgressTimer;
    QTimer m_hideTimeIntervalTimer;
    bool m_needsUpdateAfterComparison = false;
    quint64 m_automarkPassCount = 0;
    // The marking pass whose marks may still be applied: a later pass, regroup or decision to
    // ask or to leave the items unmarked supersedes one still on its worker.
    quint64 m_automarkGeneration = 0;
    // The last pass, captured again by the next marking while no worker holds it, so that a
    // marking reuses the memory of the one before.
    std::shared_ptr<KTAutomarkPass> m_automarkPass;
    bool m_automarkPassRunning = false;
};
