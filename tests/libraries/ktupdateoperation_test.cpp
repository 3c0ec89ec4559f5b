/*
 * Runs update operations against a library manager whose catalog lies in a temporary directory,
 * and checks what they report and what they change in the files. The fixture opens the manager,
 * and its run() queues one operation, waits for it and hands back the recorded notifications.
 * Progress depends on elapsed time, so the tests that look at it replace the operation's clock
 * before running it.
 */
#include "libraries/ktupdateoperation.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibrarymanager.h"
#include "platform/ktoperationqueue.h"
#include "support/metadatafixtures.h"
#include "support/notificationrecorder.h"

namespace {

class KTUpdateOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // The directory is new for each test, so no catalog from another test is read here.
        m_manager = std::make_unique<KTLibraryManager>(
            QUrl::fromLocalFile(m_dir.filePath(QStringLiteral("Catalog/Library.dhlib"))));
        m_manager->prepareToUse();
        m_manager->readDataFromDatabase();
    }
    void TearDown() override { m_manager->prepareToTerminate(); }

    // Returns a recorder the fixture owns: the next run() replaces it and leaves the earlier
    // pointer dangling. It is created before the operation is queued so that the start
    // notification is caught. The wait uses EXPECT because gtest's ASSERT macros cannot be used in
    // a function that returns a value.
    NotificationRecorder *run(const std::shared_ptr<KTUpdateOperation> &operation) {
        m_recorder = std::make_unique<NotificationRecorder>(operation.get());
        m_queue.addOperation(operation);
        m_queue.waitUntilEmpty();
        EXPECT_TRUE(m_recorder->waitFor(kKTUpdateOperationDidFinishNotification));
        return m_recorder.get();
    }

    // Members are destroyed in reverse order, so the directory goes last, after the manager whose
    // catalog lies in it.
    QTemporaryDir m_dir;
    std::unique_ptr<KTLibraryManager> m_manager;
    KTOperationQueue m_queue;
    std::unique_ptr<NotificationRecorder> m_recorder;
};

TEST_F(KTUpdateOperationTest, NoFilesPostOnlyStartAndFinish) {
    auto operation = std::make_shared<KTUpdateOperation>(*m_manager);
    EXPECT_EQ(run(operation)->names(), (QStringList{kKTUpdateOperationDidStartNotification,
                                                    kKTUpdateOperationDidFinishNotification}));
}

TEST_F(KTUpdateOperationTest, FilesAreReloadedAndAFileWithoutFolderJoinsTheFolderAtItsPath) {
    const QString known = m_dir.filePath(QStringLiteral("Known"));
    const QString unknown = m_dir.filePath(QStringLiteral("Unknown"));
    ASSERT_TRUE(QDir().mkpath(known) && QDir().mkpath(unknown));
    ASSERT_TRUE(metadatafixtures::writeJPEG(known + "/a.jpg", metadatafixtures::cameraImage()));
    ASSERT_TRUE(metadatafixtures::writeJPEG(unknown + "/b.jpg", metadatafixtures::cameraImage()));
    // Only "Known" gets a folder object; "Unknown" exists on disk alone.
    auto folder = m_manager->createFolderWithURL(QUrl::fromLocalFile(known));
    m_manager->addFolders({folder});
    const auto a = m_manager->createFileWithURL(QUrl::fromLocalFile(known + "/a.jpg"));
    const auto b = m_manager->createFileWithURL(QUrl::fromLocalFile(unknown + "/b.jpg"));

    auto operation = std::make_shared<KTUpdateOperation>(*m_manager);
    operation->setFiles({a, b});
    // A clock that stands still: only the end of the list is due.
    operation->setClockForTesting([] { return KTBatchClock::TimePoint(); });
    const auto *recorder = run(operation);
    const auto progress = recorder->named(kKTUpdateOperationDidProgressNotification);
    // With no time passing, both files arrive in one notification, with progress 2/2 = 1.0.
    // ASSERT, because progress[0] is read next.
    ASSERT_EQ(progress.size(), 1);
    EXPECT_EQ(progress[0].value(kKTUpdateOperationUpdatedFilesKey).value<KTImageList>(),
              (KTImageList{a, b}));
    EXPECT_DOUBLE_EQ(progress[0].doubleValue(kKTUpdateOperationProgressKey), 1.0);
    EXPECT_EQ(recorder->names().last(), kKTUpdateOperationDidFinishNotification);

    EXPECT_EQ(a->parentFolder(), folder);
    // No folder object was made for the path of b, so it still has no parent after the update.
    EXPECT_EQ(b->parentFolder(), nullptr);
    EXPECT_EQ(a->fileType(), "public.jpeg");
    EXPECT_TRUE(b->fileInfo()->width().has_value());
}

TEST_F(KTUpdateOperationTest, ProgressComesInRangesPacedByTheClock) {
    const QString folder = m_dir.filePath(QStringLiteral("Photos"));
    ASSERT_TRUE(QDir().mkpath(folder));
    KTImageList files;
    // The four files are never written to disk, yet they count towards progress like the others.
    for (int i = 0; i < 4; ++i)
        files.append(m_manager->createFileWithURL(
            QUrl::fromLocalFile(folder + QStringLiteral("/%1.jpg").arg(i))));
    auto operation = std::make_shared<KTUpdateOperation>(*m_manager);
    operation->setFiles(files);
    // 0.2 s a file: due after the second file and again after the fourth.
    auto now = std::make_shared<KTBatchClock::TimePoint>();
    // Each reading moves the time on by 200 ms, so the pacing does not depend on the speed of the
    // machine. The time is held by a shared pointer so that copies of the lambda advance the same
    // one.
    operation->setClockForTesting([now] { return *now += std::chrono::milliseconds(200); });
    const auto progress = run(operation)->named(kKTUpdateOperationDidProgressNotification);
    ASSERT_EQ(progress.size(), 2);
    // A notification carries only the files since the one before: first files 0 and 1, at 2/4 =
    // 0.5, then files 2 and 3.
    EXPECT_EQ(progress[0].value(kKTUpdateOperationUpdatedFilesKey).value<KTImageList>(),
              files.mid(0, 2));
    EXPECT_DOUBLE_EQ(progress[0].doubleValue(kKTUpdateOperationProgressKey), 0.5);
    EXPECT_EQ(progress[1].value(kKTUpdateOperationUpdatedFilesKey).value<KTImageList>(),
              files.mid(2));
}

}  // namespace
