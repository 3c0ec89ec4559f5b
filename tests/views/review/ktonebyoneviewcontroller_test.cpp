/*
 * Checks the controller that shows a single result at a time: its picture, arrows, summary line,
 * property table and path bar. Each test builds its own ShownController, a shown view backed by a
 * settings file in a temporary folder, hands it items with setItem, then reads the widgets, the
 * stored settings or the recorded delegate calls. Table and path bar fill only while their setting
 * is on, so tests that expect content switch them on as well as setting an item. No thumbnail
 * request is answered here; nothing checked depends on a loaded picture.
 */
#include "views/review/ktonebyoneviewcontroller.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "controls/ktcolors.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktresourcemanager.h"
#include "items/ktfileinfo.h"
#include "platform/ktuserdefaults.h"
#include "views/results/groupsfixture.h"
#include "views/review/ktpathcontrol.h"

namespace {

// The order of the members matters. The settings path comes from the folder, the manager takes the
// replies, and the controller is given pointers to the manager and the settings. Members are
// destroyed in reverse, so the controller goes before what it points to, and the folder is removed
// last.
struct ShownController {
    QTemporaryDir folder;
    KTUserDefaults defaults{folder.filePath(QStringLiteral("settings.conf"))};
    std::shared_ptr<std::vector<KTImageServiceProtocol::ThumbnailReply>> replies =
        std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager manager{std::make_unique<ScriptedImageService>(replies)};
    KTOneByOneViewController controller{&manager, &defaults};
    // One group of three, so item() takes 0 to 2.
    std::shared_ptr<KTCompareResults> results = resultsWithGroupSizes({3});

    ShownController() {
        // Files of a folder, so that the path bar has a path to show.
        for (int i = 0; i < 3; ++i) item(i)->setMediaSource(KTMediaSource::FileSystem);
        controller.view()->resize(1000, 600);
        controller.view()->show();
        // Delivers the pending show and layout events, so that sizes and visibility can be read as
        // soon as the constructor returns.
        QCoreApplication::processEvents();
    }
    std::shared_ptr<KTImage> item(int index) const { return results->itemAtIndex(index, 0); }
    // A collapsed pane has size 0 in a QSplitter, and value(1) also gives 0 if there is no second
    // pane.
    int infoPaneWidth() { return controller.horizontalSplitView()->sizes().value(1); }
    // Collects the shown texts in row order, so that a column compares directly with the keys or
    // values of an item's properties.
    QStringList tableColumn(int column) {
        QStringList texts;
        const QAbstractItemModel *model = controller.infoTable()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            texts.append(model->index(row, column).data().toString());
        return texts;
    }
};

// Notes the calls in the order they arrive. The arrows leave clickedItem alone, so a test must
// reset it between a preview and a stripe click to tell which one set it.
struct RecordingDelegate : KTOneByOneViewControllerDelegate {
    QStringList calls;
    std::shared_ptr<KTImage> clickedItem;
    void oneByOneControllerDidClickLeftArrow(KTOneByOneViewController *) override {
        calls.append("left");
    }
    void oneByOneControllerDidClickRightArrow(KTOneByOneViewController *) override {
        calls.append("right");
    }
    void oneByOneControllerDidClickPreviewOfItem(KTOneByOneViewController *,
                                                 const std::shared_ptr<KTImage> &item) override {
        calls.append("preview");
        clickedItem = item;
    }
    void oneByOneControllerDidClickStripeBadgeOfItem(
        KTOneByOneViewController *, const std::shared_ptr<KTImage> &item) override {
        calls.append("stripe");
        clickedItem = item;
    }
};

// A photo with a title that looks like markup, a pixel size and a capture date, so that its
// summary has several parts.
std::shared_ptr<KTImage> describedPhoto(const std::shared_ptr<KTImage> &item) {
    // Put into rich text unescaped, this name would lose its tags and its entity and read
    // "a&b.jpg".
    item->setFileName(QStringLiteral("<b>a&amp;b</b>.jpg"));
    item->updateFileInfo([](KTFileInfo &info) {
        info.setWidth(4000);
        info.setHeight(3000);
        info.setDateTimeOriginal(QDateTime(QDate(2014, 5, 6), QTime(7, 8, 9), Qt::UTC));
    });
    // The same item comes back, changed in place, so the fixture's own item carries the new name
    // and file info too.
    return item;
}

// Drags the divider of `splitter` by `dx` points, as a user would.
void dragDivider(QSplitter *splitter, int dx) {
    // Handle 1 lies between panes 0 and 1; a splitter's handle 0 is always hidden.
    QSplitterHandle *handle = splitter->handle(1);
    const QPointF start(handle->width() / 2.0, handle->height() / 2.0);
    const QPointF end = start + QPointF(dx, 0);
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &press);
    // A move changes no button, hence NoButton, but the left one must be among those held down, or
    // the handle ignores the move.
    QMouseEvent move(QEvent::MouseMove, end, handle->mapToGlobal(end), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, end, handle->mapToGlobal(end), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &release);
    // sendEvent delivers at once, so press, move and release have been handled by now; this lets
    // through what they posted, such as layout requests.
    QCoreApplication::processEvents();
}

}  // namespace

// The arrows lead only to neighbours that exist.
TEST(KTOneByOneViewController, ArrowsFollowThePlaceInTheStrip) {
    struct Case {
        qint64 index;
        qint64 count;
        bool left;
        bool right;
    };
    const Case cases[] = {
        {0, 3, false, true},   // first
        {1, 3, true, true},    // middle
        {2, 3, true, false},   // last
        {0, 1, false, false},  // a strip of one
    };
    ShownController shown;
    // One controller takes all the cases in turn, so an arrow left on from the case before would
    // fail: after the middle place both are on, and the last place must switch the right one off.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " of " << c.count);
        // The count passed in decides, not the size of the group: the last case says 1 although
        // the fixture holds three items.
        shown.controller.setItem(shown.item(int(c.index)), c.index, c.count);
        EXPECT_EQ(shown.controller.itemView()->canMoveLeft(), c.left);
        EXPECT_EQ(shown.controller.itemView()->canMoveRight(), c.right);
    }
    // No item: neither arrow, whatever came before.
    shown.controller.setItem(nullptr, 1, 3);
    // Place 1 of 3 would switch both arrows on for an item, so the missing item must outweigh the
    // numbers.
    EXPECT_FALSE(shown.controller.itemView()->canMoveLeft());
    EXPECT_FALSE(shown.controller.itemView()->canMoveRight());
}

// Without an item the message names what the results would have held, and it replaces the
// picture; an item brings the picture back.
TEST(KTOneByOneViewController, NoPhotoMessagePerComparator) {
    const std::pair<int, QString> cases[] = {
        {0, "No duplicate photos."},
        {1, "No similar photos."},
        {2, "No similar photos."},
        {3, "No series of shots."},
    };
    ShownController shown;
    for (const auto &[type, text] : cases) {
        SCOPED_TRACE(type);
        shown.controller.setComparatorType(type);
        // The text is read after this call, so the test leaves open whether changing the type
        // alone would update it.
        shown.controller.setItem(nullptr, 0, 0);
        EXPECT_EQ(shown.controller.noPhotoLabel()->text(), text);
        // isVisible() holds only if the parents are shown too, which is why the fixture shows the
        // view.
        EXPECT_TRUE(shown.controller.noPhotoBackgroundView()->isVisible());
        EXPECT_FALSE(shown.controller.horizontalSplitView()->isVisible());
        EXPECT_EQ(shown.controller.item(), nullptr);
    }
    shown.controller.setItem(shown.item(0), 0, 3);
    EXPECT_FALSE(shown.controller.noPhotoBackgroundView()->isVisible());
    EXPECT_TRUE(shown.controller.horizontalSplitView()->isVisible());
    EXPECT_EQ(shown.controller.item(), shown.item(0));
}

// The summary line reads the item's full info string, its bars darker than the rest; no item
// leaves it empty.
TEST(KTOneByOneViewController, SummaryLineColoursItsSeparators) {
    ShownController shown;
    const std::shared_ptr<KTImage> item = describedPhoto(shown.item(0));
    const QString expected = item->infoStringWithMask(0xFFFF);
    // Guards the colour check below: without any bars, the loop would have no separator to look at
    // and the counts would still agree.
    ASSERT_GE(expected.count(QLatin1Char('|')), 3);
    ASSERT_TRUE(expected.startsWith(QStringLiteral("<b>a&amp;b</b>.jpg | ")));

    shown.controller.setItem(item, 0, 3);
    // Parses the label's HTML as rich text, so the plain text is what a reader sees. It equals the
    // info string only if the markup in the name was escaped.
    QTextDocument document;
    document.setHtml(shown.controller.infoLabel()->text());
    EXPECT_EQ(document.toPlainText(), expected);
    int bars = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A fragment is a run of characters in one format, so its colour holds for each character
        // in it.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QColor colour = fragment.charFormat().foreground().color();
            for (const QChar character : fragment.text()) {
                SCOPED_TRACE(QString(character).toStdString());
                if (character == QLatin1Char('|')) {
                    ++bars;
                    EXPECT_EQ(colour.rgb(), KTColors::white(0.3).rgb());
                } else {
                    EXPECT_EQ(colour.rgb(), KTColors::white(0.6).rgb());
                }
            }
        }
    }
    // No bar may be lost or doubled on the way into the label.
    EXPECT_EQ(bars, expected.count(QLatin1Char('|')));

    shown.controller.setItem(nullptr, 0, 0);
    EXPECT_TRUE(shown.controller.infoLabel()->text().isEmpty());
}

// The table lists the shown item's properties, and holds nothing while its pane is hidden; the
// pane is hidden until the setting is first made.
TEST(KTOneByOneViewController, InfoRowsFollowTheItemWhileThePaneShows) {
    ShownController shown;
    EXPECT_FALSE(shown.controller.isInfoPanelVisible());
    EXPECT_EQ(shown.infoPaneWidth(), 0);

    const std::shared_ptr<KTImage> photo = describedPhoto(shown.item(0));
    const std::shared_ptr<KTImage> movie = shown.item(1);
    // The type is changed before the item is shown, and it gives the movie other property names
    // than the photo.
    movie->setMediaType(KTMediaType::Movie);

    shown.controller.setItem(photo, 0, 3);
    EXPECT_TRUE(shown.controller.itemInfo().isEmpty());
    EXPECT_EQ(shown.controller.infoTable()->model()->rowCount(), 0);

    // The item is already set, so opening the pane must load its rows without another setItem.
    shown.controller.setInfoPanelVisible(true);
    EXPECT_TRUE(shown.defaults.boolForKey(kKTResultsOneImageViewIsInfoVisibleKey));
    EXPECT_GE(shown.infoPaneWidth(), KTOneByOneViewController::kInfoPanelMinimumWidth);
    EXPECT_LE(shown.infoPaneWidth(), KTOneByOneViewController::kInfoPanelMaximumWidth);
    const auto photoRows = photo->properties();
    ASSERT_FALSE(photoRows.isEmpty());
    EXPECT_EQ(shown.tableColumn(0), photoRows.allKeys());
    EXPECT_EQ(shown.tableColumn(1), photoRows.allObjects());

    shown.controller.setItem(movie, 1, 3);
    const auto movieRows = movie->properties();
    // If the names were equal, rows left over from the photo could pass for the movie's.
    EXPECT_NE(movieRows.allKeys(), photoRows.allKeys());
    EXPECT_EQ(shown.tableColumn(0), movieRows.allKeys());
    EXPECT_EQ(shown.tableColumn(1), movieRows.allObjects());

    shown.controller.setInfoPanelVisible(false);
    EXPECT_EQ(shown.infoPaneWidth(), 0);
    EXPECT_TRUE(shown.controller.itemInfo().isEmpty());
    EXPECT_EQ(shown.controller.infoTable()->model()->rowCount(), 0);
    // Another item while hidden loads nothing either.
    shown.controller.setItem(photo, 0, 3);
    EXPECT_EQ(shown.controller.infoTable()->model()->rowCount(), 0);
}

// Dragging the pane shut stores NO and tells observers; dragging it open again stores YES and
// brings the rows back.
TEST(KTOneByOneViewController, DraggingThePaneRewritesTheSetting) {
    ShownController shown;
    shown.controller.setItem(shown.item(0), 0, 3);
    shown.controller.setInfoPanelVisible(true);
    const int rows = shown.controller.infoTable()->model()->rowCount();
    ASSERT_GT(rows, 0);
    // Attached after the pane is opened in code, so that it counts just the changes made by
    // dragging.
    QSignalSpy spy(&shown.controller, &KTOneByOneViewController::infoPanelVisibleChanged);

    // The info pane is to the right of the divider, so dragging right narrows it; 600 of the
    // view's 1000 points is enough to shut it.
    dragDivider(shown.controller.horizontalSplitView(), 600);
    EXPECT_EQ(shown.infoPaneWidth(), 0);
    // A setting that was never stored would also read as hidden, so this makes sure that the NO
    // was really written.
    EXPECT_TRUE(shown.defaults.hasStoredValueForKey(kKTResultsOneImageViewIsInfoVisibleKey));
    EXPECT_FALSE(shown.controller.isInfoPanelVisible());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_FALSE(spy.at(0).at(0).toBool());
    EXPECT_EQ(shown.controller.infoTable()->model()->rowCount(), 0);

    dragDivider(shown.controller.horizontalSplitView(), -350);
    EXPECT_GT(shown.infoPaneWidth(), 0);
    EXPECT_TRUE(shown.controller.isInfoPanelVisible());
    // The spy keeps earlier signals, so the count is now two and the reopening is the entry at 1.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_TRUE(spy.at(1).at(0).toBool());
    EXPECT_EQ(shown.controller.infoTable()->model()->rowCount(), rows);
}

// The path bar shows the item only while it is visible.
TEST(KTOneByOneViewController, PathBarFollowsItsSetting) {
    ShownController shown;
    shown.controller.setPathBarVisible(true);
    shown.controller.setItem(shown.item(0), 0, 3);
    const QList<KTPathComponent> components = shown.controller.pathControl()->pathComponents();
    ASSERT_FALSE(components.isEmpty());
    EXPECT_EQ(shown.controller.pathControl()->commonItem(), shown.item(0));
    const QWidget *bar = shown.controller.pathBarView();
    // QRect's bottom() is top plus height minus 1, so a bar flush with the lower edge of a view
    // 600 high ends at 599.
    EXPECT_EQ(bar->geometry().bottom(), shown.controller.view()->height() - 1);

    shown.controller.setPathBarVisible(false);
    EXPECT_FALSE(shown.defaults.boolForKey(kKTShowsPathBarKey));
    EXPECT_TRUE(shown.controller.pathControl()->pathComponents().isEmpty());
    // The bar is put away by its position, at or past the view's lower edge, so its geometry is
    // checked and not its visibility.
    EXPECT_GE(bar->geometry().top(), shown.controller.view()->height());
}

// The item view's clicks reach the host with the item shown.
TEST(KTOneByOneViewController, ItemViewClicksReachTheDelegate) {
    ShownController shown;
    RecordingDelegate delegate;
    shown.controller.setDelegate(&delegate);
    shown.controller.setItem(shown.item(1), 1, 3);
    KTFaceToFaceItemView *view = shown.controller.itemView();
    ASSERT_NE(view->delegate(), nullptr);
    // Calls the item view's delegate directly, in place of real clicks; what arrives at the
    // recording delegate has been passed on by the controller.
    view->delegate()->faceToFaceItemViewDidClickLeftArrow(view);
    view->delegate()->faceToFaceItemViewDidClickRightArrow(view);
    view->delegate()->faceToFaceItemViewDidClickInImage(view);
    EXPECT_EQ(delegate.clickedItem, shown.item(1));
    // Cleared so that the next check can pass only if the stripe click hands over the item itself.
    delegate.clickedItem = nullptr;
    view->delegate()->faceToFaceItemViewDidClickInStripeBadge(view);
    EXPECT_EQ(delegate.clickedItem, shown.item(1));
    EXPECT_EQ(delegate.calls, QStringList({"left", "right", "preview", "stripe"}));
}

// Away from the screen, nothing of the last item stays loaded.
TEST(KTOneByOneViewController, DisappearingDropsTheLastItem) {
    ShownController shown;
    // Both are switched on first, because a hidden pane or bar would be empty anyway.
    shown.controller.setPathBarVisible(true);
    shown.controller.setInfoPanelVisible(true);
    shown.controller.setItem(shown.item(0), 0, 3);
    // These three make sure there is something to drop, or the checks for emptiness below would
    // prove nothing.
    ASSERT_FALSE(shown.controller.itemInfo().isEmpty());
    ASSERT_FALSE(shown.controller.infoLabel()->text().isEmpty());
    ASSERT_FALSE(shown.controller.pathControl()->pathComponents().isEmpty());

    shown.controller.ktViewDidDisappear(false);
    EXPECT_EQ(shown.controller.item(), nullptr);
    // A default QUuid is the null one, so the item view no longer holds the id of a request.
    EXPECT_EQ(shown.controller.itemView()->requestUUID(), QUuid());
    EXPECT_TRUE(shown.controller.itemInfo().isEmpty());
    EXPECT_EQ(shown.controller.infoTable()->model()->rowCount(), 0);
    EXPECT_TRUE(shown.controller.infoLabel()->text().isEmpty());
    EXPECT_TRUE(shown.controller.pathControl()->pathComponents().isEmpty());
    EXPECT_EQ(shown.controller.pathControl()->commonItem(), nullptr);
}
