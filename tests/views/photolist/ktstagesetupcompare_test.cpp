#include <functional>
#include <optional>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "controls/ktsheetrecord.h"
#include "engine/ktcomparemanager.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktresourcemanager.h"
#include "foundation/ktuttype.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktobserverregistration.h"
#include "platform/ktsleepinhibitor.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"
#include "views/dialogs/ktcompareprogresswindowcontroller.h"
#include "views/dialogs/ktcomparesettingsdialog.h"
#include "views/ktmaincontroller.h"
#include "views/photolist/ktstagesetupcontroller.h"
#include "views/review/ktimageview.h"

namespace {

using testutils::waitUntil;
using CompareKind = KTCompareSettings::CompareKind;

struct NoSleepInhibitor : KTSleepInhibitor {
    // Asked on the GUI thread as a run starts, right after the stage made its request.
    bool isAvailable() override {
        if (onRunStart) onRunStart();
        return false;
    }
    std::function<void()> onRunStart;
    std::optional<int> inhibit(const QString &, const QString &) override { return 1; }
    bool release(int) override { return true; }
};

// Records what the stage hands to the main window at the end of a comparison.
struct CompareMainController : KTMainController {
    explicit CompareMainController(const QString &settings) : defaults(settings) {}
    QWidget *window() const override { return const_cast<QMainWindow *>(&mainWindow); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    std::shared_ptr<KTCompareResults> compareResults() const override { return results; }
    KTUserDefaults &userDefaults() const override { return const_cast<KTUserDefaults &>(defaults); }
    void setCompareResults(const std::shared_ptr<KTCompareResults> &r) override { results = r; }
    void deliverUserNotification(const QString &title, const QString &text) override {
        notifications.append(title + " / " + text);
    }
    void showResultsModeAfterComparison() override { ++resultsShown; }

    QMainWindow mainWindow;
    KTItemContainer container;
    mutable KTUserDefaults defaults;
    std::shared_ptr<KTCompareResults> results;
    QStringList notifications;
    int resultsShown = 0;
};

class KTStageSetupCompareTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktlibraries::installLibraryModel();
        for (KTUTType *type : KTResourceManager::supportedFileTypes()) type->setAvailable(true);
        main = std::make_unique<CompareMainController>(folder.filePath("settings.ini"));
        QVariantMap registered = KTCompareSettings::userDefaultsDictionary();
        registered.insert(QLatin1String(kKTResultsSortKindKey), 1);
        registered.insert(QLatin1String(kKTResultsSortDirectionKey), 100);
        registered.insert(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey), true);
        main->defaults.registerDefaults(registered);
        main->mainWindow.show();
        manager = std::make_unique<KTLibraryManager>(
            QUrl::fromLocalFile(folder.filePath("Library.dhlib")));
        manager->prepareToUse();
        manager->readDataFromDatabase();
        stage = std::make_unique<KTStageSetupController>(main.get(), *manager);
        stage->setCompareManager(&compareManager);
        main->mainWindow.setCentralWidget(stage->view());
        // What the main window's controller does for the stage on top.
        KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
        relays.emplace_back(center, center.addObserver(kKTLibraryManagerDidAddFiles, manager.get(),
                                                       [this](const KTNotification &n) {
                                                           stage->libraryManagerDidAddFiles(n);
                                                       }));
    }
    void TearDown() override {
        relays.clear();
        stage.reset();
        manager->prepareToTerminate();
    }

    // Photos of `colours.size()` files; files of one colour are byte-identical duplicates.
    QString makeFolder(const QString &name, const QList<Qt::GlobalColor> &colours) {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        for (int i = 0; i < colours.size(); ++i) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(colours[i]);
            image.save(path + QStringLiteral("/p%1.jpg").arg(i), "JPEG");
        }
        return path;
    }
    void importAndWait(const QString &path) {
        ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(path)}));
        ASSERT_TRUE(waitUntil([&] { return !stage->isLoading(); }));
    }
    // Runs the settings sheet and answers OK with `kind`.
    void startComparing(CompareKind kind) {
        stage->startComparing();
        auto *dialog =
            qobject_cast<KTCompareSettingsDialog *>(ktcontrols::attachedSheet(&main->mainWindow));
        ASSERT_TRUE(dialog);
        dialog->compareSettings()->setCompareToFindKind(kind);
        dialog->defaultButtonClick();
    }
    // Answers the next application-modal alert and records its text.
    void answerNextAlert() {
        QTimer::singleShot(20, &main->mainWindow, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box->buttons().isEmpty()) return answerNextAlert();
            alertTexts.append(box->text());
            box->buttons().first()->click();
        });
    }
    bool comparisonEnded() { return !stage->request() && !stage->progressController(); }

    QTemporaryDir folder;
    NoSleepInhibitor inhibitor;
    KTCompareManager compareManager{&inhibitor};
    std::unique_ptr<CompareMainController> main;
    std::unique_ptr<KTLibraryManager> manager;
    std::unique_ptr<KTStageSetupController> stage;
    QStringList alertTexts;
    std::vector<KTObserverRegistration> relays;
};

// The notification's subtitle follows the groups and items found; every success stores the
// results, closes the sheet and brings the Results stage forward, also when nothing was found.
TEST_F(KTStageSetupCompareTest, SuccessStoresResultsAndNotifies) {
    struct Case {
        QList<Qt::GlobalColor> colours;
        QString notification;
        quint64 items;
    };
    const Case cases[] = {
        {{Qt::red, Qt::red, Qt::blue, Qt::blue},
         "Comparison Succeeded / Found 4 duplicates in 2 groups",
         4},
        {{Qt::red, Qt::red, Qt::red, Qt::blue}, "Comparison Succeeded / Found 3 duplicates", 3},
        {{Qt::red, Qt::blue}, "Comparison Succeeded / No duplicates were found", 0},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.notification.toStdString());
        main->container.removeAllItems();
        importAndWait(makeFolder(QStringLiteral("Photos%1").arg(n++), c.colours));
        ASSERT_EQ(stage->filteredItems().size(), c.colours.size());
        main->notifications.clear();
        const int shown = main->resultsShown;

        startComparing(CompareKind::Duplicates);
        QPointer<KTCompareProgressWindowController> sheet = stage->progressController();
        ASSERT_TRUE(sheet);
        ASSERT_TRUE(waitUntil([&] { return comparisonEnded(); }));
        EXPECT_EQ(main->notifications, QStringList{c.notification});
        EXPECT_EQ(main->resultsShown, shown + 1);
        ASSERT_TRUE(main->results);
        EXPECT_EQ(main->results->numberOfItems(), c.items);
        EXPECT_FALSE(ktcontrols::attachedSheet(&main->mainWindow));
        EXPECT_TRUE(waitUntil([&] { return !sheet; })) << "the ended sheet is deleted";
    }
}

// Series of shots with nothing loading are quick: no progress sheet, straight to the Results.
TEST_F(KTStageSetupCompareTest, SeriesWithNothingLoadingShowsNoSheet) {
    importAndWait(makeFolder("Photos", {Qt::red, Qt::blue, Qt::green}));
    startComparing(CompareKind::SeriesOfShots);
    EXPECT_FALSE(stage->progressController());
    EXPECT_FALSE(ktcontrols::attachedSheet(&main->mainWindow));
    ASSERT_TRUE(waitUntil([&] { return main->resultsShown == 1; }));
    EXPECT_TRUE(comparisonEnded());
    EXPECT_TRUE(main->results);
    EXPECT_EQ(main->notifications.size(), 1);
}

// Started while an import runs, the sheet says so, and the request waits for the import: it
// compares the list as the import left it.
TEST_F(KTStageSetupCompareTest, StartDuringImportWaitsForTheList) {
    const QString path = makeFolder("Photos", {Qt::red, Qt::red, Qt::red, Qt::blue, Qt::blue});
    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(path)}));
    startComparing(CompareKind::Duplicates);
    ASSERT_TRUE(stage->progressController());
    EXPECT_EQ(stage->progressController()->stageLabel()->text(), "Adding photos:");
    EXPECT_FALSE(stage->request());

    ASSERT_TRUE(waitUntil([&] { return comparisonEnded(); }));
    EXPECT_FALSE(stage->isLoading());
    ASSERT_TRUE(main->results);
    EXPECT_EQ(main->results->numberOfItems(), 5u);
    EXPECT_EQ(main->results->numberOfGroups(), 2);
}

// Stop while the sheet waits for the import: no comparison runs at all, and a later start works.
TEST_F(KTStageSetupCompareTest, StopWhileAddingMakesNoRequest) {
    const QString path = makeFolder("Photos", {Qt::red, Qt::red, Qt::blue});
    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(path)}));
    startComparing(CompareKind::Duplicates);
    ASSERT_TRUE(stage->progressController());
    stage->progressController()->stopButton()->click();
    EXPECT_FALSE(stage->progressController());

    ASSERT_TRUE(waitUntil([&] { return !stage->isLoading(); }));
    // Longer than the stage looks at the loading queue.
    QTest::qWait(200);
    EXPECT_FALSE(stage->request());
    EXPECT_FALSE(main->results);
    EXPECT_EQ(main->resultsShown, 0);
    EXPECT_TRUE(main->notifications.isEmpty());

    startComparing(CompareKind::Duplicates);
    ASSERT_TRUE(waitUntil([&] { return comparisonEnded(); }));
    EXPECT_EQ(main->resultsShown, 1);
}

// Stop once the comparison runs: the request is cancelled and the last results stay.
TEST_F(KTStageSetupCompareTest, StopWhileComparingKeepsTheResults) {
    QList<Qt::GlobalColor> colours;
    for (int i = 0; i < 40; ++i) colours.append(i % 2 ? Qt::red : Qt::blue);
    importAndWait(makeFolder("Photos", colours));
    const auto earlier = std::make_shared<KTCompareResults>();
    main->results = earlier;

    startComparing(CompareKind::SimilarPhotos);
    ASSERT_TRUE(waitUntil([&] { return stage->request() != nullptr; }, 5000));
    std::shared_ptr<KTCompareRequest> request = stage->request();
    stage->progressController()->stopButton()->click();
    EXPECT_TRUE(request->isCancelled());
    EXPECT_FALSE(request->delegate());
    EXPECT_TRUE(comparisonEnded());
    QTest::qWait(300);
    EXPECT_EQ(main->results, earlier);
    EXPECT_EQ(main->resultsShown, 0);
    EXPECT_TRUE(main->notifications.isEmpty());
}

// Fewer than two photos: the sheet (if any) closes, the error is shown, nothing is stored, and a
// later comparison starts normally, with or without a sheet.
TEST_F(KTStageSetupCompareTest, NotEnoughPhotosFailsAndALaterStartWorks) {
    importAndWait(makeFolder("One", {Qt::red}));
    for (CompareKind kind : {CompareKind::Duplicates, CompareKind::SeriesOfShots}) {
        answerNextAlert();
        startComparing(kind);
        ASSERT_TRUE(waitUntil([&] { return alertTexts.size() == 1; }));
        EXPECT_EQ(alertTexts.takeFirst(), "Not enough photos were added to be compared");
        EXPECT_TRUE(comparisonEnded());
        EXPECT_FALSE(ktcontrols::attachedSheet(&main->mainWindow));
        EXPECT_FALSE(main->results);
        EXPECT_EQ(main->resultsShown, 0);
    }

    importAndWait(makeFolder("More", {Qt::blue, Qt::blue}));
    startComparing(CompareKind::Duplicates);
    ASSERT_TRUE(waitUntil([&] { return comparisonEnded(); }));
    EXPECT_EQ(main->resultsShown, 1);
    ASSERT_TRUE(main->results);
    EXPECT_EQ(main->results->numberOfItems(), 2u);
}

// While a duplicate search preloads, each photo's thumbnail goes to one picture, the left and the
// right by turns, and the turns go on across comparisons; a movie shows nothing and takes no
// turn. The stage's reports are fed by the test: each real run is cut off from the stage the
// moment its request is made, so none of its reports can come in between.
TEST_F(KTStageSetupCompareTest, PreloadedPicturesAlternateLeftAndRight) {
    importAndWait(makeFolder("Photos", {Qt::red, Qt::red, Qt::blue}));
    inhibitor.onRunStart = [this] {
        if (stage->request()) stage->request()->setDelegate(nullptr);
    };
    // The side of the very first picture depends on the comparisons this process ran before.
    std::optional<bool> nextGoesLeft;
    int fed = 0;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(testing::Message() << "comparison " << run);
        startComparing(CompareKind::Duplicates);
        ASSERT_TRUE(waitUntil([&] { return stage->request() != nullptr; }));
        ASSERT_EQ(stage->request()->delegate(), nullptr);
        KTCompareProgressWindowController *sheet = stage->progressController();
        ASSERT_TRUE(sheet);
        KTImageView *left = sheet->leftImageView();
        KTImageView *right = sheet->rightImageView();
        stage->compareManagerWillPreloadImages(&compareManager);
        const KTMediaType kinds[] = {KTMediaType::Image, KTMediaType::Image, KTMediaType::Movie,
                                     KTMediaType::Image};
        for (const KTMediaType kind : kinds) {
            auto item = KTImage::imageWithID(1000 + fed);
            item->setMediaType(kind);
            QImage thumbnail(8, 6, QImage::Format_RGB32);
            thumbnail.fill(QColor::fromHsv(fed * 40 % 360, 200, 200));
            ++fed;
            const qint64 leftBefore = left->image().cacheKey();
            const qint64 rightBefore = right->image().cacheKey();
            stage->compareManagerDidPreloadImage(&compareManager, item, thumbnail, 0.5);
            if (kind == KTMediaType::Movie) {
                EXPECT_EQ(left->image().cacheKey(), leftBefore);
                EXPECT_EQ(right->image().cacheKey(), rightBefore);
                continue;
            }
            const bool wentLeft = left->image() == thumbnail;
            const bool wentRight = right->image() == thumbnail;
            ASSERT_NE(wentLeft, wentRight) << "exactly one picture shows it";
            EXPECT_EQ(wentLeft ? rightBefore : leftBefore,
                      (wentLeft ? right : left)->image().cacheKey())
                << "the other picture stays";
            if (nextGoesLeft) {
                EXPECT_EQ(wentLeft, *nextGoesLeft);
            }
            nextGoesLeft = !wentLeft;
        }
        sheet->stopButton()->click();
        ASSERT_TRUE(waitUntil([&] { return comparisonEnded(); }));
    }
}

}  // namespace
