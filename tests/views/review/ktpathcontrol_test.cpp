/*
 * Follows the path bar from a selection of items to the components it shows, and on to clicks and
 * drawing. setItems() derives the components from the items' sources, paths and library records,
 * with the display type in the settings choosing between project path, album path and file path.
 * The tests read the result as parallel lists of titles, tags, represented objects and URLs. Tests
 * that click or draw resize the control first, because the component rects are laid out within its
 * size.
 */
#include "views/review/ktpathcontrol.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfakelibrary.h"
#include "views/ktmaincontroller.h"

namespace {

// Settings of their own, so a test's display type stays in the test.
struct Settings {
    // Must stay declared before `defaults`, whose initialiser takes its file name from this
    // folder. Destruction runs the other way round, so the folder is removed last.
    QTemporaryDir folder;
    KTUserDefaults defaults{folder.filePath(QStringLiteral("settings.conf"))};
    // Writes the display type at once, so it is in place before a control is built on these
    // settings.
    explicit Settings(int displayType = 0) {
        defaults.setInteger(kKTPathControlDisplayTypeKey, displayType);
    }
};

std::shared_ptr<KTImage> pathFileItem(qint64 id, const QString &path,
                                      KTMediaSource source = KTMediaSource::FileSystem) {
    auto image = KTImage::imageWithID(id);
    image->setFilePath(path);
    image->setMediaSource(source);
    return image;
}

// The bar names a library by its file name without the extension: "/libs/Family.photolibrary" is
// shown as "Family".
std::shared_ptr<KTFakeLibrary> library(qint64 id, const QString &path) {
    auto made = std::make_shared<KTFakeLibrary>();
    made->id = id;
    made->type = 1;
    made->path = path;
    made->url = QUrl::fromLocalFile(path);
    return made;
}

// Pass an empty album or project for an item that has none. The default path is the same for every
// item made without one, which matters wherever file paths are compared.
std::shared_ptr<KTImage> libraryItem(qint64 id, const std::shared_ptr<KTFakeLibrary> &owner,
                                     const QString &album, const QString &project,
                                     const QString &path = QStringLiteral("/lib/Masters/1.jpg")) {
    auto record = std::make_shared<KTFakeLibraryItem>();
    record->albumPathText = album;
    record->projectPathText = project;
    // The version name becomes the title of the item's own component: id 2 gives "IMG_2".
    record->versionNameText = QStringLiteral("IMG_%1").arg(id);
    auto image = pathFileItem(id, path, KTMediaSource::IPhoto);
    image->setRepresentedLibraryItem(record);
    // Membership ties the item to its library. Once it is removed from there, the bar has no
    // library to start from and stays empty.
    owner->addFile(image);
    return image;
}

QStringList titles(const KTPathControl &control) {
    QStringList result;
    for (const KTPathComponent &component : control.pathComponents())
        result.append(component.title);
    return result;
}

// The expected lists use the plain numbers: 4 is the library, 3 a project folder, 2 an album
// folder, 1 the item itself and 0 a level of a file path.
QList<int> tags(const KTPathControl &control) {
    QList<int> result;
    for (const KTPathComponent &component : control.pathComponents()) result.append(component.tag);
    return result;
}

// For a folder inside a library this is its path from the library's top, so project "A/B" yields
// "A" and then "A/B". The library and the item have an empty one.
QStringList representedObjects(const KTPathControl &control) {
    QStringList result;
    for (const KTPathComponent &component : control.pathComponents())
        result.append(component.representedObject);
    return result;
}

// Records what it is asked to open.
class OpeningMainController : public KTMainController {
public:
    QWidget *window() const override { return nullptr; }
    KTItemContainer *itemsContainer() const override { return nullptr; }
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override { return settings.defaults; }
    void openURLs(const QList<QUrl> &urls, const QString &bundleIdentifier) override {
        opened.append(urls);
        identifiers.append(bundleIdentifier);
    }

    // Mutable because the const userDefaults() returns a non-const reference into it.
    mutable Settings settings;
    QList<QUrl> opened;
    QStringList identifiers;
};

// The components a path is shown with: "/", then each folder, each with the URL of its level.
void expectFilePath(const KTPathControl &control, const QString &path) {
    QStringList expectedTitles{QStringLiteral("/")};
    QStringList expectedPaths{QStringLiteral("/")};
    QString prefix;
    for (const QString &name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        prefix += QLatin1Char('/') + name;
        expectedTitles.append(name);
        expectedPaths.append(prefix);
    }
    EXPECT_EQ(titles(control), expectedTitles);
    QStringList paths;
    for (const KTPathComponent &component : control.pathComponents()) {
        paths.append(component.url.toLocalFile());
        // The last level gets the folder tag too, even when it is the file itself.
        EXPECT_EQ(component.tag, KTPathComponent::Folder);
    }
    EXPECT_EQ(paths, expectedPaths);
}

}  // namespace

TEST(KTPathControlTest, OneFileShowsEveryFolderDownToTheFileAndADoubleClickOpensAFolder) {
    Settings settings;
    // The control is given a pointer to the defaults, so the settings are declared before it and
    // outlive it.
    KTPathControl control(nullptr, &settings.defaults);
    // The width leaves empty space to the right of the last component, which the double click at x
    // = 1990 needs.
    control.resize(2000, 22);
    const auto item = pathFileItem(1, QStringLiteral("/home/ann/Pictures/2014/IMG_1.JPG"));
    control.setItems({item});

    expectFilePath(control, QStringLiteral("/home/ann/Pictures/2014/IMG_1.JPG"));
    EXPECT_EQ(control.commonItem(), item);
    EXPECT_EQ(control.commonMediaSource(), KTMediaSource::FileSystem);

    QSignalSpy opened(&control, &KTPathControl::componentOpenRequested);
    // Index 3 because the root counts as a level: "/" is 0, "home" 1, "ann" 2 and "Pictures" 3.
    const QRect pictures = control.componentRects().at(3);
    QTest::mouseDClick(&control, Qt::LeftButton, {}, pictures.center());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).at(0).toUrl(),
              QUrl::fromLocalFile(QStringLiteral("/home/ann/Pictures")));
    ASSERT_TRUE(control.clickedPathComponent());
    EXPECT_EQ(control.clickedPathComponent()->title, QStringLiteral("Pictures"));

    // Off the components nothing is opened.
    QTest::mouseDClick(&control, Qt::LeftButton, {}, QPoint(1990, 11));
    EXPECT_EQ(opened.size(), 1);
    // A miss also forgets the component clicked before, so nothing can act on "Pictures"
    // afterwards.
    EXPECT_FALSE(control.clickedPathComponent());
}

TEST(KTPathControlTest, ADoubleClickOpensThroughTheMainControllerAndOnlyWhatHasAURL) {
    OpeningMainController main;
    KTPathControl control(nullptr, &main.settings.defaults);
    control.setMainController(&main);
    control.resize(2000, 22);
    const auto family = library(7, QStringLiteral("/libs/Family.photolibrary"));
    const auto item = libraryItem(1, family, QString(), QStringLiteral("A/B"));
    control.setItems({item});
    const QList<QRect> rects = control.componentRects();
    // Library, "A", "B" and the item. The ASSERT protects the fixed indexes used below.
    ASSERT_EQ(rects.size(), 4);

    // A project folder is no place on disk: nothing opens.
    QTest::mouseDClick(&control, Qt::LeftButton, {}, rects[1].center());
    EXPECT_TRUE(main.opened.isEmpty());
    // The item opens in its default application.
    QTest::mouseDClick(&control, Qt::LeftButton, {}, rects[3].center());
    EXPECT_EQ(main.opened, QList<QUrl>{QUrl::fromLocalFile(item->filePath())});
    // An empty identifier is how the default application is asked for. The single entry also shows
    // that the click on the project folder made no call.
    EXPECT_EQ(main.identifiers, QStringList{QString()});
}

TEST(KTPathControlTest, SeveralFilesShowTheDeepestSharedFolder) {
    // Folders are compared by whole names, so "20" and "2014" share nothing although one begins
    // with the other. Case is ignored and the first item's spelling is shown: "/P/2014" with
    // "/p/2014" gives "/P/2014". One item without a path is enough to leave the whole bar empty.
    const struct {
        const char *name;
        QStringList paths;
        QString shown;  // empty: no path
    } cases[] = {
        {"siblings", {"/P/2014/a.jpg", "/P/2015/b.jpg"}, "/P"},
        {"one folder", {"/P/2014/a.jpg", "/P/2014/b.jpg"}, "/P/2014"},
        {"case differs", {"/P/2014/a.jpg", "/p/2014/b.jpg"}, "/P/2014"},
        {"name prefix is no folder", {"/P/20/a.jpg", "/P/2014/b.jpg"}, "/P"},
        {"a file in the shared folder", {"/P/2014/a.jpg", "/P/b.jpg"}, "/P"},
        {"only the root", {"/x/a.jpg", "/y/b.jpg"}, "/"},
        {"an item without a path", {"/P/2014/a.jpg", ""}, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        KTPathControl control(nullptr, &settings.defaults);
        KTImageList items;
        // Ids count up from 1, as the size is read before the item is added.
        for (const QString &path : c.paths) items.append(pathFileItem(items.size() + 1, path));
        control.setItems(items);
        if (c.shown.isEmpty()) {
            EXPECT_TRUE(control.pathComponents().isEmpty());
            EXPECT_EQ(control.commonItem(), nullptr);
            EXPECT_EQ(control.commonMediaSource(), KTMediaSource::NotDetermined);
            continue;
        }
        expectFilePath(control, c.shown);
        EXPECT_EQ(control.url(), QUrl::fromLocalFile(c.shown));
        // With several items the first of the selection stands for them all.
        EXPECT_EQ(control.commonItem(), items.first());
        EXPECT_EQ(control.commonMediaSource(), KTMediaSource::FileSystem);
    }
}

TEST(KTPathControlTest, ALibraryItemShowsTheLibraryItsFoldersAndItselfByDisplayType) {
    const auto family = library(7, QStringLiteral("/home/ann/Pictures/Family.photolibrary"));
    const auto item = libraryItem(1, family, QStringLiteral("Albums/Trip"), QStringLiteral("A/B"));
    // Has a project but no album, so asking for album paths has to fall back to the project path.
    const auto noAlbum = libraryItem(2, family, QString(), QStringLiteral("A/B"));
    const auto noProject = libraryItem(3, family, QString(), QString());
    const QString itemName = item->imageName();

    // The columns `titles`, `tags` and `represented` describe the same components level by level.
    // An item without a project still shows its library and itself, and an unknown display type
    // such as 9 behaves like 0.
    const struct {
        const char *name;
        int displayType;
        std::shared_ptr<KTImage> item;
        QStringList titles;
        QList<int> tags;
        QStringList represented;
    } cases[] = {
        {"project path",
         0,
         item,
         {"Family", "A", "B", itemName},
         {4, 3, 3, 1},
         {"", "A", "A/B", ""}},
        {"album path",
         1,
         item,
         {"Family", "Albums", "Trip", itemName},
         {4, 2, 2, 1},
         {"", "Albums", "Albums/Trip", ""}},
        {"album asked, none there",
         1,
         noAlbum,
         {"Family", "A", "B", "IMG_2"},
         {4, 3, 3, 1},
         {"", "A", "A/B", ""}},
        {"no project", 0, noProject, {"Family", "IMG_3"}, {4, 1}, {"", ""}},
        {"unknown display type",
         9,
         item,
         {"Family", "A", "B", itemName},
         {4, 3, 3, 1},
         {"", "A", "A/B", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings(c.displayType);
        KTPathControl control(nullptr, &settings.defaults);
        control.setItems({c.item});
        EXPECT_EQ(titles(control), c.titles);
        EXPECT_EQ(tags(control), c.tags);
        EXPECT_EQ(representedObjects(control), c.represented);
        EXPECT_EQ(control.commonItem(), c.item);
        EXPECT_EQ(control.commonMediaSource(), KTMediaSource::IPhoto);
        // Only the library and the item carry URLs.
        const QList<KTPathComponent> components = control.pathComponents();
        // first() and last() must not be called on an empty list, so the case ends here if the bar
        // shows nothing.
        ASSERT_FALSE(components.isEmpty());
        EXPECT_EQ(components.first().url, family->url);
        EXPECT_EQ(components.last().url, QUrl::fromLocalFile(c.item->filePath()));
        // Visits only the levels between library and item. With two components, as for the item
        // without a project, the body never runs.
        for (qsizetype index = 1; index + 1 < components.size(); ++index)
            EXPECT_TRUE(components[index].url.isEmpty());
        for (const KTPathComponent &component : components)
            EXPECT_FALSE(component.icon.isNull()) << component.title.toStdString();
    }

    // Display type 2 shows the master's file path, as for a file.
    Settings files(2);
    KTPathControl control(nullptr, &files.defaults);
    control.setItems({item});
    expectFilePath(control, QStringLiteral("/lib/Masters/1.jpg"));
    // The display type changes only what is shown; the item still counts as coming from its
    // library.
    EXPECT_EQ(control.commonMediaSource(), KTMediaSource::IPhoto);
}

TEST(KTPathControlTest, SeveralLibraryItemsShowTheirSharedFoldersWithoutAnItem) {
    const auto family = library(7, QStringLiteral("/libs/Family.photolibrary"));
    // Albums and projects are chosen to differ only in the last level: "Trip/Day 1" and "Trip/Day
    // 2" share "Trip", while "P/2014" and "P/2015" share "P".
    const auto trip =
        libraryItem(1, family, QStringLiteral("Trip/Day 1"), QStringLiteral("P/2014"));
    const auto trip2 =
        libraryItem(2, family, QStringLiteral("Trip/Day 2"), QStringLiteral("P/2015"));
    const auto loose = libraryItem(3, family, QString(), QStringLiteral("P/2015"));
    // With no project and no album this item shares no folder with the others, and then not even
    // the library is shown, unlike when such an item is selected alone.
    const auto noProject = libraryItem(4, family, QString(), QString());

    // No case ends in an item component with tag 1, as several items have no single one to show.
    // In the file path case both items use the default path of libraryItem(), so the shared place
    // is the whole path down to "1.jpg".
    const struct {
        const char *name;
        int displayType;
        KTImageList items;
        QStringList titles;
        QList<int> tags;
    } cases[] = {
        {"shared project", 0, {trip, trip2}, {"Family", "P"}, {4, 3}},
        {"shared album", 1, {trip, trip2}, {"Family", "Trip"}, {4, 2}},
        {"one without album falls back to projects", 1, {trip, loose}, {"Family", "P"}, {4, 3}},
        {"one without project", 0, {trip, noProject}, {}, {}},
        {"file paths", 2, {trip, trip2}, {"/", "lib", "Masters", "1.jpg"}, {0, 0, 0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings(c.displayType);
        KTPathControl control(nullptr, &settings.defaults);
        control.setItems(c.items);
        EXPECT_EQ(titles(control), c.titles);
        EXPECT_EQ(tags(control), c.tags);
        // The common item goes with the path: it is null exactly in the case where no component is
        // shown.
        EXPECT_EQ(control.commonItem(), c.titles.isEmpty() ? nullptr : c.items.first());
    }
}

TEST(KTPathControlTest, ItemsWithoutOneKnownPlaceLeaveTheBarEmpty) {
    const auto family = library(7, QStringLiteral("/libs/Family.photolibrary"));
    const auto friends = library(8, QStringLiteral("/libs/Friends.photolibrary"));
    const auto ofFamily = libraryItem(1, family, QString(), QStringLiteral("P/2014"));
    const auto ofFriends = libraryItem(2, friends, QString(), QStringLiteral("P/2014"));
    const auto file = pathFileItem(3, QStringLiteral("/P/2014/a.jpg"));
    const auto unknown =
        pathFileItem(4, QStringLiteral("/P/2014/b.jpg"), KTMediaSource::NotDetermined);
    const auto noPath = pathFileItem(5, QString());
    // Built as a normal library item first, so it keeps its record and its source when it is taken
    // out of the library below. Only the missing library can then empty the bar.
    auto orphan = libraryItem(6, family, QString(), QStringLiteral("P/2014"));
    family->removeFile(orphan);

    // {unknown, unknown} holds the same object twice and still counts as a selection of several,
    // so the common item is null there, while a single `unknown` stays the common item.
    const struct {
        const char *name;
        KTImageList items;
        std::shared_ptr<KTImage> commonItem;
    } cases[] = {
        {"nothing selected", {}, nullptr},
        {"items of two libraries", {ofFamily, ofFriends}, nullptr},
        {"a file and a library item", {file, ofFamily}, nullptr},
        {"several of unknown source", {unknown, unknown}, nullptr},
        {"a file and an item of unknown source", {file, unknown}, nullptr},
        // The one item of unknown source stays the common item.
        {"one item of unknown source", {unknown}, unknown},
        {"a file without a path", {noPath}, nullptr},
        {"a library item whose library is gone", {orphan}, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        KTPathControl control(nullptr, &settings.defaults);
        // Something shown before must go.
        control.setItems({file});
        // The second call has to replace everything the first one set: the components, the URL,
        // the common item and its source.
        control.setItems(c.items);
        EXPECT_TRUE(control.pathComponents().isEmpty());
        EXPECT_TRUE(control.url().isEmpty());
        EXPECT_EQ(control.commonItem(), c.commonItem);
        EXPECT_EQ(control.commonMediaSource(), KTMediaSource::NotDetermined);
    }
}

TEST(KTPathControlTest, UnusualCharactersStayAsTheyAreInTitlesURLsAndFolders) {
    // These names break code that mixes up paths and URLs. '%', '#' and '?' have a meaning in
    // URLs, and "a%2Fb" would fall apart into two folders if it were decoded once too often. The
    // backslash and the line break are ordinary characters of a name here.
    const QStringList names{QStringLiteral("with space"),  QStringLiteral("100% #1?"),
                            QStringLiteral("a%2Fb"),       QStringLiteral("été – 写真"),
                            QStringLiteral("back\\slash"), QStringLiteral(".hidden"),
                            QStringLiteral("line\nbreak"), QStringLiteral("IMG 1 (copy).jpg")};
    const QString path = QLatin1Char('/') + names.join(QLatin1Char('/'));
    Settings settings;
    KTPathControl control(nullptr, &settings.defaults);
    control.setItems({pathFileItem(1, path)});
    expectFilePath(control, path);
    EXPECT_EQ(control.url().toLocalFile(), path);

    const auto family = library(7, QStringLiteral("/libs/Fam ily #2.photolibrary"));
    // Only '/' separates the levels of a project path, so this one has two folders, with the '#'
    // and '?' left inside the first title.
    const auto item = libraryItem(1, family, QString(), QStringLiteral("100% #1?/été – 写真"));
    control.setItems({item});
    EXPECT_EQ(titles(control), (QStringList{"Fam ily #2", "100% #1?", "été – 写真", "IMG_1"}));
    // Represented objects are plain paths within the library, not URLs, so nothing in them is
    // escaped.
    EXPECT_EQ(representedObjects(control),
              (QStringList{"", "100% #1?", "100% #1?/été – 写真", ""}));
    EXPECT_EQ(control.pathComponents().first().url.toLocalFile(),
              QStringLiteral("/libs/Fam ily #2.photolibrary"));
}

TEST(KTPathControlTest, TheMenuOpensOnlyOverAComponent) {
    Settings settings;
    KTPathControl control(nullptr, &settings.defaults);
    control.resize(2000, 22);
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    control.setMenu(&menu);
    control.setItems({pathFileItem(1, QStringLiteral("/P/2014/a.jpg"))});
    const QList<QRect> rects = control.componentRects();
    ASSERT_EQ(rects.size(), 4);

    // 40 pixels past the last component, and at half the height of 22, so only the horizontal
    // position makes it a miss.
    const QPoint offComponents(rects.last().right() + 40, 11);
    EXPECT_EQ(control.menuForPosition(offComponents), nullptr);
    // The arrow between two components is no component either.
    EXPECT_EQ(control.menuForPosition(QPoint(rects[1].right() + 3, 11)), nullptr);
    // Neither of the two misses may leave a clicked component behind.
    EXPECT_FALSE(control.clickedPathComponent());

    // A real right-click off the components shows nothing.
    QSignalSpy shown(&menu, &QMenu::aboutToShow);
    // The event carries the position twice, once within the control and once on the screen, and
    // both have to name the same point.
    QContextMenuEvent event(QContextMenuEvent::Mouse, offComponents,
                            control.mapToGlobal(offComponents));
    // sendEvent() returns after the event has been handled, so the spy can be checked right away.
    QCoreApplication::sendEvent(&control, &event);
    EXPECT_EQ(shown.size(), 0);

    // Index 2 is "2014", after "/" and "P". The same call that returns the menu records the
    // component checked next.
    EXPECT_EQ(control.menuForPosition(rects[2].center()), &menu);
    ASSERT_TRUE(control.clickedPathComponent());
    EXPECT_EQ(control.clickedPathComponent()->title, QStringLiteral("2014"));

    // A bar whose components cannot be clicked offers no menu and opens nothing.
    control.setSelectable(false);
    EXPECT_EQ(control.menuForPosition(rects[2].center()), nullptr);
    // Created after the bar was made unselectable, so it counts only what the double click on a
    // real component causes.
    QSignalSpy opened(&control, &KTPathControl::componentOpenRequested);
    QTest::mouseDClick(&control, Qt::LeftButton, {}, rects[2].center());
    EXPECT_EQ(opened.size(), 0);
}

TEST(KTPathControlTest, TheWhiteLookDrawsWhiteArrowsBetweenComponentsOnly) {
    // Counts pixels that are bright in both red and blue. right() and bottom() of a QRect are the
    // last column and row inside it, hence the `<=`.
    const auto whitePixels = [](const QImage &canvas, const QRect &area) {
        int count = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qRed(canvas.pixel(x, y)) > 200 && qBlue(canvas.pixel(x, y)) > 200) ++count;
        return count;
    };
    const struct {
        const char *name;
        QString path;
    } cases[] = {{"three levels", QStringLiteral("/a/b")}, {"one component", QStringLiteral("/")}};
    // The path "/" has one component and so no gap: the loop over the arrows is skipped and only
    // the space after it is checked.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        KTPathControl control(nullptr, &settings.defaults);
        control.resize(400, 22);
        control.setWhiteStyle(true);
        control.setURL(QUrl::fromLocalFile(c.path));
        const QList<QRect> rects = control.componentRects();
        QImage canvas(control.size(), QImage::Format_RGB32);
        // The image starts out with undefined contents, so without the fill stray bright pixels
        // could be counted.
        canvas.fill(Qt::black);
        // Passing DrawChildren alone leaves out the window background, which would otherwise be
        // painted over the black.
        control.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
        // One arrow fewer than components: "/", "a" and "b" have two gaps. Only the gaps are
        // scanned, so a bright title or icon cannot pass for an arrow.
        for (qsizetype index = 0; index + 1 < rects.size(); ++index) {
            const QRect arrow(rects[index].right() + 1, 0, KTPathCell::kArrowWidth, 22);
            EXPECT_GT(whitePixels(canvas, arrow), 0) << index;
        }
        // right() is the last column inside the component. If it is 99, the area begins at column
        // 100 and is 400 - 99 - 1 = 300 wide, which ends exactly at the image's edge.
        const QRect afterLast(rects.last().right() + 1, 0, 400 - rects.last().right() - 1, 22);
        EXPECT_EQ(whitePixels(canvas, afterLast), 0);
    }
}
