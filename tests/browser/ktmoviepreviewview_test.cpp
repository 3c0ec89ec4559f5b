#include "browser/ktmoviepreviewview.h"

#include <QMediaPlayer>
#include <QSlider>
#include <QTemporaryDir>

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
        ASSERT_TRUE(testutils::waitUntil([&] { return player->duration() > 0; }))
            << "status " << int(player->mediaStatus()) << ": "
            << player->errorString().toStdString();
        EXPECT_EQ(slider->value(), 0);

        player->play();
        ASSERT_TRUE(testutils::waitUntil([&] {
            return player->mediaStatus() == QMediaPlayer::EndOfMedia;
        })) << "status "
            << int(player->mediaStatus()) << " at " << player->position() << " of "
            << player->duration();
        EXPECT_GT(slider->maximum(), 0);
        EXPECT_EQ(slider->value(), slider->maximum());

        // Played again, it starts over, and the slider with it.
        player->play();
        EXPECT_TRUE(testutils::waitUntil([&] { return slider->value() < slider->maximum(); }));
        EXPECT_TRUE(testutils::waitUntil(
            [&] { return player->mediaStatus() == QMediaPlayer::EndOfMedia; }));
        EXPECT_EQ(slider->value(), slider->maximum());
    }
}
