/*
 * Drives a KTFaceToFaceViewController on throwaway settings and checks what it presents for two
 * items side by side. A test that needs widgets starts from Shown, typically hands over a pair
 * with setLeftItemRightItem() and then reads labels, the table model, path controls or splitter
 * sizes. Settings act in both directions: a write to the defaults changes the table, while folding
 * the info pane with the mouse writes a setting. The similarity text and the info rows are also
 * checked through static functions, which need no view. Divider drags are synthesised as mouse
 * events sent straight to the splitter handle.
 */
#include "views/review/ktfacetofaceviewcontroller.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "controls/ktcolors.h"
#include "controls/ktsettingskeys.h"
#include "engine/ktresourcemanager.h"
#include "items/ktfileinfo.h"
#include "items/ktimagelink.h"
#include "platform/ktuserdefaults.h"
#include "views/results/groupsfixture.h"
#include "views/review/ktpathcontrol.h"

namespace {

using InfoRow = KTFaceToFaceViewController::InfoRow;
using Rows = KTCollection<QString, QString>;

// A controller on its own settings, with a manager whose requests are never answered.
struct Shown {
    // The order of the members matters: the settings file lies inside folder, the manager's
    // service is built on replies, and the controller is given pointers to manager and defaults.
    // Destruction runs in reverse, so the controller is gone before the objects it was given.
    QTemporaryDir folder;
    KTUserDefaults defaults{folder.filePath(QStringLiteral("settings.conf"))};
    std::shared_ptr<std::vector<KTImageServiceProtocol::ThumbnailReply>> replies =
        std::make_shared<std::vector<KTImageServiceProtocol::ThumbnailReply>>();
    KTResourceManager manager{std::make_unique<ScriptedImageService>(replies)};
    KTFaceToFaceViewController controller{&manager, &defaults};
    std::shared_ptr<KTCompareResults> results;

    // Makes one group of items, five unless told otherwise. ktViewWillAppear() comes before
    // show(), and the event pass lets the layout settle, so tests can rely on isVisible() and on
    // real sizes.
    explicit Shown(int items = 5) : results(resultsWithGroupSizes({items})) {
        controller.view()->resize(805, 600);
        controller.ktViewWillAppear(false);
        controller.view()->show();
        QApplication::processEvents();
    }
    // The second argument is the group: the results hold just group 0, so index runs from 0 to the
    // item count minus one.
    std::shared_ptr<KTImage> item(int index) const { return results->itemAtIndex(index, 0); }
};

// Lets a QTextDocument parse the markup, so a label can be compared by its words and not by its
// styling. toPlainText() also turns non-breaking spaces into ordinary ones.
QString plainText(const QString &richText) {
    QTextDocument document;
    document.setHtml(richText);
    return document.toPlainText();
}

// Replaces the item's whole file info with a new one for the same file ID in which just the
// original date is set, so use it before anything else is stored there.
void setCaptureDate(KTImage &item, const QDateTime &date) {
    auto info = std::make_shared<KTFileInfo>(item.fileID());
    info->setDateTimeOriginal(date);
    item.setFileInfo(info);
}

// Presses on the column divider, drags it to `x` in the splitter's coordinates and lets go.
void dragDivider(QSplitter &splitter, int x) {
    // QSplitter numbers a handle after the widget to its right, and handle 0 is never visible, so
    // the divider between two columns is handle 1.
    QSplitterHandle *handle = splitter.handle(1);
    const QPoint start = handle->rect().center();
    const QPoint startGlobal = handle->mapToGlobal(start);
    QMouseEvent press(QEvent::MouseButtonPress, start, startGlobal, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // The handle was grabbed at its centre, and QSplitter subtracts that grab offset from the
    // pointer position. Adding half the handle width cancels it: with a handle 5 wide the offset
    // is 2 and 5 / 2 is 2, so the handle's left edge, and with it the left column's width, is
    // asked to be x.
    const QPoint to(x + handle->width() / 2, splitter.height() / 2);
    const QPoint toGlobal = splitter.mapToGlobal(to);
    // A move carries no button of its own, but the left one must be in the set of held buttons, or
    // the handle ignores the event.
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(toGlobal), toGlobal, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(toGlobal), toGlobal,
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &release);
}

// An arrow is enabled if a free place exists in that direction, and the other item's place is
// jumped over. With items at 0 and 1 of 3, the left one can still go right, to 2, while the right
// one cannot go left, because 0 is taken and nothing lies before it.
TEST(KTFaceToFaceViewControllerTest, ArrowsNeverLeadOntoTheOtherItemsPlace) {
    Shown shown;
    struct Case {
        int left, right, count;
        bool leftMovesLeft, leftMovesRight, rightMovesLeft, rightMovesRight;
    };
    // Both items are neighbours in each case, so the free places lie before both or after both.
    // That is why the left and right flags agree within a row, whichever side comes first in the
    // strip.
    const Case cases[] = {
        // Left item earlier in the strip.
        {0, 1, 2, false, false, false, false},
        {0, 1, 3, false, true, false, true},
        {1, 2, 3, true, false, true, false},
        {0, 1, 5, false, true, false, true},
        {2, 3, 5, true, true, true, true},
        {3, 4, 5, true, false, true, false},
        // Left item later in the strip.
        {1, 0, 2, false, false, false, false},
        {2, 1, 3, true, false, true, false},
        {1, 0, 3, false, true, false, true},
        {1, 0, 5, false, true, false, true},
        {3, 2, 5, true, true, true, true},
        {4, 3, 5, true, false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("L %1 R %2 N %3").arg(c.left).arg(c.right).arg(c.count).toStdString());
        shown.controller.setLeftItemRightItem(shown.item(c.left), shown.item(c.right), true, c.left,
                                              c.right, c.count);
        EXPECT_EQ(shown.controller.leftItemView()->canMoveLeft(), c.leftMovesLeft);
        EXPECT_EQ(shown.controller.leftItemView()->canMoveRight(), c.leftMovesRight);
        EXPECT_EQ(shown.controller.rightItemView()->canMoveLeft(), c.rightMovesLeft);
        EXPECT_EQ(shown.controller.rightItemView()->canMoveRight(), c.rightMovesRight);
    }
}

TEST(KTFaceToFaceViewControllerTest, StripesFollowWhichSideIsTheAlternate) {
    Shown shown;
    const QColor primary = KTColors::browserCellSelectionStrokeColor();
    const QColor alternate = KTColors::browserAlternateCellSelectionStrokeColor();
    // The third argument says whether the left item is the alternate one. Swapping it while the
    // pair stays the same must swap both stripes.
    shown.controller.setLeftItemRightItem(shown.item(0), shown.item(1), true, 0, 1, 5);
    EXPECT_EQ(shown.controller.leftItemView()->stripeColor(), alternate);
    EXPECT_EQ(shown.controller.rightItemView()->stripeColor(), primary);
    shown.controller.setLeftItemRightItem(shown.item(0), shown.item(1), false, 0, 1, 5);
    EXPECT_EQ(shown.controller.leftItemView()->stripeColor(), primary);
    EXPECT_EQ(shown.controller.rightItemView()->stripeColor(), alternate);
}

// The missing item is passed as a null pointer with index -1. Its side must offer no arrows, and
// the similarity and right info labels must be blank, with no text left from an earlier pair.
TEST(KTFaceToFaceViewControllerTest, AMissingItemShowsTheNoPhotoMessageInsteadOfThePhotos) {
    Shown shown;
    struct Case {
        KTComparatorType type;
        const char *message;
    };
    const Case cases[] = {
        {KTComparatorType::Duplicates, "No duplicate photos."},
        {KTComparatorType::SimilarBitmap, "No similar photos."},
        {KTComparatorType::SimilarHistogram, "No similar photos."},
        {KTComparatorType::SeriesByCaptureDate, "No series of shots."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // The type is set before the pair, because the message depends on it; the two similarity
        // types share one text.
        shown.controller.setComparatorType(c.type);
        shown.controller.setLeftItemRightItem(shown.item(1), nullptr, true, 1, -1, 5);
        // isVisible() is true only if the parents are visible too, so this check needs the view
        // that Shown has put on screen.
        EXPECT_TRUE(shown.controller.noPhotoBackgroundView()->isVisible());
        EXPECT_FALSE(shown.controller.photoArea()->isVisible());
        EXPECT_EQ(shown.controller.noPhotoLabel()->text(), QLatin1String(c.message));
        EXPECT_FALSE(shown.controller.rightItemView()->canMoveLeft());
        EXPECT_FALSE(shown.controller.rightItemView()->canMoveRight());
        EXPECT_TRUE(shown.controller.similarityLabel()->text().isEmpty());
        EXPECT_TRUE(shown.controller.rightInfoLabel()->text().isEmpty());
    }

    // A complete pair must undo the switch, so the same controller is reused straight after the
    // missing item.
    shown.controller.setLeftItemRightItem(shown.item(1), shown.item(2), true, 1, 2, 5);
    EXPECT_FALSE(shown.controller.noPhotoBackgroundView()->isVisible());
    EXPECT_TRUE(shown.controller.photoArea()->isVisible());
}

TEST(KTFaceToFaceViewControllerTest, SimilarityLabelTellsPercentOrCaptureGap) {
    // Keeps the current default locale for restoring at the end. The percentages are expected with
    // a decimal point, which another locale could print as a comma. The checks in between use
    // EXPECT, which does not leave the test early, so the restore is reached.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    auto results = resultsWithGroupSizes({4});
    const auto a = results->itemAtIndex(0, 0);
    const auto b = results->itemAtIndex(1, 0);
    const auto c = results->itemAtIndex(2, 0);
    const auto undated = results->itemAtIndex(3, 0);
    const QDateTime start(QDate(2020, 5, 1), QTime(10, 0), Qt::UTC);
    setCaptureDate(*a, start);
    // 3,599,900 ms, a tenth of a second short of an hour. The text must cut the fraction off and
    // say 59:59; rounding would reach the full hour, which is written as >1h.
    setCaptureDate(*b, start.addMSecs(59 * 60 * 1000 + 59'900));
    setCaptureDate(*c, start.addSecs(3600));
    // The link's value is a difference: 0.25 has to come out as 1 - 0.25, that is 75.0%. Items a
    // and c get no link, so they read 0.0% as similar photos and still 100.0% as duplicates.
    const auto link = KTImageLink::linkWithImages(a, b, 0.25);
    a->addLink(link);
    b->addLink(link);

    struct Case {
        const char *name;
        KTComparatorType type;
        // Plain pointers are enough, since the shared pointers above outlive the table of cases.
        const KTImage *left;
        const KTImage *right;
        QString expected;
    };
    const Case cases[] = {
        {"59 min 59.9 s", KTComparatorType::SeriesByCaptureDate, a.get(), b.get(), " | 59:59 | "},
        {"the same gap, right to left", KTComparatorType::SeriesByCaptureDate, b.get(), a.get(),
         " | 59:59 | "},
        {"exactly an hour", KTComparatorType::SeriesByCaptureDate, a.get(), c.get(), " | >1h | "},
        {"no capture date", KTComparatorType::SeriesByCaptureDate, a.get(), undated.get(), ""},
        {"duplicates", KTComparatorType::Duplicates, a.get(), c.get(), " | 100.0% | "},
        {"linked similar", KTComparatorType::SimilarBitmap, a.get(), b.get(), " | 75.0% | "},
        {"unlinked similar", KTComparatorType::SimilarHistogram, a.get(), c.get(), " | 0.0% | "},
        {"one item missing", KTComparatorType::Duplicates, a.get(), nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KTFaceToFaceViewController::similarityString(c.type, c.left, c.right),
                  c.expected);
    }

    // The label shows the same text in the summary look.
    Shown shown;
    shown.controller.setComparatorType(KTComparatorType::SeriesByCaptureDate);
    shown.controller.setLeftItemRightItem(a, b, true, 0, 1, 4);
    EXPECT_EQ(plainText(shown.controller.similarityLabel()->text()), " | 59:59 | ");
    QLocale::setDefault(previous);
}

Rows rows(std::initializer_list<std::pair<QString, QString>> entries) { return Rows(entries); }

// The lists are chosen so that each kind of row occurs once: Name has two values, Keywords is only
// on the left, Size is equal and Camera is only on the right.
TEST(KTFaceToFaceViewControllerTest, InfoTableListsBothItemsLabelsAndMarksDifferences) {
    const Rows left = rows({{"Name", "a.jpg"}, {"Keywords", "sea"}, {"Size", "10 KB"}});
    const Rows right = rows({{"Name", "b.jpg"}, {"Size", "10 KB"}, {"Camera", "X100"}});

    const QList<InfoRow> full = KTFaceToFaceViewController::infoRows(left, right, false);
    ASSERT_EQ(full.size(), 4);
    // The left order, values paired by label, then what only the right item has.
    EXPECT_EQ(full[0].label, "Name");
    EXPECT_TRUE(full[0].isDifferent);
    EXPECT_EQ(full[1].label, "Keywords");
    EXPECT_TRUE(full[1].rightValue.isEmpty());
    EXPECT_TRUE(full[1].isDifferent);
    EXPECT_EQ(full[2].label, "Size");
    EXPECT_EQ(full[2].rightValue, "10 KB");
    EXPECT_FALSE(full[2].isDifferent);
    EXPECT_EQ(full[3].label, "Camera");
    EXPECT_TRUE(full[3].leftValue.isEmpty());
    EXPECT_EQ(full[3].rightValue, "X100");
    EXPECT_TRUE(full[3].isDifferent);

    // With differences only, the equal Size row drops out and the other three keep their order.
    const QList<InfoRow> differences = KTFaceToFaceViewController::infoRows(left, right, true);
    QStringList labels;
    for (const InfoRow &row : differences) {
        labels.append(row.label);
        EXPECT_TRUE(row.isDifferent) << row.label.toStdString();
    }
    EXPECT_EQ(labels, QStringList({"Name", "Keywords", "Camera"}));

    // Without a right item there is nothing to compare, so the result is an empty list and not the
    // left rows alone.
    EXPECT_TRUE(KTFaceToFaceViewController::infoRows(left, std::nullopt, false).isEmpty());
}

// An empty list of differences is replaced by a single message row, whose label carries the text
// and which is not marked as different. That row must appear only after the right item's extra
// labels have been looked at as well.
TEST(KTFaceToFaceViewControllerTest, NoDifferencesOnlyWhenNeitherSideDiffers) {
    const Rows same = rows({{"Name", "a.jpg"}, {"Size", "10 KB"}});
    const QList<InfoRow> equal = KTFaceToFaceViewController::infoRows(same, same, true);
    ASSERT_EQ(equal.size(), 1);
    EXPECT_EQ(equal[0].label, "No differences");
    EXPECT_TRUE(equal[0].leftValue.isEmpty());
    EXPECT_FALSE(equal[0].isDifferent);

    // Every left row matches, but the right item has one more.
    const Rows more = rows({{"Name", "a.jpg"}, {"Size", "10 KB"}, {"Camera", "X100"}});
    const QList<InfoRow> rightOnly = KTFaceToFaceViewController::infoRows(same, more, true);
    ASSERT_EQ(rightOnly.size(), 1);
    EXPECT_EQ(rightOnly[0].label, "Camera");
    EXPECT_TRUE(rightOnly[0].isDifferent);
}

TEST(KTFaceToFaceViewControllerTest, TableShowsRightOnlyRowsInRedAndFollowsTheSetting) {
    Shown shown;
    shown.controller.setInfoPanelVisible(true);
    // A movie has no picture rows; the image on the right has them.
    const auto movie = shown.item(0);
    // The media type has to change before the pair is set, since the table is filled from the
    // properties the items have at that time.
    movie->setMediaType(KTMediaType::Movie);
    const auto image = shown.item(1);
    shown.controller.setLeftItemRightItem(movie, image, true, 0, 1, 5);

    QAbstractItemModel *model = shown.controller.infoTable()->model();
    const qsizetype movieRows = movie->properties().count();
    ASSERT_GT(model->rowCount(), movieRows);
    // The left item's rows come first, so the row numbered movieRows is the first one that only
    // the right item has. Column 0 holds the label, 1 the left value and 2 the right value.
    const QModelIndex rightOnly = model->index(int(movieRows), 2);
    EXPECT_TRUE(model->index(int(movieRows), 1).data().toString().isEmpty());
    EXPECT_FALSE(rightOnly.data().toString().isEmpty());
    EXPECT_EQ(rightOnly.data(Qt::ForegroundRole).value<QColor>(),
              KTFaceToFaceViewController::differentRowColor());

    // The same item on both sides: the full table is all grey, the differences-only one reads
    // "No differences" as soon as the setting changes.
    shown.controller.setLeftItemRightItem(image, image, true, 1, 1, 5);
    ASSERT_GT(model->rowCount(), 1);
    for (int row = 0; row < model->rowCount(); ++row)
        EXPECT_EQ(model->index(row, 0).data(Qt::ForegroundRole).value<QColor>(),
                  KTFaceToFaceViewController::sameRowColor());
    // No event pass follows, so the model must have been rebuilt by the time setBool() returns.
    shown.defaults.setBool(kKTFaceToFaceShowsDifferencesOnlyKey, true);
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 0).data().toString(), "No differences");
}

TEST(KTFaceToFaceViewControllerTest, ColumnDividerSnapsToTheMiddleWithinTenPoints) {
    Shown shown;
    QSplitter &columns = *shown.controller.horizontalSplitView();
    // The handle takes its share of the width, so the columns divide only what is left, and the
    // middle is half of that.
    const int total = columns.width() - columns.handleWidth();
    const int middle = total / 2;
    struct Case {
        int to;
        int expectedLeft;
    };
    // The snapping range is open: 9 points away still lands on the middle, 10 points away stays
    // where it was dropped. The last case asks for less than a column may have and is held at the
    // minimum width.
    const Case cases[] = {
        {middle - 9, middle},
        {middle + 9, middle},
        {middle - 10, middle - 10},
        {middle + 30, middle + 30},
        {100, KTFaceToFaceViewController::kMinimumColumnWidth},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        // The drags follow one another on the same splitter, so each starts from where the one
        // before ended.
        dragDivider(columns, c.to);
        EXPECT_EQ(columns.sizes().value(0), c.expectedLeft);
        EXPECT_EQ(columns.sizes().value(0) + columns.sizes().value(1), total);
    }
}

// The columns stay equal through window resizes until the user drags their divider, also when
// the pair comes before the view is first shown.
TEST(KTFaceToFaceViewControllerTest, ColumnsShareTheWidthUntilTheUserMovesTheDivider) {
    Shown shown;
    // A longer path and summary on the right ask for a wider column.
    const QString longName = QString(60, QLatin1Char('n')) + QStringLiteral(".jpg");
    shown.item(1)->setFilePath(QStringLiteral("/photos/deeper/still/") + longName);
    shown.item(1)->setFileName(longName);
    // The controller in shown is already on screen, so a second one is needed to set the pair
    // before the first appearance. It borrows the manager and defaults of shown and, being
    // declared later, is destroyed first.
    KTFaceToFaceViewController controller{&shown.manager, &shown.defaults};
    controller.setLeftItemRightItem(shown.item(0), shown.item(1), true, 0, 1, 5);
    controller.ktViewWillAppear(false);
    QSplitter &columns = *controller.horizontalSplitView();
    for (const int width : {1100, 700, 960}) {
        SCOPED_TRACE(width);
        controller.view()->resize(width, 600);
        controller.view()->show();
        QApplication::processEvents();
        // One point of difference is allowed because an odd width cannot be halved.
        EXPECT_LE(std::abs(columns.sizes().value(0) - columns.sizes().value(1)), 1);
    }
    // 200 is far from the middle of a 960 wide view, so the divider does not snap back. The resize
    // that follows must leave the columns unequal.
    dragDivider(columns, 200);
    controller.view()->resize(1100, 600);
    QApplication::processEvents();
    EXPECT_GT(std::abs(columns.sizes().value(0) - columns.sizes().value(1)), 1);
}

TEST(KTFaceToFaceViewControllerTest, FoldingTheInfoPaneByDragStoresTheSetting) {
    Shown shown;
    // The spy starts before the pane is opened, so it also counts that change: one signal for
    // opening and one for folding make the two expected below.
    QSignalSpy changed(&shown.controller, &KTFaceToFaceViewController::infoPanelVisibleChanged);
    shown.controller.setInfoPanelVisible(true);
    QApplication::processEvents();
    QSplitter &stack = *shown.controller.verticalSplitView();
    const int height = stack.sizes().value(0);
    EXPECT_GE(height, KTFaceToFaceViewController::kMinimumInfoPaneHeight);
    EXPECT_LE(height, KTFaceToFaceViewController::kMaximumInfoPaneHeight);

    // Dragged up to the top: folded.
    QSplitterHandle *handle = stack.handle(1);
    const QPoint start = handle->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, start, handle->mapToGlobal(start), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &press);
    // A pointer at height 0 asks for a pane of no height, which is below the minimum, so the pane
    // collapses. No release is sent: setting and signal are expected while the button is still
    // down.
    const QPoint top = stack.mapToGlobal(QPoint(stack.width() / 2, 0));
    QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(top), top, Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &move);

    EXPECT_EQ(stack.sizes().value(0), 0);
    EXPECT_FALSE(shown.defaults.boolForKey(kKTResultsTwoImageViewIsInfoVisibleKey));
    ASSERT_EQ(changed.size(), 2);
    EXPECT_FALSE(changed.last().value(0).toBool());

    // Opened again by the command: at the height it had.
    shown.controller.setInfoPanelVisible(true);
    QApplication::processEvents();
    // The height from before the fold must come back, not the 0 the drag ended with.
    EXPECT_EQ(stack.sizes().value(0), height);
}

}  // namespace

namespace {

TEST(KTFaceToFaceViewControllerTest, PathBarsShowEachSidesItemWhileVisible) {
    Shown shown;
    shown.defaults.setBool(kKTShowsPathBarKey, true);
    shown.controller.setLeftItemRightItem(shown.item(0), shown.item(1), true, 0, 1, 5);
    // Reads both controls afresh at each call. The pairs compare shared pointers, so they check
    // for the very same item objects, not for equal contents.
    const auto shownItems = [&shown] {
        return std::pair{shown.controller.leftPathControl()->commonItem(),
                         shown.controller.rightPathControl()->commonItem()};
    };
    EXPECT_EQ(shownItems(), std::pair(shown.item(0), shown.item(1)));
    EXPECT_TRUE(shown.controller.leftPathControl()->isWhiteStyle());

    // Hidden: slid out below the column, and empty.
    shown.controller.setPathBarVisible(false);
    QWidget *column = shown.controller.horizontalSplitView()->widget(0);
    const QWidget *bar = shown.controller.leftPathControl()->parentWidget();
    // The bar is moved and not hidden, so its position is what tells: a top edge at or beyond the
    // column's height is out of sight.
    EXPECT_GE(bar->geometry().top(), column->height());
    EXPECT_TRUE(shown.controller.leftPathControl()->pathComponents().isEmpty());
    EXPECT_EQ(shownItems(), std::pair(std::shared_ptr<KTImage>(), std::shared_ptr<KTImage>()));

    shown.controller.setPathBarVisible(true);
    // bottom() is the last row inside the bar, so a bar flush with the column's lower edge has
    // height - 1 here and passes.
    EXPECT_LT(bar->geometry().bottom(), column->height());
    EXPECT_EQ(shownItems(), std::pair(shown.item(0), shown.item(1)));

    // Leaving the stage lets go of the items everywhere.
    shown.controller.ktViewDidDisappear(false);
    EXPECT_FALSE(shown.controller.leftItem());
    EXPECT_FALSE(shown.controller.rightPathControl()->commonItem());
    EXPECT_TRUE(shown.controller.shownInfoRows().isEmpty());
}

}  // namespace
