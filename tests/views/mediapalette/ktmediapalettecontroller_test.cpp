// The media palette: adding and reading libraries, the outline and the filtered browser, the
// imported ticks, keeping in step with moves and trashes, and the item commands and menus.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowsermimedata.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktbrowserview.h"
#include "controls/ktmenutag.h"
#include "controls/ktsettingskeys.h"
#include "controls/ktsheetrecord.h"
#include "fileops/ktfilemanager.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktnotificationcenter.h"
#include "platform/ktuserdefaults.h"
#include "platform/ktworkspace.h"
#include "support/albumdatafixture.h"
#include "support/ktfileopsfakes.h"
#include "support/ktplatformfakes.h"
#include "support/testutils.h"
#include "views/dialogs/ktbatchrenamedialogcontroller.h"
#include "views/ktmaincontroller.h"
#include "views/mediapalette/ktaddlibrarypanel.h"
#include "views/mediapalette/ktlibraryoutlinemodel.h"
#include "views/mediapalette/ktmediapalettecontroller.h"
#include "views/mediapalette/ktmediapalettedelegate.h"

namespace {

using testutils::waitUntil;

// A main controller for tests, kept whole in one temporary folder. Settings, library manager and
// file manager are real objects, while revealing and opening are only written down, so a test can
// check what was asked without starting another application.
struct PaletteMainController : KTMainController {
    // Settings and library lie in the folder the fixture hands in, so no test sees another's
    // stored zoom, frame or libraries.
    PaletteMainController(const QString &folder)
        : defaults(folder + QStringLiteral("/settings.ini")),
          manager(QUrl::fromLocalFile(folder + QStringLiteral("/Library.dhlib"))) {
        // The two settings of the palette, as the application registers them.
        defaults.registerDefaults(
            {{kKTMediaBrowserZoomKey, 0.3}, {kKTShowMediaBrowserOnLaunchKey, true}});
        // The manager is prepared and read here, before the fixture builds the palette, so the
        // palette's constructor meets a manager that already has its data.
        manager.prepareToUse();
        manager.readDataFromDatabase();
    }
    // The counterpart of prepareToUse(). The body of a destructor runs before the members are
    // destroyed, so the manager is still whole here. The palette has to be gone by then, which
    // TearDown sees to.
    ~PaletteMainController() override { manager.prepareToTerminate(); }
    // The base class declares these accessors const but hands out objects that can be changed. The
    // casts are well defined because the fixture creates the controller as a non-const object.
    QWidget *window() const override { return const_cast<QMainWindow *>(&mainWindow); }
    KTItemContainer *itemsContainer() const override {
        return const_cast<KTItemContainer *>(&container);
    }
    // No comparison takes place in these tests, so callers get a null pointer.
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override { return const_cast<KTUserDefaults &>(defaults); }
    KTLibraryManager &libraryManager() const override {
        return const_cast<KTLibraryManager &>(manager);
    }
    KTFileManager &fileManager() const override { return const_cast<KTFileManager &>(files); }
    // Each call becomes one entry, however many paths it carries, so a test can tell one reveal of
    // two files from two reveals of one.
    void revealPaths(const QStringList &paths) override { revealed.append(paths); }
    void openURLs(const QList<QUrl> &urls, const QString &identifier) override {
        opened.append({urls, identifier});
    }

    mutable KTUserDefaults defaults;
    KTLibraryManager manager;
    KTCountingSleepInhibitor inhibitor;
    // Holds a pointer to the inhibitor, so it must stay declared after it: members are built in
    // this order and destroyed in reverse.
    KTFileManager files{&inhibitor};
    QMainWindow mainWindow;
    KTItemContainer container;
    QList<QStringList> revealed;
    QList<QPair<QList<QUrl>, QString>> opened;
};

// Keeps each handover as an entry of its own, in call order, and reports success. The fixture sets
// it on the palette it builds in SetUp; a palette that a test builds for itself has no delegate
// unless the test sets one.
struct RecordingDelegate : KTMediaPaletteDelegate {
    bool mediaPaletteAddLibraryItems(
        KTMediaPaletteController &,
        const std::vector<std::shared_ptr<KTLibraryItem>> &items) override {
        // The copied shared pointers keep the items alive after the palette has changed its list.
        handed.push_back(items);
        return true;
    }
    std::vector<std::vector<std::shared_ptr<KTLibraryItem>>> handed;
};

// Keeps the order of the items, so comparing the result checks order as well as content.
QStringList titlesOf(const std::vector<std::shared_ptr<KTLibraryItem>> &items) {
    QStringList titles;
    for (const auto &item : items) titles.append(item->browserItemTitle());
    return titles;
}

// An iPhoto library of photos titled `titles`, all in one album "Trip" after the first; the
// masters of those in `present` are written, the others stay missing.
QString writeLibrary(const QString &path, const QStringList &titles, const QList<int> &present) {
    albumdatafixture::Library library;
    library.archivePath = path;
    albumdatafixture::Album album;
    album.albumID = 1;
    album.guid = QStringLiteral("album-trip");
    album.name = QStringLiteral("Trip");
    for (int i = 0; i < titles.size(); ++i) {
        albumdatafixture::Image image;
        // Keys count from 1 while guids and file names count from 0: the first title has key "1",
        // guid "image-0" and master Originals/0.jpg.
        image.key = QString::number(i + 1);
        image.guid = QStringLiteral("image-%1").arg(i);
        image.caption = titles[i];
        image.originalPath = QStringLiteral("%1/Originals/%2.jpg").arg(path).arg(i);
        // The path is recorded for missing masters too; only the file itself is left out.
        image.imagePath = image.originalPath;
        // Each photo is dated a minute after the one before, so the order by date is the order of
        // the titles.
        image.date = 300000000.0 + i * 60.0;
        library.images.append(image);
        // The first photo stays outside the album, so library and album show different lists: of
        // four titles the album has the last three.
        if (i > 0) album.keys.append(image.key);
        if (present.contains(i)) {
            QDir().mkpath(path + QStringLiteral("/Originals"));
            QImage picture(32, 24, QImage::Format_RGB32);
            // A hue of its own for each of the first photos; the remainder keeps it below 360, so
            // index 8 gives 400 % 360 = 40.
            picture.fill(QColor::fromHsv(i * 50 % 360, 200, 200));
            picture.save(image.originalPath, "JPEG");
        }
    }
    library.albums.append(album);
    // An empty string reports that the album data could not be written.
    return albumdatafixture::writeLibrary(path, library) ? path : QString();
}

// The caller owns the result, which has no parent; the tests put it into a unique_ptr.
QMimeData *fileURLs(const QStringList &paths) {
    auto *data = new QMimeData;
    QList<QUrl> urls;
    for (const QString &path : paths) urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

// The album titled `title` anywhere below `node`.
std::shared_ptr<KTLibraryAlbum> albumTitled(const KTLibraryNode &node, const QString &title) {
    // Searches depth first: an album is compared before the albums inside it, and those before its
    // next sibling. With a title used twice the first in that order is returned, and null if there
    // is none.
    for (qint64 i = 0; i < node.numberOfAlbums(); ++i) {
        const auto album = node.albumAtIndex(i);
        if (album->title() == title) return album;
        if (auto nested = albumTitled(*album, title)) return nested;
    }
    return nullptr;
}

// Calls the palette's drop handler directly, without a real drag, and returns whether the drop was
// accepted. Reading goes on after the return, so callers wait for isReading() to become false.
bool drop(KTMediaPaletteController &palette, const QStringList &paths) {
    // Must outlive the event, which only points to the data and does not own it.
    std::unique_ptr<QMimeData> data(fileURLs(paths));
    QDropEvent event(QPointF(10, 10), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    return palette.overlayViewPerformDragOperation(*palette.overlayDroppableView(), event);
}

// Clicks the button titled `title` of the next application-modal message box, keeping its text.
class ModalAnswerer {
public:
    // Must exist before the step that raises the box: a modal box runs an event loop of its own
    // and holds up the test code until it is answered. The timer still fires inside that loop and
    // does the answering.
    explicit ModalAnswerer(const QString &title) {
        QObject::connect(&m_timer, &QTimer::timeout, [this, title] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // No modal widget, or one of another kind, means waiting for the next tick.
            if (!box) return;
            // Noted before the button is looked for, so a box without the wanted button is noted
            // again at each tick. One entry in the list therefore means one box that was answered
            // at first sight.
            texts.append(box->text());
            informativeTexts.append(box->informativeText());
            for (QAbstractButton *button : box->buttons()) {
                // The whole text has to match, so a button with a mnemonic ampersand in its text
                // would not be found.
                if (button->text() == title) {
                    button->click();
                    // Leaves at once, as the click can close the box whose buttons are being
                    // walked.
                    return;
                }
            }
        });
        m_timer.start(10);
    }
    QStringList texts;
    QStringList informativeTexts;

private:
    // The connection ends with its sender. Declared last, the timer is destroyed first, so no tick
    // can reach text lists that are already gone.
    QTimer m_timer;
};

// Gives each test a fresh folder, main controller and shown palette with no libraries. Tests
// usually add one through addLibrary() or addStandardLibrary() and then look at the browser, the
// outline or the recorded calls.
class KTMediaPaletteTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed ahead of the controller, whose constructor already reads the library database.
        ktlibraries::installLibraryModel();
        main = std::make_unique<PaletteMainController>(folder.path());
        palette = std::make_unique<KTMediaPaletteController>(main.get());
        palette->setDelegate(&delegate);
        main->mainWindow.resize(800, 600);
        // The main window is shown before the palette because the palette's first position depends
        // on where that window is.
        main->mainWindow.show();
        palette->showPalette();
    }
    void TearDown() override {
        // The palette was given a plain pointer to the main controller, so it has to go first.
        palette.reset();
        main.reset();
    }
    // Adds the library at `path` by a drop and waits for its read.
    std::shared_ptr<KTLibrary> addLibrary(const QString &path) {
        // A refused drop gives null, as does a read that does not end in time or a library that is
        // not listed under exactly this path.
        if (!drop(*palette, {path})) return nullptr;
        if (!waitUntil([&] { return !palette->isReading(); })) return nullptr;
        for (const auto &library : main->manager.allLibraries()) {
            if (library->libraryPath() == path)
                return std::dynamic_pointer_cast<KTLibrary>(library);
        }
        return nullptr;
    }
    std::shared_ptr<KTLibrary> addStandardLibrary() {
        // Four photos, of which "Dunes" has no master. "crab" in lower case serves the tests of
        // the filter, and all but "Abbey" are in the album "Trip".
        return addLibrary(writeLibrary(folder.filePath("Holiday.photolibrary"),
                                       {"Abbey", "Beach", "crab", "Dunes"}, {0, 1, 2}));
    }
    // Reads the palette's filtered list, not the whole library, so it follows both the chosen node
    // and the filter text.
    QStringList shownTitles() const { return titlesOf(palette->filteredLibraryItems()); }

    // Declared first and so destroyed last, after the objects that keep their files in it.
    QTemporaryDir folder;
    std::unique_ptr<PaletteMainController> main;
    std::unique_ptr<KTMediaPaletteController> palette;
    RecordingDelegate delegate;
};

// Follows the palette from its empty state to one library, then drops the same path again. The
// buttons are checked on both sides of the change, so a state that never moves would be noticed.
TEST_F(KTMediaPaletteTest, DroppedLibraryIsAddedSelectedAndExpandedOnce) {
    // With no libraries only the invitation shows.
    EXPECT_TRUE(palette->overlayDroppableView()->isSolid());
    EXPECT_FALSE(palette->librarySplitView()->isVisible());
    EXPECT_EQ(palette->itemsLabel()->text(), "No items displayed");
    EXPECT_FALSE(palette->removeLibraryButton()->isEnabled());
    EXPECT_FALSE(palette->reloadLibraryButton()->isEnabled());

    const auto library = addStandardLibrary();
    ASSERT_TRUE(library);
    EXPECT_FALSE(palette->overlayDroppableView()->isSolid());
    EXPECT_TRUE(palette->librarySplitView()->isVisible());
    EXPECT_EQ(palette->selectedLibraryNode(), library);
    const QModelIndex row = palette->libraryOutlineModel()->indexOfNode(library.get());
    EXPECT_TRUE(palette->libraryOutlineView()->isExpanded(row));
    // The children of a library's row are its albums, one row for each.
    EXPECT_EQ(palette->libraryOutlineModel()->rowCount(row), library->numberOfAlbums());
    // The library node lists its photos at all depths, including "Abbey", which is in no album.
    EXPECT_EQ(shownTitles(), QStringList({"Abbey", "Beach", "crab", "Dunes"}));
    EXPECT_EQ(palette->itemsLabel()->text(), "4 items displayed");
    EXPECT_TRUE(palette->removeLibraryButton()->isEnabled());
    EXPECT_TRUE(palette->exportItemsButton()->isEnabled());

    // A known path again changes nothing.
    EXPECT_FALSE(drop(*palette, {library->libraryPath()}));
    EXPECT_EQ(main->manager.numberOfLibraries(), 1);
}

// One library named twice in one drop, once through a link to its folder: one library row,
// spelled as named first; two would list each of its photos twice.
TEST_F(KTMediaPaletteTest, OneLibraryDroppedUnderTwoSpellingsIsAddedOnceAsFirstNamed) {
    const QString library =
        writeLibrary(folder.filePath("Disk/Holiday.photolibrary"), {"Abbey"}, {});
    // The link stands for the parent folder, so the two paths differ in the middle and end alike;
    // comparing the strings alone would take them for two libraries.
    ASSERT_TRUE(QFile::link(folder.filePath("Disk"), folder.filePath("Link")));
    const QString linked = folder.filePath("Link/Holiday.photolibrary");
    // Both orders are tried, so a palette that always kept the real path, or always the linked
    // one, would fail in one of the rounds.
    for (const QStringList &paths : {QStringList{library, linked}, QStringList{linked, library}}) {
        SCOPED_TRACE(paths.first().toStdString());
        // Empties the list, since the second round would otherwise find the library known from the
        // first.
        for (const auto &known : main->manager.allLibraries())
            main->manager.removeLibraries({known});
        ASSERT_TRUE(drop(*palette, paths));
        ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
        ASSERT_EQ(main->manager.numberOfLibraries(), 1);
        EXPECT_EQ(main->manager.allLibraries().first()->libraryPath(), paths.first());
    }
}

// One plain file is enough to refuse the whole drop, the library beside it included, wherever the
// file stands in the list.
TEST_F(KTMediaPaletteTest, PlainFileAloneOrBesideALibraryIsRefused) {
    const QString library = writeLibrary(folder.filePath("Other.photolibrary"), {"Abbey"}, {});
    QFile plain(folder.filePath("note.jpg"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("x");
    // Closing writes out the buffered byte, so the file has its content before it is dropped.
    plain.close();
    const QList<QStringList> drops{
        {plain.fileName()}, {library, plain.fileName()}, {plain.fileName(), library}};
    for (const QStringList &paths : drops) {
        SCOPED_TRACE(paths.join(", ").toStdString());
        std::unique_ptr<QMimeData> data(fileURLs(paths));
        // The answer given while the drag hovers and the drop itself must agree; both are asked
        // for the same paths.
        EXPECT_EQ(KTMediaPaletteController::dragOperationForData(data.get()), Qt::IgnoreAction);
        EXPECT_FALSE(drop(*palette, paths));
    }
    EXPECT_EQ(main->manager.numberOfLibraries(), 0);
    // The counter-check: without the plain file the same library is welcome, so the file was the
    // reason for the refusals.
    std::unique_ptr<QMimeData> alone(fileURLs({library}));
    EXPECT_EQ(KTMediaPaletteController::dragOperationForData(alone.get()), Qt::CopyAction);
}

// "Add Library…" opens the library chooser on the palette; the libraries chosen there are added
// and read, a plain folder chosen beside them is not.
TEST_F(KTMediaPaletteTest, AddLibraryChoosesLibrariesOnly) {
    const QString library = writeLibrary(folder.filePath("Other.photolibrary"), {"Abbey"}, {});
    ASSERT_TRUE(QDir(folder.path()).mkpath("Plain"));
    palette->addLibrary();
    // The chooser is a sheet, so addLibrary() returns while it is still open and the test can work
    // in it.
    auto *panel = qobject_cast<KTAddLibraryPanel *>(ktcontrols::attachedSheet(palette->window()));
    ASSERT_TRUE(panel);
    // The folder alone leaves "Add" disabled. Adding the library to the selection enables it,
    // though the folder is still selected.
    panel->selectPathsForTesting({folder.filePath("Plain")});
    EXPECT_FALSE(panel->addButtonForTesting()->isEnabled());
    panel->selectPathsForTesting({folder.filePath("Plain"), library});
    ASSERT_TRUE(panel->addButtonForTesting()->isEnabled());
    panel->addButtonForTesting()->click();
    // Waits for the library to be listed before asking about reading: isReading() is also false
    // while no read has begun, so asking it alone could succeed too early.
    ASSERT_TRUE(waitUntil([&] { return main->manager.numberOfLibraries() == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
    EXPECT_EQ(main->manager.allLibraries().first()->libraryPath(), library);
    EXPECT_EQ(shownTitles(), QStringList{"Abbey"});
}

// A failed read must not hold up the queue: the broken library is dropped first, and the good one
// behind it still has to be read.
TEST_F(KTMediaPaletteTest, UnreadableLibraryIsNamedAndTheNextOneIsRead) {
    const QString broken = folder.filePath("Broken.photolibrary");
    QDir().mkpath(broken);
    QFile data(broken + QStringLiteral("/AlbumData.xml"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    // The property list breaks off inside a key, so it cannot be parsed.
    data.write("<plist><dict><key>Archive");
    data.close();
    const QString good = writeLibrary(folder.filePath("Good.photolibrary"), {"Abbey"}, {});
    ModalAnswerer answerer(QStringLiteral("OK"));
    ASSERT_TRUE(drop(*palette, {broken, good}));
    ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
    // Two libraries were dropped and one alert came, so the good one raised none.
    ASSERT_EQ(answerer.texts.size(), 1);
    EXPECT_TRUE(answerer.texts.first().contains(QStringLiteral("\u201CBroken\u201D")))
        << answerer.texts.first().toStdString();
    // The last one added is selected, and it was read.
    EXPECT_EQ(shownTitles(), QStringList({"Abbey"}));
}

// A library is unreadable while its application holds it: the alert names both, spelled right.
TEST_F(KTMediaPaletteTest, UnreadableLibraryNamesTheRunningApplication) {
    auto workspace = std::make_shared<KTFakeWorkspace>();
    // iPhoto stands second here, so its name in the alert comes from the order in which the
    // palette asks, not from the order of this list. The fake is given identifiers only, and these
    // appear in the text.
    workspace->running = {QStringLiteral("com.adobe.Lightroom5"),
                          QStringLiteral("com.apple.iPhoto")};
    ktplatform::setWorkspace(workspace);
    const QString broken = folder.filePath("Broken.photolibrary");
    QDir().mkpath(broken);
    QFile data(broken + QStringLiteral("/AlbumData.xml"));
    ASSERT_TRUE(data.open(QIODevice::WriteOnly));
    data.write("not a property list");
    data.close();
    ModalAnswerer answerer(QStringLiteral("OK"));
    ASSERT_TRUE(drop(*palette, {broken}));
    ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
    // Put back before the texts are checked, because a failing ASSERT leaves the test at once and
    // the fake would then remain for the tests after it.
    ktplatform::setWorkspace(nullptr);
    ASSERT_EQ(answerer.texts.size(), 1);
    // iPhoto is asked first.
    EXPECT_EQ(answerer.texts.first(),
              "\u201CBroken\u201D could not be read because com.apple.iPhoto is running.");
    EXPECT_EQ(answerer.informativeTexts.first(), "Please close com.apple.iPhoto and try again.");
}

TEST_F(KTMediaPaletteTest, OpenAndRevealActOnTheMasters) {
    const auto library = addStandardLibrary();
    ASSERT_TRUE(library);
    // Picks "Abbey" and "crab", both of which have masters: 0.jpg and 2.jpg.
    palette->imageBrowser()->setSelectionIndexes(KTIndexRangeSet({0, 2}), false);
    const QStringList masters = palette->selectedPaths();
    ASSERT_EQ(masters.size(), 2);
    EXPECT_TRUE(masters.first().endsWith("/Originals/0.jpg"));
    palette->performCommand("revealInFinder:", nullptr);
    QAction viewer;
    // The menu action carries the application's identifier as its data; the command takes it from
    // there and passes it on with the files.
    viewer.setData(QStringLiteral("org.gnome.Loupe.desktop"));
    palette->performCommand("openWith:", &viewer);
    palette->performCommand("openWithFinder:", nullptr);
    ASSERT_EQ(main->revealed.size(), 1);
    EXPECT_EQ(main->revealed.first(), masters);
    // Two entries for two commands: each passes both files in one call. The second command has no
    // action to name an application, so its identifier is empty.
    ASSERT_EQ(main->opened.size(), 2);
    EXPECT_EQ(main->opened[0].first,
              QList<QUrl>({QUrl::fromLocalFile(masters[0]), QUrl::fromLocalFile(masters[1])}));
    EXPECT_EQ(main->opened[0].second, "org.gnome.Loupe.desktop");
    EXPECT_TRUE(main->opened[1].second.isEmpty());
    // The library's own commands act on the row the outline's menu was opened on.
    ASSERT_TRUE(palette->prepareLibraryOutlineContextMenu(
        palette->libraryOutlineModel()->indexOfNode(library.get())));
    // Needs the prepare call before it, which tells the palette the row that the command is about.
    palette->performCommand("revealLibraryInFinder:", nullptr);
    EXPECT_EQ(main->revealed.last(), QStringList({library->libraryPath()}));
}

TEST_F(KTMediaPaletteTest, TypingNarrowsCaseInsensitivelyAndTheCountLineFollows) {
    ASSERT_TRUE(addStandardLibrary());
    // Typed into the field rather than set, so the way from the key press to the filter is tested
    // too. "ab" is found at the start of "Abbey" and at the end of "crab".
    QTest::keyClicks(palette->filterSearchField(), QStringLiteral("ab"));
    EXPECT_EQ(shownTitles(), QStringList({"Abbey", "crab"}));
    EXPECT_EQ(palette->itemsLabel()->text(), "2 items displayed");
    // Indexes count in the filtered list: 1 is "crab" here, though it is third in the library.
    palette->imageBrowser()->setSelectionIndexes(KTIndexRangeSet({1}), false);
    EXPECT_EQ(palette->itemsLabel()->text(), "1 selected - 2 items displayed");
    // The same text in other case keeps the browser and its selection as they are.
    const auto first = palette->imageBrowser()->itemAtIndex(0);
    palette->setFilterString(QStringLiteral("AB"));
    // Compares the item itself, not its title: a rebuilt browser would have a new item with an
    // equal title.
    EXPECT_EQ(palette->imageBrowser()->itemAtIndex(0), first);
    EXPECT_EQ(palette->imageBrowser()->selectionCount(), 1);
    // No title contains an x, so the list becomes empty whatever case the text before it has.
    QTest::keyClick(palette->filterSearchField(), Qt::Key_X);
    EXPECT_TRUE(shownTitles().isEmpty());
    EXPECT_EQ(palette->itemsLabel()->text(), "No items displayed");
    EXPECT_FALSE(palette->exportItemsButton()->isEnabled());
    // Choosing another node empties the filter.
    const auto library = std::dynamic_pointer_cast<KTLibrary>(palette->selectedLibraryNode());
    // If the filter text survived this change, "Beach" and "Dunes" would be missing from the
    // album's list below.
    palette->selectLibraryNode(albumTitled(*library, QStringLiteral("Trip")).get());
    EXPECT_TRUE(palette->filterSearchField()->text().isEmpty());
    EXPECT_EQ(palette->filterSearchField()->placeholderText(), "search");
    EXPECT_EQ(shownTitles(), QStringList({"Beach", "crab", "Dunes"}));
    EXPECT_EQ(palette->itemsLabel()->text(), "3 items displayed");
}

TEST_F(KTMediaPaletteTest, ImportedTicksAppearAndClearAlsoWhenTheListIsCleared) {
    ASSERT_TRUE(addStandardLibrary());
    // Collects the titles of the ticked items from the browser as it is now, so it can be called
    // again after each change.
    auto imported = [&] {
        QStringList titles;
        KTBrowserView *browser = palette->imageBrowser();
        for (qint64 i = 0; i < browser->numberOfItems(); ++i) {
            // Asks the palette to bring the item up to date, as the browser does for an item it
            // shows; the test then does not depend on which cells were painted.
            palette->browserViewUpdateItem(browser, *browser->itemAtIndex(i), i, 0);
            if (browser->itemAtIndex(i)->isImported())
                titles.append(browser->itemAtIndex(i)->browserItemTitle());
        }
        return titles;
    };
    // Imports the items at these places of the filtered list and adds their files in one call. The
    // files are returned so that a test can remove one of them again.
    auto importItems = [&](const QList<int> &indexes) {
        KTImageList files;
        for (int index : indexes)
            files.append(main->manager.createFileWithLibraryItem(
                palette->filteredLibraryItems()[size_t(index)]));
        main->manager.addFiles(files);
        return files;
    };
    EXPECT_TRUE(imported().isEmpty());
    const KTImageList files = importItems({0, 2});
    EXPECT_EQ(imported(), QStringList({"Abbey", "crab"}));
    // Removes the file made from "Abbey", the first of the two, so only the tick of "crab" stays.
    main->manager.removeFiles({files.first()});
    EXPECT_EQ(imported(), QStringList({"crab"}));
    // A palette made later finds the imported items in the catalog.
    KTMediaPaletteController later(main.get());
    EXPECT_EQ(later.importedItemUUIDs().size(), 1);
    // Clearing the Photo List tells no files: every tick goes.
    importItems({3});
    // "crab" and "Dunes" are ticked at this point, and both ticks have to go.
    main->manager.removeAllFiles();
    EXPECT_TRUE(imported().isEmpty());
}

TEST_F(KTMediaPaletteTest, MissingMastersAreShownMissing) {
    ASSERT_TRUE(addStandardLibrary());
    KTBrowserView *browser = palette->imageBrowser();
    QStringList missing;
    for (qint64 i = 0; i < browser->numberOfItems(); ++i) {
        // Whether a master is missing is read after this update, for the same reason as with the
        // ticks.
        palette->browserViewUpdateItem(browser, *browser->itemAtIndex(i), i, 0);
        if (browser->itemAtIndex(i)->isBrowserItemMissing())
            missing.append(browser->itemAtIndex(i)->browserItemTitle());
    }
    // Index 3 is the one left out of the masters that addStandardLibrary() writes.
    EXPECT_EQ(missing, QStringList({"Dunes"}));
}

TEST_F(KTMediaPaletteTest, TrashedItemsLeaveAndTheSelectionStaysNearby) {
    const auto library = addStandardLibrary();
    ASSERT_TRUE(library);
    // A second library whose photos carry the same version numbers keeps them.
    const auto other =
        addLibrary(writeLibrary(folder.filePath("Other.photolibrary"), {"Abbey", "Beach"}, {}));
    ASSERT_TRUE(other);
    // Adding the second library selected it, so the first has to be chosen again before its items
    // can be trashed.
    palette->selectLibraryNode(library.get());
    KTBrowserView *browser = palette->imageBrowser();
    // Only posts the notification that the file manager sends after trashing; no file is moved.
    // The index counts in the list as it is at the time of the call, not in the original one.
    auto trash = [&](qint64 index) {
        browser->setSelectionIndexes(KTIndexRangeSet({index}), false);
        KTOperationItemList items{palette->filteredLibraryItems()[size_t(index)]};
        KTNotificationCenter::defaultCenter().post(
            KTNotification(kKTFileManagerDidMoveItemsToTrashNotification, &main->files,
                           {{kKTFileManagerItemsKey, QVariant::fromValue(items)}}));
    };
    // "crab" moves up from 2 to 1, so an unchanged index now selects the next photo.
    trash(1);  // Beach
    EXPECT_EQ(shownTitles(), QStringList({"Abbey", "crab", "Dunes"}));
    EXPECT_EQ(browser->firstSelectionIndex(), 1);
    // Index 2 no longer exists in a list of two, so the selection falls back to 1.
    trash(2);  // Dunes, the last: the new last one is selected
    EXPECT_EQ(shownTitles(), QStringList({"Abbey", "crab"}));
    EXPECT_EQ(browser->firstSelectionIndex(), 1);
    EXPECT_EQ(palette->itemsLabel()->text(), "1 selected - 2 items displayed");
    // "Beach" has the guid "image-1" in both libraries. Matching by guid alone would have left one
    // item here.
    EXPECT_EQ(other->allNestedItems().size(), 2u);
}

TEST_F(KTMediaPaletteTest, ContextMenuShowsTheRevealEntriesOfOneItem) {
    const auto library = addStandardLibrary();
    ASSERT_TRUE(library);
    // Each row sets up a selection and the kind of its items, then names what is expected: whether
    // a menu opens at all, and which of the two reveal entries it shows.
    struct Case {
        const char *name;
        QList<qint64> selection;
        KTMediaSource source;
        bool album;
        bool otherMediaType;
        bool menu, iPhoto, aperture;
    } cases[] = {
        {"one iPhoto item", {0}, KTMediaSource::IPhoto, false, false, true, true, false},
        {"one Aperture item", {0}, KTMediaSource::Aperture, false, false, true, false, true},
        {"two items", {0, 1}, KTMediaSource::IPhoto, false, false, true, false, false},
        {"nothing selected", {}, KTMediaSource::IPhoto, false, false, false, false, false},
        {"other media type in an album",
         {0},
         KTMediaSource::IPhoto,
         true,
         true,
         false,
         false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Selecting the library again or its parent-less album's library: the library has an
        // album, so it is the node with albums here.
        palette->selectLibraryNode(library.get());
        (void)c.album;
        KTIndexRangeSet selection;
        for (qint64 index : c.selection) selection.addIndex(index);
        palette->imageBrowser()->setSelectionIndexes(selection, false);
        // These are the library's own items, not copies, so what is set here stays for the rows
        // that follow. Each row therefore sets both values anew on the items it selects.
        for (const auto &item : palette->selectedItems()) {
            item->setMediaSource(c.source);
            item->setMediaType(c.otherMediaType ? KTMediaType::NotDetermined : KTMediaType::Image);
        }
        EXPECT_EQ(palette->prepareImageBrowserContextMenu(), c.menu);
        // Without a menu there is nothing to say about its entries.
        if (!c.menu) continue;
        QMenu *menu = palette->imageBrowserContextMenu();
        auto visible = [menu](int tag) {
            // Entries are found by tag, not by text. One that is not in the menu counts as not
            // visible.
            for (QAction *action : menu->actions())
                if (ktcontrols::tag(*action) == tag) return action->isVisible();
            return false;
        };
        EXPECT_EQ(visible(KTMediaPaletteController::kRevealInIPhotoTag), c.iPhoto);
        EXPECT_EQ(visible(KTMediaPaletteController::kRevealInApertureTag), c.aperture);
        // The separator belongs to the reveal entries and goes when neither is shown, as with two
        // items selected.
        EXPECT_EQ(visible(KTMediaPaletteController::kRevealSeparatorTag), c.iPhoto || c.aperture);
    }
    // The last row left "Abbey" with an undetermined media type.
    for (const auto &item : library->allNestedItems()) item->setMediaType(KTMediaType::Image);
    // The outline's menu opens on a library, never on an album.
    KTLibraryOutlineModel *model = palette->libraryOutlineModel();
    const QModelIndex libraryRow = model->indexOfNode(library.get());
    // Three places to click: a library's row, the album below it, and the empty area, which an
    // invalid index stands for.
    EXPECT_TRUE(palette->prepareLibraryOutlineContextMenu(libraryRow));
    EXPECT_FALSE(palette->prepareLibraryOutlineContextMenu(model->index(0, 0, libraryRow)));
    EXPECT_FALSE(palette->prepareLibraryOutlineContextMenu(QModelIndex()));
}

TEST_F(KTMediaPaletteTest, AddingHandsOverTheSelectionOrEveryShownItem) {
    ASSERT_TRUE(addStandardLibrary());
    // Leaves two of the four photos, so the first handover shows that "every item" means the
    // filtered ones.
    palette->setFilterString(QStringLiteral("ab"));
    // Nothing is selected yet, so both shown items are handed over; the next call finds "crab"
    // selected and hands over that one alone.
    palette->addItemsToBrowser();
    palette->imageBrowser()->setSelectionIndexes(KTIndexRangeSet({1}), false);
    palette->performCommand("addItemsToBrowser:", nullptr);
    ASSERT_EQ(delegate.handed.size(), 2u);
    EXPECT_EQ(titlesOf(delegate.handed[0]), QStringList({"Abbey", "crab"}));
    EXPECT_EQ(titlesOf(delegate.handed[1]), QStringList({"crab"}));
}

// Goes through each dialog that precedes a move or copy and cancels it. No file operation may
// start, and no further dialog may follow.
TEST_F(KTMediaPaletteTest, CancelledFolderPanelOrRenameSheetStartsNothing) {
    ASSERT_TRUE(addStandardLibrary());
    palette->imageBrowser()->setSelectionIndexes(KTIndexRangeSet({0}), false);
    QWidget *window = palette->window();
    for (const QByteArray command : {"moveToFolderSelectedItems:", "copyToFolderSelectedItems:"}) {
        SCOPED_TRACE(command.constData());
        palette->performCommand(command, nullptr);
        auto *panel = window->findChild<QFileDialog *>();
        ASSERT_TRUE(panel);
        panel->reject();
        // A dialog closed with deleteLater() stays a child of the window until this event is
        // delivered. Delivering it now keeps the next findChild() from returning the old panel.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    palette->performCommand("moveToFolderSelectedItemsAndRename:", nullptr);
    auto *rename = qobject_cast<KTBatchRenameDialogController *>(ktcontrols::attachedSheet(window));
    ASSERT_TRUE(rename);
    rename->endWithCode(KTDialogController::kAlternateReturn);
    // Gives anything queued by the end of the sheet its chance to run; only then does the absence
    // of a folder panel mean something.
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->findChild<QFileDialog *>());
    // The inhibitor counts how often the file manager asked to keep the machine awake, so zero
    // shows that no operation began.
    EXPECT_EQ(main->inhibitor.taken, 0);
    // Without a selection the commands are disabled.
    palette->imageBrowser()->setSelectionIndexes(KTIndexRangeSet(), false);
    // Trashing needs selected items. Adding stays enabled, because without a selection it takes
    // the items shown.
    EXPECT_FALSE(palette->validateCommand("moveToTrash:", nullptr));
    EXPECT_TRUE(palette->validateCommand("addItemsToBrowser:", nullptr));
}

TEST_F(KTMediaPaletteTest, RemovingALibraryAsksOnThePalette) {
    const auto library = addStandardLibrary();
    ASSERT_TRUE(library);
    palette->removeLibrary();
    // The question is a sheet and removeLibrary() returns at once, so the test presses the button
    // itself and needs no ModalAnswerer.
    auto *box = qobject_cast<QMessageBox *>(ktcontrols::attachedSheet(palette->window()));
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text(), "Are you sure you want to remove \u201CHoliday\u201D?");
    EXPECT_EQ(box->informativeText(), "The library will be removed from your library list.");
    for (QAbstractButton *button : box->buttons())
        if (button->text() == "Remove") button->click();
    ASSERT_TRUE(waitUntil([&] { return main->manager.numberOfLibraries() == 0; }));
    // The last library is gone, so the palette is back at its invitation.
    EXPECT_TRUE(palette->overlayDroppableView()->isSolid());
    EXPECT_TRUE(palette->filteredLibraryItems().empty());
}

TEST_F(KTMediaPaletteTest, ReadsWaitTheirTurn) {
    const auto library = addStandardLibrary();
    ASSERT_TRUE(library);
    QStringList order;
    bool overlapped = false;
    palette->reloadLibraries({library}, [&] { order.append("first"); });
    // Asked while the first runs: queued behind it.
    EXPECT_TRUE(palette->isReading());
    // The same library is asked for again before the first read has ended. The second callback
    // notes whether the first had already run: the list then has two entries, and any other size
    // counts as an overlap.
    palette->reloadLibraries({library}, [&] {
        order.append("second");
        overlapped = order.size() != 2;
    });
    ASSERT_TRUE(waitUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, QStringList({"first", "second"}));
    EXPECT_FALSE(overlapped);
    EXPECT_FALSE(palette->isReading());
}

// The dragged rows overlap: the library has four photos and its album repeats three of them. Of
// these seven, each is written once, and the library's order wins over the order in which the rows
// were selected.
TEST_F(KTMediaPaletteTest, OutlineDragWritesEveryNestedItemOnceInNodeOrder) {
    const auto library = addStandardLibrary();
    ASSERT_TRUE(library);
    KTLibraryOutlineModel *model = palette->libraryOutlineModel();
    const QModelIndex libraryRow = model->indexOfNode(library.get());
    // The album first, as a selection made bottom-up hands it.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 0, libraryRow), libraryRow}));
    ASSERT_TRUE(data);
    // Reads the items back within the same process, as a drop target in this application does.
    const auto items = ktbrowser::libraryItemsFromMimeData(data.get());
    QStringList titles;
    for (const auto &item : items) titles.append(item->browserItemTitle());
    EXPECT_EQ(titles, QStringList({"Abbey", "Beach", "crab", "Dunes"}));
    // No address travels: another process reads the format as empty.
    EXPECT_TRUE(data->data(kKTLibraryItemPointersPboardType).isEmpty());
}

TEST_F(KTMediaPaletteTest, ClipboardOfAnotherProcessIsLeftAndOursIsEmptied) {
    ASSERT_TRUE(addStandardLibrary());
    auto *foreign = new QMimeData;
    // Stands for data of another process: the format is ours, but the bytes were not written by
    // this run. They must be read as no items and never be taken for addresses.
    foreign->setData(kKTLibraryItemPointersPboardType, QByteArray(8, '\x7f'));
    // The clipboard takes ownership of the data, so the test does not delete it.
    QGuiApplication::clipboard()->setMimeData(foreign);
    palette->resetPasteboard();
    EXPECT_TRUE(
        ktbrowser::libraryItemsFromMimeData(QGuiApplication::clipboard()->mimeData()).isEmpty());
    palette->imageBrowser()->setSelectionIndexes(KTIndexRangeSet({0, 1}), false);
    palette->imageBrowser()->copy();
    // The counterpart of the foreign data: items copied in this process can be read back, which
    // makes the empty result after the reload meaningful.
    EXPECT_EQ(ktbrowser::libraryItemsFromMimeData(QGuiApplication::clipboard()->mimeData()).size(),
              2);
    // Copied items must not outlast the reload of their library, so the clipboard has to be empty
    // of them afterwards.
    palette->reloadLibrary();
    ASSERT_TRUE(waitUntil([&] { return !palette->isReading(); }));
    EXPECT_TRUE(
        ktbrowser::libraryItemsFromMimeData(QGuiApplication::clipboard()->mimeData()).isEmpty());
}

// The first showing opens the palette where it hides no photo: beside the main window where the
// screen has room, else at the screen's right edge over the window's right end (its photos run
// from the left); never over the window's menus, always inside the screen. A later showing keeps
// where it was, brought back inside.
TEST_F(KTMediaPaletteTest, OpensBesideTheMainWindowBelowItsMenuBarInsideTheScreen) {
    // The first call creates the bar; the menu gives it something to show, below which the palette
    // has to open.
    QMenuBar *bar = main->mainWindow.menuBar();
    bar->addMenu(QStringLiteral("Help"));
    // The screen without panels and docks. All positions in this test are relative to it, so it
    // does not depend on the size of the screen.
    const QRect available = palette->window()->screen()->availableGeometry();
    const struct {
        const char *where;
        QRect window;  // the main window's client area, relative to the available area
        bool onTheRight;
        bool besideTheWindow;
    } cases[] = {
        {"room on the right", QRect(0, 0, 380, 400), true, true},
        {"room on the left", QRect(available.width() - 380, 0, 380, 400), false, true},
        {"a window as large as the screen", QRect(QPoint(), available.size()), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.where);
        palette.reset();
        // With a stored frame the palette would return to that place. Removing it makes each round
        // a first showing.
        main->defaults.removeObjectForKey(kKTMediaBrowserFrameKey);
        main->mainWindow.setGeometry(c.window.translated(available.topLeft()));
        // The window system applies a new geometry in its own time, and the palette must not be
        // placed by the old one.
        ASSERT_TRUE(waitUntil([&] {
            return main->mainWindow.geometry() == c.window.translated(available.topLeft());
        }));
        palette = std::make_unique<KTMediaPaletteController>(main.get());
        palette->showPalette();
        const QRect frame = palette->window()->frameGeometry();
        const QRect mainFrame = main->mainWindow.frameGeometry();
        const int belowMenus = bar->mapToGlobal(QPoint(0, bar->height())).y();
        // The lower of the two limits counts: the bottom of the menu bar, or the top of the usable
        // screen if the bar lies above that.
        EXPECT_EQ(frame.top(), std::max(belowMenus, available.top()));
        EXPECT_TRUE(available.contains(frame));
        if (c.besideTheWindow) {
            // Frames are compared, title bars and borders included, since these would cover photos
            // too.
            EXPECT_FALSE(frame.intersects(mainFrame));
            if (c.onTheRight)
                EXPECT_GT(frame.left(), mainFrame.right());
            else
                EXPECT_LT(frame.right(), mainFrame.left());
        } else {
            // No room on either side: the palette sits flush with the right edge of the screen,
            // and its left edge stays beyond the middle of the main window.
            EXPECT_EQ(frame.right(), available.right());
            EXPECT_GT(frame.left(), mainFrame.center().x());
        }
    }

    palette->hidePalette();
    // Only about 40 pixels in each direction remain on the screen, so the next showing has to move
    // the palette.
    palette->window()->move(available.right() - 40, available.bottom() - 40);
    palette->showPalette();
    EXPECT_TRUE(available.contains(palette->window()->frameGeometry()));
}

// Where the user left the palette, it opens again in the next run.
TEST_F(KTMediaPaletteTest, OpensWhereTheUserLeftItInTheLastRun) {
    const QRect available = palette->window()->screen()->availableGeometry();
    palette.reset();
    main->mainWindow.setGeometry(QRect(available.topLeft() + QPoint(0, 30), QSize(300, 300)));
    palette = std::make_unique<KTMediaPaletteController>(main.get());
    // The palette shown in SetUp was destroyed without prepareToTerminate(), and that left no
    // stored frame.
    EXPECT_FALSE(main->defaults.hasStoredValueForKey(kKTMediaBrowserFrameKey));
    palette->showPalette();
    const QRect moved(available.topLeft() + QPoint(40, 60), QSize(300, 400));
    palette->window()->setGeometry(moved);
    // Waits until the window is really there, as the frame to be stored is the one the window has.
    ASSERT_TRUE(waitUntil([&] { return palette->window()->geometry() == moved; }));
    // Ends the run as the application does; destroying the palette alone is not enough to keep its
    // place, as seen above.
    palette->prepareToTerminate();
    palette.reset();

    palette = std::make_unique<KTMediaPaletteController>(main.get());
    palette->showPalette();
    // The client area must come back exactly. If the frame were stored and set as the geometry,
    // the palette would shift by its title bar at each run.
    EXPECT_EQ(palette->window()->geometry(), moved);

    // Left partly off the screen, it comes back inside, frame and all.
    palette->window()->setGeometry(QRect(available.bottomRight() - QPoint(100, 100), moved.size()));
    // With a size of 300 by 400, the palette now reaches about 200 pixels past the right edge and
    // 300 past the bottom.
    palette->prepareToTerminate();
    palette.reset();
    palette = std::make_unique<KTMediaPaletteController>(main.get());
    palette->showPalette();
    // Waits, because the size of the title bar and borders may be known only some time after the
    // window is shown.
    EXPECT_TRUE(waitUntil([&] { return available.contains(palette->window()->frameGeometry()); }))
        << palette->window()->frameGeometry().x() << "," << palette->window()->frameGeometry().y();
}

TEST_F(KTMediaPaletteTest, StoredZoomBelowTheSliderStaysAsStored) {
    // The registered default lies below the slider's minimum.
    EXPECT_DOUBLE_EQ(palette->zoomValue(), 0.3);
    // The slider counts in hundredths, so the stored 0.3 would be 30; it stops at its minimum of
    // 35.
    EXPECT_EQ(palette->zoomSlider()->value(), 35);
    // Moving the slider to its minimum must not write back, or merely opening the palette would
    // turn 0.3 into 0.35.
    EXPECT_DOUBLE_EQ(main->defaults.doubleForKey(kKTMediaBrowserZoomKey), 0.3);
    // A value chosen on the slider does go through: 80 becomes a scale of 0.8, in the browser and
    // in the settings.
    palette->zoomSlider()->setValue(80);
    EXPECT_DOUBLE_EQ(palette->imageBrowser()->scale(), 0.8);
    EXPECT_DOUBLE_EQ(main->defaults.doubleForKey(kKTMediaBrowserZoomKey), 0.8);
    palette->hidePalette();
    EXPECT_FALSE(main->defaults.boolForKey(kKTShowMediaBrowserOnLaunchKey));
    palette->showPalette();
    EXPECT_TRUE(main->defaults.boolForKey(kKTShowMediaBrowserOnLaunchKey));
    // Closing the window by itself must be remembered just as hidePalette() is, so that the
    // palette stays closed at the next launch.
    palette->window()->close();
    EXPECT_FALSE(main->defaults.boolForKey(kKTShowMediaBrowserOnLaunchKey));
}

}  // namespace
