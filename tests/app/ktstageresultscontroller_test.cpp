// The Results stage: view modes and menus, the grouping slider, regroups and the automatic marking
// that follows them, the Auto Mark command, the export of the groups and the Mark button.
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/ktappdefaults.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktautomarkmanager.h"
#include "engine/ktresourcemanager.h"
#include "foundation/ktpropertylist.h"
#include "items/ktfileinfo.h"
#include "platform/ktuserdefaults.h"
#include "preferences/ktvaluetransformers.h"
#include "support/testutils.h"
#include "views/ktmaincontroller.h"
#include "views/ktzoomsliderbar.h"
#include "views/results/groupsfixture.h"
#include "views/results/ktallinoneviewcontroller.h"
#include "views/results/ktgroupstableviewcontroller.h"
#include "views/results/ktstageresultscontroller.h"
#include "views/review/ktinfopanelcontroller.h"
#include "views/review/ktonebyoneviewcontroller.h"
#include "views/review/ktpathcontrol.h"

namespace {

using testutils::waitUntil;

struct TestMainController : KTMainController {
    explicit TestMainController(const QString &settings) : defaults(settings) {
        ktapp::registerDefaults(defaults);
    }
    QWidget *window() const override { return const_cast<QMainWindow *>(&mainWindow); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return results; }
    KTUserDefaults &userDefaults() const override { return const_cast<KTUserDefaults &>(defaults); }
    bool sendCommand(const QByteArray &command, QObject *) override {
        sent.append(command);
        return true;
    }
    void revealPaths(const QStringList &paths) override { revealed.append(paths); }
    void revealExportedFile(const QString &path) override { revealedExports.append(path); }

    QMainWindow mainWindow;
    KTItemContainer container;
    mutable KTUserDefaults defaults;
    std::shared_ptr<KTCompareResults> results;
    QList<QByteArray> sent;
    QList<QStringList> revealed;
    QStringList revealedExports;
};

// Every item of the displayed groups.
KTImageList allItems(const KTCompareResults &results) {
    KTImageList items;
    for (const auto &group : results.sortedGroups()) items += group->items();
    return items;
}

// Series results: groups of `sizes[i]` photos taken a second apart, an hour between groups.
std::shared_ptr<KTCompareResults> seriesWithGroupSizes(const QList<int> &sizes) {
    auto results = resultsWithGroupSizes(sizes);
    const QDateTime start(QDate(2020, 5, 1), QTime(10, 0), Qt::UTC);
    int group = 0, inGroup = 0;
    for (const auto &item : allItems(*results)) {
        auto info = std::make_shared<KTFileInfo>(item->fileID());
        info->setDateTimeOriginal(start.addSecs(group * 3600 + inGroup));
        item->setFileInfo(info);
        if (++inGroup == sizes[group]) {
            ++group;
            inGroup = 0;
        }
    }
    results->setComparatorType(KTComparatorType::SeriesByCaptureDate);
    results->setTimeInterval(60);
    results->regroupIfNeeded();
    return results;
}

class KTStageResultsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktpreferences::registerValueTransformers();
        main = std::make_unique<TestMainController>(folder.filePath("settings.ini"));
        main->mainWindow.resize(1000, 700);
        main->mainWindow.show();
        automark = std::make_unique<KTAutomarkManager>(main->defaults);
    }
    void TearDown() override {
        stage.reset();
        automark.reset();
        main.reset();
    }

    void useResults(std::shared_ptr<KTCompareResults> results) {
        main->results = std::move(results);
        main->container.addItems(allItems(*main->results));
    }
    // Made and shown as the main window shows it; `fresh` as after a comparison.
    void showStage(bool fresh = false) {
        if (!stage) {
            stage = std::make_unique<KTStageResultsController>(main.get(), &resourceManager);
            stage->setAutomarkManagerForTesting(automark.get());
            main->mainWindow.setCentralWidget(stage->view());
        }
        stage->setNeedsUpdateAfterComparison(fresh);
        stage->ktViewWillAppear(false);
        stage->ktViewDidAppear(false);
        QCoreApplication::processEvents();
    }
    QMessageBox *sheet() const {
        return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(&main->mainWindow));
    }
    // Ticks the sheet's box when asked, then presses the button titled `title`.
    void answer(const QString &title, bool tickBox = false) {
        QMessageBox *box = sheet();
        ASSERT_TRUE(box);
        if (tickBox) box->checkBox()->setChecked(true);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == title) {
                button->click();
                QCoreApplication::processEvents();
                return;
            }
        }
        FAIL() << "no button " << title.toStdString();
    }
    void setFirstAction(qint64 action) {
        main->defaults.setInteger(kKTAutoMarkFirstActionKey, action);
    }
    // Waits for the marking pass `count` and for the spinner to go.
    void waitForMarking(quint64 count) {
        ASSERT_TRUE(waitUntil([&] { return stage->automarkPassCountForTesting() >= count; }));
        ASSERT_TRUE(waitUntil([&] { return !stage->attachedProgressWindow(); }));
    }
    qsizetype markedInGroup(qsizetype group) const {
        qsizetype marked = 0;
        for (const auto &item : main->results->groupAtIndex(group)->items())
            marked += item->isMarked();
        return marked;
    }
    bool validate(const QByteArray &command, QAction *action = nullptr) {
        QAction scratch;
        return stage->validateCommand(command, action ? action : &scratch);
    }

    QTemporaryDir folder;
    std::shared_ptr<std::vector<KTImageServiceProtocol::ThumbnailReply>> replies =
        std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager resourceManager{std::make_unique<ScriptedImageService>(replies)};
    std::unique_ptr<TestMainController> main;
    std::unique_ptr<KTAutomarkManager> automark;
    std::unique_ptr<KTStageResultsController> stage;
};

}  // namespace

// Each mode installs its presentation, stores the index, checks its segment and its menu item
// alone; the all-groups mode shows its own browser. A switch keeps the group and item of the
// selection; choosing the current mode again changes nothing.
TEST_F(KTStageResultsTest, ViewModesFollowMenuAndSegments) {
    useResults(resultsWithGroupSizes({2, 3, 4}));
    showStage();
    stage->selectItemAtIndex(1, 2);
    const struct {
        QByteArray command;
        qint64 mode;
        bool twoPhotos;
    } cases[] = {{"showOneImageMode:", 0, false},
                 {"showAllImageMode:", 2, true},
                 {"showTwoImageMode:", 1, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.command.toStdString());
        stage->performCommand(c.command, nullptr);
        EXPECT_EQ(stage->currentModeIndex(), c.mode);
        EXPECT_EQ(main->defaults.integerForKey(kKTResultsViewIndexKey), c.mode);
        EXPECT_EQ(stage->modeSwitchControl()->checkedId(), c.mode);
        auto *table =
            qobject_cast<KTGroupsTableViewController *>(stage->presentationViewController());
        if (c.mode == KTStageResultsController::kAllImageMode) {
            EXPECT_FALSE(table);
            EXPECT_TRUE(
                qobject_cast<KTAllInOneViewController *>(stage->presentationViewController()));
        } else {
            ASSERT_TRUE(table);
            EXPECT_EQ(table->isTwoImageMode(), c.twoPhotos);
        }
        EXPECT_EQ(stage->firstSelectedGroupIndex(), 2);
        EXPECT_EQ(stage->firstSelectedItemIndex(), 1);
        for (const QByteArray other :
             {"showOneImageMode:", "showTwoImageMode:", "showAllImageMode:"}) {
            QAction item;
            EXPECT_TRUE(stage->validateCommand(other, &item));
            EXPECT_EQ(item.isChecked(), other == c.command) << other.toStdString();
        }
        const KTStageControllerBase *before = stage->presentationViewController();
        stage->performCommand(c.command, nullptr);
        stage->performCommand("changeViewMode:", nullptr);
        EXPECT_EQ(stage->presentationViewController(), before);
    }
    // A segment clicked by the user.
    stage->modeSwitchControl()->button(0)->click();
    EXPECT_EQ(stage->currentModeIndex(), 0);
}

// In the all-groups mode the info button follows the pane, also when it is closed from the
// presentation's side, and the stage's selection questions are answered by the browser.
TEST_F(KTStageResultsTest, AllGroupsModeDrivesInfoButtonAndSelection) {
    useResults(resultsWithGroupSizes({2, 3}));
    showStage();
    stage->selectItemAtIndex(2, 1);
    stage->performCommand("showAllImageMode:", nullptr);
    auto *all = qobject_cast<KTAllInOneViewController *>(stage->presentationViewController());
    ASSERT_TRUE(all);
    EXPECT_EQ(stage->firstSelectedItem(), main->results->itemAtIndex(2, 1));
    EXPECT_TRUE(stage->markButton()->isEnabled());

    all->setInfoPanelVisible(false);
    EXPECT_FALSE(stage->infoButton()->isChecked());
    EXPECT_FALSE(main->defaults.boolForKey(kKTResultsAllImageViewIsInfoVisibleKey));
    stage->setInfoPanelVisible(true);
    EXPECT_TRUE(all->isInfoPanelVisible());

    // Clearing the selection in the browser reaches the stage's toolbar.
    all->imageBrowser()->setSelectionIndexes(KTIndexRangeSet(), false);
    EXPECT_FALSE(stage->markButton()->isEnabled());
}

// Auto Mark and the export need a group; Show Marked Photos a marked item.
TEST_F(KTStageResultsTest, MenuStatesFollowGroupsAndMarks) {
    useResults(resultsWithGroupSizes({2, 2}));
    showStage();
    EXPECT_TRUE(validate("automarkItems:"));
    EXPECT_TRUE(validate("exportAllItemsToXML:"));
    EXPECT_FALSE(validate("showMarkedPhotos:"));
    main->container.markItems({main->results->itemAtIndex(0, 0)});
    EXPECT_TRUE(validate("showMarkedPhotos:"));
    stage->performCommand("showMarkedPhotos:", nullptr);
    EXPECT_EQ(main->sent.value(0), "showMarkedMode:");

    main->results = resultsWithGroupSizes({});
    showStage();
    EXPECT_FALSE(validate("automarkItems:"));
    EXPECT_FALSE(validate("exportAllItemsToXML:"));
    EXPECT_FALSE(stage->automarkButton()->isEnabled());
    EXPECT_FALSE(stage->removeAllInBoxButton()->isEnabled());
    EXPECT_EQ(stage->removeAllInBoxButton()->text(), "Trash Marked");
}

// Duplicates hide the slider; similar photos move it between 0.9 and 1.0 over the matching
// level; series over the time gaps' positions, a gap the table lacks at the nearest one.
TEST_F(KTStageResultsTest, SliderFollowsTheComparatorType) {
    const struct {
        KTComparatorType type;
        double matchingLevel;
        double timeInterval;
        bool shown;
        QString label;
        int minimum, maximum, value;
    } cases[] = {
        {KTComparatorType::Duplicates, 0.95, 60, false, {}, 0, 0, 0},
        {KTComparatorType::SimilarBitmap, 0.95, 60, true, "Matching Level:", 900, 1000, 950},
        {KTComparatorType::SimilarHistogram, 0.987, 60, true, "Matching Level:", 900, 1000, 987},
        {KTComparatorType::SeriesByCaptureDate, 0.95, 60, true, "Time Gap:", 0, 18, 11},
        // 45 s lies between 60 (11) and 30 (12): the tighter one.
        {KTComparatorType::SeriesByCaptureDate, 0.95, 45, true, "Time Gap:", 0, 18, 12},
        {KTComparatorType::SeriesByCaptureDate, 0.95, 100000, true, "Time Gap:", 0, 18, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.type));
        auto results = resultsWithGroupSizes({2});
        results->setComparatorType(c.type);
        results->setMatchingLevel(c.matchingLevel);
        results->setTimeInterval(c.timeInterval);
        results->regroupIfNeeded();
        main->results = results;
        showStage();
        KTSlider *slider = stage->matchingLevelSlider();
        EXPECT_EQ(slider->isVisible(), c.shown);
        EXPECT_EQ(stage->matchingLevelLabel()->isVisible(), c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(stage->matchingLevelLabel()->text(), c.label);
        EXPECT_EQ(slider->minimum(), c.minimum);
        EXPECT_EQ(slider->maximum(), c.maximum);
        EXPECT_EQ(slider->value(), c.value);
        // Showing the slider wrote nothing back.
        EXPECT_EQ(results->timeInterval(), c.timeInterval);
        EXPECT_EQ(results->matchingLevel(), c.matchingLevel);
        EXPECT_FALSE(results->needsRegroup());
    }
    // Moving the series slider writes the gap of the position.
    stage->matchingLevelSlider()->setValue(13);
    EXPECT_EQ(main->results->timeInterval(), 10);
}

// Keys move the level without a regroup; the end of a mouse drag regroups. A regroup that leaves
// no group clears the marks and asks nothing, whatever the first action says.
TEST_F(KTStageResultsTest, RegroupWaitsForTheEndOfAMouseDrag) {
    auto results = resultsWithGroupSizes({2, 3});
    results->setComparatorType(KTComparatorType::SimilarBitmap);
    results->setMatchingLevel(0.95);
    useResults(results);
    // Similar photos without links: every regroup leaves no group.
    setFirstAction(0);
    showStage(true);
    ASSERT_TRUE(waitUntil([&] { return !results->needsRegroup(); }));
    ASSERT_TRUE(waitUntil([&] { return !stage->attachedProgressWindow(); }));
    EXPECT_FALSE(sheet());
    main->container.markAllItems();

    KTSlider *slider = stage->matchingLevelSlider();
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_EQ(results->matchingLevel(), 0.951);
    EXPECT_TRUE(results->needsRegroup());
    QTest::qWait(50);
    EXPECT_TRUE(results->needsRegroup());
    EXPECT_EQ(main->container.numberOfMarkedItems(), 5);

    QTest::mousePress(slider, Qt::LeftButton, {}, slider->rect().center());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !results->needsRegroup(); }));
    ASSERT_TRUE(waitUntil([&] { return main->container.numberOfMarkedItems() == 0; }));
    ASSERT_TRUE(waitUntil([&] { return !stage->attachedProgressWindow(); }));
    EXPECT_FALSE(sheet());
    EXPECT_EQ(stage->automarkPassCountForTesting(), 0u);
}

// A new sort order re-sorts the shown groups at once; a new merge setting regroups similar
// photos while the stage is shown.
TEST_F(KTStageResultsTest, SettingsResortAndRegroup) {
    useResults(resultsWithGroupSizes({2, 3, 4}));
    showStage();
    main->defaults.setInteger(kKTResultsSortKindKey, qint64(KTSortKind::FileSize));
    main->defaults.setInteger(kKTResultsSortDirectionKey, qint64(KTSortDirection::Descending));
    // The group of four has the largest files.
    EXPECT_EQ(main->results->numberOfItemsInGroup(0), 4);
    EXPECT_EQ(main->results->sortDirection(), KTSortDirection::Descending);

    auto similar = resultsWithGroupSizes({2, 2});
    similar->setComparatorType(KTComparatorType::SimilarHistogram);
    similar->setShouldMergeSimilarGroups(true);
    similar->regroupIfNeeded();
    main->results = similar;
    showStage();
    main->defaults.setBool(kKTCombineGroupsWithSimilarPhotosKey, false);
    EXPECT_FALSE(similar->shouldMergeSimilarGroups());
    // The regroup started behind the spinner.
    EXPECT_TRUE(stage->attachedProgressWindow());
    ASSERT_TRUE(waitUntil([&] { return !similar->needsRegroup(); }));
    ASSERT_TRUE(waitUntil([&] { return !stage->attachedProgressWindow(); }));
}

// The time-gap bubble comes with a drag of the series slider and goes a second after it ends; a
// second drag within that second keeps the one bubble.
TEST_F(KTStageResultsTest, TimeGapBubbleFollowsTheDrag) {
    useResults(seriesWithGroupSizes({2, 2}));
    showStage();
    KTSlider *slider = stage->matchingLevelSlider();
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->rect().center());
    QPointer<KTAttachedWindow> bubble = stage->timeIntervalAttachedWindow();
    ASSERT_TRUE(bubble);
    EXPECT_TRUE(bubble->isVisible());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->rect().center());
    EXPECT_EQ(stage->timeIntervalAttachedWindow(), bubble.data());
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !bubble; }, 3000));
    EXPECT_FALSE(stage->timeIntervalAttachedWindow());
}

// The bubble holds the whole text of the gap as the slider moves, and points at the slider from
// above where the toolbar leaves no room under it, without covering it or leaving the window.
TEST_F(KTStageResultsTest, TimeGapBubbleShowsItsWholeTextBesideTheSlider) {
    useResults(seriesWithGroupSizes({2, 2}));
    showStage();
    KTSlider *slider = stage->matchingLevelSlider();
    QTest::mousePress(slider, Qt::LeftButton, {}, slider->rect().center());
    KTAttachedWindow *bubble = stage->timeIntervalAttachedWindow();
    ASSERT_TRUE(bubble);
    auto *label = stage->timeIntervalContainerView()->findChild<QLabel *>("timeIntervalLabel");
    ASSERT_TRUE(label);
    QWidget *window = &main->mainWindow;
    const QRect sliderRect(slider->mapTo(window, QPoint()), slider->size());
    for (double gap : {1.0, 600.0, 36000.0}) {
        SCOPED_TRACE(gap);
        stage->setRequiredTimeInterval(gap);  // as the slider's binding writes it
        EXPECT_EQ(label->text(), ktpreferences::timeIntervalToString(gap).toString());
        EXPECT_GE(label->width(), label->sizeHint().width());
        EXPECT_TRUE(bubble->rect().contains(
            label->geometry().translated(stage->timeIntervalContainerView()->pos())));
        EXPECT_TRUE(window->rect().contains(bubble->geometry()));
        EXPECT_FALSE(bubble->geometry().intersects(sliderRect));
    }
    QTest::mouseRelease(slider, Qt::LeftButton, {}, slider->rect().center());
}

// After fresh results: 0 asks (the box makes the answer the rule), 1 marks, 2 leaves the items
// unmarked; series are only cleared, even with 1. Marks made before are cleared in every case.
TEST_F(KTStageResultsTest, FirstActionDecidesTheMarkingOfFreshResults) {
    const struct {
        const char *name;
        qint64 action;
        bool series;
        QString answer;  // empty: no question expected
        bool tickBox;
        bool marked;
        qint64 storedAfter;
    } cases[] = {
        {"ask, mark once", 0, false, "Auto Mark", false, true, 0},
        {"ask, mark always", 0, false, "Auto Mark", true, true, 1},
        {"ask, never mark", 0, false, "Don't Mark", true, false, 2},
        {"ask, not now", 0, false, "Don't Mark", false, false, 0},
        {"mark", 1, false, {}, false, true, 1},
        {"leave", 2, false, {}, false, false, 2},
        {"series with mark", 1, true, {}, false, false, 1},
        {"series with ask", 0, true, {}, false, false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        stage.reset();
        main->container.removeAllItems();
        useResults(c.series ? seriesWithGroupSizes({2, 3, 4}) : resultsWithGroupSizes({2, 3, 4}));
        ASSERT_EQ(main->results->numberOfGroups(), 3);
        main->container.markAllItems();
        setFirstAction(c.action);
        showStage(true);
        EXPECT_FALSE(stage->needsUpdateAfterComparison());
        if (!c.answer.isEmpty()) {
            ASSERT_TRUE(sheet());
            EXPECT_EQ(sheet()->text(), "Would you like to mark photos automatically?");
            EXPECT_EQ(main->container.numberOfMarkedItems(), 0);
            answer(c.answer, c.tickBox);
        } else {
            EXPECT_FALSE(sheet());
        }
        if (c.marked) {
            waitForMarking(1);
            EXPECT_EQ(main->container.numberOfMarkedItems(), 9 - 3);
        } else {
            ASSERT_TRUE(waitUntil([&] { return !stage->attachedProgressWindow(); }));
            EXPECT_EQ(stage->automarkPassCountForTesting(), 0u);
            EXPECT_EQ(main->container.numberOfMarkedItems(), 0);
        }
        EXPECT_EQ(main->defaults.integerForKey(kKTAutoMarkFirstActionKey), c.storedAfter);
    }
}

// Fresh results without a group: no question, no marking, and the flag is spent.
TEST_F(KTStageResultsTest, FreshResultsWithoutGroupsAskNothing) {
    useResults(resultsWithGroupSizes({}));
    setFirstAction(0);
    showStage(true);
    EXPECT_FALSE(sheet());
    EXPECT_FALSE(stage->needsUpdateAfterComparison());
}

// The rules leave one item of every group unmarked; a locked item is never marked (a group of
// locked items keeps them all); of two items the one in the earlier kept folder stays.
TEST_F(KTStageResultsTest, MarkingKeepsOneItemOfEachGroup) {
    KTAutomarkManager &rules = *automark;
    QDir root(folder.path());
    root.mkpath("first");
    root.mkpath("second");
    ASSERT_TRUE(rules.addKeptItemAtPath(root.filePath("second")));
    ASSERT_TRUE(rules.addKeptItemAtPath(root.filePath("first")));

    // Groups: 4 plain; 3 with one locked; 2 locked; 2 and 2 across the kept folders, in both
    // orders.
    auto results = resultsWithGroupSizes({4, 3, 2, 2, 2});
    useResults(results);
    const auto item = [&](qsizetype group, qsizetype index) {
        return results->itemAtIndex(index, group);
    };
    main->container.lockItems({item(1, 0), item(2, 0), item(2, 1)});
    item(3, 0)->setFilePath(root.filePath("first/a.jpg"));
    item(3, 1)->setFilePath(root.filePath("second/a.jpg"));
    item(4, 0)->setFilePath(root.filePath("second/b.jpg"));
    item(4, 1)->setFilePath(root.filePath("first/b.jpg"));

    setFirstAction(1);
    showStage(false);
    main->defaults.setBool(kKTAutoMarkShouldShowAlertKey, false);
    stage->automarkItems();
    waitForMarking(1);

    EXPECT_EQ(markedInGroup(0), 3);
    EXPECT_EQ(markedInGroup(1), 2);
    EXPECT_FALSE(item(1, 0)->isMarked());
    EXPECT_EQ(markedInGroup(2), 0);
    EXPECT_TRUE(item(3, 0)->isMarked());
    EXPECT_FALSE(item(3, 1)->isMarked());
    EXPECT_FALSE(item(4, 0)->isMarked());
    EXPECT_TRUE(item(4, 1)->isMarked());
}

// A marking pass still ordering its groups when the stage decides otherwise (a regroup, or the
// setting to leave the items unmarked) lands no marks.
TEST_F(KTStageResultsTest, ASupersededMarkingPassMarksNothing) {
    useResults(resultsWithGroupSizes({2, 3, 4}));
    showStage();
    setFirstAction(2);
    stage->performAutomarkItems();
    stage->automarkItemsDependingOnPrefsAndShowProgressIfNeed(false);
    QTest::qWait(200);
    EXPECT_EQ(main->container.numberOfMarkedItems(), 0);
    EXPECT_EQ(stage->automarkPassCountForTesting(), 0u);

    stage->performAutomarkItems();
    waitForMarking(1);
    EXPECT_EQ(main->container.numberOfMarkedItems(), 6);
}

// A later marking orders the items as they are by then, and replaces the earlier marks whole.
TEST_F(KTStageResultsTest, ALaterMarkingFollowsTheChangedItems) {
    auto results = resultsWithGroupSizes({3, 2});
    useResults(results);
    showStage();
    stage->performAutomarkItems();
    waitForMarking(1);
    ASSERT_EQ(main->container.numberOfMarkedItems(), 3);
    auto kept = results->itemAtIndex(0, 1), marked = results->itemAtIndex(1, 1);
    if (kept->isMarked()) std::swap(kept, marked);
    ASSERT_TRUE(marked->isMarked());
    ASSERT_FALSE(kept->isMarked());

    // A locked item is kept, so the pair's other item is marked now.
    main->container.lockItems({marked});
    stage->performAutomarkItems();
    waitForMarking(2);
    EXPECT_TRUE(kept->isMarked());
    EXPECT_FALSE(marked->isMarked());
    EXPECT_EQ(markedInGroup(0), 2);
    EXPECT_EQ(main->container.numberOfMarkedItems(), 3);
    EXPECT_EQ(main->container.indexOfMarkedItem(marked.get()), KTNotFound);
}

// Auto Mark asks first (Continue with the box silences it; Cancel does nothing) and does nothing
// while the spinner is up.
TEST_F(KTStageResultsTest, AutoMarkCommandAsksAndWaitsForTheSpinner) {
    useResults(resultsWithGroupSizes({2, 3}));
    setFirstAction(2);
    showStage();
    main->defaults.setBool(kKTAutoMarkShouldShowAlertKey, true);

    stage->performCommand("automarkItems:", nullptr);
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->text(),
              "You can customize Auto Mark Rules in the Preferences window before continuing.");
    answer("Show Preferences");
    EXPECT_TRUE(sheet());
    EXPECT_EQ(main->sent.value(0), "showPreferencesWithAutomarkRules:");
    answer("Cancel", true);
    EXPECT_FALSE(sheet());
    QTest::qWait(20);
    EXPECT_EQ(stage->automarkPassCountForTesting(), 0u);
    EXPECT_TRUE(main->defaults.boolForKey(kKTAutoMarkShouldShowAlertKey));

    stage->performCommand("automarkItems:", nullptr);
    answer("Continue", true);
    waitForMarking(1);
    EXPECT_EQ(main->container.numberOfMarkedItems(), 3);
    EXPECT_FALSE(main->defaults.boolForKey(kKTAutoMarkShouldShowAlertKey));

    stage->showAttachedProgressWindow();
    main->container.unmarkAllItems();
    stage->performCommand("automarkItems:", nullptr);
    QTest::qWait(50);
    EXPECT_FALSE(sheet());
    EXPECT_EQ(stage->automarkPassCountForTesting(), 1u);
    EXPECT_EQ(main->container.numberOfMarkedItems(), 0);
    stage->hideAttachedProgressWindow();
}

// "ResultsList.plist" holds the displayed groups as "Group 1"… with their items' records, and the
// file is revealed; a cancelled panel or export writes nothing.
TEST_F(KTStageResultsTest, ExportWritesTheGroups) {
    useResults(resultsWithGroupSizes({2, 3}));
    showStage();
    stage->setExportSheetDelayForTesting(10);
    main->container.markItems({main->results->itemAtIndex(1, 1)});
    const auto openPanel = [&] {
        stage->performCommand("exportAllItemsToXML:", nullptr);
        QFileDialog *panel = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            panel = main->mainWindow.findChild<QFileDialog *>();
            return panel && panel->isVisible();
        }));
        return panel;
    };

    QFileDialog *panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->selectedFiles().value(0).section('/', -1), "ResultsList.plist");
    const QString path = folder.filePath("ResultsList.plist");
    panel->selectFile(path);
    panel->reject();
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(path));

    panel = openPanel();
    ASSERT_TRUE(panel);
    panel->selectFile(path);
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(waitUntil([&] { return !main->revealedExports.isEmpty(); }));
    EXPECT_EQ(main->revealedExports, QStringList{path});
    const QVariantList groups =
        ktfoundation::readPropertyList(path).toMap().value("Results").toList();
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].toMap().value("GroupName"), "Group 1");
    EXPECT_EQ(groups[1].toMap().value("GroupName"), "Group 2");
    const QVariantList files = groups[1].toMap().value("Files").toList();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[0].toMap().value("path"), main->results->itemAtIndex(0, 1)->filePath());
    EXPECT_FALSE(files[0].toMap().contains("isMarked"));
    EXPECT_TRUE(files[1].toMap().value("isMarked").toBool());

    std::atomic<bool> cancelled{true};
    EXPECT_FALSE(
        KTStageResultsController::exportRootForGroups({allItems(*main->results), {}}, cancelled)
            .isValid());
    EXPECT_FALSE(KTStageResultsController::exportRootForGroups({{}}, cancelled).isValid());
}

// The Mark button marks an unmarked selection and unmarks a marked one (or when nothing is
// selected, when it is disabled).
TEST_F(KTStageResultsTest, MarkButtonSwitchesWithTheSelection) {
    useResults(resultsWithGroupSizes({2, 2}));
    showStage();
    QPushButton *button = stage->markButton();
    stage->selectItemAtIndex(0, 1);
    const auto chosen = stage->firstSelectedItem();
    ASSERT_TRUE(chosen);
    stage->updateToolbar();
    EXPECT_EQ(button->text(), "Mark");
    EXPECT_EQ(button->toolTip(), "Mark selected photos");
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_TRUE(chosen->isMarked());
    stage->controllerDidChangeItems(std::nullopt);
    EXPECT_EQ(button->text(), "Unmark");
    EXPECT_EQ(button->toolTip(), "Unmark selected photos");
    button->click();
    EXPECT_FALSE(chosen->isMarked());
}

// Enter in each presentation does what the Mark button does for the selection: the groups table,
// the two photos' strip and the all-groups browser; a locked photo stays unmarked. The zoom
// slider shows only with the all-groups browser, whose zoom it follows and sets.
TEST_F(KTStageResultsTest, EnterMarksInEveryPresentationAndTheSliderZoomsAllGroups) {
    useResults(resultsWithGroupSizes({2, 3}));
    main->mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main->mainWindow));
    showStage();
    const auto press = [](QWidget *widget, Qt::Key key,
                          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), widget);
        QTest::keyClick(widget, key, modifiers);
    };

    struct Case {
        QByteArray mode;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"showOneImageMode:", Qt::Key_Return, Qt::NoModifier},
        {"showTwoImageMode:", Qt::Key_Enter, Qt::KeypadModifier},
        {"showAllImageMode:", Qt::Key_Return, Qt::NoModifier},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode.toStdString());
        stage->performCommand(c.mode, nullptr);
        stage->selectItemAtIndex(1, 1);
        const auto chosen = stage->firstSelectedItem();
        ASSERT_TRUE(chosen);
        QWidget *target = nullptr;
        if (auto *table =
                qobject_cast<KTGroupsTableViewController *>(stage->presentationViewController()))
            target = c.mode == "showOneImageMode:" ? static_cast<QWidget *>(table->groupsTable())
                                                   : table->imageBrowser();
        else if (auto *all =
                     qobject_cast<KTAllInOneViewController *>(stage->presentationViewController()))
            target = all->imageBrowser();
        ASSERT_TRUE(target);
        press(target, c.key, c.modifiers);
        EXPECT_TRUE(chosen->isMarked());
        press(target, c.key, c.modifiers);
        EXPECT_FALSE(chosen->isMarked());
        main->container.lockItems({chosen});
        press(target, c.key, c.modifiers);
        EXPECT_FALSE(chosen->isMarked());
        main->container.unlockItems({chosen});

        KTZoomSliderBar *bar = stage->zoomSliderBar();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->isVisibleTo(stage->view()), c.mode == "showAllImageMode:");
    }

    // All groups: the slider follows Ctrl+minus in the browser, and moving it zooms.
    auto *all = qobject_cast<KTAllInOneViewController *>(stage->presentationViewController());
    ASSERT_TRUE(all);
    KTZoomSliderBar *bar = stage->zoomSliderBar();
    press(all->imageBrowser(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(all->imageBrowser()->scale(), 0.65, 1e-9);
    EXPECT_EQ(bar->slider()->value(), 650);
    EXPECT_NEAR(main->defaults.doubleForKey(kKTResultsAllImageViewZoomKey), 0.65, 1e-9);
    bar->slider()->setValue(900);
    EXPECT_NEAR(all->imageBrowser()->scale(), 0.9, 1e-9);
    bar->smallPictureButton()->click();
    EXPECT_DOUBLE_EQ(all->imageBrowser()->scale(), 0.5);
    EXPECT_EQ(bar->slider()->value(), 500);
}

// Trashing every photo of the groups leaves no photo on screen in any presentation: the info
// panel, the info table and the path bar show nothing rather than a photo that left the list.
TEST_F(KTStageResultsTest, NothingIsShownOnceTheLastGroupHasGone) {
    main->defaults.setBool(kKTShowsPathBarKey, true);
    main->defaults.setBool(kKTResultsOneImageViewIsInfoVisibleKey, true);
    for (const QByteArray mode : {"showOneImageMode:", "showTwoImageMode:", "showAllImageMode:"}) {
        SCOPED_TRACE(mode.toStdString());
        useResults(resultsWithGroupSizes({2, 2}));
        showStage();
        stage->performCommand(mode, nullptr);
        stage->selectItemAtIndex(1, 1);
        ASSERT_TRUE(stage->firstSelectedItem());

        const KTImageList trashed = allItems(*main->results);
        main->container.removeItems(trashed);
        main->results->unlinkItems(trashed);
        stage->controllerDidRemoveItems(trashed);
        QCoreApplication::processEvents();

        EXPECT_EQ(main->results->numberOfGroups(), 0);
        EXPECT_FALSE(stage->firstSelectedItem());
        if (auto *all =
                qobject_cast<KTAllInOneViewController *>(stage->presentationViewController())) {
            EXPECT_FALSE(all->infoPanelController()->previewImage());
            EXPECT_EQ(all->infoPanelController()->previewLabel()->text(), "No photo selected");
            EXPECT_TRUE(all->pathControl()->pathComponents().isEmpty());
            EXPECT_FALSE(all->pathControl()->commonItem());
        } else {
            auto *table =
                qobject_cast<KTGroupsTableViewController *>(stage->presentationViewController());
            ASSERT_TRUE(table);
            EXPECT_FALSE(table->childItem());
            if (KTOneByOneViewController *one = table->oneByOneController()) {
                EXPECT_FALSE(one->pathControl()->commonItem());
                EXPECT_TRUE(one->itemInfo().isEmpty());
            }
        }
        EXPECT_FALSE(stage->markButton()->isEnabled());
    }
}
