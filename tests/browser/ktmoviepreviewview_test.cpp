#include "browser/ktmoviepreviewview.h"

#include <QElapsedTimer>
#include <QMediaPlayer>
#include <QSlider>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include "support/moviefixture.h"
#include "support/testutils.h"

namespace {

// Movies play through Qt's FFmpeg backend, as in the application; chosen before any player.
const bool kPlayerBackendChosen = [] {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

}  // namespace

// A movie, with and without a sound track, played to its end leaves its position slider at the
// end, whether or not the system has an audio device (a test machine often has none); played
// again, the slider starts over with it.
TEST(KTMoviePreviewView, MoviePlaysToTheEndWithTheSliderAtTheEnd) {
    QTemporaryDir folder;
    for (const bool withSound : {false, true}) {
        SCOPED_TRACE(withSound ? "with sound" : "silent");
        const QString path = folder.filePath(withSound ? "sound.mp4" : "silent.mp4");
        if (!(withSound ? testutils::writeTestMovieWithSound(path, 64, 48)
                        : testutils::writeTestMovie(path, 64, 48)))
            GTEST_SKIP() << "FFmpeg has no MPEG-4 or AAC encoder here, so no movie can be made";
        KTMoviePreviewView view;
        view.resize(200, 160);
        view.show();
        view.setPreviewItemURL(QUrl::fromLocalFile(path));
        QMediaPlayer *player = view.player();
        auto *slider = view.findChild<QSlider *>();
        ASSERT_NE(slider, nullptr);
        auto *playButton = view.findChild<QToolButton *>();
        ASSERT_NE(playButton, nullptr);
        ASSERT_TRUE(testutils::waitUntil([&] { return player->duration() > 0; }))
            << "status " << int(player->mediaStatus()) << ": "
            << player->errorString().toStdString();
        EXPECT_EQ(slider->value(), 0);

        playButton->click();
        ASSERT_TRUE(testutils::waitUntil([&] {
            return player->mediaStatus() == QMediaPlayer::EndOfMedia;
        })) << "status "
            << int(player->mediaStatus()) << " at " << player->position() << " of "
            << player->duration();
        EXPECT_GT(slider->maximum(), 0);
        EXPECT_EQ(slider->value(), slider->maximum());

        // Played again, it starts over, and the slider with it.
        playButton->click();
        EXPECT_TRUE(testutils::waitUntil([&] { return slider->value() < slider->maximum(); }));
        EXPECT_TRUE(testutils::waitUntil(
            [&] { return player->mediaStatus() == QMediaPlayer::EndOfMedia; }));
        EXPECT_EQ(slider->value(), slider->maximum());
    }
}

// Play pressed as soon as the movie has ended (here from the player's own report of the end,
// sooner than any user) plays the movie again to its end, every time: the player's late
// reports of the end it has left do not end the new run at once.
TEST(KTMoviePreviewView, MoviePlaysAgainWhenPlayIsPressedRightAtTheEnd) {
    QTemporaryDir folder;
    const QString path = folder.filePath("silent.mp4");
    if (!testutils::writeTestMovie(path, 64, 48))
        GTEST_SKIP() << "FFmpeg has no MPEG-4 encoder here, so no movie can be made";
    KTMoviePreviewView view;
    view.resize(200, 160);
    view.show();
    view.setPreviewItemURL(QUrl::fromLocalFile(path));
    QMediaPlayer *player = view.player();
    auto *playButton = view.findChild<QToolButton *>();
    ASSERT_NE(playButton, nullptr);
    ASSERT_TRUE(testutils::waitUntil([&] { return player->duration() > 0; }));

    constexpr int kRuns = 3;
    int ends = 0;
    // How long each run lasted, from the press to its end. A run that plays its second of movie
    // cannot end sooner (load only makes it longer); one ended at once lasts a few milliseconds.
    qint64 lasted[kRuns] = {};
    QElapsedTimer run;
    QObject::connect(player, &QMediaPlayer::mediaStatusChanged, &view,
                     [&](QMediaPlayer::MediaStatus status) {
                         if (status != QMediaPlayer::EndOfMedia || ends == kRuns) return;
                         lasted[ends] = run.restart();
                         if (++ends < kRuns) playButton->click();
                     });
    run.start();
    playButton->click();
    ASSERT_TRUE(testutils::waitUntil([&] { return ends == kRuns; }, 60000)) << ends << " ends";
    for (int index = 0; index < kRuns; ++index) {
        SCOPED_TRACE(index);
        // Ten frames at ten a second: the last is shown 900 ms into the run.
        EXPECT_GE(lasted[index], 800);
    }
}
