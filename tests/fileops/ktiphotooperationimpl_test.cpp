/*
 * Tests how photos of an iPhoto library go to iPhoto's trash or out of the library, with fakes in
 * place of the workspace, iPhoto's preferences, the script runner and the alerts, so that no real
 * iPhoto takes part. The fixture's tests send a request through a KTFileManager for items of a
 * temporary library, run the event loop until the operation has ended, and then read what the
 * fakes recorded. The fakes have to be in place before the request starts, because the operation
 * asks them for its answers as it runs. The two tests without the fixture call static functions of
 * the implementation directly, for the script event and for the errors made from script results.
 */
#include "fileops/iphoto/ktiphotooperationimpl.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fileops/iphoto/ktiphotowaitalert.h"
#include "fileops/ktfilemanager.h"
#include "fileops/ktmoveoperation.h"
#include "fileops/kttrashoperation.h"
#include "libraries/ktiphotoapplication.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfileopsfakes.h"
#include "support/ktplatformfakes.h"
#include "support/testutils.h"

using namespace std::chrono_literals;

namespace {

// Also the first part of the keys in the fake preferences, as in kIPhoto + "/RootDirectory".
const QString kIPhoto = QStringLiteral("com.apple.iPhoto");
const QString kAppleScriptKey = QStringLiteral("DHIPhotoMoveToTrashUsingAppleScript");

// Records the wait alert; GUI thread only.
struct RecordingWaitAlert : KTIPhotoWaitAlert {
    // Keeps the callback instead of running it, so a test decides when the user presses the
    // button.
    void show(const Content &content, std::function<void()> cancelWait) override {
        shown.push_back(content);
        cancel = std::move(cancelWait);
        up = true;
    }
    // Leaves `shown` and `cancel` as they are: a test can still tell after the close whether the
    // alert was ever up.
    void close() override { up = false; }

    std::vector<Content> shown;
    std::function<void()> cancel;
    bool up = false;
};

// Installs the recording alert for the length of a test and takes it out again, so that none stays
// registered for later tests. The test holds its own share of the alert and can read the record
// whoever else lets go of it.
class ScopedWaitAlert {
public:
    ScopedWaitAlert() { ktfileops::setIPhotoWaitAlert(alert); }
    ~ScopedWaitAlert() { ktfileops::setIPhotoWaitAlert(nullptr); }
    RecordingWaitAlert *operator->() const { return alert.get(); }

private:
    std::shared_ptr<RecordingWaitAlert> alert = std::make_shared<RecordingWaitAlert>();
};

// An iPhoto library with one photo file of version id 5.
struct IPhotoLibrary {
    // Declared first because the paths below are built from it in order of declaration; its
    // destructor removes the whole library from the disk.
    QTemporaryDir root;
    QString libraryPath = root.filePath("Trip.photolibrary");
    QString photoPath = libraryPath + "/Masters/IMG_1.JPG";
    QString destination = root.filePath("Dest");

    // EXPECT and not ASSERT, since ASSERT returns from the function and a constructor does not
    // allow that.
    IPhotoLibrary() {
        EXPECT_TRUE(testutils::writeFile(photoPath, "photo"));
        EXPECT_TRUE(QDir().mkpath(destination));
    }
    // The version string picks the iPhoto release the item claims to come from. Title and library
    // name come back in the messages ("IMG_1.JPG", "Trip"), and version id 5 comes back in the
    // scripts as 4294967301.
    std::shared_ptr<KTTestOperationItem> item(const QString &version) const {
        auto item = libraryItem(KTMediaSource::IPhoto, 3, version);
        item->libraryURL = QUrl::fromLocalFile(libraryPath);
        item->path = photoPath;
        item->title = "IMG_1.JPG";
        item->versionID = 5;
        return item;
    }
};

// Runs a request of the file manager to its end.
struct IPhotoManagerRun {
    KTCountingSleepInhibitor inhibitor;
    KTFileManager manager{&inhibitor};
    KTScriptedFileOperationDelegate delegate;
    // Empty until the completion handler has run, which tells "not finished yet" from "finished
    // with no items done".
    std::optional<KTOperationItemList> processed;

    // The handler captures this object, so the run has to outlive the operation it is given to.
    KTFileOperation::CompletionHandler completion() {
        return [this](const KTOperationItemList &items) { processed = items; };
    }
    // A null operation answers false at once. Otherwise the wait needs both the completion and the
    // delegate's finish, as either one alone could leave the other still to come when the test
    // reads its results.
    bool finish(const std::shared_ptr<KTFileOperation> &operation) {
        if (!operation) return false;
        operation->setDelegate(&delegate);
        return processEventsUntil([this] { return processed.has_value() && delegate.finished; });
    }
};

class KTIPhotoOperationImplTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes the implementation known to the file operations; the tests below reach it only
        // through the manager.
        ktfileops::registerIPhotoOperationImpl();
        // Starts each test from the same setting, whatever the defaults hold; one case below turns
        // it on.
        KTUserDefaults::standardUserDefaults().setBool(kAppleScriptKey, false);
        KTIPhotoApplication::setWaitTimeoutForTesting(3s);
        KTIPhotoOperationImpl::setLibraryCheckIntervalForTesting(10ms);
    }
    void TearDown() override {
        // Removes the key rather than writing false, so that no value of these tests stays in the
        // defaults.
        KTUserDefaults::standardUserDefaults().removeObjectForKey(kAppleScriptKey);
        KTIPhotoApplication::setWaitTimeoutForTesting(0ms);
        KTIPhotoOperationImpl::setLibraryCheckIntervalForTesting(0ms);
    }

    IPhotoLibrary library;
    ScopedWaitAlert waitAlert;
    ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
};

}  // namespace

TEST_F(KTIPhotoOperationImplTest, WithoutIPhotoTheLibraryIsRefusedAndNothingIsTouched) {
    struct Case {
        const char *name;
        QString version;
        bool appleScriptSetting;
        bool move;
        QString description;
    };
    const QString iPhoto78 =
        "Items of iPhoto 7 and 8 libraries can't be moved to the trash or out of their library "
        "here.";
    // The script setting is on only for 9.3, whose text speaks of going "through iPhoto"; the 7
    // and 8 cases have it off and share one text, for the trash and for the move alike.
    const Case cases[] = {
        {"trash from iPhoto 8", "8.1", false, false, iPhoto78},
        {"trash from iPhoto 7", "7.0.2", false, false, iPhoto78},
        {"trash from iPhoto 9 by script", "9.3", true, false,
         "Items of iPhoto libraries can't be moved to the trash or out of their library through "
         "iPhoto here."},
        {"move out of iPhoto 8", "8.1", false, true, iPhoto78},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KTUserDefaults::standardUserDefaults().setBool(kAppleScriptKey, c.appleScriptSetting);
        // One presenter for each case: the fixture's would add up the errors of all the cases, and
        // the count of one below would fail from the second case on.
        ScopedPlatformFake<KTRecordingAlertPresenter> alerts;
        // A workspace without iPhoto, as this platform's, that notes what it is asked.
        ScopedPlatformFake<KTFakeWorkspace> workspace;
        workspace->installed = false;
        IPhotoManagerRun run;
        // The library is shared by the cases, so each one also relies on the earlier ones having
        // left the photo alone.
        const KTOperationItemList items{library.item(c.version)};
        std::shared_ptr<KTFileOperation> operation;
        if (c.move)
            operation = run.manager.asyncMoveItems(items, QUrl::fromLocalFile(library.destination),
                                                   run.completion());
        else
            operation = run.manager.asyncMoveItemsToTrash(items, run.completion());
        // ASSERT, because `run.processed` is dereferenced below and holds nothing if the operation
        // never ended.
        ASSERT_TRUE(run.finish(operation));
        // Delivers what is still queued, so that a late launch or a second alert would be seen by
        // the checks below.
        QCoreApplication::processEvents();

        // No launch is asked for, and the alert says what happened in words that hold here.
        EXPECT_TRUE(workspace->launched.isEmpty());
        EXPECT_TRUE(workspace->opened.isEmpty());
        ASSERT_EQ(alerts->presentedErrors().size(), 1u);
        const KTError error = alerts->presentedErrors()[0];
        EXPECT_EQ(error.domain(), kKTOSStatusErrorDomain);
        EXPECT_EQ(error.code(), kKTApplicationNotFoundError);
        EXPECT_EQ(error.localizedDescription(), c.description);
        EXPECT_EQ(error.localizedRecoverySuggestion(),
                  "Only iPhoto can remove them from “Trip”, and iPhoto does not run on Linux. "
                  "They were left as they are.");
        EXPECT_TRUE(run.processed->empty());
        // A refused item still counts as progress, although it is missing from the processed
        // items.
        EXPECT_EQ(operation->currentProgress(), 1u);
        EXPECT_TRUE(QFileInfo::exists(library.photoPath));
        EXPECT_TRUE(QDir(library.destination).isEmpty());
        // The refusal comes before any waiting for iPhoto.
        EXPECT_TRUE(waitAlert->shown.empty());
    }
}

TEST_F(KTIPhotoOperationImplTest, IPhotoOpenWithTheLibraryTrashesEachItemByItsPhotoID) {
    ScopedPlatformFake<KTFakeWorkspace> workspace;
    ScopedPlatformFake<KTFakeApplicationPreferences> preferences;
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    workspace->running = {kIPhoto};
    // The trailing slash is deliberate: the folder must still match the item's library, as it does
    // without the slash in the next test.
    preferences->values.insert(kIPhoto + "/RootDirectory", library.libraryPath + "/");

    IPhotoManagerRun run;
    auto second = library.item("8.1");
    // A second id gives each item its own script: 4294967296 + 5 = 4294967301 and 4294967296 + 77
    // = 4294967373.
    second->versionID = 77;
    const KTOperationItemList items{library.item("8.1"), second};
    const auto operation = run.manager.asyncMoveItemsToTrash(items, run.completion());
    ASSERT_TRUE(run.finish(operation));

    EXPECT_EQ(*run.processed, items);
    EXPECT_TRUE(presenter->presentedErrors().empty());
    EXPECT_TRUE(workspace->launched.isEmpty());
    EXPECT_TRUE(workspace->opened.isEmpty());
    const QString handler = KTIPhotoOperationImpl::trashItemScriptSource();
    // The order matters: one script for each item, in the order of the request, and the trash
    // selected once at the end. Each item's script carries the whole handler before its call.
    EXPECT_EQ(runner->recordedScripts(),
              QStringList({handler + "\nmoveToTrash(4294967301)\n",
                           handler + "\nmoveToTrash(4294967373)\n",
                           KTIPhotoOperationImpl::selectTrashScriptSource()}));
    // iPhoto keeps its own copy in its trash; the file is not touched here.
    EXPECT_TRUE(QFileInfo::exists(library.photoPath));
    EXPECT_TRUE(waitAlert->shown.empty());
}

TEST_F(KTIPhotoOperationImplTest, AMoveCopiesTheFileThenTrashesTheItem) {
    ScopedPlatformFake<KTFakeWorkspace> workspace;
    ScopedPlatformFake<KTFakeApplicationPreferences> preferences;
    ScopedPlatformFake<KTRecordingScriptRunner> runner;
    workspace->running = {kIPhoto};
    preferences->values.insert(kIPhoto + "/RootDirectory", library.libraryPath);
    // Fails only the call for version id 5, which is the one item moved.
    runner->failing = {"moveToTrash(4294967301)"};
    runner->errorInfo = {{kKTScriptErrorNumberKey, -1728}};

    IPhotoManagerRun run;
    run.delegate.answers = {{"Skip"}};
    const auto operation = run.manager.asyncMoveItems(
        {library.item("8.1")}, QUrl::fromLocalFile(library.destination), run.completion());
    ASSERT_TRUE(run.finish(operation));

    // The copy is there, but iPhoto could not find the photo, so the item was not moved.
    EXPECT_TRUE(QFileInfo::exists(library.destination + "/IMG_1.JPG"));
    // An item counts as moved only once iPhoto has trashed it; the copy alone is not enough.
    EXPECT_TRUE(run.processed->empty());
    ASSERT_EQ(run.delegate.alerts.size(), 1u);
    const KTError error = run.delegate.alerts[0].error;
    EXPECT_EQ(error.domain(), kKTOSStatusErrorDomain);
    EXPECT_EQ(error.code(), -1728);
    EXPECT_EQ(error.localizedDescription(),
              "“IMG_1.JPG” could not be moved to the iPhoto trash because the file was not found "
              "in “Trip”.");
    EXPECT_EQ(error.localizedRecoverySuggestion(),
              "This library might be changed since the last import to Dupehound.");
}

TEST_F(KTIPhotoOperationImplTest, CancellingTheWaitAlertEndsTheContextSilently) {
    ScopedPlatformFake<KTFakeWorkspace> workspace;
    ScopedPlatformFake<KTFakeApplicationPreferences> preferences;
    // The workspace is not told that iPhoto runs, so the operation has to launch it and wait,
    // which brings up the alert.
    preferences->values.insert(kIPhoto + "/RootDirectory", library.libraryPath);

    IPhotoManagerRun run;
    const auto operation =
        run.manager.asyncMoveItemsToTrash({library.item("8.1")}, run.completion());
    // Set here and not left to finish(), because the event loop already runs in the wait for the
    // alert.
    operation->setDelegate(&run.delegate);
    ASSERT_TRUE(processEventsUntil([&] { return waitAlert->up; }));
    ASSERT_EQ(waitAlert->shown.size(), 1u);
    EXPECT_EQ(waitAlert->shown[0].messageText, "Please wait while iPhoto is opening “Trip”…");
    EXPECT_EQ(waitAlert->shown[0].buttonTitle, "Cancel");
    // Has to come before the 3 s timeout of the fixture, or the wait would end for another reason
    // than the cancel.
    waitAlert->cancel();
    ASSERT_TRUE(run.finish(operation));
    // Waited for separately, as the alert may close after the operation has reported its end.
    ASSERT_TRUE(processEventsUntil([&] { return !waitAlert->up; }));

    EXPECT_TRUE(presenter->presentedErrors().empty());
    EXPECT_TRUE(run.processed->empty());
    EXPECT_EQ(workspace->launched, QStringList{kIPhoto});
}

TEST(KTIPhotoOperationImpl, ScriptEventsCarryThePhotoID) {
    const KTAppleEvent event = KTIPhotoOperationImpl::scriptEventForVersionID(5);
    EXPECT_EQ(event.eventClass, 0x61736372u);  // 'ascr'
    EXPECT_EQ(event.eventID, 0x70736272u);     // 'psbr'
    EXPECT_EQ(event.subroutineName, "moveToTrash");
    EXPECT_EQ(event.parameter, 4294967301);
    // An id that already has the 2^32 offset is kept as it is: 4294967296 does not become
    // 8589934592.
    EXPECT_EQ(KTIPhotoOperationImpl::scriptEventForVersionID(qint64(1) << 32).parameter, qint64(1)
                                                                                             << 32);
}

TEST(KTIPhotoOperationImpl, ScriptErrorsBecomeErrorsWithTheirNumber) {
    // The range in a syntax error points into this text: {38, 5} is the five letters of “trash”,
    // so changing the script moves the numbers expected below.
    const QString source = KTIPhotoOperationImpl::selectTrashScriptSource();
    auto item = fileItem("/p/IMG_2.JPG");
    item->libraryURL = QUrl::fromLocalFile("/Pictures/Home.photolibrary");
    struct Case {
        const char *name;
        KTError error;
        qint64 code;
        QString description, suggestion;
    };
    // A range past the end of the source, such as {900, 5}, must not be cut out of it: the
    // sentence about the term is dropped. The trash error -600 gets the general text and passes on
    // the script's message, unlike -1728 above, which says the file was not found.
    const Case cases[] = {
        {"syntax error with a range",
         KTIPhotoOperationImpl::errorFromCompileScriptError(
             {{kKTScriptErrorNumberKey, -2741},
              {kKTScriptErrorMessageKey, "Expected end of line."},
              {kKTScriptErrorRangeKey, QVariantList{38, 5}}},
             source),
         -2741, "Could not communicate with iPhoto.",
         "Expected end of line. iPhoto got a syntax error in term “trash” within range: {38, 5}. "
         "Please close iPhoto, and then try again."},
        {"compile error with a range outside the source",
         KTIPhotoOperationImpl::errorFromCompileScriptError(
             {{kKTScriptErrorNumberKey, -2740}, {kKTScriptErrorRangeKey, QVariantList{900, 5}}},
             source),
         -2740, "Could not communicate with iPhoto.", "Please close iPhoto, and then try again."},
        {"other trash error",
         KTIPhotoOperationImpl::errorFromTrashScriptError(
             {{kKTScriptErrorNumberKey, -600},
              {kKTScriptErrorMessageKey, "Application isn’t running."}},
             *item),
         -600, "“IMG_2.JPG” could not be moved to the iPhoto trash in “Home”.",
         "Application isn’t running."},
        {"trash selection",
         KTIPhotoOperationImpl::errorFromSelectTrashScriptError(
             {{kKTScriptErrorNumberKey, -10814}, {kKTScriptErrorMessageKey, "gone"}}),
         -10814, "The trash could not be selected in iPhoto.", "gone"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error.domain(), kKTOSStatusErrorDomain);
        EXPECT_EQ(c.error.code(), c.code);
        EXPECT_EQ(c.error.localizedDescription(), c.description);
        EXPECT_EQ(c.error.localizedRecoverySuggestion(), c.suggestion);
    }
    // Empty error info means the script succeeded, so a null error comes back and the item counts
    // as trashed.
    EXPECT_TRUE(KTIPhotoOperationImpl::errorFromTrashScriptError({}, *item).isNull());
}
