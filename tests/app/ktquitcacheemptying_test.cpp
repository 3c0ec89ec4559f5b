#include <condition_variable>
#include <mutex>
#include <optional>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>

#include <gtest/gtest.h>

#include "app/appdriving.h"
#include "app/ktappdelegate.h"
#include "app/ktapprun.h"
#include "app/ktcacheemptyinglater.h"
#include "app/ktmainwindow.h"
#include "app/ktmainwindowcontroller.h"
#include "controls/ktcommandrouter.h"
#include "controls/ktsettingskeys.h"
#include "imaging/ktthumbnailcache.h"
#include "items/ktdatabase.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktuserdefaults.h"
#include "support/testutils.h"

// Ctrl+Q with the clean setting empties the thumbnail cache on its worker; the session's end
// (SIGTERM at a logout) while it does must not wait for a cache of hundreds of thousands of files.

namespace quitcacheemptying {

using appdriving::quitAction;
using appdriving::runEventLoop;

// Our cache files below `folder`, at any depth, set aside or not.
qsizetype cacheFilesBelow(const QString &folder) {
    qsizetype count = 0;
    QDirIterator files(folder, {QStringLiteral("*.JPG")}, QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        ++count;
    }
    return count;
}

class KTQuitCacheEmptyingTest : public KTAppRunTest {
protected:
    void SetUp() override {
        KTAppRunTest::SetUp();
        if (HasFatalFailure()) return;
        setQuietLaunch();
        m_defaults->setInteger(kKTKeepPhotosBetweenSessionKey, 2);
        m_defaults->setBool(kKTShouldEmptyCacheAutomaticallyKey, true);
    }
};

// Ctrl+Q with an empty list, then the session's end before the quit's clean reaches the cache
// (its writes held until the event loop turns after the end began): the clean is waited for,
// the emptying stops before its first file, and the cache is left to the next launch as the
// session's own end leaves it (our default folder set aside whole, a chosen one noted), which
// empties it, the user's own file in a chosen folder kept.
TEST_F(KTQuitCacheEmptyingTest, TheSessionsEndStopsTheQuitsEmptyingOfTheCache) {
    KTUserDefaults &standard = KTUserDefaults::standardUserDefaults();
    const auto standardBack = qScopeGuard([&] { standard.removeObjectForKey(kKTCachePathKey); });
    for (const bool chosen : {false, true}) {
        SCOPED_TRACE(chosen ? "a chosen folder" : "the default folder");
        if (chosen)
            standard.setString(kKTCachePathKey, m_folder.filePath(QStringLiteral("Chosen")));
        else
            standard.removeObjectForKey(kKTCachePathKey);
        const QString cache = KTImage::cachedThumbnailsDirectoryPath();
        const QString parent = QFileInfo(cache).absolutePath();
        constexpr int kFiles = 200;
        for (int i = 0; i < kFiles; ++i) {
            ASSERT_TRUE(testutils::writeFile(
                cache + QStringLiteral("/P/%1/p%2.jpg.JPG").arg(i % 20).arg(i),
                QByteArray("\xFF\xD8\xFF\xFE\x00\x0B", 6) + KTThumbnailCache::kCacheFileMark));
        }
        const QString mine = cache + QStringLiteral("/mine.txt");
        if (chosen) {
            ASSERT_TRUE(testutils::writeFile(mine, "mine"));
        }
        const qsizetype before = cacheFilesBelow(parent);

        std::optional<qsizetype> leftAtTheEnd;
        {
            KTAppRun run(m_folder.path(), *m_defaults, {.quit = KTAppRun::Quit::Real});
            ASSERT_TRUE(run.launch());
            ASSERT_EQ(run.listCount(), 0);
            ASSERT_TRUE(run.manager().databaseForTesting());
            std::mutex mutex;
            std::condition_variable changed;
            bool turnedAfterEnd = false;
            run.manager().databaseForTesting()->queueForTesting([&] {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return turnedAfterEnd; });
            });
            const auto release = [&] {
                {
                    std::scoped_lock lock(mutex);
                    turnedAfterEnd = true;
                }
                changed.notify_all();
            };
            // Released also should the run end without waiting, so that it can close.
            QObject::connect(&run.delegate(), &KTAppDelegate::willTerminate, [&] {
                leftAtTheEnd = cacheFilesBelow(parent);
                release();
            });
            const std::optional<int> code = runEventLoop([&] {
                quitAction(run.delegate())->trigger();
                QTimer::singleShot(0, release);
                run.delegate().sessionWillEnd();
            });
            ASSERT_TRUE(code.has_value()) << "the event loop kept running";
            EXPECT_EQ(*code, 0);
        }
        ASSERT_TRUE(leftAtTheEnd.has_value());
        EXPECT_EQ(*leftAtTheEnd, before) << "the quit emptied the cache after the session's end";
        EXPECT_EQ(QFileInfo::exists(cache), chosen);
        EXPECT_EQ(m_defaults->stringForKey(ktapp::kKTThumbnailCacheToEmptyKey),
                  chosen ? cache : QString());

        KTAppRun next(m_folder.path(), *m_defaults);
        ASSERT_TRUE(next.launch());
        EXPECT_TRUE(testutils::waitUntil([&] {
            return cacheFilesBelow(parent) == 0 &&
                   !m_defaults->hasStoredValueForKey(ktapp::kKTThumbnailCacheToEmptyKey);
        }));
        if (chosen) {
            EXPECT_EQ(testutils::readAll(mine), "mine");
        }
    }
}

}  // namespace quitcacheemptying
