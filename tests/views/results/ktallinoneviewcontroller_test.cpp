#include "views/results/ktallinoneviewcontroller.h"

#include <functional>

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "foundation/ktfilesize.h"
#include "groupsfixture.h"
#include "items/ktfileinfo.h"
#include "items/ktitemcontainer.h"
#include "platform/ktuserdefaults.h"
#include "views/ktmaincontroller.h"

namespace {

class AllInOneMainController : public GroupsMainController {
public:
    AllInOneMainController() {
        userDefaults().registerDefaults(
            {{kKTResultsAllImageViewIsInfoVisibleKey, true}, {kKTResultsAllImageViewZoomKey, 0.7}});
    }
};

// The presentation over results with groups of the given sizes, every item in the Photo List,
// shown.
struct AllGroups {
    AllInOneMainController main;
    KTAllInOneViewController controller{&main};

    explicit AllGroups(const QList<int> &sizes,
                       std::shared_ptr<KTCompareResults> results = nullptr) {
        main.results = results ? std::move(results) : resultsWithGroupSizes(sizes);
        for (const auto &group : main.results->sortedGroups())
            main.itemsContainer()->addItems(group->items());
        controller.view()->resize(900, 600);
        controller.ktViewWillAppear(false);
        controller.view()->show();
        QCoreApplication::processEvents();
    }

    std::shared_ptr<KTImage> item(qsizetype index, qsizetype group) const {
        return main.results->itemAtIndex(index, group);
    }
    KTBrowserGroup header(qint64 group) const {
        KTBrowserGroup record;
        controller.fillGroupHeader(record, group);
        return record;
    }
    QString status() const { return controller.statusLabel()->text(); }
    KTItemContainer &container() { return *main.itemsContainer(); }
};

// Series of shots: every item dated a second after the one before.
std::shared_ptr<KTCompareResults> seriesWithGroupSizes(const QList<int> &sizes) {
    auto results = resultsWithGroupSizes(sizes);
    const QDateTime start(QDate(2020, 5, 1), QTime(10, 0), Qt::LocalTime);
    qint64 second = 0;
    for (const auto &group : results->sortedGroups()) {
        for (const auto &item : group->items()) {
            auto info = std::make_shared<KTFileInfo>(item->fileID());
            info->setDateTimeOriginal(start.addSecs(second++));
            item->setFileInfo(info);
        }
        // An hour apart: each group stays a series of its own.
        second += 3600;
    }
    results->setComparatorType(KTComparatorType::SeriesByCaptureDate);
    results->setTimeInterval(60);
    results->regroupIfNeeded();
    return results;
}

}  // namespace

// Title and photo count for every group; the middle title is the size with the marked size for
// duplicates and similar photos, and the first photo's capture date for series of shots.
TEST(KTAllInOneViewController, GroupHeadersShowCountsSizesAndSeriesDates) {
    AllGroups duplicates({2, 3});
    EXPECT_EQ(duplicates.header(0).title(), "Group 1");
    EXPECT_EQ(duplicates.header(0).subtitle(), "2 photos");
    EXPECT_EQ(duplicates.header(1).title(), "Group 2");
    EXPECT_EQ(duplicates.header(1).subtitle(), "3 photos");
    // The fixture's items of group g weigh 1000 + g bytes.
    const QString groupSize = ktfoundation::fileSizeString(3 * 1001);
    EXPECT_EQ(duplicates.header(1).middleTitle(), groupSize + ", no marked");
    duplicates.container().markItems({duplicates.item(2, 1)});
    EXPECT_EQ(duplicates.header(1).middleTitle(),
              groupSize + ", marked " + ktfoundation::fileSizeString(1001));
    EXPECT_EQ(duplicates.header(0).middleTitle(),
              ktfoundation::fileSizeString(2 * 1000) + ", no marked");

    AllGroups series({2, 2}, seriesWithGroupSizes({2, 2}));
    ASSERT_EQ(series.main.results->numberOfGroups(), 2);
    const QString dated = series.header(0).middleTitle();
    EXPECT_TRUE(dated.contains("2020")) << dated.toStdString();
    EXPECT_EQ(series.header(0).subtitle(), "2 photos");
    // No date at all on the first photo: no middle title, not a size.
    series.main.results->groupAtIndex(1)->firstItem()->setFileInfo(std::make_shared<KTFileInfo>(0));
    EXPECT_TRUE(series.header(1).middleTitle().isEmpty());
}

// Empty results name what was looked for; the status line reads "No photos".
TEST(KTAllInOneViewController, EmptyResultsNameTheComparator) {
    const struct {
        KTComparatorType type;
        const char *message;
    } cases[] = {{KTComparatorType::Duplicates, "No duplicate photos."},
                 {KTComparatorType::SimilarBitmap, "No similar photos."},
                 {KTComparatorType::SimilarHistogram, "No similar photos."},
                 {KTComparatorType::SeriesByCaptureDate, "No series of shots."}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        auto results = resultsWithGroupSizes({});
        results->setComparatorType(c.type);
        AllGroups empty({}, results);
        EXPECT_EQ(empty.controller.imageBrowser()->numberOfItems(), 0);
        EXPECT_EQ(empty.controller.messageStringForEmptyBrowserView(empty.controller.imageBrowser(),
                                                                    nullptr, nullptr),
                  c.message);
        EXPECT_EQ(empty.status(), "No photos");
    }
}

// The status line counts the listed, selected and marked photos of the results and the groups.
TEST(KTAllInOneViewController, StatusLineFollowsSelectionAndMarks) {
    AllGroups shown({2, 3, 4});
    const QString marked2 = ktfoundation::fileSizeString(1000 + 1002);
    const struct {
        const char *name;
        std::function<void(AllGroups &)> change;
        QString expected;
    } cases[] = {
        {"nothing selected", [](AllGroups &) {}, "9 photos in 3 groups"},
        {"one selected", [](AllGroups &a) { a.controller.selectItemAtIndex(1, 1); },
         "1 of 9 selected in 3 groups"},
        {"two marked",
         [](AllGroups &a) {
             a.container().markItems({a.item(0, 0), a.item(0, 2)});
             a.controller.controllerDidChangeItems(std::nullopt);
         },
         "1 of 9 selected in 3 groups - 2 marked (" + marked2 + ")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.change(shown);
        EXPECT_EQ(shown.status(), c.expected);
    }
}

// A restored selection lands on the last group and its last item when the numbers are too
// large; KTNotFound selects nothing.
TEST(KTAllInOneViewController, RestoredSelectionIsClamped) {
    AllGroups shown({2, 3, 4});
    const struct {
        qint64 item, group, expectedItem, expectedGroup;
    } cases[] = {{1, 1, 1, 1}, {9, 0, 1, 0}, {99, 99, 3, 2}, {0, 2, 0, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.item << "," << c.group);
        shown.controller.selectItemAtIndex(quint64(c.item), quint64(c.group));
        EXPECT_EQ(shown.controller.numberOfSelectedItems(), 1u);
        EXPECT_EQ(shown.controller.firstSelectedGroupIndex(), c.expectedGroup);
        EXPECT_EQ(shown.controller.firstSelectedItemIndex(), c.expectedItem);
        EXPECT_EQ(shown.controller.firstSelectedItem(),
                  shown.item(c.expectedItem, c.expectedGroup));
    }
    shown.controller.imageBrowser()->setSelectionIndexes(KTIndexRangeSet(), false);
    shown.controller.selectItemAtIndex(quint64(KTNotFound), 0);
    EXPECT_FALSE(shown.controller.hasSelectedItems());

    // A reload after a change of order, or on showing again, keeps the place.
    shown.controller.selectItemAtIndex(2, 1);
    for (const auto &reload :
         {std::function<void()>([&] { shown.controller.controllerDidChangeOrder(); }),
          std::function<void()>([&] { shown.controller.ktViewWillAppear(false); })}) {
        reload();
        EXPECT_EQ(shown.controller.firstSelectedGroupIndex(), 1);
        EXPECT_EQ(shown.controller.firstSelectedItemIndex(), 2);
    }
}

// Marking whole groups takes every group that holds a selected item; "except selected" leaves
// the selected ones unmarked.
TEST(KTAllInOneViewController, MarkSelectedGroupsCoversEverySelectedGroup) {
    AllGroups shown({2, 3, 4});
    QAction item;
    EXPECT_FALSE(shown.controller.validateCommand("markSelectedGroups:", &item));
    KTIndexRangeSet selection;
    selection.addIndex(1);  // group 0, item 1
    selection.addIndex(6);  // group 2, item 1
    shown.controller.imageBrowser()->setSelectionIndexes(selection, false);
    EXPECT_TRUE(shown.controller.validateCommand("markSelectedGroups:", &item));

    shown.controller.performCommand("markSelectedGroups:", nullptr);
    EXPECT_EQ(shown.container().numberOfMarkedItems(), 6);
    EXPECT_FALSE(shown.item(0, 1)->isMarked());

    shown.container().unmarkItems(shown.container().markedItems());
    shown.controller.performCommand("markSelectedGroupsExceptSelectedItems:", nullptr);
    EXPECT_EQ(shown.container().numberOfMarkedItems(), 4);
    EXPECT_TRUE(shown.item(0, 0)->isMarked());
    EXPECT_FALSE(shown.item(1, 0)->isMarked());
    EXPECT_FALSE(shown.item(1, 2)->isMarked());
}

// Swapping turns marked into unmarked and back; a locked unmarked photo stays unmarked.
// Double-clicking toggles one photo.
TEST(KTAllInOneViewController, SwapLeavesALockedPhotoUnmarked) {
    AllGroups shown({3});
    const auto marked = shown.item(0, 0), locked = shown.item(1, 0), plain = shown.item(2, 0);
    shown.container().markItems({marked});
    shown.container().lockItems({locked});
    shown.controller.imageBrowser()->setSelectionIndexes(KTIndexRangeSet({0, 1, 2}), false);

    shown.controller.performCommand("swapMarkedAndUnmarked:", nullptr);
    EXPECT_FALSE(marked->isMarked());
    EXPECT_FALSE(locked->isMarked());
    EXPECT_TRUE(plain->isMarked());

    shown.controller.browserViewCellWasDoubleClickedAtIndex(shown.controller.imageBrowser(), 2);
    EXPECT_FALSE(plain->isMarked());
    shown.controller.browserViewCellWasDoubleClickedAtIndex(shown.controller.imageBrowser(), 0);
    EXPECT_TRUE(marked->isMarked());

    // Select Marked Photos replaces the selection with the marked one.
    shown.controller.performCommand("selectMarkedPhotos:", nullptr);
    EXPECT_EQ(shown.controller.selectedItems(), KTImageList{marked});
}

// Collapsing the info pane stores NO and says so; the setting rescales the browser wherever
// the zoom is written.
TEST(KTAllInOneViewController, InfoPaneAndZoomFollowTheirSettings) {
    AllGroups shown({2});
    KTUserDefaults &defaults = shown.main.userDefaults();
    ASSERT_TRUE(shown.controller.isInfoPanelVisible());
    QSignalSpy visibility(&shown.controller, &KTAllInOneViewController::infoPanelVisibleChanged);
    shown.controller.setInfoPanelVisible(false);
    EXPECT_FALSE(defaults.boolForKey(kKTResultsAllImageViewIsInfoVisibleKey));
    ASSERT_EQ(visibility.count(), 1);
    EXPECT_FALSE(visibility.at(0).at(0).toBool());
    EXPECT_FALSE(shown.controller.isInfoPanelVisible());

    defaults.setDouble(kKTResultsAllImageViewZoomKey, 0.9);
    EXPECT_DOUBLE_EQ(shown.controller.imageBrowser()->scale(), 0.9);
    shown.controller.setZoomValue(0.6);
    EXPECT_DOUBLE_EQ(defaults.doubleForKey(kKTResultsAllImageViewZoomKey), 0.6);
    EXPECT_DOUBLE_EQ(shown.controller.imageBrowser()->scale(), 0.6);
}
