/*
 * Runs KTFileManager's copy, move and trash requests on real files in temporary folders, with
 * scripted answers in place of a user's. A ManagerRun queues a request, then finish() attaches the
 * delegate and runs the event loop until the completion has stored its items and the delegate has
 * seen the end. Only then do most tests compare the processed items, the questions asked, the
 * notifications and the folder contents. Disk faults and delays come from ScopedFileSystemCalls,
 * which swaps single system calls and has to be in place before the request is queued. The last
 * tests stop all operations at awkward moments and check what still completes.
 */
#include "fileops/ktfilemanager.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fileops/ktcopyoperation.h"
#include "fileops/ktfileerror.h"
#include "fileops/ktfileoperationimpl.h"
#include "fileops/ktmoveoperation.h"
#include "fileops/kttrashoperation.h"
#include "platform/ktdispatch.h"
#include "platform/ktnotificationcenter.h"
#include "support/ktfileopsfakes.h"
#include "support/ktplatformfakes.h"
#include "support/testutils.h"

namespace {

// Hidden entries are listed too, so a leftover dot file makes a comparison fail. The list is
// sorted by name, and expected lists have to be written in that order.
QStringList entries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A manager with a counting inhibitor, the notifications it posts, and a way to run a request to
// its end.
struct ManagerRun {
    // Declared before the manager, which takes its address: members are destroyed in reverse
    // order, so the inhibitor outlives the manager.
    KTCountingSleepInhibitor inhibitor;
    KTFileManager manager{&inhibitor};
    KTScriptedFileOperationDelegate delegate;
    std::vector<std::pair<QString, KTOperationItemList>> notifications;
    KTNotificationCenter::ObserverToken token;
    // Empty until a completion has run. An empty list inside it means something else: the request
    // ended and no item went through.
    std::optional<KTOperationItemList> processed;

    ManagerRun() {
        // One observer takes the copy, move and trash notifications alike, limited to this run's
        // manager. The callback captures this, so a ManagerRun has to stay where it was built.
        token = KTNotificationCenter::defaultCenter().addObserver(
            {}, &manager, [this](const KTNotification &notification) {
                notifications.emplace_back(notification.name(), notification.userInfo()
                                                                    .value(kKTFileManagerItemsKey)
                                                                    .value<KTOperationItemList>());
            });
    }
    // The observer writes to members, so it is removed here, in the destructor's body, which runs
    // before the members are destroyed.
    ~ManagerRun() { KTNotificationCenter::defaultCenter().removeObserver(token); }

    KTFileOperation::CompletionHandler completion() {
        return [this](const KTOperationItemList &items) { processed = items; };
    }
    // Waits for the end of `operation`, whose delegate is set right after it was queued.
    bool finish(const std::shared_ptr<KTFileOperation> &operation) {
        // A refused request gives a null operation, as an empty trash request does. That becomes a
        // failed ASSERT in the caller instead of a null dereference.
        if (!operation) return false;
        operation->setDelegate(&delegate);
        // Both ends are awaited, so neither the items nor the delegate's records are read too
        // early. Nothing resets processed, so one ManagerRun can await only one request this way.
        return processEventsUntil([this] { return processed.has_value() && delegate.finished; });
    }
};

// Two source files share the name x.jpg but sit in different folders, so sending both to the
// destination makes them collide there. root has to stay the first member, as the paths after it
// are built from it.
struct Folders {
    QTemporaryDir root;
    QString a = root.filePath("A/x.jpg"), b = root.filePath("B/x.jpg");
    QString destination = root.filePath("Dest");
    QUrl destinationURL = QUrl::fromLocalFile(destination);

    Folders() {
        EXPECT_TRUE(testutils::writeFile(a, "from A"));
        EXPECT_TRUE(testutils::writeFile(b, "from B"));
        EXPECT_TRUE(QDir().mkpath(destination));
    }
};

}  // namespace

// The first x.jpg finds the destination free and is copied without a question. The second meets it
// there and asks, and Keep Both Files puts it beside the first as "x 2.jpg".
TEST(KTFileManager, SameNamesFromTwoFoldersAskAndKeepBoth) {
    Folders f;
    ManagerRun run;
    const auto first = fileItem(f.a), second = fileItem(f.b);
    // The flag after the button's name is the "apply to all" choice, off here.
    run.delegate.answers = {{"Keep Both Files", false}};
    const auto operation =
        run.manager.asyncCopyItems({first, second}, f.destinationURL, run.completion());
    ASSERT_TRUE(run.finish(operation));

    ASSERT_EQ(run.delegate.alerts.size(), 1u);
    EXPECT_EQ(run.delegate.alerts[0].item, second);
    EXPECT_EQ(run.delegate.alerts[0].destinationPath, f.destination + "/x.jpg");
    EXPECT_TRUE(run.delegate.alerts[0].messageText.contains("an item with the same name"));
    EXPECT_EQ(testutils::readAll(f.destination + "/x.jpg"), "from A");
    EXPECT_EQ(testutils::readAll(f.destination + "/x 2.jpg"), "from B");
    // Items are reported as the source items of the request, even where the copy got another name.
    EXPECT_EQ(*run.processed, (KTOperationItemList{first, second}));
    EXPECT_EQ(operation->currentProgress(), operation->maxProgress());
    EXPECT_EQ(run.delegate.started, 1);
    ASSERT_EQ(run.notifications.size(), 1u);
    EXPECT_EQ(run.notifications[0].first, "KTFileManagerDidCopyItems");
    EXPECT_EQ(run.notifications[0].second, *run.processed);
    // One reason for two items: the inhibitor is taken for the request as a whole, not for each
    // file.
    EXPECT_EQ(run.inhibitor.reasons, QStringList{"Dupehound is copying photos"});
    EXPECT_EQ(run.inhibitor.held(), 0);
}

// Four files named x.jpg go to one folder. A is copied, B asks, and the single answer, given with
// "apply to all", decides about C and D as well. Skip lets the request run to its end, while Stop
// cancels it.
TEST(KTFileManager, ApplyToAllSkipsTheRestSilentlyAndStopCancels) {
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Stop" : "Skip, apply to all");
        QTemporaryDir root;
        KTOperationItemList items;
        for (const char *folder : {"A", "B", "C", "D"}) {
            const QString path = root.filePath(QString(folder) + "/x.jpg");
            ASSERT_TRUE(testutils::writeFile(path, folder));
            items.push_back(fileItem(path));
        }
        ASSERT_TRUE(QDir().mkpath(root.filePath("Dest")));
        ManagerRun run;
        run.delegate.answers = {{stop ? "Stop" : "Skip", true}};
        const auto operation = run.manager.asyncCopyItems(
            items, QUrl::fromLocalFile(root.filePath("Dest")), run.completion());
        ASSERT_TRUE(run.finish(operation));
        EXPECT_EQ(run.delegate.alerts.size(), 1u);
        EXPECT_EQ(*run.processed, KTOperationItemList{items[0]});
        EXPECT_EQ(operation->isCancelled(), stop);
        // Skipped items count as progress, so Skip reaches 4 of 4. After Stop the count stays at
        // 2: A, which was copied, and B, whose question ended the request.
        EXPECT_EQ(operation->currentProgress(), stop ? 2u : 4u);
        EXPECT_EQ(entries(root.filePath("Dest")), QStringList{"x.jpg"});
    }
}

// The destination already holds another x.jpg. Skip has to leave both files as they were, and
// Replace has to put the source's content there and remove the source.
TEST(KTFileManager, AMoveNeverOverwritesWithoutAnAnswer) {
    for (const char *answer : {"Skip", "Replace"}) {
        SCOPED_TRACE(answer);
        Folders f;
        ASSERT_TRUE(testutils::writeFile(f.destination + "/x.jpg", "old"));
        ManagerRun run;
        run.delegate.answers = {{answer, false}};
        const auto item = fileItem(f.a);
        ASSERT_TRUE(
            run.finish(run.manager.asyncMoveItems({item}, f.destinationURL, run.completion())));
        const bool replaced = QString(answer) == "Replace";
        EXPECT_EQ(testutils::readAll(f.destination + "/x.jpg"), replaced ? "from A" : "old");
        EXPECT_EQ(QFileInfo::exists(f.a), !replaced);
        EXPECT_EQ(run.processed->size(), replaced ? 1u : 0u);
        // The notification is posted even when the one item was skipped, and then carries an empty
        // list. Using at(0) throws if none came, where [0] would be undefined behaviour.
        EXPECT_EQ(run.notifications.at(0).first, "KTFileManagerDidMoveItems");
        EXPECT_EQ(run.notifications.at(0).second, *run.processed);
        // Under either answer a single entry remains, so neither the replaced file nor a temporary
        // one stays behind.
        EXPECT_EQ(entries(f.destination), QStringList{"x.jpg"});
    }
}

TEST(KTFileManager, TrashedItemsAreInTheTrash) {
    QTemporaryDir data;
    // The home Trash lies under XDG_DATA_HOME, so this keeps the test out of the real one. The
    // variable belongs to the whole process and has to stay set until the request has ended.
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    Folders f;
    ManagerRun run;
    const auto item = fileItem(f.a);
    ASSERT_TRUE(run.finish(run.manager.asyncMoveItemsToTrash({item}, run.completion())));
    qunsetenv("XDG_DATA_HOME");
    EXPECT_EQ(*run.processed, KTOperationItemList{item});
    EXPECT_FALSE(QFileInfo::exists(f.a));
    EXPECT_EQ(testutils::readAll(data.filePath("Trash/files/x.jpg")), "from A");
    // A trashed file has two parts: its content under files and a record of the same name, ending
    // in .trashinfo, under info.
    EXPECT_TRUE(QFileInfo::exists(data.filePath("Trash/info/x.jpg.trashinfo")));
    EXPECT_EQ(run.notifications.at(0).first, "KTFileManagerDidMoveItemsToTrash");
    // An empty request creates no operation, so there is nothing to wait for and a caller has to
    // expect null.
    EXPECT_EQ(run.manager.asyncMoveItemsToTrash({}), nullptr);
}

// The faults of the disk as the user meets them: the question the error calls for, and no file
// lost or left half-written.
TEST(KTFileManager, FaultsReachTheUserAsTheirQuestions) {
    {
        SCOPED_TRACE("full disk during a copy");
        Folders f;
        // Each write through the seam fails as on a full disk, so not one byte of the copy gets
        // through. The seam is declared before the ManagerRun and so outlives its manager.
        ScopedFileSystemCalls seam([](KTFileSystemCalls &calls) {
            calls.write = [](int, const void *, size_t) -> ssize_t {
                errno = ENOSPC;
                return -1;
            };
        });
        ManagerRun run;
        run.delegate.answers = {{"Skip", false}};
        ASSERT_TRUE(run.finish(
            run.manager.asyncCopyItems({fileItem(f.a)}, f.destinationURL, run.completion())));
        ASSERT_EQ(run.delegate.alerts.size(), 1u);
        EXPECT_EQ(run.delegate.alerts[0].kind, KTFileOperationAlertKind::Unhandled);
        EXPECT_TRUE(run.delegate.alerts[0].messageText.contains("“x.jpg”"));
        EXPECT_TRUE(run.delegate.alerts[0].messageText.contains("there isn’t enough space"));
        // The failed copy leaves no empty or partial file, hidden ones included.
        EXPECT_TRUE(entries(f.destination).isEmpty());
        EXPECT_EQ(testutils::readAll(f.a), "from A");
    }
    {
        SCOPED_TRACE("permission error on a move, then try again");
        Folders f;
        // Atomic because file system calls are made on an operation's thread, not on this one.
        std::atomic<int> refusals = 1;
        ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
            calls.rename = [&](const char *from, const char *to, unsigned flags) {
                // The first call sees 1 and is refused, the second sees 0 and goes through. So one
                // "Try Again" is enough, and a second alert would mean that the retry failed.
                if (refusals-- > 0) {
                    errno = EACCES;
                    return -1;
                }
                // The caller's flags are passed on, so the retried rename keeps the conditions
                // that the move asked for.
                return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
            };
        });
        ManagerRun run;
        run.delegate.answers = {{"Try Again", true}};
        ASSERT_TRUE(run.finish(
            run.manager.asyncMoveItems({fileItem(f.a)}, f.destinationURL, run.completion())));
        ASSERT_EQ(run.delegate.alerts.size(), 1u);
        // The move's question leads with the cause.
        EXPECT_EQ(run.delegate.alerts[0].messageText, "Permission denied.");
        EXPECT_EQ(testutils::readAll(f.destination + "/x.jpg"), "from A");
        EXPECT_EQ(run.processed->size(), 1u);
    }
    {
        SCOPED_TRACE("a volume without a Trash, deleted permanently");
        Folders f;
        // No folder can be made through the seam, and XDG_DATA_HOME below names one that does not
        // exist, so the Trash cannot be set up there.
        ScopedFileSystemCalls seam([](KTFileSystemCalls &calls) {
            calls.mkdir = [](const char *, mode_t) {
                errno = EROFS;
                return -1;
            };
        });
        QTemporaryDir data;
        qputenv("XDG_DATA_HOME", data.filePath("none").toLocal8Bit());
        ManagerRun run;
        run.delegate.answers = {{"Delete File Permanently", false}};
        ASSERT_TRUE(
            run.finish(run.manager.asyncMoveItemsToTrash({fileItem(f.a)}, run.completion())));
        qunsetenv("XDG_DATA_HOME");
        ASSERT_EQ(run.delegate.alerts.size(), 1u);
        EXPECT_EQ(run.delegate.alerts[0].kind, KTFileOperationAlertKind::NoTrash);
        EXPECT_FALSE(QFileInfo::exists(f.a));
        // A file deleted for good after the NoTrash question counts as processed, just like a
        // trashed one.
        EXPECT_EQ(run.processed->size(), 1u);
    }
}

// New names are matched to items by position. A list of the wrong length is refused before
// anything is queued, while a bad name inside a list of the right length costs only its own item,
// with a question.
TEST(KTFileManager, NewNames) {
    Folders f;
    ManagerRun run;
    EXPECT_EQ(run.manager.asyncCopyItems({fileItem(f.a), fileItem(f.b)}, f.destinationURL,
                                         QStringList{"only one.jpg"}),
              nullptr);

    // Built from parts because the name holds a NUL character. As a C path it would end there, and
    // the file would be called "a".
    const QString nul = QString("a") + QChar(0) + "b.jpg";
    KTOperationItemList items;
    // Only the first is a plain file name. The others climb out of the folder, are empty, reach
    // into a subfolder, name the parent folder or hold a NUL.
    const QStringList names{"first.jpg", "../out.jpg", "", "sub/x.jpg", "..", nul};
    for (int index = 0; index < names.size(); ++index) {
        // Each source gets its own folder, S0 to S5, as all of them are called p.jpg.
        const QString path = f.root.filePath(QString("S%1/p.jpg").arg(index));
        ASSERT_TRUE(testutils::writeFile(path, "p"));
        items.push_back(fileItem(path));
    }
    // The subfolder exists, so "sub/x.jpg" would be a usable path if the name were let through. It
    // has to be turned down for its form.
    ASSERT_TRUE(QDir().mkpath(f.destination + "/sub"));
    // One answer for each of the five bad names. With "apply to all" off, each of them has to ask
    // for itself.
    run.delegate.answers.assign(5, {"Skip", false});
    ASSERT_TRUE(
        run.finish(run.manager.asyncCopyItems(items, f.destinationURL, names, run.completion())));
    EXPECT_EQ(*run.processed, KTOperationItemList{items[0]});
    ASSERT_EQ(run.delegate.alerts.size(), 5u);
    for (const auto &alert : run.delegate.alerts) {
        EXPECT_EQ(alert.kind, KTFileOperationAlertKind::Unhandled);
        EXPECT_TRUE(alert.messageText.contains("not a plain file name"));
    }
    EXPECT_EQ(entries(f.destination), (QStringList{"first.jpg", "sub"}));
    EXPECT_TRUE(entries(f.destination + "/sub").isEmpty());
    // This is where "../out.jpg" would have ended up, seen from the destination.
    EXPECT_FALSE(QFileInfo::exists(f.root.filePath("out.jpg")));
    EXPECT_EQ(run.inhibitor.reasons.last(), "Dupehound is copying photos with new names");
}

// A request holds off sleep from the moment it is queued. One cancelled before it starts has to
// give that up as well, though its completion does not run.
TEST(KTFileManager, ARequestCancelledWhileQueuedLetsTheComputerSleep) {
    Folders f;
    std::atomic<bool> release = false;
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
        // Holds the first copy at its first open, which keeps it running and the second request
        // queued until release is set.
        calls.open = [&](const char *path, int flags, mode_t mode) {
            while (!release) usleep(1000);
            return ::open(path, flags, mode);
        };
    });
    ManagerRun run;
    const auto running =
        run.manager.asyncCopyItems({fileItem(f.a)}, f.destinationURL, run.completion());
    bool laterCompleted = false;
    const auto waiting =
        run.manager.asyncCopyItems({fileItem(f.b)}, QUrl::fromLocalFile(f.root.path()),
                                   [&](const KTOperationItemList &) { laterCompleted = true; });
    // Two holds while only one request can be running: the queued one counts already.
    EXPECT_EQ(run.inhibitor.held(), 2);
    // The cancel has to come before the release. The other way round, the first copy could end and
    // the second one start before it was cancelled.
    waiting->cancel();
    release = true;
    ASSERT_TRUE(run.finish(running));
    run.manager.waitUntilAllOperationsAreFinished();
    // The events are run here because the wait above blocks this thread, and anything queued to it
    // meanwhile, such as giving up a hold, still has to be handled.
    EXPECT_TRUE(processEventsUntil([&] { return run.inhibitor.held() == 0; }));
    EXPECT_FALSE(laterCompleted);
    // The one notification is that of the copy that ran; the cancelled request posts none.
    EXPECT_EQ(run.notifications.size(), 1u);
}

// A request may mix library items with plain files. The library item here has no implementation to
// handle it, so an error is presented for it, and the plain file is moved all the same.
TEST(KTFileManager, AContextWithoutImplementationIsShownAndCounted) {
    ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
    Folders f;
    ManagerRun run;
    auto old = libraryItem(KTMediaSource::IPhoto, 7, "6.0");
    // No file is written at this path, as the item has to fail before its file matters.
    old->path = f.root.filePath("Old.photolibrary/Masters/y.jpg");
    auto plain = fileItem(f.a);
    const auto operation =
        run.manager.asyncMoveItems({old, plain}, f.destinationURL, run.completion());
    ASSERT_TRUE(run.finish(operation));
    ASSERT_EQ(presenter->presentedErrors().size(), 1u);
    EXPECT_EQ(presenter->presentedErrors()[0].domain(), "DHErrorDomain");
    EXPECT_EQ(presenter->presentedErrors()[0].code(), 100);
    EXPECT_EQ(*run.processed, KTOperationItemList{plain});
    // The item that could not be handled counts as progress though it is missing from the
    // processed items. Otherwise the request would stop at 1 of 2.
    EXPECT_EQ(operation->currentProgress(), 2u);
}

namespace {

// A library implementation whose items all succeed but whose library cannot be written back.
class UnwritableLibraryImpl : public KTFileOperationImpl {
public:
    using KTFileOperationImpl::KTFileOperationImpl;
    // Reports each item as done with no error. The handler's result is dropped, since this
    // implementation does nothing more that it could stop.
    void moveToTrashItems(const KTOperationItemList &items) override {
        for (const auto &item : items) (void)progressHandler()(item, {}, true);
    }
    // Fails after the items were already reported as successes, so the request has to take them
    // back.
    bool finishMoveToTrashWithContext(KTFileOperationContext &, KTError *error) override {
        ktplatform::setError(error, KTError::withDescription("DHErrorDomain", 1, "not written"));
        return false;
    }
};

}  // namespace

// The library's closing step fails after both items were reported as done. The processed list has
// to end up empty, or the caller would treat the items as trashed while the library still has
// them.
TEST(KTFileManager, ALibraryThatCannotBeFinishedGivesItsItemsBack) {
    ktfileops::registerOperationImplMaker(
        "KTLightroomOperationImpl",
        [](std::shared_ptr<KTFileOperationContext> context, KTFileOperation &operation) {
            return std::make_unique<UnwritableLibraryImpl>(std::move(context), operation);
        });
    ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
    ManagerRun run;
    // Both items belong to one library, so its closing step fails once and one error is presented,
    // not one for each item.
    const auto operation = run.manager.asyncMoveItemsToTrash(
        {libraryItem(KTMediaSource::Lightroom, 9), libraryItem(KTMediaSource::Lightroom, 9)},
        run.completion());
    ASSERT_TRUE(run.finish(operation));
    // The registration outlives the request, so an empty maker takes the place of the test's own
    // before later tests run.
    ktfileops::registerOperationImplMaker("KTLightroomOperationImpl", {});
    EXPECT_TRUE(run.processed->empty());
    // Progress is not taken back with the items: both were dealt with, though neither went
    // through.
    EXPECT_EQ(operation->currentProgress(), 2u);
    ASSERT_EQ(presenter->presentedErrors().size(), 1u);
    EXPECT_EQ(presenter->presentedErrors()[0].localizedDescription(), "not written");
}

// Renames within one folder whose new names are held by other items of the same request: no
// answer may cost a file, and each item ends under its new name.
TEST(KTFileManager, ARequestNeverDestroysOneOfItsOwnFiles) {
    // names[i] is the new name of sources[i]. The answers have to match the questions asked, and
    // expected describes the whole folder, from file name to content, where the content is the
    // first letter of the original name.
    struct Case {
        const char *name;
        bool moving;
        QStringList sources, names;
        std::deque<KTScriptedFileOperationDelegate::Answer> answers;
        QMap<QString, QByteArray> expected;
        size_t processed;
    };
    // Swap, rotation and chain ask nothing: a file in the way that is itself about to move is no
    // conflict. In "one new name twice" a.jpg becomes x.jpg, then b.jpg meets it. Replace would
    // destroy a file of the same request, so b.jpg becomes "x 2.jpg" instead. In the copy swap
    // both taken names belong to sources that stay, so even two Replace answers leave a.jpg and
    // b.jpg alone and the copies become "b 2.jpg" with content a and "a 2.jpg" with content b.
    const Case cases[] = {
        {"swap",
         true,
         {"a.jpg", "b.jpg"},
         {"b.jpg", "a.jpg"},
         {},
         {{"a.jpg", "b"}, {"b.jpg", "a"}},
         2},
        {"rotation",
         true,
         {"a.jpg", "b.jpg", "c.jpg"},
         {"b.jpg", "c.jpg", "a.jpg"},
         {},
         {{"a.jpg", "c"}, {"b.jpg", "a"}, {"c.jpg", "b"}},
         3},
        {"chain to a free name",
         true,
         {"a.jpg", "b.jpg"},
         {"b.jpg", "c.jpg"},
         {},
         {{"b.jpg", "a"}, {"c.jpg", "b"}},
         2},
        {"one new name twice, replaced",
         true,
         {"a.jpg", "b.jpg"},
         {"x.jpg", "x.jpg"},
         {{"Replace", false}},
         {{"x.jpg", "a"}, {"x 2.jpg", "b"}},
         2},
        {"copy swap, replaced",
         false,
         {"a.jpg", "b.jpg"},
         {"b.jpg", "a.jpg"},
         {{"Replace", false}, {"Replace", false}},
         {{"a.jpg", "a"}, {"b.jpg", "b"}, {"b 2.jpg", "a"}, {"a 2.jpg", "b"}},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        KTOperationItemList items;
        for (const QString &source : c.sources) {
            ASSERT_TRUE(testutils::writeFile(folder.filePath(source), source.left(1).toUtf8()));
            items.push_back(fileItem(folder.filePath(source)));
        }
        ManagerRun run;
        run.delegate.answers = c.answers;
        const QUrl here = QUrl::fromLocalFile(folder.path());
        if (c.moving)
            ASSERT_TRUE(
                run.finish(run.manager.asyncMoveItems(items, here, c.names, run.completion())));
        else
            ASSERT_TRUE(
                run.finish(run.manager.asyncCopyItems(items, here, c.names, run.completion())));
        // An answer left over means that a conflict was settled without asking.
        EXPECT_TRUE(run.delegate.answers.empty()) << "questions not asked";
        EXPECT_EQ(run.processed->size(), c.processed);
        // The whole folder is read back, so a file left under a temporary name fails the case as
        // surely as a lost one.
        QMap<QString, QByteArray> contents;
        for (const QString &name : entries(folder.path()))
            contents.insert(name, testutils::readAll(folder.filePath(name)));
        EXPECT_EQ(contents, c.expected);
    }
}

// A file moved aside for a new name goes back when its own move does not happen.
TEST(KTFileManager, AFileMovedAsideComesBackWhenItsMoveFails) {
    QTemporaryDir folder;
    // Each file holds the first letter of its name, which shows afterwards which file ended up
    // where.
    for (const char *name : {"a.jpg", "b.jpg", "x.jpg"})
        ASSERT_TRUE(testutils::writeFile(folder.filePath(name), QByteArray(name, 1)));
    const KTOperationItemList items{fileItem(folder.filePath("a.jpg")),
                                    fileItem(folder.filePath("b.jpg"))};
    ManagerRun run;
    // b.jpg makes way for a.jpg, then meets x.jpg, which is no file of the request.
    run.delegate.answers = {{"Skip", false}};
    ASSERT_TRUE(
        run.finish(run.manager.asyncMoveItems(items, QUrl::fromLocalFile(folder.path()),
                                              QStringList{"b.jpg", "x.jpg"}, run.completion())));
    EXPECT_EQ(*run.processed, KTOperationItemList{items[0]});
    // b.jpg cannot return to its exact name, since a.jpg now holds it, so it comes back as "b
    // 2.jpg". That name is listed first because a space sorts before a dot.
    EXPECT_EQ(entries(folder.path()), (QStringList{"b 2.jpg", "b.jpg", "x.jpg"}));
    EXPECT_EQ(testutils::readAll(folder.filePath("b.jpg")), "a");
    EXPECT_EQ(testutils::readAll(folder.filePath("b 2.jpg")), "b");
    EXPECT_EQ(testutils::readAll(folder.filePath("x.jpg")), "x");
}

// The end of the session while a copy asks about a taken name: the question's answer, whatever
// it was, counts as Stop, nothing more is asked or copied, the request waiting behind it never
// starts, and what runs after all the operations comes after the completion of the one stopped.
TEST(KTFileManager, StoppingAllOperationsAnswersTheQuestionUpAsStopAndDropsTheWaiting) {
    // Stops the manager from inside the question, so the stop is in force before the scripted
    // answer is returned. The base class still records the alert and hands over the answer.
    struct StopWhileAsked : KTScriptedFileOperationDelegate {
        KTFileManager *manager = nullptr;
        int toldToStopAsking = 0;
        KTFileOperationAlertAnswer fileOperationAnswerAlert(
            KTFileOperation &operation, const KTFileOperationAlert &alert) override {
            EXPECT_TRUE(manager->stopAllOperations());
            return KTScriptedFileOperationDelegate::fileOperationAnswerAlert(operation, alert);
        }
        void fileOperationStopsAsking(KTFileOperation &) override { ++toldToStopAsking; }
    };
    Folders f;
    ASSERT_TRUE(testutils::writeFile(f.destination + "/x.jpg", "taken"));
    ManagerRun run;
    StopWhileAsked delegate;
    delegate.manager = &run.manager;
    // If this answer were followed, both files would be copied under numbered names without
    // another question. The destination's single entry at the end shows that it was not.
    delegate.answers = {{"Keep Both Files", true}};
    const auto running = run.manager.asyncCopyItems({fileItem(f.a), fileItem(f.b)},
                                                    f.destinationURL, run.completion());
    // finish() is not used, as it would attach the run's own delegate instead of this one.
    running->setDelegate(&delegate);
    bool waitingCompleted = false;
    const auto waiting =
        run.manager.asyncCopyItems({fileItem(f.a)}, QUrl::fromLocalFile(f.root.filePath("B")),
                                   [&](const KTOperationItemList &) { waitingCompleted = true; });
    std::vector<QString> order;
    // Notes whether the first request's completion had already run when this callback did, which
    // is the order under test.
    run.manager.afterAllOperations(
        [&] { order.push_back(run.processed ? "after, completed" : "after, not completed"); });
    ASSERT_TRUE(processEventsUntil([&] { return !order.empty(); }));
    EXPECT_EQ(order, std::vector<QString>{"after, completed"});
    EXPECT_EQ(delegate.alerts.size(), 1u);
    EXPECT_EQ(delegate.toldToStopAsking, 1);
    EXPECT_TRUE(running->isCancelled());
    // A request stopped while running still gets its completion, here with no items. The waiting
    // one gets none, so its caller cannot count on being called back.
    EXPECT_TRUE(run.processed->empty());
    EXPECT_EQ(entries(f.destination), QStringList{"x.jpg"});
    EXPECT_FALSE(waitingCompleted);
    EXPECT_TRUE(waiting->isCancelled());
    EXPECT_EQ(entries(f.root.filePath("B")), QStringList{"x.jpg"});
    // With no operation left there is nothing to stop or wait for, and the result turns false.
    EXPECT_FALSE(run.manager.stopAllOperations());
    EXPECT_TRUE(processEventsUntil([&] { return run.inhibitor.held() == 0; }));
}

// A move that has just ended still has its completion on its way to the GUI thread, and until it
// has run the moved items are still in the list that the end of the program saves: the end still
// has the move to wait for, and its wait ends after the completion.
TEST(KTFileManager, StoppingAllOperationsCountsOneWhoseCompletionIsOnItsWay) {
    Folders f;
    ManagerRun run;
    const auto operation =
        run.manager.asyncMoveItems({fileItem(f.a)}, f.destinationURL, run.completion());
    // Only checked for null: finish() would run the event loop and deliver the completion that has
    // to stay pending here.
    ASSERT_TRUE(operation);
    // Waited for off the GUI thread, which meanwhile runs nothing queued to it.
    std::thread([&] { run.manager.waitUntilAllOperationsAreFinished(); }).join();
    ASSERT_TRUE(operation->isFinished());
    // The state under test: the operation has ended, but its completion is still queued to this
    // thread.
    ASSERT_FALSE(run.processed.has_value());
    // True although the operation is finished, so a caller that quits only on false still waits
    // for the completion.
    EXPECT_TRUE(run.manager.stopAllOperations());
    // Unset until the callback has run, then holds whether the completion came before it. One
    // variable serves for both the wait and the check.
    std::optional<bool> completedBefore;
    run.manager.afterAllOperations([&] { completedBefore = run.processed.has_value(); });
    ASSERT_TRUE(processEventsUntil([&] { return completedBefore.has_value(); }));
    EXPECT_TRUE(*completedBefore);
    EXPECT_EQ(run.processed->size(), 1u);
    EXPECT_FALSE(run.manager.stopAllOperations());
}

// The end of the program stops a copy in the middle of a large file, and a move across file
// systems, which copies: the partial copy goes, nothing is left under the destination's name, and
// the source stays whole where it was.
TEST(KTFileManager, StoppingAllOperationsReachesIntoTheCopyOfALargeFile) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move across file systems" : "copy");
        QTemporaryDir root;
        const QString source = root.filePath("A/large.mov");
        // Many pieces of the copy's buffer.
        const QByteArray data(8 * 1024 * 1024, 'x');
        ASSERT_TRUE(testutils::writeFile(source, data));
        const QString destination = root.filePath("Dest");
        ASSERT_TRUE(QDir().mkpath(destination));
        ManagerRun run;
        std::atomic<int> reads{0};
        ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
            // The real read is captured before it is replaced, so the hook can still call it. The
            // stop is sent to the GUI thread and waited for, which works because finish() is
            // running that thread's events meanwhile.
            calls.read = [&, read = calls.read](int fd, void *buffer, size_t size) {
                // The end comes while the first piece is read.
                if (reads++ == 0)
                    ktplatform::dispatchMainSync(
                        [&] { EXPECT_TRUE(run.manager.stopAllOperations()); });
                return read(fd, buffer, size);
            };
            // EXDEV is what rename reports between two file systems, so the move has to fall back
            // on copying and meets the same stop.
            if (move) {
                calls.rename = [](const char *, const char *, unsigned) {
                    errno = EXDEV;
                    return -1;
                };
            }
        });
        const QUrl folder = QUrl::fromLocalFile(destination);
        const auto operation =
            move ? std::shared_ptr<KTFileOperation>(
                       run.manager.asyncMoveItems({fileItem(source)}, folder, run.completion()))
                 : run.manager.asyncCopyItems({fileItem(source)}, folder, run.completion());
        ASSERT_TRUE(run.finish(operation));
        // The stop is noticed between two pieces: the first read completes and no second one
        // follows.
        EXPECT_EQ(reads.load(), 1);
        EXPECT_TRUE(run.processed->empty());
        // Stopping is no error to the user, so no question is asked about the unfinished file.
        EXPECT_TRUE(run.delegate.alerts.empty());
        EXPECT_EQ(entries(destination), QStringList());
        EXPECT_EQ(testutils::readAll(source), data);
    }
}
