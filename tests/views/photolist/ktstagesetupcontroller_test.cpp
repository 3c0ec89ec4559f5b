#include "views/photolist/ktstagesetupcontroller.h"

#include <cmath>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileSystemModel>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "engine/ktresourcemanager.h"
#include "foundation/ktuttype.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktuserdefaults.h"
#include "support/albumdatafixture.h"
#include "support/testutils.h"
#include "views/dialogs/ktfoundlibrariesdialog.h"
#include "views/ktitemlistsupport.h"
#include "views/ktmaincontroller.h"
#include "views/photolist/ktadditemspanel.h"

namespace {

using testutils::waitUntil;

struct TestMainController : KTMainController {
    explicit TestMainController(const QString &settings) : defaults(settings) {}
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

    QMainWindow mainWindow;
    KTItemContainer container;
    mutable KTUserDefaults defaults;
    QByteArrayList sent;
};

class KTStageSetupControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktlibraries::installLibraryModel();
        // As the launch does with the stored exclusions: here none.
        for (KTUTType *type : KTResourceManager::supportedFileTypes()) type->setAvailable(true);
        main = std::make_unique<TestMainController>(folder.filePath("settings.ini"));
        main->mainWindow.show();
        manager = std::make_unique<KTLibraryManager>(
            QUrl::fromLocalFile(folder.filePath("Library.dhlib")));
        manager->prepareToUse();
        manager->readDataFromDatabase();
        stage = std::make_unique<KTStageSetupController>(main.get(), *manager);
        main->mainWindow.setCentralWidget(stage->view());
    }
    void TearDown() override {
        stage.reset();
        manager->prepareToTerminate();
    }

    QMessageBox *sheet() {
        return qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(&main->mainWindow));
    }
    void answer(const QString &title, bool dontShowAgain = false) {
        QMessageBox *box = sheet();
        ASSERT_TRUE(box);
        if (dontShowAgain) box->checkBox()->setChecked(true);
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == title) {
                button->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }
    QString makeFolder(const QString &name, int photos) {
        const QString path = folder.filePath(name);
        QDir().mkpath(path);
        for (int i = 0; i < photos; ++i) {
            QImage image(40, 30, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            image.save(path + QStringLiteral("/p%1.jpg").arg(i), "JPEG");
        }
        return path;
    }

    QTemporaryDir folder;
    std::unique_ptr<TestMainController> main;
    std::unique_ptr<KTLibraryManager> manager;
    std::unique_ptr<KTStageSetupController> stage;
};

TEST_F(KTStageSetupControllerTest, FilteringLimitsFromTheSettings) {
    struct SizeCase {
        double value;
        qint64 unit;
        quint64 bytes;
    };
    const SizeCase sizes[] = {
        {1.5, 2, 1500000},
        {1.5, 0, 2},
        {1.5, 9, 0},
        {-1, 1, 0},
        {NAN, 1, 0},
        {1e300, 4, 0},
        {2.0004, 1, 2000},
        {1, 4, 1000000000000ull},
        // More bytes than a 64-bit count holds: the largest count, never a wrapped small one.
        {1e9, 4, std::numeric_limits<quint64>::max()}};
    for (const SizeCase &c : sizes) {
        main->defaults.setDouble(kKTMinFileSizeKey, c.value);
        main->defaults.setInteger(kKTMinFileSizeUnitKey, c.unit);
        EXPECT_EQ(stage->minFileSize(), c.bytes) << c.value << " unit " << c.unit;
    }
    const std::pair<double, quint64> sides[] = {
        {0, 0}, {0.3, 912}, {0.5, 2512}, {1.0, 10000}, {-2, 0}};
    for (const auto &[value, side] : sides) {
        main->defaults.setDouble(kKTMinImageSizeKey, value);
        EXPECT_EQ(stage->minImageSize(), side) << value;
    }
    main->defaults.setString(kKTMinImageSizeKey, QStringLiteral("big"));
    EXPECT_EQ(stage->minImageSize(), 0u);
}

// The first URL decides: a folder first imports everything; a file first asks for a folder, and
// "Add Folder" opens the chooser in the file's folder; inside a package that is no library, the
// package alert.
TEST_F(KTStageSetupControllerTest, AcceptanceFollowsTheFirstURL) {
    const QString photos = makeFolder("Photos", 2);
    const QUrl file = QUrl::fromLocalFile(photos + "/p0.jpg");

    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(photos), file}));
    EXPECT_EQ(stage->loadingOperationCount(), 1u);
    ASSERT_TRUE(waitUntil([&] { return !stage->isLoading(); }));
    EXPECT_EQ(manager->allFiles().size(), 2);

    EXPECT_FALSE(stage->importItemsAtURLs({file, QUrl::fromLocalFile(photos)}));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->text(), "You tried to add files. Please add a folder with your photos.");
    answer("Add Folder");
    auto *panel = qobject_cast<KTAddItemsPanel *>(ktcontrols::attachedSheet(&main->mainWindow));
    ASSERT_TRUE(panel);
    const QModelIndex current = panel->treeViewForTesting()->currentIndex();
    EXPECT_EQ(current.data(QFileSystemModel::FilePathRole).toString(), photos);
    panel->alternateButtonClick();
    EXPECT_FALSE(stage->isLoading());

    const QString library = folder.filePath("Trip.photolibrary");
    ASSERT_TRUE(
        albumdatafixture::writeLibrary(library, albumdatafixture::syntheticLibrary(library, 1)));
    QDir().mkpath(library + "/Masters");
    EXPECT_FALSE(stage->importItemsAtURLs({QUrl::fromLocalFile(library + "/Masters")}));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->text(),
              "You tried to add photos from packages. Changing package content "
              "may corrupt its structure.");
    answer("OK");
    EXPECT_FALSE(stage->isLoading());
}

// The chooser offers folders, libraries and catalogs; nothing inside a package, no package that
// is no library, no ".lrcat" that is no catalog.
TEST_F(KTStageSetupControllerTest, ChooserChoosesFoldersLibrariesAndCatalogsOnly) {
    const QString photos = makeFolder("Photos", 1);
    const QString library = folder.filePath("Trip.photolibrary");
    ASSERT_TRUE(
        albumdatafixture::writeLibrary(library, albumdatafixture::syntheticLibrary(library, 1)));
    QDir().mkpath(library + "/Masters");
    QDir().mkpath(folder.filePath("Previews.lrdata"));
    QFile fake(folder.filePath("notes.lrcat"));
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("not a catalog");
    fake.close();
    const std::pair<QString, bool> cases[] = {
        {photos, true},
        {library, true},
        {library + "/Masters", false},
        {folder.filePath("Previews.lrdata"), false},
        {folder.filePath("notes.lrcat"), false},
        {photos + "/p0.jpg", false},
        {folder.filePath("missing"), false},
    };
    for (const auto &[path, choosable] : cases)
        EXPECT_EQ(KTAddItemsPanel::isChoosableURL(QUrl::fromLocalFile(path)), choosable)
            << path.toStdString();
}

// The skipped files are told once per import; "Don't show again" silences it, and "Show
// Preferences" asks for the filtering preferences.
TEST_F(KTStageSetupControllerTest, SkippedFilesAreToldOnce) {
    const QString photos = makeFolder("Photos", 3);
    main->defaults.setDouble(kKTMinFileSizeKey, 1000);
    main->defaults.setInteger(kKTMinFileSizeUnitKey, 2);
    main->defaults.setBool(kKTShowMessageForSkippedPhotosKey, true);
    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(photos)}));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->text(), "3 photos were skipped due to the settings in the Preferences.");
    answer("Show Preferences", true);
    EXPECT_EQ(main->sent, QByteArrayList{"showPreferencesWithFiltering:"});
    EXPECT_FALSE(main->defaults.boolForKey(kKTShowMessageForSkippedPhotosKey));

    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(photos)}));
    ASSERT_TRUE(waitUntil([&] { return !stage->isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet());
}

// A folder that brings nothing in is told; the Filtering settings are named as the reason only
// when they leave something out (a size limit, a file type turned off).
TEST_F(KTStageSetupControllerTest, AFolderThatHoldsNothingNamesTheFilteringOnlyWhenItIsSet) {
    const QString empty = makeFolder("Empty", 0);
    const QString plain =
        "Nothing in it or in its folders is a photo or video. Please add a folder with your "
        "photos.";
    const QString filtered =
        "Nothing in it or in its folders is a photo or video that the Filtering settings in the "
        "Preferences let in. Please add a folder with your photos.";
    KTUTType *jpeg = KTResourceManager::supportedFileTypes().value(0);
    ASSERT_TRUE(jpeg);
    const auto restore = qScopeGuard([&] { jpeg->setAvailable(true); });
    struct Case {
        const char *name;
        double minFileSize;
        bool typeOff;
        QString informative;
    };
    const Case cases[] = {
        {"no filter", 0, false, plain},
        {"a minimum file size", 10, false, filtered},
        {"a file type turned off", 0, true, filtered},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        main->defaults.setDouble(kKTMinFileSizeKey, c.minFileSize);
        main->defaults.setInteger(kKTMinFileSizeUnitKey, 1);
        jpeg->setAvailable(!c.typeOff);
        KTStageSetupController::OpenedURL opened;
        opened.url = QUrl::fromLocalFile(empty);
        opened.verdict = KTStageSetupController::OpenedURL::Verdict::HoldsNothing;
        EXPECT_FALSE(stage->importOpenedURLs({opened}));
        ASSERT_TRUE(sheet());
        EXPECT_EQ(sheet()->text(),
                  QStringLiteral("\u201c%1\u201d holds no photos or videos to add.").arg(empty));
        EXPECT_EQ(sheet()->informativeText(), c.informative);
        answer("OK");
    }
}

// A photo whose name is not UTF-8 cannot be added, and the user is told how many were left out,
// why, and which: every time, as nothing else shows them. The other photos are added.
TEST_F(KTStageSetupControllerTest, NamesThatAreNotUTF8AreToldAfterTheImport) {
    const QString photos = makeFolder("Photos", 2);
    QFile photo(photos + "/p0.jpg");
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    const QByteArray bytes = photo.readAll();
    const QByteArray latin1Path = QFile::encodeName(photos) + "/caf\xe9.jpg";
    const int fd = ::open(latin1Path.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    ::close(fd);
    // QTemporaryDir removes by QString names, which can't name this one.
    const auto removeLatin1 = qScopeGuard([&] { ::unlink(latin1Path.constData()); });

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(photos)}));
        ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
        EXPECT_EQ(sheet()->text(), "1 item was left out because its name is not valid UTF-8.");
        EXPECT_EQ(sheet()->informativeText(),
                  "Dupehound reads only file and folder names in UTF-8. Rename it, for example "
                  "with convmv, and add it again:\n" +
                      photos + "/caf\\xE9.jpg");
        EXPECT_TRUE(sheet()->checkBox()->isHidden()) << "the user can't silence it";
        answer("OK");
        ASSERT_TRUE(waitUntil([&] { return !stage->isLoading(); }));
        EXPECT_EQ(manager->allFiles().size(), 2);
    }

    // Two of them are spoken of as such.
    const QByteArray secondPath = QFile::encodeName(photos) + "/\xe9t\xe9.jpg";
    const int second = ::open(secondPath.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(second, 0);
    ::close(second);
    const auto removeSecond = qScopeGuard([&] { ::unlink(secondPath.constData()); });
    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(photos)}));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->text(), "2 items were left out because their names are not valid UTF-8.");
    EXPECT_TRUE(sheet()->informativeText().startsWith(
        "Dupehound reads only file and folder names in UTF-8. Rename these, for example with "
        "convmv, and add them again:\n"))
        << sheet()->informativeText().toStdString();
    answer("OK");
    ASSERT_TRUE(waitUntil([&] { return !stage->isLoading(); }));

    // Such a folder dropped or pasted itself reaches the stage as a URL whose path has U+FFFD in
    // place of its stray bytes, which names nothing: it is told as what it is, not as a plain
    // file, and named by the bytes the URL kept, as the import names it above.
    const QByteArray latin1Folder = QFile::encodeName(folder.path()) + "/Vacances \xe9t\xe9";
    ASSERT_EQ(::mkdir(latin1Folder.constData(), 0755), 0);
    const auto removeLatin1Folder = qScopeGuard([&] { ::rmdir(latin1Folder.constData()); });
    const QUrl dropped =
        QUrl::fromEncoded(QUrl::fromLocalFile(folder.path()).toEncoded() + "/Vacances%20%E9t%E9");
    EXPECT_FALSE(stage->importItemsAtURLs({dropped}));
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->text(), "1 item was left out because its name is not valid UTF-8.");
    EXPECT_TRUE(sheet()->informativeText().endsWith("\n" + folder.path() + "/Vacances \\xE9t\\xE9"))
        << sheet()->informativeText().toStdString();
    answer("OK");
    EXPECT_FALSE(stage->isLoading());
}

// A library item whose original is a folder is not added, and the message says so, not that the
// Preferences filtered it; the photo beside it is added.
TEST_F(KTStageSetupControllerTest, LibraryItemsWhoseOriginalIsAFolderAreToldApart) {
    const QString photos = makeFolder("Family.photolibrary/Masters", 1);
    const QString libraryPath = folder.filePath("Family.photolibrary");
    const auto library = manager->createLibraryWithURL(QUrl::fromLocalFile(libraryPath));
    ASSERT_NE(library, nullptr);
    manager->addLibraries({library}, true);
    main->defaults.setBool(kKTShowMessageForSkippedPhotosKey, true);
    std::vector<std::shared_ptr<KTLibraryItem>> items;
    for (const QString &master : {photos + "/p0.jpg", photos, folder.filePath("Event")}) {
        auto item = KTLibraryItem::itemWithLibrary(library.get());
        item->setMasterPath(master);
        item->setVersionID(qint64(items.size()) + 1);
        items.push_back(item);
    }
    ASSERT_TRUE(QDir().mkpath(folder.filePath("Event")));

    ASSERT_TRUE(stage->addLibraryItems(items));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->text(),
              "2 items were not added because their originals are folders, not photo or video "
              "files.");
    answer("OK");
    ASSERT_TRUE(waitUntil([&] { return !stage->isLoading(); }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet());
    ASSERT_EQ(manager->allFiles().size(), 1);
    EXPECT_EQ(manager->allFiles().first()->filePath(), photos + "/p0.jpg");

    // One alone.
    ASSERT_TRUE(stage->addLibraryItems({items.at(1)}));
    ASSERT_TRUE(waitUntil([&] { return sheet() != nullptr; }));
    EXPECT_EQ(sheet()->text(),
              "1 item was not added because its original is a folder, not a photo or video file.");
    answer("OK");
}

// Missing files found at the restore are asked about once; "Keep and Mark" marks them.
TEST_F(KTStageSetupControllerTest, MissingItemsAreAskedAboutOnce) {
    const QString photos = makeFolder("Photos", 2);
    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(photos)}));
    ASSERT_TRUE(waitUntil([&] { return !stage->isLoading(); }));
    KTImageList files = manager->allFiles();
    ASSERT_EQ(files.size(), 2);
    main->container.addItems(files);
    QFile::remove(files.at(0)->filePath());
    files.at(0)->reloadFileIsMissing();

    stage->controllerDidRestoreItems(files);
    ASSERT_TRUE(sheet());
    EXPECT_EQ(sheet()->text(),
              "One photo could not be located. Do you want to remove this photo "
              "from Photo List?");
    answer("Keep and Mark");
    EXPECT_TRUE(files.at(0)->isMarked());
    EXPECT_FALSE(files.at(1)->isMarked());
    EXPECT_TRUE(stage->foundMissingItems().isEmpty());
}

// The launch restore sorts on a worker with the stage's sorter and hands the items over in
// slices; the Photo List ends in the order of the settings at the hand-over however the items
// came: sorted by those settings, sorted by settings changed since, or not sorted at all.
TEST_F(KTStageSetupControllerTest, RestoredItemsEndInTheOrderOfTheSortSettings) {
    struct Case {
        const char *name;
        bool sortedOnTheWorker;
        int directionAtHandOver;
        QStringList expected;
    };
    const QStringList descending = {"p5.jpg", "p4.jpg", "p3.jpg", "p2.jpg", "p1.jpg"};
    const QStringList ascending = {"p1.jpg", "p2.jpg", "p3.jpg", "p4.jpg", "p5.jpg"};
    const Case cases[] = {
        {"sorted on the worker", true, ktitemlist::kSortDescending, descending},
        {"settings changed since", true, ktitemlist::kSortAscending, ascending},
        {"handed over unsorted", false, ktitemlist::kSortDescending, descending},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        main->container.removeAllItems();
        main->defaults.setInteger(kKTSetupSortKindKey, ktitemlist::SortByTitle);
        main->defaults.setInteger(kKTSetupSortDirectionKey, ktitemlist::kSortDescending);
        KTImageList files;
        for (int id : {3, 1, 4, 5, 2}) {
            auto file = KTImage::imageWithID(id);
            file->setFileName(QStringLiteral("p%1.jpg").arg(id));
            files.append(file);
        }
        const auto sorter = stage->restoredItemsSorter();
        const KTImageList sorted = sorter(files);
        if (c.sortedOnTheWorker) files = sorted;
        main->defaults.setInteger(kKTSetupSortDirectionKey, c.directionAtHandOver);
        for (qsizetype start = 0; start < files.size(); start += 2)
            main->container.addItems(files.mid(start, 2));

        stage->controllerDidRestoreItems(files);
        QStringList names;
        for (const auto &item : main->container.items()) names << item->fileName();
        EXPECT_EQ(names, c.expected);
    }
}

// A library found by an import is offered in the found-libraries sheet; Add without importing
// its photos adds it to the catalog and asks for the Media Browser; the choice is stored. Cancel
// adds and stores nothing.
TEST_F(KTStageSetupControllerTest, FoundLibrariesAreOfferedOnce) {
    const QString photos = makeFolder("Photos", 1);
    const QString library = photos + "/Trip.photolibrary";
    ASSERT_TRUE(
        albumdatafixture::writeLibrary(library, albumdatafixture::syntheticLibrary(library, 1)));
    main->defaults.setBool(kKTFoundLibrariesShouldImportItemsKey, true);

    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(photos)}));
    auto dialogUp = [&] {
        return qobject_cast<KTFoundLibrariesDialog *>(ktcontrols::attachedSheet(&main->mainWindow));
    };
    ASSERT_TRUE(waitUntil([&] { return dialogUp() != nullptr; }));
    dialogUp()->alternateButtonClick();
    EXPECT_TRUE(manager->allLibraries().isEmpty());
    EXPECT_TRUE(main->sent.isEmpty());
    EXPECT_TRUE(main->defaults.boolForKey(kKTFoundLibrariesShouldImportItemsKey));

    ASSERT_TRUE(stage->importItemsAtURLs({QUrl::fromLocalFile(photos)}));
    ASSERT_TRUE(waitUntil([&] { return dialogUp() != nullptr; }));
    KTFoundLibrariesDialog *dialog = dialogUp();
    ASSERT_EQ(dialog->allLibraries().size(), 1);
    dialog->setShouldImportItems(false);
    dialog->defaultButtonClick();
    ASSERT_EQ(manager->allLibraries().size(), 1);
    EXPECT_EQ(main->sent, QByteArrayList{"showMediaPalette:"});
    EXPECT_FALSE(main->defaults.boolForKey(kKTFoundLibrariesShouldImportItemsKey));
}

}  // namespace
