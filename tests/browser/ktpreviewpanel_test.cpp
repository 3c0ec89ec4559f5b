/*
 * Checks how a preview panel finds the widget that supplies its items, shows pictures and movies
 * from it, and gives that widget up again. A test fills a Controller with fake items, gives its
 * window the focus and calls showPanel(), which searches upward from the focus widget, so the
 * focus has to be in place first. The panel then pulls the item count, the items and the starting
 * index from the Controller and may offer it key presses, while the Controller counts those calls.
 * Decoding and playback finish later in the event loop, so the tests that depend on them wait for
 * a signal or a state before comparing.
 */
#include "browser/ktpreviewpanel.h"

#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMediaPlayer>
#include <QMenuBar>
#include <QScreen>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "browser/ktmoviepreviewview.h"
#include "browser/ktpreviewpanelcontroller.h"
#include "support/fixtureimages.h"
#include "support/ktfakebrowseritem.h"
#include "support/moviefixture.h"
#include "support/testutils.h"

namespace {

// Movies play through Qt's FFmpeg backend, as in the application; chosen before any player.
const bool kMediaBackendChosen = [] {
    // A value already in the environment wins, so a run can pick another backend. The lambda
    // exists to get this done during static initialisation, ahead of the test bodies.
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

// A widget that hands the panel its items, and counts what the panel tells it.
class Controller : public QWidget, public KTPreviewPanelController {
public:
    explicit Controller(QWidget *parent = nullptr) : QWidget(parent) {}

    // False makes the panel's search pass over this widget and go on to its parents.
    bool accepts = true;
    // The answer given for a key press: true means the key was dealt with here, and the panel must
    // not step by itself.
    bool handlesKeys = false;
    // Where the panel starts when it opens. Stepping in the panel does not write back to it.
    qsizetype current = 0;
    // Shared ownership lets a test compare the panel's current item with an entry here by pointer.
    std::vector<std::shared_ptr<KTFakeBrowserItem>> items;
    int begun = 0;
    int ended = 0;
    // Counts the keys offered, whether or not they are then taken.
    int keys = 0;

    bool acceptsPreviewPanelControl(const KTPreviewPanel &) const override { return accepts; }
    void beginPreviewPanelControl(KTPreviewPanel &) override { ++begun; }
    void endPreviewPanelControl(KTPreviewPanel &) override { ++ended; }
    qsizetype numberOfPreviewItems() const override { return qsizetype(items.size()); }
    std::shared_ptr<const KTBrowserItemInterface> previewItemAtIndex(
        qsizetype index) const override {
        // at() throws for an index outside the list, and a negative one turns into a huge unsigned
        // number and throws too, so a panel asking for a wrong item fails the test instead of
        // reading stray memory.
        return items.at(std::size_t(index));
    }
    qsizetype currentPreviewItemIndex() const override { return current; }
    bool previewPanelHandleKeyEvent(KTPreviewPanel &, QKeyEvent &) override {
        ++keys;
        return handlesKeys;
    }

    std::shared_ptr<KTFakeBrowserItem> addItem(const QString &title, const QUrl &url = {},
                                               KTMediaType type = KTMediaType::Image) {
        auto item = std::make_shared<KTFakeBrowserItem>();
        // Both titles get the same text, so a test can look for it in the panel's window title.
        item->title = item->previewTitle = title;
        item->previewURL = url;
        item->mediaType = type;
        items.push_back(item);
        return item;
    }
};

// Gives `widget`'s window the focus on the offscreen platform.
void focus(QWidget *widget) {
    // The order matters: a widget gets the keyboard focus once its window is shown and active, and
    // processEvents() lets the panel hear of the change before the test goes on.
    widget->window()->show();
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    QApplication::processEvents();
}

}  // namespace

TEST(KTPreviewPanel, FindsItsControllerFromTheFocusWidgetUpward) {
    Controller window;
    // The search starts at the line edit, which is no controller, meets this one, which declines,
    // and ends at the window around it.
    auto *declining = new Controller(&window);
    declining->accepts = false;
    auto *edit = new QLineEdit(declining);
    (new QVBoxLayout(&window))->addWidget(declining);
    window.addItem(QStringLiteral("one"));
    focus(edit);
    // Stops here if the focus did not land, since the results below would then say nothing about
    // the search.
    ASSERT_EQ(QApplication::focusWidget(), edit);

    KTPreviewPanel panel;
    panel.showPanel();
    EXPECT_EQ(panel.currentController(), &window);
    EXPECT_EQ(window.begun, 1);
    EXPECT_EQ(panel.numberOfPreviewItems(), 1);
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("one"));

    // The panel taking the focus keeps the controller; a window without one takes it away.
    focus(&panel);
    EXPECT_EQ(panel.currentController(), &window);
    // Neither this line edit nor a parent of it is a controller, so the panel has to let go of the
    // old one.
    QLineEdit elsewhere;
    focus(&elsewhere);
    EXPECT_EQ(panel.currentController(), nullptr);
    EXPECT_EQ(window.ended, 1);
    EXPECT_EQ(panel.numberOfPreviewItems(), 0);
    // Without items there is no valid index, not even 0, so the panel reports -1.
    EXPECT_EQ(panel.currentPreviewItemIndex(), -1);
}

// With nothing selected (or no controller at all) the panel does not open: an empty window
// would show nothing.
TEST(KTPreviewPanel, NothingToShowOpensNothing) {
    Controller window;
    focus(&window);
    KTPreviewPanel panel;
    panel.showPanel();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.currentController(), nullptr);
    // Whether the panel took control for a moment and gave it back, or did not take it, is left
    // open; what counts is that the two calls balance.
    EXPECT_EQ(window.begun, window.ended);
    panel.showPanel(true);
    EXPECT_FALSE(panel.isVisible());

    QLineEdit elsewhere;
    focus(&elsewhere);
    panel.showPanel();
    EXPECT_FALSE(panel.isVisible());

    // The same panel that refused before must open now, so a refusal leaves nothing behind that
    // blocks a later call.
    window.addItem(QStringLiteral("one"));
    focus(&window);
    panel.showPanel();
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.currentController(), &window);
    panel.closePanel();
}

TEST(KTPreviewPanel, ArrowsStepThroughTheItemsAndSpaceCloses) {
    Controller window;
    for (const char *title : {"a", "b", "c"}) window.addItem(QString::fromUtf8(title));
    // Starting in the middle leaves room to step both ways.
    window.current = 1;
    focus(&window);
    KTPreviewPanel panel;
    panel.showPanel();
    ASSERT_EQ(panel.currentPreviewItemIndex(), 1);

    struct Step {
        Qt::Key key;
        qsizetype index;
    };
    // From index 1, Right goes to 2 and Down stays there because the list does not wrap; Left and
    // Up go back to 1 and 0, and the last Left stays at 0.
    const Step steps[] = {{Qt::Key_Right, 2},
                          {Qt::Key_Down, 2},
                          {Qt::Key_Left, 1},
                          {Qt::Key_Up, 0},
                          {Qt::Key_Left, 0}};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.key);
        QTest::keyClick(&panel, step.key);
        EXPECT_EQ(panel.currentPreviewItemIndex(), step.index);
        EXPECT_EQ(panel.currentPreviewItem(), window.items.at(std::size_t(step.index)));
    }

    // A controller that takes the keys (a browser moving its selection) steps instead.
    window.handlesKeys = true;
    QTest::keyClick(&panel, Qt::Key_Right);
    // The controller claims the key but leaves its own index alone, so the panel stays at 0.
    EXPECT_EQ(panel.currentPreviewItemIndex(), 0);
    // Five keys from the loop and this one make 6: the controller is asked first even when it
    // turns the key down.
    EXPECT_EQ(window.keys, 6);

    // Space has to be declined by the controller to reach the panel's own handling, unlike Escape
    // in the next test.
    window.handlesKeys = false;
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(window.ended, 1);
    EXPECT_EQ(panel.currentController(), nullptr);
}

// Escape closes the panel even when the controller takes every key: passed on, a browser would
// clear its selection and leave an empty panel open.
TEST(KTPreviewPanel, EscapeClosesThePanelWithoutPassingItOn) {
    Controller window;
    window.addItem(QStringLiteral("a"));
    window.handlesKeys = true;
    focus(&window);
    KTPreviewPanel panel;
    panel.showPanel();
    ASSERT_TRUE(panel.isVisible());
    QTest::keyClick(&panel, Qt::Key_Escape);
    EXPECT_FALSE(panel.isVisible());
    // A count of 0 shows that the panel acts on Escape before it offers keys to the controller.
    EXPECT_EQ(window.keys, 0);
    EXPECT_EQ(window.ended, 1);
}

// The panel first opens centred on the window it was opened from, below that window's menu bar
// and inside the screen; after that it keeps its place, brought back inside the screen.
TEST(KTPreviewPanel, OpensBelowTheMenuBarOfItsWindowInsideTheScreen) {
    QMainWindow window;
    QMenuBar *bar = window.menuBar();
    bar->addMenu(QStringLiteral("Help"));
    // Made on the heap because setCentralWidget() below hands its ownership to the window.
    auto *controller = new Controller;
    controller->addItem(QStringLiteral("a"));
    window.setCentralWidget(controller);
    window.setGeometry(QRect(QPoint(0, 0), QSize(700, 500)));
    focus(controller);

    KTPreviewPanel panel;
    panel.showPanel();
    const QRect available = panel.screen()->availableGeometry();
    const QRect frame = panel.frameGeometry();
    // The bar's height, mapped to the screen, is the first row below it, and the panel's frame
    // including its title bar has to start there.
    EXPECT_EQ(frame.top(), bar->mapToGlobal(QPoint(0, bar->height())).y());
    // QRect::center() rounds to whole pixels, so two widths of different parity can put the
    // centres one pixel apart.
    EXPECT_NEAR(frame.center().x(), window.frameGeometry().center().x(), 1);
    EXPECT_TRUE(available.contains(frame));

    panel.closePanel();
    // The panel's top left corner now lies 20 pixels from the right and bottom limits, so nearly
    // all of it hangs outside.
    panel.move(available.right() - 20, available.bottom() - 20);
    // Closing released the controller, so the focus must be back on it for the next showPanel() to
    // find it.
    focus(controller);
    panel.showPanel();
    EXPECT_TRUE(available.contains(panel.frameGeometry()));
}

TEST(KTPreviewPanel, ShowsPicturesUprightThroughOurDecoders) {
    QTemporaryDir dir;
    const QImage upright = fixtureimages::quadrantImage(48, 24);
    fixtureimages::ExifOptions exif;
    // Orientation 6 asks for a quarter turn on display. The file therefore stores the 48 x 24
    // picture as 24 x 48, and a decoder that ignored the tag would return those swapped sides.
    exif.orientation = 6;
    const QString rotated = dir.filePath(QStringLiteral("rotated.jpg"));
    ASSERT_TRUE(testutils::writeFile(
        rotated,
        fixtureimages::jpegWithExif(fixtureimages::storedForOrientation(upright, 6), exif)));
    const QString square = dir.filePath(QStringLiteral("square.jpg"));
    ASSERT_TRUE(testutils::writeFile(
        square, fixtureimages::jpegData(fixtureimages::quadrantImage(30, 30))));
    const QString damaged = dir.filePath(QStringLiteral("damaged.jpg"));
    // The bytes begin like a JPEG, but no picture follows, so the failure comes from decoding and
    // not from a missing file.
    ASSERT_TRUE(testutils::writeFile(damaged, QByteArray("\xff\xd8 not a picture")));

    Controller window;
    window.addItem(QStringLiteral("rotated"), QUrl::fromLocalFile(rotated));
    window.addItem(QStringLiteral("square"), QUrl::fromLocalFile(square));
    window.addItem(QStringLiteral("damaged"), QUrl::fromLocalFile(damaged));
    focus(&window);
    KTPreviewPanel panel;
    // Set up before the panel opens, so that an early signal is not lost.
    QSignalSpy decoded(&panel, &KTPreviewPanel::previewImageChanged);
    panel.showPanel();

    // wait() reacts to a new signal and would time out if the picture had been decoded already,
    // hence the look at the count first.
    ASSERT_TRUE(decoded.count() > 0 || decoded.wait(5000));
    EXPECT_EQ(panel.currentPreviewImage().size(), QSize(48, 24));
    // The size alone would also fit a picture turned upside down or mirrored; the colours of the
    // four quarters rule that out.
    EXPECT_TRUE(
        fixtureimages::hasQuadrants(panel.currentPreviewImage(), fixtureimages::mainPalette()));

    // Stepping on before a picture is decoded shows only the item stepped to.
    decoded.clear();
    // No events run between these two calls, so the result for item 0 cannot be delivered before
    // item 1 is chosen.
    panel.setCurrentPreviewItemIndex(0);
    panel.setCurrentPreviewItemIndex(1);
    ASSERT_TRUE(decoded.wait(5000));
    EXPECT_EQ(panel.currentPreviewImage().size(), QSize(30, 30));
    // Leaves time for a late result of item 0 to turn up; a second signal would mean that it was
    // shown after all.
    QTest::qWait(50);
    EXPECT_EQ(decoded.count(), 1);

    decoded.clear();
    panel.setCurrentPreviewItemIndex(2);
    // A failed decode is signalled as well, with a null image, which is how the panel drops the
    // previous picture.
    ASSERT_TRUE(decoded.count() > 0 || decoded.wait(5000));
    EXPECT_TRUE(panel.currentPreviewImage().isNull());
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("damaged"));
    // Pictures never bring up the player.
    EXPECT_EQ(panel.movieView(), nullptr);
}

TEST(KTPreviewPanel, ForgetsAControllerThatWentAway) {
    // Held by pointer so the test can destroy the controller while the panel is still open on it.
    auto window = std::make_unique<Controller>();
    window->addItem(QStringLiteral("one"));
    focus(window.get());
    KTPreviewPanel panel;
    panel.showPanel();
    ASSERT_EQ(panel.currentController(), window.get());

    window.reset();
    EXPECT_EQ(panel.currentController(), nullptr);
    // Reloading must cope with the destroyed controller and come out with no items, not call into
    // it.
    panel.reloadData();
    EXPECT_EQ(panel.numberOfPreviewItems(), 0);
    EXPECT_EQ(panel.currentPreviewItem(), nullptr);
    panel.closePanel();
}

// The movie plays as soon as the panel shows it; closing the panel stops the player and lets go
// of the file, opening it again plays anew, and stepping to a picture (with the arrow key, also
// after a click on the player's controls) hides and stops it.
TEST(KTPreviewPanel, MoviePlaysAndStopsWhenThePanelClosesOrAPictureFollows) {
    QTemporaryDir dir;
    const QString movie = dir.filePath(QStringLiteral("clip.mp4"));
    if (!testutils::writeTestMovie(movie, 64, 48))
        GTEST_SKIP() << "FFmpeg has no MPEG-4 encoder here, so no movie can be made to play";
    const QString picture = dir.filePath(QStringLiteral("picture.jpg"));
    ASSERT_TRUE(testutils::writeFile(
        picture, fixtureimages::jpegData(fixtureimages::quadrantImage(30, 20))));
    Controller window;
    window.addItem(QStringLiteral("clip"), QUrl::fromLocalFile(movie), KTMediaType::Movie);
    window.addItem(QStringLiteral("picture"), QUrl::fromLocalFile(picture));
    focus(&window);
    KTPreviewPanel panel;
    QSignalSpy decoded(&panel, &KTPreviewPanel::previewImageChanged);

    // The second round uses the same panel, which shows that a closed movie can be started afresh.
    for (const char *round : {"first showing", "shown again"}) {
        SCOPED_TRACE(round);
        focus(&window);
        panel.showPanel();
        ASSERT_NE(panel.movieView(), nullptr);
        QMediaPlayer *player = panel.movieView()->player();
        // isVisibleTo() asks whether the view is hidden within the panel, whatever the state of
        // the panel's own window.
        EXPECT_TRUE(panel.movieView()->isVisibleTo(&panel));
        EXPECT_FALSE(panel.messageLabel()->isVisibleTo(&panel));
        EXPECT_EQ(panel.windowTitle(), QStringLiteral("clip"));
        // Loading runs in the background, so both the source and the state are awaited; on failure
        // the player's status and error text are printed.
        ASSERT_TRUE(testutils::waitUntil([&] {
            return player->source() == QUrl::fromLocalFile(movie) &&
                   player->playbackState() == QMediaPlayer::PlayingState;
        })) << "status "
            << int(player->mediaStatus()) << ": " << player->errorString().toStdString();

        panel.closePanel();
        EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
        // An empty source, not just a stopped player, is what lets go of the file.
        EXPECT_TRUE(player->source().isEmpty());
    }

    focus(&window);
    panel.showPanel();
    QMediaPlayer *player = panel.movieView()->player();
    ASSERT_TRUE(testutils::waitUntil(
        [&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
    // A click on the player's controls leaves the arrow keys with the panel.
    focus(&panel);
    auto *slider = panel.movieView()->findChild<QSlider *>();
    ASSERT_NE(slider, nullptr);
    QTest::mouseClick(slider, Qt::LeftButton, {}, slider->rect().center());
    // Drops earlier signals, so that the wait below is about the picture.
    decoded.clear();
    // The key goes to whatever holds the focus, as a real key press would. Had the click moved the
    // focus to the slider, Right would move the slider and the index would stay at 0.
    QWidget *keyTarget = QApplication::focusWidget();
    QTest::keyClick(keyTarget ? keyTarget : &panel, Qt::Key_Right);
    EXPECT_EQ(panel.currentPreviewItemIndex(), 1);
    EXPECT_FALSE(panel.movieView()->isVisibleTo(&panel));
    EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(player->source().isEmpty());
    ASSERT_TRUE(decoded.count() > 0 || decoded.wait(5000));
    EXPECT_EQ(panel.currentPreviewImage().size(), QSize(30, 20));
    panel.closePanel();
}

// A movie item the player cannot take reads "No movie preview" in place of the player, without a
// picture; the message goes with the next item.
TEST(KTPreviewPanel, MovieThatCannotBeOpenedShowsTheMessage) {
    QTemporaryDir dir;
    const QString whole = dir.filePath(QStringLiteral("whole.mp4"));
    // Without an encoder this is empty, and the truncated case below becomes a second empty file,
    // which must give the same message.
    const QByteArray movie =
        testutils::writeTestMovie(whole, 64, 48) ? testutils::readAll(whole) : QByteArray();
    const QString picture = dir.filePath(QStringLiteral("picture.jpg"));
    const QByteArray jpeg = fixtureimages::jpegData(fixtureimages::quadrantImage(30, 20));
    ASSERT_TRUE(testutils::writeFile(picture, jpeg));
    struct Case {
        const char *name;
        // No value means that no file is written, while an empty array means a file of zero bytes.
        std::optional<QByteArray> bytes;
    };
    const Case cases[] = {
        {"not a movie", QByteArray(4096, 'x')},
        {"empty file", QByteArray()},
        {"truncated movie", movie.left(movie.size() / 3)},
        {"missing file", std::nullopt},
        {"no file at all", std::nullopt},
    };
    Controller window;
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.name) + QStringLiteral(".mov"));
        if (c.bytes) {
            ASSERT_TRUE(testutils::writeFile(path, *c.bytes));
        }
        // The last two cases both lack a file; this one also gets an empty URL, while "missing
        // file" points to a path where nothing exists. The string_view compares the characters,
        // not the pointers.
        const bool noFile = std::string_view(c.name) == "no file at all";
        window.addItem(QString::fromUtf8(c.name), noFile ? QUrl() : QUrl::fromLocalFile(path),
                       KTMediaType::Movie);
    }
    window.addItem(QStringLiteral("picture"), QUrl::fromLocalFile(picture));
    focus(&window);
    KTPreviewPanel panel;
    panel.showPanel();

    for (qsizetype index = 0; index < qsizetype(std::size(cases)); ++index) {
        SCOPED_TRACE(cases[index].name);
        panel.setCurrentPreviewItemIndex(index);
        // The player may report a failure some time after the step, so the message is awaited.
        EXPECT_TRUE(testutils::waitUntil([&] {
            return panel.messageLabel()->isVisibleTo(&panel) &&
                   panel.messageLabel()->text() == "No movie preview";
        }));
        // The panel need not have made a player at all, so a null view is as good as a hidden one.
        EXPECT_TRUE(!panel.movieView() || !panel.movieView()->isVisibleTo(&panel));
        EXPECT_TRUE(panel.currentPreviewImage().isNull());
        EXPECT_EQ(panel.windowTitle(), QString::fromUtf8(cases[index].name));
    }

    // The picture was added after the five cases, so it sits at index 5, the size of the array.
    // The message has to be gone at once, without a wait.
    panel.setCurrentPreviewItemIndex(qsizetype(std::size(cases)));
    EXPECT_FALSE(panel.messageLabel()->isVisibleTo(&panel));
    panel.closePanel();
}
