/*
 * Checks how one shared context menu serves the path bars it was added to. The tests build the
 * menu on a recording main controller, add bars to strips, give the bars items and then
 * right-click a component, which fixes both the bar and the component that the entries act on.
 * prepare() has to follow that click, because it shows or hides the entries according to it. What
 * the entries did is then read from the controller's lists or from the handler the test installed.
 */
#include "views/review/ktpathbarmenu.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "controls/ktsettingskeys.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfakelibrary.h"
#include "views/ktmaincontroller.h"
#include "views/review/ktpathcontrol.h"

using namespace ktitemlist;

namespace {

// Records what it is asked to open and reveal.
class RecordingMainController : public KTMainController {
public:
    // Type 0 shows library items by their project path, which is where the "Rome" component of the
    // library test comes from. The body may use `defaults` because members are initialised before
    // it runs.
    RecordingMainController() { defaults.setInteger(kKTPathControlDisplayTypeKey, 0); }
    QWidget *window() const override { return nullptr; }
    KTItemContainer *itemsContainer() const override { return nullptr; }
    std::shared_ptr<KTCompareResults> compareResults() const override { return nullptr; }
    KTUserDefaults &userDefaults() const override { return defaults; }
    // URLs are added flat and identifiers once per call, so a call with two URLs would leave
    // `opened` one longer than `identifiers`.
    void openURLs(const QList<QUrl> &urls, const QString &bundleIdentifier) override {
        opened.append(urls);
        identifiers.append(bundleIdentifier);
    }
    void revealPaths(const QStringList &paths) override { revealed.append(paths); }

    QTemporaryDir folder;
    // Mutable because the const userDefaults() hands out a non-const reference. It must stay
    // declared after `folder`: its initialiser asks `folder` for the path, and members are built
    // in declaration order.
    mutable KTUserDefaults defaults{folder.filePath(QStringLiteral("settings.conf"))};
    QList<QUrl> opened;
    QStringList identifiers;
    QStringList revealed;
};

std::shared_ptr<KTImage> fileItem(qint64 id, const QString &path) {
    auto image = KTImage::imageWithID(id);
    image->setFilePath(path);
    image->setMediaSource(KTMediaSource::FileSystem);
    return image;
}

// The component titled `title`, right-clicked as the user would before the menu pops up.
void rightClickComponent(KTPathControl &control, const QString &title) {
    // The two lists run in parallel: the rect at an index belongs to the component at the same
    // index.
    const QList<KTPathComponent> components = control.pathComponents();
    const QList<QRect> rects = control.componentRects();
    for (qsizetype i = 0; i < components.size(); ++i) {
        if (components[i].title == title) {
            // The hit test is more than a query: it also stores the clicked component, which the
            // menu reads later. A failed ASSERT leaves only this helper, and the calling test runs
            // on.
            ASSERT_NE(control.menuForPosition(rects[i].center()), nullptr);
            return;
        }
    }
    FAIL() << "no component " << title.toStdString();
}

QList<int> visibleTags(const KTPathBarMenu &menu) {
    QList<int> tags;
    // Walks the tags from lowest to highest, so expected lists must be written in that order. A
    // tag without an action is skipped.
    for (int tag = PathBarOpenTag; tag <= PathBarSelectWithinTag; ++tag) {
        if (QAction *action = menu.actionWithTag(tag); action && action->isVisible())
            tags.append(tag);
    }
    return tags;
}

}  // namespace

TEST(KTPathBarMenuTest, WithTwoBarsTheEntriesActOnTheBarTheMenuOpenedOver) {
    RecordingMainController main;
    KTPathBarMenu menu(&main);
    // Declared after the menu, so the strips are destroyed first, while the menu still exists.
    QWidget leftStrip, rightStrip;
    KTPathControl *left = menu.addPathControlToStrip(&leftStrip, nullptr);
    KTPathControl *right = menu.addPathControlToStrip(&rightStrip, nullptr);
    // Wide enough for all the short titles, so that the centre of each rect is a clear target for
    // the click.
    for (QWidget *strip : {&leftStrip, &rightStrip}) strip->resize(2000, 22);
    left->setItems({fileItem(1, QStringLiteral("/A/x.jpg"))});
    right->setItems({fileItem(2, QStringLiteral("/B/y.jpg"))});
    EXPECT_EQ(left->menu(), menu.menu());

    // The left bar keeps its clicked component; the right one is clicked after it.
    rightClickComponent(*left, QStringLiteral("A"));
    rightClickComponent(*right, QStringLiteral("B"));
    EXPECT_EQ(menu.clickedPathControl(), right);
    menu.prepare();
    // The library entries are missing because the item is a plain file, and the select entry
    // because no handler is set. Its text still follows the click, as the next check shows.
    EXPECT_EQ(visibleTags(menu),
              (QList<int>{PathBarOpenTag, PathBarOpenWithTag, PathBarRevealTag}));
    EXPECT_EQ(menu.actionWithTag(PathBarSelectWithinTag)->text(),
              QStringLiteral("Select Photos within \u201CB\u201D"));

    menu.openClickedComponent();
    menu.openClickedComponentWith(QStringLiteral("viewer.desktop"));
    menu.revealClickedComponent();
    const QUrl folderB = QUrl::fromLocalFile(QStringLiteral("/B"));
    // Two calls with one URL each, so the same folder appears twice. The plain open passes an
    // empty identifier, the other one the name it was given.
    EXPECT_EQ(main.opened, (QList<QUrl>{folderB, folderB}));
    EXPECT_EQ(main.identifiers, (QStringList{QString(), QStringLiteral("viewer.desktop")}));
    EXPECT_EQ(main.revealed, QStringList{QStringLiteral("/B")});

    // A new path forgets the click: the entries then do nothing.
    right->setItems({});
    // The left bar still holds its own click on "A", so it has to be cleared as well before the
    // menu can be expected to have no clicked bar.
    left->setItems({});
    EXPECT_EQ(menu.clickedPathControl(), nullptr);
    menu.openClickedComponent();
    EXPECT_EQ(main.opened.size(), 2);
}

// No select handler is set here, so that entry stays hidden over both components.
TEST(KTPathBarMenuTest, LibraryComponentsHideWhatDoesNotApply) {
    RecordingMainController main;
    KTPathBarMenu menu(&main);
    QWidget strip;
    KTPathControl *control = menu.addPathControlToStrip(&strip, nullptr);
    strip.resize(2000, 22);
    auto family = std::make_shared<KTFakeLibrary>();
    family->id = 7;
    family->type = 1;
    family->path = QStringLiteral("/libs/Family.photolibrary");
    family->url = QUrl::fromLocalFile(family->path);
    auto record = std::make_shared<KTFakeLibraryItem>();
    record->projectPathText = QStringLiteral("Trips/Rome");
    record->versionNameText = QStringLiteral("IMG_1");
    auto item = KTImage::imageWithID(1);
    item->setFilePath(QStringLiteral("/libs/Family.photolibrary/Masters/1.jpg"));
    item->setMediaSource(KTMediaSource::IPhoto);
    item->setRepresentedLibraryItem(record);
    // Has to come before setItems(): the bar shows nothing for a library item that belongs to no
    // library.
    family->addFile(item);
    control->setItems({item});

    // A project folder is no place on disk: only the library entries and selecting remain.
    rightClickComponent(*control, QStringLiteral("Rome"));
    menu.prepare();
    EXPECT_EQ(visibleTags(menu), QList<int>{});
    // The item itself: every entry of its source, none of the other application.
    rightClickComponent(*control, QStringLiteral("IMG_1"));
    menu.prepare();
    EXPECT_EQ(visibleTags(menu), (QList<int>{PathBarOpenTag, PathBarOpenWithTag, PathBarRevealTag,
                                             PathBarRevealInLibraryTag, PathBarRevealInIPhotoTag}));
}

TEST(KTPathBarMenuTest, SelectWithinHandsTheOwnerTheItemsUnderTheClickedFolder) {
    RecordingMainController main;
    KTPathBarMenu menu(&main);
    QWidget strip;
    KTPathControl *control = menu.addPathControlToStrip(&strip, nullptr);
    strip.resize(2000, 22);
    control->setItems({fileItem(1, QStringLiteral("/P/2014/a.jpg"))});

    // Without a list to select in, the entry is not offered.
    rightClickComponent(*control, QStringLiteral("2014"));
    menu.prepare();
    EXPECT_FALSE(menu.actionWithTag(PathBarSelectWithinTag)->isVisible());

    // Keeps a copy of the matcher, so that it can be tried on items after the action has finished.
    KTPathBarMenu::ItemMatcher received;
    menu.setSelectWithinHandler([&](const KTPathBarMenu::ItemMatcher &m) { received = m; });
    // The click is still remembered, but visibility is only worked out in prepare(), so a handler
    // set later needs another call to show the entry.
    menu.prepare();
    EXPECT_TRUE(menu.actionWithTag(PathBarSelectWithinTag)->isVisible());
    // Goes through the action itself, which also proves that the entry is connected to the
    // handler.
    menu.actionWithTag(PathBarSelectWithinTag)->trigger();
    ASSERT_TRUE(received);
    EXPECT_TRUE(received(*fileItem(2, QStringLiteral("/P/2014/b.jpg"))));
    EXPECT_TRUE(received(*fileItem(3, QStringLiteral("/P/2014/deeper/c.jpg"))));
    EXPECT_FALSE(received(*fileItem(4, QStringLiteral("/P/2015/d.jpg"))));
    // "/P/2014x" begins with the text "/P/2014" but is another folder. A bare text prefix would
    // accept it, so the match has to end at a folder boundary.
    EXPECT_FALSE(received(*fileItem(5, QStringLiteral("/P/2014x/e.jpg"))));
}
