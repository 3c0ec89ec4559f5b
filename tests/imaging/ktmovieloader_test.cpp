#include "imaging/ktmovieloader_p.h"

#include <dlfcn.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "imaging/ktmovieframe.h"
#include "imaging/ktmovieprobe.h"
#include "support/logcapture.h"
#include "support/testutils.h"

// This program writes no movies, so it links no FFmpeg of its own: any FFmpeg in its memory came
// through the movie module.

namespace {

bool ffmpegIsLoaded() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/libavformat.so");
}

TEST(KTMovieLoader, FFmpegIsLoadedByTheFirstFileHandledAsAMovieAndNotBefore) {
    ASSERT_FALSE(ffmpegIsLoaded()) << "the test program links FFmpeg itself";
    QTemporaryDir dir;
    // What is refused before FFmpeg would open it loads nothing.
    QStringList refused = testutils::makeSpecialEntries(dir.path());
    refused += dir.filePath(QStringLiteral("missing.mp4"));
    for (const QString &path : refused) {
        EXPECT_FALSE(ktimaging::canOpenMovieAtURL(QUrl::fromLocalFile(path)));
        EXPECT_TRUE(ktimaging::createMovieFrameForURL(QUrl::fromLocalFile(path), 64).isNull());
    }
    EXPECT_FALSE(ktimaging::canOpenMovieAtURL(QUrl(QStringLiteral("https://x/y.mp4"))));
    EXPECT_FALSE(ffmpegIsLoaded());

    const QString garbage = dir.filePath(QStringLiteral("garbage.mp4"));
    ASSERT_TRUE(testutils::writeFile(garbage, QByteArray(4096, 'x')));
    EXPECT_FALSE(ktimaging::canOpenMovieAtURL(QUrl::fromLocalFile(garbage)));
    EXPECT_TRUE(ffmpegIsLoaded());
}

TEST(KTMovieLoader, WhatIsNoMovieModuleIsRefusedWithOneWarningNamingIt) {
    QTemporaryDir dir;
    const QString notAnObject = dir.filePath(QStringLiteral("text.so"));
    ASSERT_TRUE(testutils::writeFile(notAnObject, "not a shared object"));
    // A real shared object, already loaded, that has no movie functions.
    Dl_info qtCore = {};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&qVersion), &qtCore), 0);

    const QString cases[] = {
        dir.filePath(QStringLiteral("missing.so")),
        notAnObject,
        QFile::decodeName(qtCore.dli_fname),
    };
    for (const QString &path : cases) {
        SCOPED_TRACE(path.toStdString());
        LogCapture log("kt.imaging");
        EXPECT_EQ(ktimaging::loadMovieModule({path}), nullptr);
        ASSERT_EQ(log.warnings().size(), 1);
        EXPECT_TRUE(log.warnings().front().contains(path));
    }
}

// Loads FFmpeg, so it comes after the test that needs it not loaded yet.
TEST(KTMovieLoader, PlacesThatFailAreSkippedForTheOneThatHoldsTheModule) {
    QTemporaryDir dir;
    LogCapture log("kt.imaging");
    const QStringList paths =
        QStringList{dir.filePath(QStringLiteral("missing.so"))} + ktimaging::movieModulePaths();
    const ktimaging::KTMovieModuleFunctions *module = ktimaging::loadMovieModule(paths);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module, ktimaging::movieModule());
    EXPECT_TRUE(log.warnings().isEmpty());
}

}  // namespace
