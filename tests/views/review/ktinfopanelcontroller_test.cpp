#include "views/review/ktinfopanelcontroller.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QMediaPlayer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVideoWidget>

#include <gtest/gtest.h>

#include "browser/ktmoviepreviewview.h"
#include "controls/ktcolors.h"
#include "controls/ktstyle.h"
#include "engine/ktimageserviceprotocol.h"
#include "engine/ktresourcemanager.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "support/moviefixture.h"
#include "support/testutils.h"
#include "views/review/kthistogramview.h"
#include "views/review/ktimageview.h"

namespace {

// Movies play through Qt's FFmpeg backend, as in the application; chosen before any player.
const bool kMediaBackendChosen = [] {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

using Replies = std::vector<KTImageServiceProtocol::ThumbnailReply>;

// Keeps every request it is sent; the test answers when it likes.
class ScriptedImageService : public KTImageServiceProtocol {
public:
    explicit ScriptedImageService(std::shared_ptr<Replies> replies)
        : m_replies(std::move(replies)) {}
    void readThumbnailWithOptions(const QVariantMap &, ThumbnailReply reply) override {
        m_replies->push_back(std::move(reply));
    }

private:
    std::shared_ptr<Replies> m_replies;
};

QImage filled(Qt::GlobalColor colour) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// An item of the file system at `path`, readable through its folder.
std::shared_ptr<KTImage> itemAt(qint64 id, const QString &path,
                                KTMediaType type = KTMediaType::Image) {
    // Items hold their folder weakly; this one lives as long as the program.
    static const std::shared_ptr<KTFolder> folder = [] {
        auto made = std::make_shared<KTFolder>(1);
        made->setSecurityScopedURL(QUrl::fromLocalFile(QStringLiteral("/")));
        return made;
    }();
    auto item = std::make_shared<KTImage>(id);
    item->setMediaType(type);
    item->setMediaSource(KTMediaSource::FileSystem);
    item->setFilePath(path);
    item->setParentFolder(folder);
    return item;
}

std::shared_ptr<KTImage> photo(qint64 id) {
    auto item = itemAt(id, QStringLiteral("/nonexistent/photos/%1.jpg").arg(id));
    item->setFileName(QStringLiteral("%1.jpg").arg(id));
    item->setFileSize(1000 + id);
    return item;
}

// Does now what the layout requests a size change posts do at a later turn of the event loop:
// every layout from `widget` up to its window takes in the size hints below it. True when none
// of them had anything left to do.
bool layoutsSettled(QWidget *widget) {
    bool settled = true;
    for (QWidget *level = widget; level; level = level->parentWidget()) {
        if (level->layout() && level->layout()->activate()) settled = false;
    }
    return settled;
}

struct ShownPanel {
    std::shared_ptr<Replies> replies = std::make_shared<Replies>();
    KTResourceManager manager{std::make_unique<ScriptedImageService>(replies)};
    KTInfoPanelController controller{&manager};

    ShownPanel() {
        controller.view()->resize(320, 700);
        controller.view()->show();
        QCoreApplication::processEvents();
    }
    void answer(size_t request, const QImage &image) {
        ASSERT_GT(replies->size(), request);
        (*replies)[request](image);
        QCoreApplication::processEvents();
    }
    bool shows(QWidget *widget) { return widget && widget->isVisibleTo(controller.view()); }
    QString message() {
        return shows(controller.previewLabel()) ? controller.previewLabel()->text() : QString();
    }
    QString tableValue(const QString &label) {
        const QAbstractItemModel *model = controller.exifTableView()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == label)
                return model->index(row, 1).data().toString();
        }
        return QString();
    }
};

}  // namespace

// The picture, its histogram and its rows arrive together with the answer; the same item again
// asks for nothing, and clearing the selection empties everything.
TEST(KTInfoPanelController, ShowsTheAnsweredPictureOnceAndClearsWithoutASelection) {
    ShownPanel panel;
    EXPECT_EQ(panel.message(), "No photo selected");

    const auto item = photo(1);
    panel.controller.setPreviewImage(item);
    const QUuid pending = panel.controller.loadingUUID();
    ASSERT_FALSE(pending.isNull());
    // Until the answer comes the previous content stays.
    EXPECT_EQ(panel.message(), "No photo selected");
    panel.answer(0, filled(Qt::red));
    EXPECT_TRUE(panel.controller.loadingUUID().isNull());
    EXPECT_TRUE(panel.shows(panel.controller.imageView()));
    EXPECT_EQ(panel.controller.imageView()->image(), filled(Qt::red));
    EXPECT_EQ(panel.controller.histogramView()->image(), filled(Qt::red));
    EXPECT_FALSE(panel.shows(panel.controller.previewLabel()));
    EXPECT_EQ(panel.tableValue("File name"), "1.jpg");
    EXPECT_EQ(panel.controller.exifTableView()->model()->rowCount(),
              int(item->properties().count()));

    panel.controller.setPreviewImage(item);
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.replies->size(), 1u);
    EXPECT_TRUE(panel.controller.loadingUUID().isNull());
    EXPECT_TRUE(panel.shows(panel.controller.imageView()));

    panel.controller.setPreviewImage(nullptr);
    EXPECT_EQ(panel.message(), "No photo selected");
    EXPECT_FALSE(panel.shows(panel.controller.imageView()));
    EXPECT_TRUE(panel.controller.histogramView()->image().isNull());
    EXPECT_TRUE(panel.shows(panel.controller.histogramView()));
    EXPECT_EQ(panel.controller.exifTableView()->model()->rowCount(), 0);
}

// Of three quick selections only the last answer shows: the first item's late answer and a
// stray answer for an old request change nothing.
TEST(KTInfoPanelController, OnlyTheLastOfThreeQuickSelectionsShows) {
    ShownPanel panel;
    panel.controller.setPreviewImage(photo(1));
    const QUuid first = panel.controller.loadingUUID();
    panel.controller.setPreviewImage(photo(2));
    panel.controller.setPreviewImage(photo(3));
    QCoreApplication::processEvents();

    // The first request was out already; the second was dropped unsent.
    panel.answer(0, filled(Qt::red));
    EXPECT_FALSE(panel.shows(panel.controller.imageView()));
    EXPECT_EQ(panel.message(), "No photo selected");
    panel.controller.receiveThumbnail(filled(Qt::green), first);
    EXPECT_FALSE(panel.shows(panel.controller.imageView()));

    ASSERT_EQ(panel.replies->size(), 2u);
    panel.answer(1, filled(Qt::blue));
    EXPECT_EQ(panel.controller.imageView()->image(), filled(Qt::blue));
    EXPECT_EQ(panel.tableValue("File name"), "3.jpg");
}

// Items without a picture, a date, a size or anywhere to read a thumbnail from still show their
// rows, with the message in place of the preview.
TEST(KTInfoPanelController, ItemsWithoutAThumbnailShowTheirMessageAtOnce) {
    struct Case {
        const char *name;
        std::shared_ptr<KTImage> item;
        bool answerNull;
        const char *message;
    };
    auto bare = std::make_shared<KTImage>(7);
    bare->setMediaType(KTMediaType::Image);
    auto bareMovie = std::make_shared<KTImage>(8);
    bareMovie->setMediaType(KTMediaType::Movie);
    const Case cases[] = {
        {"no file, no date, no size", bare, false, "No photo preview"},
        {"movie without a file", bareMovie, false, "No movie preview"},
        {"unreadable picture", photo(9), true, "No photo preview"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ShownPanel panel;
        panel.controller.setPreviewImage(c.item);
        if (c.answerNull) panel.answer(0, QImage());
        EXPECT_TRUE(panel.replies->size() == (c.answerNull ? 1u : 0u));
        EXPECT_EQ(panel.message(), c.message);
        EXPECT_FALSE(panel.shows(panel.controller.imageView()));
        EXPECT_FALSE(panel.shows(panel.controller.movieView()));
        EXPECT_GT(panel.controller.exifTableView()->model()->rowCount(), 0);
        EXPECT_EQ(panel.tableValue("File created"), "---");
    }
}

// A click on a row selects nothing, and nothing can be edited.
TEST(KTInfoPanelController, TableRowsCannotBeSelected) {
    ShownPanel panel;
    auto item = std::make_shared<KTImage>(7);
    item->setMediaType(KTMediaType::Image);
    panel.controller.setPreviewImage(item);
    QTableView *table = panel.controller.exifTableView();
    ASSERT_GT(table->model()->rowCount(), 0);
    const QRect cell = table->visualRect(table->model()->index(0, 1));
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_FALSE(table->selectionModel()->hasSelection());
    EXPECT_FALSE(table->model()->flags(table->model()->index(0, 1)) & Qt::ItemIsSelectable);
    EXPECT_EQ(table->indexWidget(table->model()->index(0, 1)), nullptr);
    EXPECT_FALSE(table->isPersistentEditorOpen(table->model()->index(0, 1)));
}

// A movie loads with its duration beside the histogram of its thumbnail frame; hiding the panel
// lets go of the file and showing it loads it again; selecting a picture then hides and stops
// the player.
TEST(KTInfoPanelController, MovieLoadsAndAPictureAfterItStopsThePlayer) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    if (!testutils::writeTestMovie(path, 64, 48))
        GTEST_SKIP() << "FFmpeg has no MPEG-4 encoder here, so no movie can be made to play";
    ShownPanel panel;
    panel.controller.setPreviewImage(itemAt(1, path, KTMediaType::Movie));
    panel.answer(0, filled(Qt::red));

    KTMoviePreviewView *movie = panel.controller.movieView();
    QMediaPlayer *player = movie->player();
    EXPECT_TRUE(panel.shows(movie));
    EXPECT_FALSE(panel.shows(panel.controller.imageView()));
    EXPECT_FALSE(panel.shows(panel.controller.previewLabel()));
    EXPECT_EQ(panel.controller.histogramView()->image(), filled(Qt::red));
    ASSERT_TRUE(testutils::waitUntil([&] { return player->duration() > 0; }))
        << "status " << int(player->mediaStatus()) << ": " << player->errorString().toStdString();
    EXPECT_NEAR(player->duration(), 1000, 200);

    panel.controller.view()->hide();
    EXPECT_TRUE(player->source().isEmpty());
    panel.controller.view()->show();
    EXPECT_TRUE(
        testutils::waitUntil([&] { return player->source() == QUrl::fromLocalFile(path); }));

    player->play();
    panel.controller.setPreviewImage(photo(2));
    panel.answer(1, filled(Qt::blue));
    EXPECT_FALSE(panel.shows(movie));
    EXPECT_EQ(player->playbackState(), QMediaPlayer::StoppedState);
    EXPECT_TRUE(player->source().isEmpty());
    EXPECT_EQ(panel.controller.imageView()->image(), filled(Qt::blue));
}

// Before it is played, the movie shows a still of its start (red left, blue right), not a black
// box; playing shows the player's own picture, and stopping the still again.
TEST(KTInfoPanelController, MovieShowsAStillOfItsStartUntilItPlays) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    if (!testutils::writeTestMovie(path, 64, 48))
        GTEST_SKIP() << "FFmpeg has no MPEG-4 encoder here, so no movie can be made to play";
    ShownPanel panel;
    panel.controller.setPreviewImage(itemAt(1, path, KTMediaType::Movie));
    panel.answer(0, filled(Qt::green));
    KTMoviePreviewView *movie = panel.controller.movieView();
    ASSERT_TRUE(movie);
    EXPECT_TRUE(movie->showsPoster());
    ASSERT_TRUE(testutils::waitUntil([&] { return !movie->posterImage().isNull(); }));
    const QImage still = movie->posterImage();
    EXPECT_EQ(still.size(), QSize(64, 48));
    const QColor left = still.pixelColor(8, 24), right = still.pixelColor(56, 24);
    EXPECT_GT(left.red(), 180) << left.name().toStdString();
    EXPECT_LT(left.blue(), 80) << left.name().toStdString();
    EXPECT_GT(right.blue(), 180) << right.name().toStdString();
    EXPECT_TRUE(movie->showsPoster());
    const QImage shown = movie->grab().toImage();
    const QColor middleLeft = shown.pixelColor(shown.width() / 4, shown.height() / 3);
    EXPECT_GT(middleLeft.red(), 180) << middleLeft.name().toStdString();

    QMediaPlayer *player = movie->player();
    ASSERT_TRUE(testutils::waitUntil([&] { return player->duration() > 0; }));
    player->play();
    EXPECT_TRUE(testutils::waitUntil([&] { return !movie->showsPoster(); }));
    player->stop();
    EXPECT_TRUE(movie->showsPoster());

    // Shown again (the panel hidden and shown), it stands still at its start once more.
    panel.controller.view()->hide();
    panel.controller.view()->show();
    EXPECT_TRUE(movie->showsPoster());
    EXPECT_TRUE(testutils::waitUntil([&] { return !movie->posterImage().isNull(); }));
}

// The panel keeps one height whether it shows a photo, a movie still, or the movie playing at
// its own larger size; and on the panel's dark grey the play button's symbol is light enough
// to find.
TEST(KTInfoPanelController, MovieKeepsThePanelsHeightAndItsPlayButtonShows) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    if (!testutils::writeTestMovie(path, 640, 360))
        GTEST_SKIP() << "FFmpeg has no MPEG-4 encoder here, so no movie can be made to play";
    KTStyle look;
    ShownPanel panel;
    panel.controller.view()->setPalette(look.standardPalette());
    QWidget *preview = panel.controller.previewView();
    panel.controller.setPreviewImage(photo(1));
    panel.answer(0, filled(Qt::blue));
    const int photoHeight = preview->height();
    ASSERT_GT(photoHeight, 100);

    panel.controller.setPreviewImage(itemAt(2, path, KTMediaType::Movie));
    panel.answer(1, filled(Qt::red));
    KTMoviePreviewView *movie = panel.controller.movieView();
    ASSERT_TRUE(movie);
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->height(), photoHeight);

    auto *button = movie->findChild<QToolButton *>();
    ASSERT_TRUE(button);
    // The lightest pixel of the button against the panel's background around it.
    const auto symbolContrast = [&] {
        const QImage shown = panel.controller.view()->grab().toImage();
        const QRect area(button->mapTo(panel.controller.view(), QPoint()), button->size());
        int lightest = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                lightest = std::max(lightest, shown.pixelColor(x, y).lightness());
        return lightest - KTColors::sidePanelBackgroundColor().lightness();
    };
    EXPECT_GT(symbolContrast(), 120);

    QMediaPlayer *player = movie->player();
    ASSERT_TRUE(testutils::waitUntil([&] { return player->duration() > 0; }));
    player->play();
    ASSERT_TRUE(testutils::waitUntil([&] { return !movie->showsPoster(); }));
    // What the player does on screen once it knows the movie's size, which the offscreen
    // platform's player leaves out; then the layouts up to the panel take it in.
    auto *video = movie->findChild<QVideoWidget *>();
    video->updateGeometry();
    ASSERT_TRUE(testutils::waitUntil([&] { return layoutsSettled(video); }));
    EXPECT_EQ(preview->height(), photoHeight);
    EXPECT_GT(symbolContrast(), 120);

    panel.controller.setPreviewImage(photo(3));
    panel.answer(2, filled(Qt::green));
    QCoreApplication::processEvents();
    EXPECT_EQ(preview->height(), photoHeight);
}

// A file that is no movie, or a movie cut short, shows the message in place of the player.
TEST(KTInfoPanelController, MovieThatCannotBeOpenedShowsTheMessage) {
    QTemporaryDir folder;
    const QString whole = folder.filePath(QStringLiteral("whole.mp4"));
    const QByteArray movie =
        testutils::writeTestMovie(whole, 64, 48) ? testutils::readAll(whole) : QByteArray();
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"not a movie", QByteArray(4096, 'x')},
        {"empty file", QByteArray()},
        {"truncated movie", movie.left(movie.size() / 3)},
    };
    qint64 id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = folder.filePath(QStringLiteral("broken%1.mp4").arg(id));
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        ShownPanel panel;
        panel.controller.setPreviewImage(itemAt(id++, path, KTMediaType::Movie));
        panel.answer(0, QImage());
        EXPECT_TRUE(testutils::waitUntil([&] { return panel.message() == "No movie preview"; }));
        EXPECT_FALSE(panel.shows(panel.controller.movieView()));
    }
}
