// The Photo List stage as a browser: the shown list and its filter, the hooks, the buttons, the
// validation, the info panel's and path bar's slots, zoom, the context menu and the export.
#include <cmath>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/ktappdefaults.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktbrowserview.h"
#include "controls/ktelidinglabel.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "fileops/ktfilemanager.h"
#include "foundation/ktpropertylist.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktobserverregistration.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/predicate/ktpredicateeditor.h"
#include "views/predicate/ktpredicateeditorrowtemplate.h"

// Named: the tests of this folder are compiled together, and their helpers share names.
namespace stagesetupbrowser {

struct TestMainController : KTMainController {
    explicit TestMainController(const QString &settings) : defaults(settings) {
        ktapp::registerDefaults(defaults);
    }
    QWidget *window() const override { return const_cast<QMainWindow *>(&mainWindow); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override { return const_cast<KTUserDefaults &>(defaults); }
    bool sendCommand(const QByteArray &command, QObject *) override {
        sent.append(command);
        return true;
    }
    void revealPaths(const QStringList &paths) override { revealed.append(paths); }
    void revealExportedFile(const QString &path) override { revealedExports.append(path); }
    KTFileManager &fileManager() const override { return const_cast<KTFileManager &>(files); }

    KTCountingSleepInhibitor inhibitor;
    KTFileManager files{&inhibitor};
    QMainWindow mainWindow;
    KTItemContainer container;
    mutable KTUserDefaults defaults;
    QByteArrayList sent;
    QList<QStringList> revealed;
    QStringList revealedExports;
};

// Counts the sorts the stage starts; the order itself is the shared helper's.
class CountingStage : public KTStageSetupController {
public:
    using KTStageSetupController::KTStageSetupController;
    void sortItems() override {
        ++sorts;
        KTStageSetupController::sortItems();
    }
    int sorts = 0;
};

std::shared_ptr<KTImage> image(qint64 id, const QString &path,
                               KTMediaSource source = KTMediaSource::FileSystem) {
    auto item = KTImage::imageWithID(id);
    if (!path.isEmpty()) item->setFilePath(path);
    item->setMediaSource(source);
    item->setFileSize(quint64(100 * id));
    return item;
}

// Shows the items of the folder `name`.
std::optional<KTPredicate> inFolder(const QString &name) {
    return KTPredicate::codePredicate([name](const KTPredicateValueSource &source) {
        return source.valueForKeyPath(QStringLiteral("filteredFolderName")).toString() == name;
    });
}

class KTStageSetupBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktlibraries::installLibraryModel();
        main = std::make_unique<TestMainController>(folder.filePath("settings.ini"));
        manager = std::make_unique<KTLibraryManager>(
            QUrl::fromLocalFile(folder.filePath("Library.dhlib")));
        manager->prepareToUse();
        manager->readDataFromDatabase();
        makeStage();
    }
    void TearDown() override {
        relays.clear();
        stage.reset();
        manager->prepareToTerminate();
    }
    void makeStage() {
        relays.clear();
        stage.reset();
        stage = std::make_unique<CountingStage>(main.get(), *manager);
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
        relay(kKTContainerDidAppendItemsNotification,
              &KTStageControllerBase::containerDidAppendItems);
        relay(kKTContainerDidChangeItemsNotification,
              &KTStageControllerBase::containerDidChangeItems);
        relay(kKTContainerDidRemoveItemsNotification,
              &KTStageControllerBase::containerDidRemoveItems);
        relay(kKTContainerDidChangeOrderNotification,
              &KTStageControllerBase::containerDidChangeOrder);
    }
    KTImageList addItems(int count, const QString &prefix = QStringLiteral("p")) {
        KTImageList items;
        for (int i = 0; i < count; ++i)
            items.append(image(nextID++, QStringLiteral("/photos/%1/p%2.jpg").arg(prefix).arg(i)));
        main->container.addItems(items);
        return items;
    }
    // The search panel's rules coming to `predicate`.
    void filterWith(const std::optional<KTPredicate> &predicate) {
        if (!stage->isFilterActive()) stage->showFilterPanel();
        stage->searchPanelDidChangePredicate(predicate);
    }
    KTBrowserView &browser() { return *stage->imageBrowser(); }
    void select(std::initializer_list<qint64> indexes) {
        browser().setSelectionIndexes(KTIndexRangeSet(indexes), false);
    }
    bool validate(const QByteArray &command, QAction *item = nullptr) {
        return stage->validateCommand(command, item);
    }
    QMessageBox *sheet() {
        return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(&main->mainWindow));
    }

    QTemporaryDir folder;
    std::unique_ptr<TestMainController> main;
    std::unique_ptr<KTLibraryManager> manager;
    std::unique_ptr<CountingStage> stage;
    std::vector<KTObserverRegistration> relays;
    qint64 nextID = 1;
};

// An empty list invites a drop with the picture; an active filter that matches nothing says so,
// without one.
TEST_F(KTStageSetupBrowserTest, EmptyBrowserMessages) {
    QImage picture;
    EXPECT_EQ(stage->numberOfGroupsInBrowserView(&browser()), 0);
    EXPECT_EQ(stage->messageStringForEmptyBrowserView(&browser(), &picture, nullptr),
              "Drag and drop folders with photos here");
    EXPECT_FALSE(picture.isNull());

    addItems(2);
    filterWith(inFolder(QStringLiteral("nothing")));
    EXPECT_EQ(browser().numberOfItems(), 0);
    EXPECT_EQ(stage->messageStringForEmptyBrowserView(&browser(), &picture, nullptr),
              "No photos match the filter.");
    EXPECT_TRUE(picture.isNull());
}

// The browser shows the filtered list; Compare, the command and the export follow what is
// shown, not what the container holds; closing the filter shows everything again.
TEST_F(KTStageSetupBrowserTest, ShownListFollowsTheFilter) {
    addItems(3, QStringLiteral("a"));
    addItems(1, QStringLiteral("b"));
    EXPECT_EQ(browser().numberOfItems(), 4);
    EXPECT_TRUE(stage->compareButton()->isEnabled());
    EXPECT_TRUE(validate("startComparing:"));
    EXPECT_TRUE(stage->clearListButton()->isEnabled());

    filterWith(inFolder(QStringLiteral("b")));
    EXPECT_TRUE(stage->isFilterActive());
    EXPECT_EQ(browser().numberOfItems(), 1);
    EXPECT_FALSE(stage->compareButton()->isEnabled());
    EXPECT_FALSE(validate("startComparing:"));
    EXPECT_TRUE(validate("exportAllItemsToXML:"));

    // Appending while filtering re-filters rather than showing the new items unfiltered.
    addItems(2, QStringLiteral("b"));
    EXPECT_EQ(browser().numberOfItems(), 3);
    EXPECT_TRUE(stage->compareButton()->isEnabled());

    filterWith(inFolder(QStringLiteral("z")));
    EXPECT_FALSE(validate("exportAllItemsToXML:"));
    EXPECT_FALSE(validate("startComparing:"));

    stage->searchPanelShouldBeClosed();
    EXPECT_FALSE(stage->isFilterActive());
    EXPECT_EQ(browser().numberOfItems(), 6);
    EXPECT_TRUE(stage->compareButton()->isEnabled());
}

// The filter command shows the search bar with one row; a folder name typed into it narrows the
// list as it is typed; the bar keeps its rules while hidden; removing its only row closes it and
// shows everything again.
TEST_F(KTStageSetupBrowserTest, SearchBarFiltersAsTheUserTypes) {
    addItems(2, QStringLiteral("a"));
    addItems(1, QStringLiteral("b"));
    stage->performCommand("showFilterPanel:", nullptr);
    KTSearchPanelController *panel = stage->searchController();
    ASSERT_NE(panel, nullptr);
    KTPredicateEditor *editor = panel->predicateEditor();
    EXPECT_EQ(editor->numberOfRows(), 1);
    EXPECT_TRUE(stage->isFilterActive());
    EXPECT_EQ(stage->findBarView(), panel->view());
    EXPECT_EQ(browser().numberOfItems(), 3);

    QComboBox *left = editor->templateForRow(0)->leftPopUp();
    const int name = left->findData(QStringLiteral("filteredFolderName"));
    ASSERT_GE(name, 0);
    left->setCurrentIndex(name);
    Q_EMIT left->activated(name);
    KTPredicateEditorRowTemplate *row = editor->templateForRow(0);
    const int contains = row->operatorPopUp()->findData(int(KTPredicateOperator::Contains));
    ASSERT_GE(contains, 0);
    row->operatorPopUp()->setCurrentIndex(contains);
    Q_EMIT row->operatorPopUp()->activated(contains);
    QTest::keyClicks(row->textField(), QStringLiteral("B"));
    EXPECT_EQ(browser().numberOfItems(), 1);

    stage->performCommand("showFilterPanel:", nullptr);
    EXPECT_FALSE(stage->isFilterActive());
    EXPECT_EQ(browser().numberOfItems(), 3);
    stage->performCommand("showFilterPanel:", nullptr);
    EXPECT_EQ(stage->searchController(), panel);
    EXPECT_EQ(browser().numberOfItems(), 1);

    editor->removeRow(0);
    EXPECT_FALSE(stage->isFilterActive());
    EXPECT_EQ(stage->searchController(), nullptr);
    EXPECT_EQ(stage->findBarView(), nullptr);
    EXPECT_FALSE(stage->filterPredicate());
    EXPECT_EQ(browser().numberOfItems(), 3);
}

// Showing the filter, by the command or the Filter button, puts the keys in its value field:
// what the user types next filters at once. Shown again, the field holds the last text selected,
// so the next word replaces it; hiding the bar gives the keys back to the browser.
TEST_F(KTStageSetupBrowserTest, TheFilterTakesTheKeysAsItShows) {
    KTImageList items;
    for (const QString name : {"IMG_2024.jpg", "IMG_2024 copy.jpg", "IMG_2025.jpg"}) {
        items.append(image(nextID++, "/photos/a/" + name));
        items.last()->setFileName(name);
    }
    main->container.addItems(items);
    main->mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main->mainWindow));
    browser().setFocus(Qt::OtherFocusReason);
    // Keys as the window gets them, reaching whatever has the focus.
    const auto type = [&](const QString &text) {
        for (const QChar c : text) QTest::keyClick(main->mainWindow.windowHandle(), c.toLatin1());
    };

    stage->performCommand("showFilterPanel:", nullptr);
    KTSearchPanelController *panel = stage->searchController();
    ASSERT_NE(panel, nullptr);
    QLineEdit *field = panel->predicateEditor()->templateForRow(0)->textField();
    EXPECT_EQ(QApplication::focusWidget(), field);
    type(QStringLiteral("copy"));
    EXPECT_EQ(field->text(), "copy");
    EXPECT_EQ(browser().numberOfItems(), 1);

    stage->filterButton()->click();
    EXPECT_FALSE(stage->isFilterActive());
    EXPECT_EQ(QApplication::focusWidget(), &browser());
    EXPECT_EQ(browser().numberOfItems(), 3);

    stage->filterButton()->click();
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(field->selectedText(), "copy");
    type(QStringLiteral("2025"));
    EXPECT_EQ(field->text(), "2025");
    EXPECT_EQ(browser().numberOfItems(), 1);
    type(QStringLiteral("x"));
    EXPECT_EQ(browser().numberOfItems(), 0);
}

// Escape in the filter's field empties it, which shows everything again with the bar still up;
// a second Escape, with the field empty, hides the bar and gives the keys back to the browser.
TEST_F(KTStageSetupBrowserTest, EscapeClearsTheFilterThenHidesTheBar) {
    KTImageList items;
    for (const QString name : {"IMG_1.jpg", "IMG_1 copy.jpg", "IMG_2.jpg"}) {
        items.append(image(nextID++, "/photos/a/" + name));
        items.last()->setFileName(name);
    }
    main->container.addItems(items);
    main->mainWindow.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main->mainWindow));
    const auto press = [&](Qt::Key key) { QTest::keyClick(main->mainWindow.windowHandle(), key); };

    stage->performCommand("showFilterPanel:", nullptr);
    QLineEdit *field = stage->searchController()->predicateEditor()->templateForRow(0)->textField();
    ASSERT_EQ(QApplication::focusWidget(), field);
    QTest::keyClicks(field, QStringLiteral("copy"));
    ASSERT_EQ(browser().numberOfItems(), 1);

    press(Qt::Key_Escape);
    EXPECT_EQ(field->text(), QString());
    EXPECT_TRUE(stage->isFilterActive());
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_EQ(browser().numberOfItems(), 3);

    press(Qt::Key_Escape);
    EXPECT_FALSE(stage->isFilterActive());
    EXPECT_EQ(QApplication::focusWidget(), &browser());
    EXPECT_EQ(browser().numberOfItems(), 3);
    // Escape in the browser leaves the hidden bar hidden.
    press(Qt::Key_Escape);
    EXPECT_FALSE(stage->isFilterActive());
}

// A photo selected in the second row of a window that just holds two rows, then the filter
// shown and a name typed: the first row stays whole below the bar, and the selected photo in
// view, as the bar shows and as the filter applies.
TEST_F(KTStageSetupBrowserTest, FirstRowStaysWholeBelowTheFilterBar) {
    for (const auto &item : addItems(40)) item->setFileName(item->filePath().section('/', -1));
    const QRectF first = browser().cellFrameAtIndex(0);
    qint64 second = 1;
    while (browser().cellFrameAtIndex(second).top() == first.top()) ++second;
    const QRectF below = browser().cellFrameAtIndex(second);
    // How tall the bar is: shown once and hidden again.
    const int withoutBar = browser().viewport()->height();
    stage->performCommand("showFilterPanel:", nullptr);
    const int barHeight = stage->findBarView()->height();
    stage->performCommand("showFilterPanel:", nullptr);
    ASSERT_TRUE(testutils::waitUntil([&] { return browser().viewport()->height() == withoutBar; }));
    // Below the bar the two rows fit, with a little to spare but without the spacing under the
    // second; without the bar that spacing shows too.
    const int fits = int(std::ceil(below.bottom() - first.top())) + 4 + barHeight;
    ASSERT_GT(fits, below.bottom() + below.top() - first.bottom());
    main->mainWindow.resize(main->mainWindow.width(),
                            main->mainWindow.height() + fits - browser().viewport()->height());
    ASSERT_TRUE(testutils::waitUntil([&] { return browser().viewport()->height() == fits; }));
    select({second});
    ASSERT_EQ(browser().visibleRect().top(), 0);

    const auto check = [&](const char *when) {
        SCOPED_TRACE(when);
        QWidget *bar = stage->findBarView();
        ASSERT_TRUE(bar && bar->isVisible());
        const QPoint barTop = browser().viewport()->mapFromGlobal(bar->mapToGlobal(QPoint()));
        const QRectF row =
            browser().cellFrameAtIndex(0).translated(-browser().visibleRect().topLeft());
        EXPECT_GE(row.top(), 0);
        EXPECT_LE(barTop.y() + bar->height(), row.top());
        EXPECT_TRUE(browser().visibleRect().contains(browser().cellFrameAtIndex(second)));
    };
    stage->performCommand("showFilterPanel:", nullptr);
    check("bar shown");
    QTest::keyClicks(stage->searchController()->predicateEditor()->templateForRow(0)->textField(),
                     QStringLiteral("p"));
    EXPECT_EQ(browser().numberOfItems(), 40);
    check("name typed");
}

// A filter change keeps the selected photos it still shows, wherever they now stand, rather than
// selecting whichever photo the filter brings to the first selected position (a Mark or Trash
// right after would act on it); only when it shows none of them does the position hold. Each
// letter typed is a change of its own, and closing the filter is one too.
TEST_F(KTStageSetupBrowserTest, AFilterKeepsTheSelectedPhotosItStillShows) {
    const QStringList names = {"beach.jpg",         "cat.jpg",           "dog.jpg",
                               "IMG_0001.jpg",      "IMG_0001 copy.jpg", "IMG_0002.jpg",
                               "IMG_0002 copy.jpg", "IMG_0003.jpg"};
    KTImageList items;
    for (const QString &name : names) {
        items.append(image(nextID++, "/photos/a/" + name));
        items.last()->setFileName(name);
    }
    main->container.addItems(items);
    const auto selectedNames = [&] {
        QStringList selected;
        for (const auto &item : stage->selectedItems()) selected.append(item->fileName());
        return selected;
    };
    struct Case {
        QStringList selected;
        QString typed;
        QStringList kept;
    };
    const Case cases[] = {
        {{"IMG_0002.jpg"}, "IMG_0002", {"IMG_0002.jpg"}},
        {{"IMG_0001 copy.jpg"}, "IMG", {"IMG_0001 copy.jpg"}},
        {{"dog.jpg", "IMG_0001.jpg", "IMG_0003.jpg"}, "IMG", {"IMG_0001.jpg", "IMG_0003.jpg"}},
        // Neither is shown: the first selected position, the second shown photo, is selected.
        {{"cat.jpg", "dog.jpg"}, "IMG", {"IMG_0001 copy.jpg"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString() + " after " + c.selected.join(", ").toStdString());
        KTIndexRangeSet picked;
        for (const QString &name : c.selected) picked.addIndex(names.indexOf(name));
        browser().setSelectionIndexes(picked, false);
        ASSERT_EQ(selectedNames(), c.selected);

        stage->performCommand("showFilterPanel:", nullptr);
        ASSERT_NE(stage->searchController(), nullptr);
        EXPECT_EQ(browser().numberOfItems(), names.size());
        EXPECT_EQ(selectedNames(), c.selected);
        QTest::keyClicks(
            stage->searchController()->predicateEditor()->templateForRow(0)->textField(), c.typed);
        EXPECT_LT(browser().numberOfItems(), names.size());
        EXPECT_EQ(selectedNames(), c.kept);
        EXPECT_EQ(stage->firstSelectedItem()->fileName(), c.kept.first());

        stage->searchPanelShouldBeClosed();
        EXPECT_EQ(browser().numberOfItems(), names.size());
        EXPECT_EQ(selectedNames(), c.kept);
    }
}

// Appends reach the browser without a reload: the selection stays; removals and reorders drop
// the cache and reload, keeping the first selected position.
TEST_F(KTStageSetupBrowserTest, HooksKeepTheBrowserInStep) {
    const KTImageList first = addItems(3);
    select({1, 2});
    addItems(2);
    EXPECT_EQ(browser().numberOfItems(), 5);
    EXPECT_EQ(browser().selectionCount(), 2);

    main->container.removeItems({first.at(0)});
    EXPECT_EQ(browser().numberOfItems(), 4);
    EXPECT_EQ(browser().selectionCount(), 1);
    EXPECT_EQ(browser().firstSelectionIndex(), 1);

    main->container.removeAllItems();
    EXPECT_EQ(browser().numberOfItems(), 0);
    EXPECT_FALSE(stage->compareButton()->isEnabled());
    EXPECT_FALSE(stage->clearListButton()->isEnabled());
}

// The status line is the shared helper's text for the shown and selected counts and the
// container's marked count and sizes; the filter leaves the sizes to the helper as well.
TEST_F(KTStageSetupBrowserTest, StatusLineTellsTheHelperWhatIsShown) {
    const KTImageList items = addItems(9);
    addItems(1, QStringLiteral("q"));
    main->container.markItems({items.at(0), items.at(1)});
    select({0, 1, 2});
    auto expected = [&](bool filtering, quint64 shown, quint64 selected) {
        return ktitemlist::photoListStatusLine(filtering, shown, selected, 2,
                                               main->container.markedSize(),
                                               main->container.totalSize());
    };
    EXPECT_EQ(stage->numberOfPhotosLabel()->text(), expected(false, 10, 3));
    // The filter shows none of the selected photos: the first selected position holds.
    filterWith(inFolder(QStringLiteral("q")));
    EXPECT_EQ(stage->numberOfPhotosLabel()->text(), expected(true, 1, 1));
}

// In a window too narrow for the whole tool bar the status line gives up its end and keeps the
// counts whole; centred and squeezed, it lost both ends ("of 24 selected - 2.3 MB on dis").
TEST_F(KTStageSetupBrowserTest, ANarrowWindowCutsTheStatusLineAtItsEnd) {
    addItems(24);
    select({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    QLabel *label = stage->numberOfPhotosLabel();
    const QString line = label->text();
    ASSERT_TRUE(line.startsWith(QStringLiteral("12 of 24 selected - "))) << line.toStdString();
    QWidget *bar = label->parentWidget();
    const int whole = int(std::ceil(QFontMetricsF(label->font()).horizontalAdvance(line)));
    main->mainWindow.resize(bar->sizeHint().width() - whole / 3, 600);
    main->mainWindow.layout()->activate();
    ASSERT_LT(bar->width(), bar->sizeHint().width());
    auto *eliding = qobject_cast<KTElidingLabel *>(label);
    ASSERT_NE(eliding, nullptr);
    const QString shown = eliding->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("12 of 24 selected"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(line.startsWith(shown.chopped(1))) << shown.toStdString();
    EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(shown), label->contentsRect().width());
}

// Double-clicking marks and unmarks through the container, whose rule keeps a locked item
// unmarked.
TEST_F(KTStageSetupBrowserTest, DoubleClickTogglesTheMark) {
    const KTImageList items = addItems(2);
    items.at(1)->setLocked(true);
    stage->browserViewCellWasDoubleClickedAtIndex(&browser(), 0);
    EXPECT_TRUE(items.at(0)->isMarked());
    stage->browserViewCellWasDoubleClickedAtIndex(&browser(), 0);
    EXPECT_FALSE(items.at(0)->isMarked());
    stage->browserViewCellWasDoubleClickedAtIndex(&browser(), 1);
    EXPECT_FALSE(items.at(1)->isMarked());
    EXPECT_EQ(main->container.numberOfMarkedItems(), 0);
    stage->browserViewCellWasDoubleClickedAtIndex(&browser(), 7);
}

// A file that left the Photo List is no longer among the missing ones to ask about.
TEST_F(KTStageSetupBrowserTest, RemovedItemsLeaveTheMissingOnes) {
    const KTImageList items = addItems(3);
    stage->noteMissingItem(items.at(0));
    stage->noteMissingItem(items.at(1));
    main->container.removeItems({items.at(0), items.at(2)});
    EXPECT_EQ(stage->foundMissingItems(), KTImageList{items.at(1)});
}

// The table of the stage's own validation.
TEST_F(KTStageSetupBrowserTest, MenuValidation) {
    const KTImageList items = addItems(3);
    EXPECT_FALSE(validate("selectMarkedPhotos:"));
    main->container.markItems({items.at(2)});
    EXPECT_TRUE(validate("selectMarkedPhotos:"));
    stage->selectMarkedPhotos();
    EXPECT_EQ(stage->selectedItems(), KTImageList{items.at(2)});

    QAction location;
    select({0, 1});
    EXPECT_FALSE(validate("selectPhotosAtTheSameLocation:", &location));
    EXPECT_EQ(location.text(), "Select Photos within Folder");
    select({1});
    EXPECT_TRUE(validate("selectPhotosAtTheSameLocation:", &location));
    EXPECT_EQ(location.text(), QStringLiteral("Select Photos within \u201C%1\u201D")
                                   .arg(ktitemlist::locationName(*items.at(1))));

    EXPECT_TRUE(validate("showFilterPanel:"));
    EXPECT_TRUE(stage->filterButton()->isEnabled());

    main->defaults.setInteger(kKTSetupSortKindKey, 3);
    main->defaults.setInteger(kKTSetupSortDirectionKey, 101);
    const std::pair<int, bool> entries[] = {
        {0, false}, {3, true}, {4, false}, {100, false}, {101, true}};
    for (const auto &[tag, on] : entries) {
        QAction entry;
        ktcontrols::setTag(entry, tag);
        EXPECT_TRUE(validate("sortDidChange:", &entry));
        EXPECT_EQ(entry.isChecked(), on) << tag;
    }
}

// Choosing a sort entry stores its setting; a change of either setting, also from elsewhere,
// sorts the Photo List; a stored kind without an entry leaves the pop-up's title alone.
TEST_F(KTStageSetupBrowserTest, SortSettingsSortTheList) {
    addItems(3);
    const int before = stage->sorts;
    QAction entry;
    ktcontrols::setTag(entry, 101);
    stage->sortDidChange(&entry);
    EXPECT_EQ(main->defaults.integerForKey(kKTSetupSortDirectionKey), 101);
    ktcontrols::setTag(entry, 2);
    stage->sortDidChange(&entry);
    EXPECT_EQ(main->defaults.integerForKey(kKTSetupSortKindKey), 2);
    EXPECT_EQ(stage->sorts, before + 2);

    main->defaults.setInteger(kKTSetupSortKindKey, 4);
    EXPECT_EQ(stage->sorts, before + 3);
    main->defaults.setInteger(kKTShowsPathBarKey, 0);
    EXPECT_EQ(stage->sorts, before + 3);

    const QString title = stage->sortPopup()->text();
    main->defaults.setInteger(kKTSetupSortKindKey, 7);
    EXPECT_EQ(stage->sortPopup()->text(), title);
}

// Dragging the divider keeps the info panel between its bounds or collapses it, and the
// setting and the info button follow; the button opens it again.
TEST_F(KTStageSetupBrowserTest, InfoPanelDividerAndSetting) {
    QSplitter *split = stage->horizontalSplitView();
    ASSERT_TRUE(stage->isInfoPanelVisible());
    const int width = split->sizes().at(1);
    EXPECT_GE(width, KTStageSetupController::kInfoPanelMinimumWidth);
    EXPECT_LE(width, KTStageSetupController::kInfoPanelMaximumWidth);
    EXPECT_TRUE(stage->infoButton()->isChecked());

    QSignalSpy changes(stage.get(), &KTStageSetupController::infoPanelVisibleChanged);
    QWidget *handle = split->handle(1);
    const QPoint grab = handle->rect().center();
    auto dragBy = [&](int dx) {
        QTest::mousePress(handle, Qt::LeftButton, {}, grab);
        QTest::mouseMove(handle, grab + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grab + QPoint(dx, 0));
    };
    dragBy(-300);
    EXPECT_LE(split->sizes().at(1), KTStageSetupController::kInfoPanelMaximumWidth);
    EXPECT_TRUE(stage->isInfoPanelVisible());
    dragBy(600);
    EXPECT_EQ(split->sizes().at(1), 0);
    EXPECT_FALSE(stage->isInfoPanelVisible());
    EXPECT_FALSE(main->defaults.boolForKey(kKTSetupIsInfoVisibleKey));
    EXPECT_FALSE(stage->infoButton()->isChecked());
    EXPECT_EQ(changes.count(), 1);

    stage->infoButton()->click();
    EXPECT_TRUE(main->defaults.boolForKey(kKTSetupIsInfoVisibleKey));
    EXPECT_GE(split->sizes().at(1), KTStageSetupController::kInfoPanelMinimumWidth);
    // Growing the window widens the browser alone.
    const int panel = split->sizes().at(1);
    main->mainWindow.resize(1300, 600);
    QTest::qWait(1);
    EXPECT_EQ(split->sizes().at(1), panel);
}

// Hiding the path bar slides it out below the edge by its own height; showing brings it back.
TEST_F(KTStageSetupBrowserTest, PathBarSlidesOut) {
    QWidget *bar = stage->pathBarView();
    QWidget *host = bar->parentWidget();
    stage->setPathBarVisible(false);
    EXPECT_FALSE(main->defaults.boolForKey(kKTShowsPathBarKey));
    EXPECT_EQ(stage->pathBarBottomOffset(), -bar->height());
    EXPECT_EQ(bar->geometry().top(), host->height());
    EXPECT_EQ(stage->horizontalSplitView()->geometry().bottom(), host->height() - 1);
    stage->setPathBarVisible(true);
    EXPECT_EQ(stage->pathBarBottomOffset(), 0);
    EXPECT_EQ(bar->geometry().bottom(), host->height() - 1);
    EXPECT_EQ(stage->horizontalSplitView()->geometry().bottom(), bar->geometry().top() - 1);
}

// The browser's zoom is stored and told; a stored zoom out of range opens at the bound.
TEST_F(KTStageSetupBrowserTest, ZoomIsStoredAndBounded) {
    EXPECT_DOUBLE_EQ(stage->zoomValue(), 0.7);
    QSignalSpy told(stage.get(), &KTStageSetupController::zoomValueChanged);
    stage->setZoomValue(0.9);
    EXPECT_DOUBLE_EQ(main->defaults.doubleForKey(kKTSetupZoomKey), 0.9);
    EXPECT_EQ(told.count(), 1);

    main->defaults.setDouble(kKTSetupZoomKey, 5);
    makeStage();
    EXPECT_DOUBLE_EQ(stage->zoomValue(), 1.0);
    EXPECT_DOUBLE_EQ(browser().minScale(), 0.5);
}

// Copying writes the file paths of the items, skipping those without one.
TEST_F(KTStageSetupBrowserTest, ClipboardGetsFilePaths) {
    const KTImageList items{image(1, "/photos/a.jpg"), image(2, ""), image(3, "/photos/c.jpg")};
    QList<std::shared_ptr<KTBrowserItem>> wrappers;
    for (const auto &item : items) wrappers.append(KTBrowserItem::itemWithRepresentedObject(item));
    QMimeData data;
    EXPECT_EQ(stage->browserViewWriteItemsToPasteboard(&browser(), wrappers, data), 2u);
    EXPECT_EQ(
        ktbrowser::fileURLsFromMimeData(&data),
        (QList<QUrl>{QUrl::fromLocalFile("/photos/a.jpg"), QUrl::fromLocalFile("/photos/c.jpg")}));
}

// Selected items dragged onto the Trash go there without a question; the summary follows.
TEST_F(KTStageSetupBrowserTest, DragToTrashAsksNothing) {
    const QString path = folder.filePath("Photos/dragged.jpg");
    ASSERT_TRUE(testutils::writeFile(path, QByteArray(100, 'x')));
    const auto item = image(1, path);
    main->container.addItems({item});
    stage->browserViewMoveToTrashItems(&browser(), {browser().itemAtIndex(0)});
    ASSERT_TRUE(testutils::waitUntil([&] { return !QFile::exists(path); }));
    ASSERT_TRUE(testutils::waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_TRUE(sheet()->text().startsWith("1 photo was")) << sheet()->text().toStdString();
    EXPECT_TRUE(QFile::exists(QDir::homePath() + "/.local/share/Trash/files/dragged.jpg"));
}

// The source-dependent entries: shown for one item as its source asks, hidden for several.
TEST_F(KTStageSetupBrowserTest, ContextMenuEntriesFollowTheSelection) {
    main->container.addItems({image(1, "/a.jpg", KTMediaSource::IPhoto),
                              image(2, "/b.jpg", KTMediaSource::Aperture),
                              image(3, "/c.jpg", KTMediaSource::FileSystem)});
    auto visibleTags = [&] {
        QList<int> tags;
        for (QAction *action : stage->imageBrowserContextMenu()->actions()) {
            const int tag = ktcontrols::tag(*action);
            if (tag >= 301 && tag <= 305 && action->isVisible()) tags.append(tag);
        }
        return tags;
    };
    // Lists, not initializer lists: the arrays behind those end with the table's initializer.
    const std::pair<QList<qint64>, QList<int>> cases[] = {
        {{0}, {301, 302, 304, 305}},
        {{1}, {301, 303, 304, 305}},
        {{2}, {304, 305}},
        {{0, 1}, {}},
    };
    for (const auto &[selection, tags] : cases) {
        KTIndexRangeSet indexes;
        for (const qint64 index : selection) indexes.addIndex(index);
        browser().setSelectionIndexes(indexes, false);
        stage->prepareContextMenu();
        EXPECT_EQ(visibleTags(), tags) << selection.first() << " of " << selection.size();
    }
    // A right click pops the menu up; without a selection nothing.
    browser().setSelectionIndexes({}, false);
    stage->browserViewCellWasRightClickedAtIndex(&browser(), 0, nullptr);
    EXPECT_FALSE(stage->imageBrowserContextMenu()->isVisible());
}

// The export offers "PhotoList.plist" on the Desktop and writes the list as shown when the
// user confirms; then it reveals the file.
TEST_F(KTStageSetupBrowserTest, ExportWritesTheShownList) {
    addItems(2, QStringLiteral("a"));
    addItems(1, QStringLiteral("b"));
    filterWith(inFolder(QStringLiteral("a")));
    stage->setExportSheetDelayForTesting(10);
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
    stage->performCommand("exportAllItemsToXML:", nullptr);
    QFileDialog *panel = nullptr;
    ASSERT_TRUE(testutils::waitUntil([&] {
        panel = main->mainWindow.findChild<QFileDialog *>();
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(
        panel->directory().absolutePath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath());
    EXPECT_EQ(panel->selectedFiles().value(0).section('/', -1), "PhotoList.plist");
    // What is shown at the confirmation counts, not what was shown when the panel opened.
    addItems(1, QStringLiteral("a"));
    const QString path = folder.filePath("PhotoList.plist");
    panel->selectFile(path);
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(testutils::waitUntil([&] { return !main->revealedExports.isEmpty(); }));
    EXPECT_EQ(main->revealedExports, QStringList{path});
    const QVariantList files = ktfoundation::readPropertyList(path).toMap().value("Files").toList();
    EXPECT_EQ(files.size(), 3);
    EXPECT_FALSE(stage->isExportAllItemsCancelled());

    // The next one opens on the Desktop again, not in the folder the last export chose.
    main->revealed.clear();
    stage->performCommand("exportAllItemsToXML:", nullptr);
    panel = nullptr;
    // The first panel may linger, hidden, until its deletion.
    ASSERT_TRUE(testutils::waitUntil([&] {
        for (QFileDialog *shown : main->mainWindow.findChildren<QFileDialog *>())
            if (shown->isVisible()) panel = shown;
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(
        panel->directory().absolutePath(),
        QDir(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)).absolutePath());
    panel->reject();
}

// A target that cannot be written shows the error and reveals nothing.
TEST_F(KTStageSetupBrowserTest, FailedExportShowsAnAlert) {
    addItems(2);
    stage->setExportSheetDelayForTesting(10);
    // A file where the folder should be: no writing there, whoever runs the test.
    const QString blocker = folder.filePath("NotAFolder");
    ASSERT_TRUE(testutils::writeFile(blocker, "x"));
    stage->performCommand("exportAllItemsToXML:", nullptr);
    QFileDialog *panel = nullptr;
    ASSERT_TRUE(testutils::waitUntil([&] {
        panel = main->mainWindow.findChild<QFileDialog *>();
        return panel && panel->isVisible();
    }));
    panel->selectFile(blocker + "/PhotoList.plist");
    static_cast<QDialog *>(panel)->accept();
    ASSERT_TRUE(testutils::waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_FALSE(sheet()->text().isEmpty());
    sheet()->buttons().first()->click();
    QTest::qWait(20);
    EXPECT_TRUE(main->revealed.isEmpty());
    EXPECT_FALSE(QFile::exists(blocker + "/PhotoList.plist"));
}

}  // namespace stagesetupbrowser
