// The Marked Photos stage: what its browser shows, the status line, sorting, the info panel's
// divider, the selection after unmarking, the validation and the export.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/ktappdefaults.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserview.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktstyle.h"
#include "fileops/ktfilemanager.h"
#include "foundation/ktfilesize.h"
#include "foundation/ktpropertylist.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktobserverregistration.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"
#include "views/ktmaincontroller.h"
#include "views/ktnavigationcontroller.h"
#include "views/marked/ktstagemarkedcontroller.h"
#include "views/review/ktinfopanelcontroller.h"
#include "views/review/ktpathbarmenu.h"
#include "views/review/ktpathcontrol.h"

namespace {

struct MarkedStageMainController : KTMainController {
    explicit MarkedStageMainController(const QString &settings) : defaults(settings) {
        ktapp::registerDefaults(defaults);
    }
    QWidget *window() const override { return const_cast<QMainWindow *>(&mainWindow); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override { return const_cast<KTUserDefaults &>(defaults); }
    bool sendCommand(const QByteArray &, QObject *) override { return true; }
    void revealPaths(const QStringList &paths) override { revealed.append(paths); }
    void revealExportedFile(const QString &path) override { revealedExports.append(path); }
    KTFileManager &fileManager() const override { return const_cast<KTFileManager &>(files); }

    KTCountingSleepInhibitor inhibitor;
    KTFileManager files{&inhibitor};
    QMainWindow mainWindow;
    KTItemContainer container;
    mutable KTUserDefaults defaults;
    QList<QStringList> revealed;
    QStringList revealedExports;
};

// The stage the user came from.
class PreviousStage : public KTViewController {
public:
    QString displayName() const override { return QStringLiteral("Results"); }
};

QList<qint64> ids(const KTImageList &items) {
    QList<qint64> result;
    for (const auto &item : items) result.append(item->fileID());
    return result;
}

class KTStageMarkedControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        main = std::make_unique<MarkedStageMainController>(folder.filePath("settings.ini"));
        stage = std::make_unique<KTStageMarkedController>(main.get());
        main->mainWindow.setCentralWidget(stage->view());
        main->mainWindow.resize(1000, 600);
        main->mainWindow.show();
        QTest::qWait(1);
        // What the main window's controller does for the stage on top.
        KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
        auto relay = [&](const QString &name,
                         void (KTStageControllerBase::*entry)(const KTNotification &)) {
            relays.emplace_back(center, center.addObserver(name, &main->container,
                                                           [this, entry](const KTNotification &n) {
                                                               (stage.get()->*entry)(n);
                                                           }));
        };
        relay(kKTContainerDidChangeItemsNotification,
              &KTStageControllerBase::containerDidChangeItems);
        relay(kKTContainerDidRemoveItemsNotification,
              &KTStageControllerBase::containerDidRemoveItems);
        relay(kKTContainerDidChangeOrderNotification,
              &KTStageControllerBase::containerDidChangeOrder);
    }
    void TearDown() override {
        relays.clear();
        stage.reset();
    }
    // Adds items named by `names` with the sizes `sizes`, identifiers counting up from 1.
    KTImageList addItems(const QStringList &names, const QList<quint64> &sizes) {
        KTImageList items;
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto item = KTImage::imageWithID(nextID++);
            item->setFilePath(QStringLiteral("/photos/%1.jpg").arg(names[i]));
            item->setFileName(QStringLiteral("%1.jpg").arg(names[i]));
            item->setMediaSource(KTMediaSource::FileSystem);
            item->setFileSize(sizes.value(i, 100));
            items.append(item);
        }
        main->container.addItems(items);
        return items;
    }
    KTBrowserView &browser() { return *stage->imageBrowser(); }
    void select(std::initializer_list<qint64> indexes) {
        browser().setSelectionIndexes(KTIndexRangeSet(indexes), false);
    }
    QString statusLine() { return stage->numberOfPhotosLabel()->text(); }
    QList<qint64> browserIDs() {
        QList<qint64> result;
        for (const auto &item : browser().items())
            result.append(std::dynamic_pointer_cast<KTImage>(item->representedObject())->fileID());
        return result;
    }

    QTemporaryDir folder;
    std::unique_ptr<MarkedStageMainController> main;
    std::unique_ptr<KTStageMarkedController> stage;
    std::vector<KTObserverRegistration> relays;
    qint64 nextID = 1;
};

// Nothing marked: no group, the empty message, "No photos", and nothing to select or export.
// Marking fills the one group in marked order, unmarked items staying out.
TEST_F(KTStageMarkedControllerTest, ShowsTheMarkedItemsOrTheEmptyMessage) {
    EXPECT_EQ(stage->displayName(), "Marked Photos");
    const KTImageList items = addItems({"a", "b", "c"}, {100, 100, 100});
    EXPECT_EQ(stage->numberOfGroupsInBrowserView(&browser()), 0);
    QImage picture(1, 1, QImage::Format_ARGB32);
    EXPECT_EQ(stage->messageStringForEmptyBrowserView(&browser(), &picture, nullptr),
              "No marked photos.");
    EXPECT_EQ(picture.size(), QSize(1, 1));
    EXPECT_EQ(statusLine(), "No photos");
    EXPECT_FALSE(stage->validateCommand("selectMarkedPhotos:", nullptr));
    EXPECT_FALSE(stage->validateCommand("exportAllItemsToXML:", nullptr));
    EXPECT_FALSE(stage->buttonUnmark()->isEnabled());

    main->container.markItems({items[2], items[0]});
    EXPECT_EQ(stage->numberOfGroupsInBrowserView(&browser()), 1);
    ASSERT_EQ(browser().items().size(), 2u);
    EXPECT_EQ(ids(stage->selectedItems()), QList<qint64>{});
    select({0, 1});
    EXPECT_EQ(ids(stage->selectedItems()), (QList<qint64>{3, 1}));
    EXPECT_TRUE(stage->buttonUnmark()->isEnabled());
    EXPECT_TRUE(stage->buttonCopyToFolder()->isEnabled());
    EXPECT_TRUE(stage->validateCommand("exportAllItemsToXML:", nullptr));
}

// Shown above another stage, the back button names that stage and the window title names this
// one; the browser, status line and buttons are brought up to date on the way in.
TEST_F(KTStageMarkedControllerTest, AppearingTitlesTheBackButtonAndTheWindow) {
    PreviousStage previous;
    KTNavigationController navigation(&previous);
    const KTImageList items = addItems({"a", "b"}, {});
    relays.clear();
    main->container.markItems(items);
    EXPECT_EQ(stage->numberOfGroupsInBrowserView(&browser()), 1);
    EXPECT_EQ(browser().numberOfItems(), 0);
    navigation.pushViewController(stage.get(), false);
    EXPECT_EQ(stage->backButton()->text(), "Results");
    EXPECT_EQ(main->mainWindow.windowTitle(), "Dupehound - Marked Photos");
    EXPECT_EQ(browser().numberOfItems(), 2);
    EXPECT_EQ(statusLine(), QStringLiteral("2 photos - %1").arg(ktfoundation::fileSizeString(200)));
    navigation.popViewControllerAnimated(false);
}

// The back button is of the bar's look, so that beside the command buttons, disabled while
// nothing is selected, it reads as the enabled button it is: in a grey of its own it read as one
// of them disabled.
TEST_F(KTStageMarkedControllerTest, TheBackButtonLooksEnabledBesideDisabledButtons) {
    PreviousStage previous;
    KTNavigationController navigation(&previous);
    main->container.markItems(addItems({"a", "b"}, {}));
    navigation.pushViewController(stage.get(), false);
    select({});
    QPushButton *back = stage->backButton();
    QPushButton *unmark = stage->buttonUnmark();
    ASSERT_TRUE(back->isEnabled());
    ASSERT_FALSE(unmark->isEnabled());
    EXPECT_TRUE(back->styleSheet().isEmpty());
    EXPECT_EQ(KTStyle::variant(*back), KTStyle::variant(*unmark));

    // Drawn, its title is as bright as an enabled button's, far brighter than a disabled one's.
    KTStyle style;
    const auto brightest = [&](QPushButton *button) {
        button->setStyle(&style);
        button->setPalette(KTStyle::darkPalette());
        const QImage image = button->grab().toImage();
        float lightness = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                lightness = std::max(lightness, image.pixelColor(x, y).lightnessF());
        button->setStyle(nullptr);
        return lightness;
    };
    EXPECT_GT(brightest(back), brightest(unmark) + 0.3);
    navigation.popViewControllerAnimated(false);
}

TEST_F(KTStageMarkedControllerTest, StatusLineCountsMarkedAndSelected) {
    const KTImageList items = addItems({"a", "b", "c", "d"}, {1'000'000, 1'000'000, 500'000, 7});
    const QString size = ktfoundation::fileSizeString(2'500'000);
    const struct {
        KTImageList marked;
        std::initializer_list<qint64> selected;
        QString line;
    } cases[] = {
        {{items[0], items[1], items[2]}, {}, QStringLiteral("3 photos - %1").arg(size)},
        {{items[0], items[1], items[2]}, {1}, QStringLiteral("1 of 3 selected - %1").arg(size)},
        {{items[3]}, {}, QStringLiteral("1 photo - %1").arg(ktfoundation::fileSizeString(7))},
    };
    for (const auto &c : cases) {
        main->container.unmarkAllItems();
        main->container.markItems(c.marked);
        select(c.selected);
        EXPECT_EQ(statusLine(), c.line);
    }
    main->container.unmarkAllItems();
    EXPECT_EQ(statusLine(), "No photos");
}

// Each sort setting reorders the marked list (only that), both directions; the Photo List's
// own sort settings leave it alone.
TEST_F(KTStageMarkedControllerTest, SortsTheMarkedItemsByEachKind) {
    const KTImageList items = addItems({"c", "a", "x", "b"}, {200, 300, 1, 100});
    main->container.markItems({items[3], items[0], items[1]});
    const struct {
        int kind;
        QList<qint64> ascending;
    } cases[] = {
        {0, {1, 2, 4}},
        // Titles; the file names differ only there.
        {2, {2, 4, 1}},
        {3, {4, 1, 2}},
        // No dates nor dimensions: ties, by identifier.
        {1, {1, 2, 4}},
        {4, {1, 2, 4}},
    };
    QAction entry;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.kind);
        ktcontrols::setTag(entry, 100);
        stage->sortDidChange(&entry);
        ktcontrols::setTag(entry, c.kind);
        stage->sortDidChange(&entry);
        EXPECT_EQ(main->defaults.integerForKey(kKTMarkedSortKindKey), c.kind);
        EXPECT_EQ(ids(main->container.markedItems()), c.ascending);
        ktcontrols::setTag(entry, 101);
        stage->sortDidChange(&entry);
        EXPECT_EQ(main->defaults.integerForKey(kKTMarkedSortDirectionKey), 101);
        QList<qint64> descending(c.ascending.rbegin(), c.ascending.rend());
        EXPECT_EQ(ids(main->container.markedItems()), descending);
        EXPECT_EQ(browserIDs(), descending);
    }
    EXPECT_EQ(ids(main->container.items()), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_EQ(stage->sortPopup()->text(), "Sort by Dimensions");
    const QList<qint64> before = ids(main->container.markedItems());
    main->defaults.setInteger(kKTSetupSortKindKey, 3);
    EXPECT_EQ(ids(main->container.markedItems()), before);
    // A kind the pop-up does not know keeps its title.
    main->defaults.setInteger(kKTMarkedSortKindKey, 9);
    EXPECT_EQ(stage->sortPopup()->text(), "Sort by Dimensions");

    ktcontrols::setTag(entry, 101);
    EXPECT_TRUE(stage->validateCommand("sortDidChange:", &entry));
    EXPECT_TRUE(entry.isChecked());
}

// Dragging the divider until the info panel folds away stores NO and turns the button off; the
// button opens it again at its width.
TEST_F(KTStageMarkedControllerTest, CollapsingTheInfoPaneStoresNo) {
    QSplitter *split = stage->horizontalSplitView();
    ASSERT_TRUE(stage->isInfoPanelVisible());
    EXPECT_TRUE(stage->infoButton()->isChecked());
    EXPECT_GE(split->sizes().at(1), KTStageMarkedController::kInfoPanelMinimumWidth);
    QWidget *handle = split->handle(1);
    const QPoint grab = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, grab);
    QTest::mouseMove(handle, grab + QPoint(600, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(600, 0));
    EXPECT_EQ(split->sizes().at(1), 0);
    EXPECT_FALSE(main->defaults.boolForKey(kKTMarkedViewIsInfoVisibleKey));
    EXPECT_FALSE(stage->infoButton()->isChecked());
    // The Photo List's setting is its own.
    EXPECT_TRUE(main->defaults.boolForKey(kKTSetupIsInfoVisibleKey));

    stage->infoButton()->click();
    EXPECT_TRUE(main->defaults.boolForKey(kKTMarkedViewIsInfoVisibleKey));
    EXPECT_GE(split->sizes().at(1), KTStageMarkedController::kInfoPanelMinimumWidth);
}

// After unmarking, the selection stays at its position: the next item takes a removed one's
// place, the new last item a removed last one's; unmarking the only item leaves nothing.
TEST_F(KTStageMarkedControllerTest, UnmarkingKeepsTheSelectionInPlace) {
    const KTImageList items = addItems({"a", "b", "c", "d"}, {});
    main->container.markItems(items);
    select({1});
    stage->performCommand("unmarkSelectedItems:", nullptr);
    EXPECT_EQ(ids(stage->selectedItems()), QList<qint64>{3});
    select({2});
    stage->performCommand("unmarkSelectedItems:", nullptr);
    EXPECT_EQ(ids(stage->selectedItems()), QList<qint64>{3});
    EXPECT_EQ(statusLine(),
              QStringLiteral("1 of 2 selected - %1").arg(ktfoundation::fileSizeString(200)));

    main->container.unmarkItems({items[0]});
    select({0});
    stage->performCommand("unmarkSelectedItems:", nullptr);
    EXPECT_FALSE(stage->hasSelectedItems());
    EXPECT_EQ(stage->numberOfGroupsInBrowserView(&browser()), 0);
    EXPECT_FALSE(stage->buttonUnmark()->isEnabled());
}

// Selecting by location takes the first item's folder and replaces the selection; its command
// names the folder only for a single selected item.
TEST_F(KTStageMarkedControllerTest, SelectsByLocation) {
    KTImageList items = addItems({"a", "b"}, {});
    items += addItems({"c"}, {});
    items[1]->setFilePath(QStringLiteral("/elsewhere/b.jpg"));
    main->container.markItems(items);
    QAction entry;
    select({0, 1});
    EXPECT_FALSE(stage->validateCommand("selectPhotosAtTheSameLocation:", &entry));
    EXPECT_EQ(entry.text(), "Select Photos within Folder");
    select({2});
    EXPECT_TRUE(stage->validateCommand("selectPhotosAtTheSameLocation:", &entry));
    EXPECT_EQ(entry.text(), "Select Photos within \u201Cphotos\u201D");
    stage->performCommand("selectPhotosAtTheSameLocation:", &entry);
    EXPECT_EQ(ids(stage->selectedItems()), (QList<qint64>{1, 3}));
    select({});
    stage->performCommand("selectMarkedPhotos:", nullptr);
    EXPECT_EQ(stage->numberOfSelectedItems(), 3u);
}

// The info panel previews the first selected item, the path bar shows where the selection lies,
// and its menu selects what lies within a clicked folder.
TEST_F(KTStageMarkedControllerTest, TheInfoPanelAndThePathBarFollowTheSelection) {
    KTImageList items = addItems({"a", "b", "c"}, {});
    items[1]->setFilePath(QStringLiteral("/elsewhere/b.jpg"));
    main->container.markItems(items);
    select({2, 0});
    EXPECT_EQ(stage->infoPanelController()->previewImage(), items[0]);
    EXPECT_EQ(stage->pathControl()->commonItem(), items[0]);
    EXPECT_EQ(stage->pathControl()->pathComponents().last().title, QStringLiteral("photos"));

    select({1});
    EXPECT_EQ(stage->infoPanelController()->previewImage(), items[1]);
    KTPathControl &bar = *stage->pathControl();
    const qsizetype folder = bar.pathComponents().size() - 2;
    ASSERT_EQ(bar.pathComponents().at(folder).title, QStringLiteral("elsewhere"));
    ASSERT_NE(bar.menuForPosition(bar.componentRects().at(folder).center()), nullptr);
    stage->pathBarMenu()->prepare();
    stage->pathBarMenu()->actionWithTag(ktitemlist::PathBarSelectWithinTag)->trigger();
    EXPECT_EQ(ids(stage->selectedItems()), (QList<qint64>{2}));

    // A hidden path bar shows nothing; a hidden info panel keeps its last preview.
    stage->setPathBarVisible(false);
    EXPECT_TRUE(stage->pathControl()->pathComponents().isEmpty());
    stage->setInfoPanelVisible(false);
    select({0});
    EXPECT_EQ(stage->infoPanelController()->previewImage(), items[1]);
}

// The export offers "Marked.plist" and writes the items marked when the user confirms, in
// marked order, then reveals the file.
TEST_F(KTStageMarkedControllerTest, ExportWritesTheMarkedItems) {
    const KTImageList items = addItems({"a", "b", "c", "d"}, {});
    main->container.markItems({items[2], items[0]});
    stage->setExportSheetDelayForTesting(10);
    stage->performCommand("exportAllItemsToXML:", nullptr);
    QFileDialog *panel = nullptr;
    ASSERT_TRUE(testutils::waitUntil([&] {
        panel = main->mainWindow.findChild<QFileDialog *>();
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(panel->selectedFiles().value(0).section('/', -1), "Marked.plist");
    main->container.markItems({items[3]});
    const QString path = folder.filePath("Marked.plist");
    panel->selectFile(path);
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(testutils::waitUntil([&] { return !main->revealedExports.isEmpty(); }));
    EXPECT_EQ(main->revealedExports, QStringList{path});
    const QVariantList files = ktfoundation::readPropertyList(path).toMap().value("Files").toList();
    ASSERT_EQ(files.size(), 3);
    QStringList paths;
    for (const QVariant &file : files) paths.append(file.toMap().value("path").toString());
    EXPECT_EQ(paths, (QStringList{"/photos/c.jpg", "/photos/a.jpg", "/photos/d.jpg"}));
    EXPECT_FALSE(stage->isExportAllItemsCancelled());

    // Unlike the Photo List's, this export opens where the last one was made.
    stage->performCommand("exportAllItemsToXML:", nullptr);
    panel = nullptr;
    // The first panel may linger, hidden, until its deletion.
    ASSERT_TRUE(testutils::waitUntil([&] {
        for (QFileDialog *shown : main->mainWindow.findChildren<QFileDialog *>())
            if (shown->isVisible()) panel = shown;
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(panel->directory().absolutePath(), QDir(folder.path()).absolutePath());
    panel->reject();
}

}  // namespace
