// The Results stage's view, its view modes and presentation, the questions it passes on, the
// toolbar and the commands with their validation.
#include "views/results/ktstageresultscontroller.h"

#include <QAction>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/ktinterfaceimages.h"
#include "controls/ktpropertybinding.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktslider.h"
#include "engine/ktcompareresults.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktattachedwindow.h"
#include "views/ktmaincontroller.h"
#include "views/ktnavigationcontroller.h"
#include "views/ktprogresswindow.h"
#include "views/ktzoomsliderbar.h"
#include "views/results/ktallinoneviewcontroller.h"
#include "views/results/ktgroupstableviewcontroller.h"

// `mainController` may be null. The stage then hears of no settings change, and currentModeIndex()
// answers with the two-photo mode.
KTStageResultsController::KTStageResultsController(KTMainController *mainController,
                                                   KTResourceManager *manager, QObject *parent)
    : KTStageControllerBase(mainController, parent), m_resourceManager(manager) {
    m_hideProgressTimer.setSingleShot(true);
    m_hideProgressTimer.setInterval(kProgressHideDelay);
    connect(&m_hideProgressTimer, &QTimer::timeout, this,
            &KTStageResultsController::hideAttachedProgressWindow);
    m_hideTimeIntervalTimer.setSingleShot(true);
    m_hideTimeIntervalTimer.setInterval(kTimeIntervalHideDelay);
    connect(&m_hideTimeIntervalTimer, &QTimer::timeout, this,
            &KTStageResultsController::hideTimeIntervalAttachedWindow);

    // These lambdas drop the sender, so changeViewMode() learns the chosen mode from the button
    // group and not from whatever sent the command.
    commands().add("changeViewMode:", [this](QObject *) { changeViewMode(); });
    commands().add("showOneImageMode:", [this](QObject *) { showOneImageMode(); });
    commands().add("showTwoImageMode:", [this](QObject *) { showTwoImageMode(); });
    commands().add("showAllImageMode:", [this](QObject *) { showAllImageMode(); });
    commands().add("showMarkedPhotos:", [this](QObject *) { showMarkedPhotos(); });
    commands().add("automarkItems:", [this](QObject *) { automarkItems(); });
    commands().add("exportAllItemsToXML:", [this](QObject *) { exportAllItemsToXML(); });
    if (mainController)
        connect(&mainController->userDefaults(), &KTUserDefaults::valueChanged, this,
                &KTStageResultsController::userDefaultsDidChange);
}

// The order matters. The timers stop and the slider loses its delegate first, so that neither
// calls into a half-destroyed stage, and both attached windows are hidden before the bubble's
// content is looked at. That content is deleted here only when it has no parent; otherwise its
// parent deletes it.
KTStageResultsController::~KTStageResultsController() {
    m_hideProgressTimer.stop();
    m_hideTimeIntervalTimer.stop();
    if (m_matchingLevelSlider) m_matchingLevelSlider->setDelegate(nullptr);
    hideTimeIntervalAttachedWindow();
    hideAttachedProgressWindow();
    // The bubble's content lives on its own between bubbles.
    if (m_timeIntervalContainerView && !m_timeIntervalContainerView->parent())
        delete m_timeIntervalContainerView;
    // The presentation's view sits in ours; it goes first, while our view still stands.
    m_presentation.reset();
}

QString KTStageResultsController::displayName() const { return tr("Results"); }

// --- Grouping parameters.

double KTStageResultsController::requiredMatchingLevel() const {
    const auto results = compareResults();
    return results ? results->matchingLevel() : 0.0;
}

// Sets the level and signals it only on a real change, which also keeps a control bound to the
// property from setting it again without end. No regroup is asked for here.
void KTStageResultsController::setRequiredMatchingLevel(double level) {
    const auto results = compareResults();
    if (!results || results->matchingLevel() == level) return;
    results->setMatchingLevel(level);
    Q_EMIT requiredMatchingLevelChanged();
}

int KTStageResultsController::requiredMatchingLevelPosition() const {
    // The level is shown in thousandths, so 0.85 is position 850. Rounding matters because a
    // product a hair below 850 would otherwise be cut to 849.
    return int(std::lround(requiredMatchingLevel() * 1000.0));
}

// For example, a level of 0.8504 shows as position 850. Setting 850 again returns early and keeps
// 0.8504, while 851 writes 0.851.
void KTStageResultsController::setRequiredMatchingLevelPosition(int position) {
    // Written only when the slider really moved: a level between two positions stays as it is.
    if (position == requiredMatchingLevelPosition()) return;
    setRequiredMatchingLevel(position / 1000.0);
}

double KTStageResultsController::requiredTimeInterval() const {
    const auto results = compareResults();
    return results ? results->timeInterval() : 0.0;
}

// The signal drives two things in turn: the binding gives the bubble's label its new text, then
// fitTimeIntervalAttachedWindow() runs.
void KTStageResultsController::setRequiredTimeInterval(double interval) {
    const auto results = compareResults();
    if (!results || results->timeInterval() == interval) return;
    results->setTimeInterval(interval);
    Q_EMIT requiredTimeIntervalChanged();
}

// --- View.

QWidget *KTStageResultsController::loadView() {
    auto *view = new QWidget;
    auto *layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Holds the view of the current presentation and nothing else; updateViewModeWithIndex()
    // empties its layout and fills it again on each change of mode.
    m_contentView = new QWidget(view);
    auto *contentLayout = new QVBoxLayout(m_contentView);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // Enter in the groups table, the strip and the one- and two-photo views; the all-groups
    // browser answers it itself.
    handleMarkKeysIn(*m_contentView);
    layout->addWidget(m_contentView, 1);
    layout->addWidget(makeToolBar(view));

    // Made without a parent, as it is not part of the stage's layout. The destructor relies on
    // this to tell whether it has to delete the widget itself.
    m_timeIntervalContainerView = new QWidget;
    auto *bubbleLayout = new QHBoxLayout(m_timeIntervalContainerView);
    bubbleLayout->setContentsMargins(8, 4, 8, 4);
    auto *gapLabel = new QLabel(m_timeIntervalContainerView);
    gapLabel->setObjectName(QStringLiteral("timeIntervalLabel"));
    gapLabel->setStyleSheet(QStringLiteral("color: white;"));
    bubbleLayout->addWidget(gapLabel);
    new KTPropertyBinding(*gapLabel, "text", *this, "requiredTimeInterval",
                          QStringLiteral("KTRequiredTimeIntervalStringTransformer"));
    m_timeIntervalContainerView->adjustSize();
    // Connected after the binding, so that the label has its new text when the bubble fits it.
    connect(this, &KTStageResultsController::requiredTimeIntervalChanged, this,
            &KTStageResultsController::fitTimeIntervalAttachedWindow);
    return view;
}

QWidget *KTStageResultsController::makeToolBar(QWidget *parent) {
    auto *bar = new QWidget(parent);
    m_backButton = makeBackButton(bar);

    m_modeSwitchControl = new QButtonGroup(bar);
    m_modeSwitchControl->setExclusive(true);
    auto *modes = new QWidget(bar);
    auto *modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(0, 0, 0, 0);
    modesLayout->setSpacing(0);
    const QStringList titles{tr("One"), tr("Two"), tr("All")};
    const QStringList tips{tr("One photo"), tr("Two photos side by side"),
                           tr("All groups in one browser")};
    // The index serves as the button's id, and changeViewMode() uses that id as the mode. The
    // order of the titles and tips must therefore agree with the values of kOneImageMode,
    // kTwoImageMode and kAllImageMode.
    for (int i = 0; i < titles.size(); ++i) {
        auto *segment = new QToolButton(modes);
        segment->setText(titles[i]);
        segment->setToolTip(tips[i]);
        segment->setCheckable(true);
        m_modeSwitchControl->addButton(segment, i);
        modesLayout->addWidget(segment);
    }
    // idClicked comes from a click and not from setChecked(), so code can check a segment to match
    // the mode without starting a second change of mode.
    connect(m_modeSwitchControl, &QButtonGroup::idClicked, this, [this] { changeViewMode(); });

    m_infoButton = new QToolButton(bar);
    m_infoButton->setText(tr("Info"));
    m_infoButton->setCheckable(true);
    connect(m_infoButton, &QToolButton::clicked, this,
            [this](bool checked) { setInfoPanelVisible(checked); });

    m_markButton = new QPushButton(tr("Mark"), bar);
    connect(m_markButton, &QPushButton::clicked, this, [this] {
        // updateToolbar() stores here whether a click marks or unmarks. Until it has run the
        // property is empty and a click does nothing.
        const QByteArray command = m_markButton->property("command").toByteArray();
        if (!command.isEmpty()) performCommand(command, m_markButton);
    });
    m_automarkButton = new QPushButton(tr("Auto Mark"), bar);
    m_automarkButton->setToolTip(tr("Mark photos automatically according to the rules"));
    connect(m_automarkButton, &QPushButton::clicked, this, [this] { automarkItems(); });
    m_removeAllInBoxButton = new QPushButton(tr("Trash Marked"), bar);
    m_removeAllInBoxButton->setToolTip(tr("Move marked photos to Trash"));
    connect(m_removeAllInBoxButton, &QPushButton::clicked, this,
            [this] { moveToTrashMarkedItems(); });

    m_numberOfPhotosLabel = new QLabel(bar);
    m_matchingLevelLabel = new QLabel(tr("Matching Level:"), bar);
    m_matchingLevelSlider = new KTSlider(Qt::Horizontal, bar);
    m_matchingLevelSlider->setMinimumWidth(140);
    m_matchingLevelSlider->setDelegate(this);

    auto *layout = new QHBoxLayout(bar);
    layout->addWidget(m_backButton);
    layout->addWidget(modes);
    layout->addWidget(m_infoButton);
    layout->addStretch();
    layout->addWidget(m_numberOfPhotosLabel);
    layout->addWidget(m_matchingLevelLabel);
    layout->addWidget(m_matchingLevelSlider);
    layout->addStretch();
    // Shown while the presentation zooms (all groups).
    m_zoomSliderBar = new KTZoomSliderBar(*this, bar);
    layout->addWidget(m_zoomSliderBar);
    layout->addWidget(m_markButton);
    layout->addWidget(m_automarkButton);
    layout->addWidget(m_removeAllInBoxButton);
    return bar;
}

// The first presentation is made here from the stored mode. The segment is checked beforehand so
// that the switch and the presentation agree. A stored value without a segment checks none and
// leaves the content area empty.
void KTStageResultsController::ktViewDidLoad() {
    KTStageControllerBase::ktViewDidLoad();
    const qint64 mode = currentModeIndex();
    if (QAbstractButton *segment = m_modeSwitchControl->button(int(mode)))
        segment->setChecked(true);
    updateViewModeWithIndex(mode);
}

// --- View modes.

qint64 KTStageResultsController::currentModeIndex() const {
    return mainController() ? mainController()->userDefaults().integerForKey(kKTResultsViewIndexKey)
                            : kTwoImageMode;
}

void KTStageResultsController::setCurrentModeIndex(qint64 index) {
    if (mainController())
        mainController()->userDefaults().setInteger(kKTResultsViewIndexKey, index);
}

// Replaces the presentation by the one for mode `index` and carries the selection over. The new
// view is loaded and told it will appear before the old one is told it will leave; then the
// widgets are swapped, and the old presentation hears that it is gone before the new one hears
// that it is shown. An index that is none of the three modes ends with no presentation.
void KTStageResultsController::updateViewModeWithIndex(qint64 index) {
    view();
    // Both indexes are read before m_presentation is moved from, because the two queries ask it.
    // They are -1 without a selection and are raised to 0, since the later cast to quint64 would
    // turn -1 into a huge number.
    const qint64 itemIndex = m_presentation ? std::max<qint64>(firstSelectedItemIndex(), 0) : 0;
    const qint64 groupIndex = m_presentation ? std::max<qint64>(firstSelectedGroupIndex(), 0) : 0;
    // Kept alive until its view has left.
    std::unique_ptr<KTStageControllerBase> old = std::move(m_presentation);

    std::unique_ptr<KTStageControllerBase> fresh;
    if (index == kAllImageMode) {
        auto all = std::make_unique<KTAllInOneViewController>(mainController());
        connect(all.get(), &KTAllInOneViewController::selectedItemsChanged, this,
                &KTStageResultsController::updateToolbar);
        connect(all.get(), &KTAllInOneViewController::infoPanelVisibleChanged, this,
                [this](bool visible) {
                    if (m_infoButton) m_infoButton->setChecked(visible);
                });
        fresh = std::move(all);
    } else if (index == kOneImageMode || index == kTwoImageMode) {
        // The mode is chosen right after construction, before view() below loads the table's view,
        // because the child area is built for one mode.
        auto table =
            std::make_unique<KTGroupsTableViewController>(mainController(), m_resourceManager);
        if (index == kOneImageMode)
            table->showOneImageMode();
        else
            table->showTwoImageMode();
        connect(table.get(), &KTGroupsTableViewController::selectedItemsChanged, this,
                &KTStageResultsController::updateToolbar);
        fresh = std::move(table);
    }
    QWidget *freshView = fresh ? fresh->view() : nullptr;
    // From here on the old presentation's signals no longer reach the stage, so selection changes
    // made while it is leaving cannot touch the toolbar.
    if (old) disconnect(old.get(), nullptr, this, nullptr);
    if (fresh) fresh->ktViewWillAppear(false);
    if (old) old->ktViewWillDisappear(false);
    m_presentation = std::move(fresh);
    auto *layout = m_contentView->layout();
    // takeAt() hands over the layout item, which has to be deleted here. That does not delete the
    // widget, which is only detached, as it belongs to its own controller.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget()) widget->setParent(nullptr);
        delete item;
    }
    if (freshView) {
        freshView->setParent(m_contentView);
        layout->addWidget(freshView);
        // Giving a widget a new parent hides it, so it has to be shown explicitly.
        freshView->show();
    }
    layout->activate();
    if (old) old->ktViewDidDisappear(false);
    old.reset();
    if (m_presentation) m_presentation->ktViewDidAppear(false);
    // Until this line currentModeIndex() still answers with the previous mode, also to code called
    // during the swap.
    setCurrentModeIndex(index);
    // With item 7 of group 4 selected before, the new presentation is asked for the same place.
    // Without a selection it is asked for the first item of the first group.
    if (m_presentation) m_presentation->selectItemAtIndex(quint64(itemIndex), quint64(groupIndex));
    // The info panel has a setting of its own for each mode, so the button has to be read afresh
    // from the new presentation.
    if (m_infoButton) m_infoButton->setChecked(isInfoPanelVisible());
    if (m_presentation)
        connect(m_presentation.get(), &KTStageControllerBase::zoomValueChanged, this,
                &KTStageControllerBase::zoomValueChanged);
    // The slider shows or hides with the new presentation's zoom.
    Q_EMIT zoomValueChanged(zoomValue());
    updateToolbar();
}

void KTStageResultsController::changeViewMode() {
    if (!m_modeSwitchControl) return;
    const int chosen = m_modeSwitchControl->checkedId();
    // checkedId() is -1 when no segment is checked. A click on the segment of the current mode is
    // ignored, which saves rebuilding the presentation and keeps its state.
    if (chosen >= 0 && chosen != currentModeIndex()) updateViewModeWithIndex(chosen);
}

namespace {

void selectSegment(QButtonGroup *control, qint64 index) {
    if (!control) return;
    if (QAbstractButton *segment = control->button(int(index))) segment->setChecked(true);
}

}  // namespace

void KTStageResultsController::showOneImageMode() {
    // The stored mode alone is not enough to return early: before the view is loaded it may
    // already say one-photo while no presentation exists.
    if (currentModeIndex() == kOneImageMode && m_presentation) return;
    // Loading the view creates the mode switch, which selectSegment() would otherwise find null
    // and skip.
    view();
    selectSegment(m_modeSwitchControl, kOneImageMode);
    updateViewModeWithIndex(kOneImageMode);
}

void KTStageResultsController::showTwoImageMode() {
    if (currentModeIndex() == kTwoImageMode && m_presentation) return;
    view();
    selectSegment(m_modeSwitchControl, kTwoImageMode);
    updateViewModeWithIndex(kTwoImageMode);
}

void KTStageResultsController::showAllImageMode() {
    if (currentModeIndex() == kAllImageMode && m_presentation) return;
    view();
    selectSegment(m_modeSwitchControl, kAllImageMode);
    updateViewModeWithIndex(kAllImageMode);
}

void KTStageResultsController::showMarkedPhotos() {
    // The stage does not show the marked photos itself; the main controller is asked to change to
    // them.
    if (mainController()) mainController()->sendCommand("showMarkedMode:", this);
}

// --- Appearance.

void KTStageResultsController::ktViewWillAppear(bool animated) {
    view();
    if (m_presentation) m_presentation->ktViewWillAppear(animated);
    if (auto *navigation = navigationController()) {
        // The back button carries the name of the view it leads to, which can differ from one
        // appearance to the next.
        if (KTViewController *back = navigation->backViewController())
            m_backButton->setText(back->displayName());
    }
    // The slider reads the values of the current results again.
    Q_EMIT requiredTimeIntervalChanged();
    Q_EMIT requiredMatchingLevelChanged();
    const auto results = compareResults();
    // When the groups are out of date, the regroup waits for ktViewDidAppear(), so here the
    // presentation hears only of a selection change. Otherwise it is told of the order, which may
    // have changed while the stage was hidden.
    if (results && results->needsRegroup())
        controllerDidChangeSelection();
    else
        controllerDidChangeOrder();
    updateMatchingLevelSlider();
    KTStageControllerBase::ktViewWillAppear(animated);
}

void KTStageResultsController::ktViewDidAppear(bool animated) {
    if (m_presentation) m_presentation->ktViewDidAppear(animated);
    // Regrouping is asked for before the number of groups is read below, since the automatic
    // marking depends on there being groups.
    regroupResultsIfNeeded();
    if (m_needsUpdateAfterComparison) {
        const auto results = compareResults();
        if (results && results->numberOfGroups() > 0)
            automarkItemsDependingOnPrefsAndShowProgressIfNeed(true);
        // Cleared even when there were no groups, so one comparison leads to at most one automatic
        // marking and a later return to the stage does not repeat it.
        m_needsUpdateAfterComparison = false;
    }
    updateWindowTitle();
    KTStageControllerBase::ktViewDidAppear(animated);
}

void KTStageResultsController::ktViewWillDisappear(bool animated) {
    if (m_presentation) m_presentation->ktViewWillDisappear(animated);
    // Both are windows of their own, so hiding the stage's view would not by itself take them off
    // the screen.
    hideTimeIntervalAttachedWindow();
    hideAttachedProgressWindow();
    KTStageControllerBase::ktViewWillDisappear(animated);
}

void KTStageResultsController::ktViewDidDisappear(bool animated) {
    if (m_presentation) m_presentation->ktViewDidDisappear(animated);
    KTStageControllerBase::ktViewDidDisappear(animated);
}

void KTStageResultsController::updateWindowTitle() {
    if (QWidget *w = window()) w->setWindowTitle(tr("Dupehound - %1").arg(displayName()));
}

// --- The presentation's answers.

namespace {

// This cast and the next give null for a null presentation as well as for one of the other kind,
// so their callers need just one check.
KTGroupsTableViewController *asTable(const std::unique_ptr<KTStageControllerBase> &presentation) {
    return qobject_cast<KTGroupsTableViewController *>(presentation.get());
}

KTAllInOneViewController *asAllGroups(const std::unique_ptr<KTStageControllerBase> &presentation) {
    return qobject_cast<KTAllInOneViewController *>(presentation.get());
}

}  // namespace

bool KTStageResultsController::hasSelectedItems() const {
    return m_presentation && m_presentation->hasSelectedItems();
}

quint64 KTStageResultsController::numberOfSelectedItems() const {
    return m_presentation ? m_presentation->numberOfSelectedItems() : 0;
}

// The index queries are reached through the concrete classes, hence the casts. Without a
// presentation the answer is 0, but a presentation without a selection can answer -1, so callers
// must handle both.
qint64 KTStageResultsController::firstSelectedItemIndex() const {
    if (const auto *all = asAllGroups(m_presentation)) return all->firstSelectedItemIndex();
    const auto *table = asTable(m_presentation);
    return table ? table->firstSelectedItemIndex() : 0;
}

qint64 KTStageResultsController::firstSelectedGroupIndex() const {
    if (const auto *all = asAllGroups(m_presentation)) return all->firstSelectedGroupIndex();
    const auto *table = asTable(m_presentation);
    return table ? table->firstSelectedGroupIndex() : 0;
}

std::shared_ptr<KTImage> KTStageResultsController::firstSelectedItem() const {
    return m_presentation ? m_presentation->firstSelectedItem() : nullptr;
}

std::shared_ptr<KTImage> KTStageResultsController::lastSelectedItem() const {
    return m_presentation ? m_presentation->lastSelectedItem() : nullptr;
}

KTImageList KTStageResultsController::selectedItems() const {
    return m_presentation ? m_presentation->selectedItems() : KTImageList();
}

QStringList KTStageResultsController::selectedPaths() const {
    return m_presentation ? m_presentation->selectedPaths() : QStringList();
}

QList<QUrl> KTStageResultsController::selectedURLs() const {
    return m_presentation ? m_presentation->selectedURLs() : QList<QUrl>();
}

void KTStageResultsController::selectItemAtIndex(quint64 index, quint64 groupIndex) {
    if (m_presentation) m_presentation->selectItemAtIndex(index, groupIndex);
}

// The zoom questions go to the presentation because only some can zoom: the groups table says no.
// Without a presentation zooming is off and the range and value are 0.
bool KTStageResultsController::isZoomEnabled() const {
    return m_presentation && m_presentation->isZoomEnabled();
}

double KTStageResultsController::zoomMin() const {
    return m_presentation ? m_presentation->zoomMin() : 0.0;
}

double KTStageResultsController::zoomMax() const {
    return m_presentation ? m_presentation->zoomMax() : 0.0;
}

double KTStageResultsController::zoomValue() const {
    return m_presentation ? m_presentation->zoomValue() : 0.0;
}

void KTStageResultsController::setZoomValue(double value) {
    if (m_presentation) m_presentation->setZoomValue(value);
}

bool KTStageResultsController::isPathBarVisible() const {
    return m_presentation && m_presentation->isPathBarVisible();
}

void KTStageResultsController::setPathBarVisible(bool visible) {
    // The presentation keeps this setting; without one the new value is dropped.
    if (m_presentation) m_presentation->setPathBarVisible(visible);
}

bool KTStageResultsController::isInfoPanelVisible() const {
    return m_presentation && m_presentation->isInfoPanelVisible();
}

void KTStageResultsController::setInfoPanelVisible(bool visible) {
    if (m_presentation) m_presentation->setInfoPanelVisible(visible);
    // The button is set as well because the change need not come from a click on it. setChecked()
    // does not emit clicked, so this does not call back into the method.
    if (m_infoButton) m_infoButton->setChecked(visible);
}

// --- Hooks.

void KTStageResultsController::controllerDidChangeItems(const std::optional<KTImageList> &items) {
    // In this hook and the next three the presentation goes first, because updateToolbar() reads
    // the selection from it and would otherwise show the state before the change.
    if (m_presentation) m_presentation->controllerDidChangeItems(items);
    updateToolbar();
}

void KTStageResultsController::controllerDidRemoveItems(const KTImageList &items) {
    if (m_presentation) m_presentation->controllerDidRemoveItems(items);
    updateToolbar();
}

void KTStageResultsController::controllerDidChangeOrder() {
    if (m_presentation) m_presentation->controllerDidChangeOrder();
    updateToolbar();
}

void KTStageResultsController::controllerDidChangeSelection() {
    if (m_presentation) m_presentation->controllerDidChangeSelection();
    updateToolbar();
}

void KTStageResultsController::containerDidChangeOrder(const KTNotification &) {}

// --- Toolbar.

void KTStageResultsController::updateToolbar() {
    // The hooks can run before the view is loaded, when there are no buttons yet.
    if (!m_markButton) return;
    // With nothing selected the button reads "Unmark", but it is disabled at the end of this
    // method. With a selection, shouldUnmarkSelectedItems() decides.
    const bool unmark = !hasSelectedItems() || shouldUnmarkSelectedItems();
    // The click handler reads this property, so the command must change together with the text,
    // the tip and the icon set below.
    m_markButton->setProperty(
        "command", unmark ? QByteArray("unmarkSelectedItems:") : QByteArray("markSelectedItems:"));
    m_markButton->setText(unmark ? tr("Unmark") : tr("Mark"));
    m_markButton->setToolTip(unmark ? tr("Unmark selected photos") : tr("Mark selected photos"));
    m_markButton->setIcon(QIcon(QPixmap::fromImage(
        ktcontrols::interfaceImage(unmark ? QStringLiteral("TB_Unmark") : QStringLiteral("TB_Mark"))
            .bestRepresentation(m_markButton->devicePixelRatioF()))));
    const auto results = compareResults();
    const bool hasGroups = results && results->numberOfGroups() > 0;
    m_automarkButton->setEnabled(hasGroups);
    m_removeAllInBoxButton->setEnabled(hasGroups);
    m_markButton->setEnabled(hasSelectedItems());
}

// --- Commands.

bool KTStageResultsController::respondsToCommand(const QByteArray &command) const {
    // The stage answers for its presentation too, so a sender needs to know only the stage.
    if (KTStageControllerBase::respondsToCommand(command)) return true;
    return m_presentation && m_presentation->respondsToCommand(command);
}

void KTStageResultsController::performCommand(const QByteArray &command, QObject *sender) {
    // The base class is named on purpose: this class's own respondsToCommand() is also true for
    // the presentation's commands, which would then be sent to the base and not reach the
    // presentation. A command known to both runs in the stage, and one known to neither is
    // ignored.
    if (KTStageControllerBase::respondsToCommand(command)) {
        KTStageControllerBase::performCommand(command, sender);
        return;
    }
    if (m_presentation && m_presentation->respondsToCommand(command))
        m_presentation->performCommand(command, sender);
}

bool KTStageResultsController::validateCommand(const QByteArray &command, QAction *item) {
    const auto results = compareResults();
    if (command == "automarkItems:" || command == "exportAllItemsToXML:")
        return results && results->numberOfGroups() > 0;
    if (command == "showMarkedPhotos:")
        return itemsContainer() && itemsContainer()->numberOfMarkedItems() > 0;
    // The three mode commands map to their mode and -1 stands for any other command. They are
    // always enabled, and the check mark shows the current one; `item` may be null when only the
    // answer is wanted.
    const qint64 mode = command == "showOneImageMode:"   ? kOneImageMode
                        : command == "showTwoImageMode:" ? kTwoImageMode
                        : command == "showAllImageMode:" ? kAllImageMode
                                                         : -1;
    if (mode >= 0) {
        if (item) {
            item->setCheckable(true);
            item->setChecked(currentModeIndex() == mode);
        }
        return true;
    }
    // Uses the same precedence as performCommand(), so a command is validated by the object that
    // would carry it out.
    if (!KTStageControllerBase::respondsToCommand(command) && m_presentation &&
        m_presentation->respondsToCommand(command))
        return m_presentation->validateCommand(command, item);
    return KTStageControllerBase::validateCommand(command, item);
}

void KTStageResultsController::userDefaultsDidChange(const QString &key) {
    if (key == kKTResultsSortKindKey || key == kKTResultsSortDirectionKey) {
        resortResultsIfNeeded();
    } else if (key == kKTCombineGroupsWithSimilarPhotosKey) {
        const auto results = compareResults();
        if (!results || !mainController()) return;
        // The results get the new value at once, even when the stage is hidden. The regroup runs
        // now only if the view is visible, else ktViewDidAppear() asks for it.
        results->setShouldMergeSimilarGroups(
            mainController()->userDefaults().boolForKey(kKTCombineGroupsWithSimilarPhotosKey));
        // isViewLoaded() has to be tested first, because calling view() would load the view merely
        // to find out whether it is visible.
        if (isViewLoaded() && view()->window() && view()->isVisible()) regroupResultsIfNeeded();
    }
}

void KTStageResultsController::resortResultsIfNeeded() {
    const auto results = compareResults();
    if (!results || !mainController()) return;
    const KTUserDefaults &defaults = mainController()->userDefaults();
    // Kind and direction are both set before the single call that sorts, whichever of the two
    // settings changed. The presentation is told only when resortIfNeeded() reports that it did
    // something.
    results->setSortKind(KTSortKind(defaults.integerForKey(kKTResultsSortKindKey)));
    results->setSortDirection(KTSortDirection(defaults.integerForKey(kKTResultsSortDirectionKey)));
    if (results->resortIfNeeded()) controllerDidChangeOrder();
}
