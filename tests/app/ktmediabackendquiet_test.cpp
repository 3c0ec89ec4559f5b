#include "app/ktmediabackendquiet.h"

#include <mutex>

#include <QLoggingCategory>
#include <QMediaPlayer>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "browser/ktmoviepreviewview.h"
#include "support/moviefixture.h"
#include "support/testutils.h"

namespace {

// Movies play through Qt's FFmpeg backend, as in the application; chosen before any player.
const bool kBackendForTheQuietTest = [] {
    if (!qEnvironmentVariableIsSet("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "ffmpeg");
    return true;
}();

std::mutex s_mutex;
QStringList s_written;  // Guarded by s_mutex.

// Stands for stderr: what reaches it would be written there.
void writeDown(QtMsgType, const QMessageLogContext &, const QString &message) {
    std::scoped_lock locker(s_mutex);
    s_written.append(message);
}

QStringList written() {
    std::scoped_lock locker(s_mutex);
    return s_written;
}

Q_LOGGING_CATEGORY(lcQuietTest, "kt.quiettest")

}  // namespace

// Once quieted, a movie with sound shown and played to its end writes none of the backend's
// chatter (the codec list, each hardware decoder tried, a missing sound server); a warning of
// the program's own, or an uncategorized one, still reaches stderr.
TEST(KTMediaBackendQuiet, MoviePlayedWritesNoChatterButOtherWarningsPass) {
    if (qEnvironmentVariableIsSet("QT_LOGGING_RULES") ||
        qEnvironmentVariableIsSet("QT_LOGGING_CONF"))
        GTEST_SKIP() << "the rules of the environment decide what is written";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("clip.mp4"));
    if (!testutils::writeTestMovieWithSound(path, 64, 48))
        GTEST_SKIP() << "FFmpeg has no MPEG-4 or AAC encoder here, so no movie can be made";
    const QtMessageHandler before = qInstallMessageHandler(&writeDown);
    ktapp::quietMediaBackend();
    EXPECT_FALSE(QLoggingCategory::defaultCategory()->isDebugEnabled());

    {
        KTMoviePreviewView view;
        view.resize(200, 160);
        view.show();
        view.setPreviewItemURL(QUrl::fromLocalFile(path));
        QMediaPlayer *player = view.player();
        EXPECT_TRUE(testutils::waitUntil([&] { return player->duration() > 0; }));
        player->play();
        EXPECT_TRUE(testutils::waitUntil(
            [&] { return player->mediaStatus() == QMediaPlayer::EndOfMedia; }));
    }
    for (const QString &line : written()) {
        for (const char *chatter : {"listing codecs", "HW acceleration", "hw context",
                                    "HW accelerators", "PulseAudioService"})
            EXPECT_FALSE(line.contains(QLatin1String(chatter))) << line.toStdString();
    }

    // What is not the backend's chatter still passes.
    qWarning("PulseAudio is the sound server");
    qCWarning(lcQuietTest) << "a warning of the program's own";
    qCDebug(lcQuietTest) << "a debug line of the program's own";
    const QStringList last = written().mid(written().size() - 3);
    qInstallMessageHandler(before);
    QLoggingCategory::setFilterRules(QString());
    EXPECT_EQ(last, (QStringList{"PulseAudio is the sound server", "a warning of the program's own",
                                 "a debug line of the program's own"}));
}
