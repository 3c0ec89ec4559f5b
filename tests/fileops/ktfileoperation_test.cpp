/*
 * Drives copy and trash operations by direct calls, without ever running a transfer, to pin down
 * how work is divided and how errors are settled. Requested items become contexts, and a context
 * decides which implementation class handles it. An error passed to resolveError is either
 * answered from an earlier "Apply to All" under the same key or put to the delegate as an alert.
 * The scripted delegate supplies the answers and records the alerts. Reports queued for the main
 * thread have to be run with runQueuedMainCalls before the processed items can be checked.
 */
#include "fileops/ktfileoperation.h"

#include <gtest/gtest.h>

#include "fileops/ktcopyoperation.h"
#include "fileops/ktfileerror.h"
#include "fileops/ktfileoperationimpl.h"
#include "fileops/kttrashoperation.h"
#include "platform/ktuserdefaults.h"
#include "support/ktfileopsfakes.h"

namespace {

// Cocoa 516 wrapped around POSIX 17, the shape a copy onto an existing name produces. It carries
// its own description, which the alert is expected to show word for word.
KTError fileExists() {
    QVariantMap info;
    info.insert(kKTLocalizedDescriptionKey, "“x.jpg” couldn’t be copied to “Dest”.");
    // The cause is stored as a KTError inside a QVariant, so a reader gets it back with
    // value<KTError>() and can follow the chain further.
    info.insert(kKTUnderlyingErrorKey, QVariant::fromValue(KTError(kKTPOSIXErrorDomain, 17)));
    return KTError(kKTCocoaErrorDomain, 516, info);
}

// Sets no description, so a test built on this can tell errors apart by domain, code and cause
// alone.
KTError withUnderlying(const QString &domain, qint64 code, const KTError &underlying) {
    QVariantMap info;
    info.insert(kKTUnderlyingErrorKey, QVariant::fromValue(underlying));
    return KTError(domain, code, info);
}

}  // namespace

TEST(KTFileOperation, ItemsSplitByMediaSourceAndLibrary) {
    const auto a = fileItem("/A/x.jpg"), b = fileItem("/B/y.jpg");
    const auto photo = libraryItem(KTMediaSource::IPhoto, 1, "9.3");
    const auto aperture1 = libraryItem(KTMediaSource::Aperture, 2, "3.1");
    const auto aperture2 = libraryItem(KTMediaSource::Aperture, 3, "3.4");
    const auto lightroom = libraryItem(KTMediaSource::Lightroom, 4, "5");

    auto copy = std::make_shared<KTCopyOperation>();
    // Paths pair with items by position, so b, the third item, belongs to /D/3. The library photo
    // between a and b is there to show that grouping doesn't shift this pairing.
    copy->setAllItems({a, photo, b, aperture1, aperture2},
                      {"/D/1", "/D/2", "/D/3", "/D/4", "/D/5"});
    // Five items give four contexts: one for both plain files, one for iPhoto and one for each of
    // the two Aperture items. An assert is needed because the lines below index into the list.
    ASSERT_EQ(copy->contexts().size(), 4u);
    // Progress is counted in items, not in contexts: five here, although there are four contexts.
    EXPECT_EQ(copy->maxProgress(), 5u);
    const auto &files = *copy->contexts()[0];
    EXPECT_EQ(files.source, KTMediaSource::FileSystem);
    EXPECT_EQ(files.sourceItems, (KTOperationItemList{a, b}));
    EXPECT_EQ(files.destinationPaths, (QStringList{"/D/1", "/D/3"}));
    EXPECT_TRUE(files.libraryURL.isEmpty());
    EXPECT_EQ(copy->contexts()[1]->source, KTMediaSource::IPhoto);
    // Sharing a media source isn't enough to share a context. The two Aperture items come from
    // different libraries with different versions, and the version later decides the
    // implementation, so merging them would lose one.
    EXPECT_EQ(copy->contexts()[2]->libraryURL, aperture1->libraryURL);
    EXPECT_EQ(copy->contexts()[2]->libraryVersion, "3.1");
    EXPECT_EQ(copy->contexts()[3]->libraryVersion, "3.4");

    // A move to the Trash puts the file system first, whatever the order of the request.
    auto trash = std::make_shared<KTTrashOperation>();
    // Lightroom is requested first but comes out last, behind iPhoto, so the library contexts
    // don't follow the order of the request either.
    trash->setAllItems({lightroom, a, photo, b});
    ASSERT_EQ(trash->contexts().size(), 3u);
    EXPECT_EQ(trash->contexts()[0]->source, KTMediaSource::FileSystem);
    EXPECT_EQ(trash->contexts()[0]->sourceItems, (KTOperationItemList{a, b}));
    EXPECT_TRUE(trash->contexts()[0]->destinationPaths.isEmpty());
    EXPECT_EQ(trash->contexts()[1]->source, KTMediaSource::IPhoto);
    EXPECT_EQ(trash->contexts()[2]->source, KTMediaSource::Lightroom);
}

TEST(KTFileOperation, ImplementationChoice) {
    const struct {
        KTMediaSource source;
        const char *version;
        bool appleScript;
        const char *expected;
    } cases[] = {
        {KTMediaSource::FileSystem, "", false, "KTFileOperationImpl"},
        {KTMediaSource::IPhoto, "9.3", false, "KTILifeOperationImpl"},
        {KTMediaSource::IPhoto, "9.3", true, "KTIPhotoOperationImpl"},
        {KTMediaSource::IPhoto, "8.1", false, "KTIPhotoOperationImpl"},
        {KTMediaSource::IPhoto, "7", false, "KTIPhotoOperationImpl"},
        {KTMediaSource::IPhoto, "6.0", false, ""},
        {KTMediaSource::IPhoto, "", false, ""},
        {KTMediaSource::Aperture, "3.4", false, "KTILifeOperationImpl"},
        {KTMediaSource::Lightroom, "5", false, "KTLightroomOperationImpl"},
        {KTMediaSource::NotDetermined, "", false, ""},
    };
    KTUserDefaults &defaults = KTUserDefaults::standardUserDefaults();
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.expected);
        // Written for every row, including the false ones, because the defaults object is shared:
        // otherwise the row after the AppleScript one would inherit its true.
        defaults.setBool("DHIPhotoMoveToTrashUsingAppleScript", c.appleScript);
        KTFileOperationContext context;
        context.source = c.source;
        context.libraryVersion = c.version;
        EXPECT_EQ(KTFileOperation::operationImplClassNameForContext(context), c.expected);
    }
    // The defaults outlive this test, so the key is removed to keep the choice from leaking into
    // tests that run later in the same process.
    defaults.removeObjectForKey("DHIPhotoMoveToTrashUsingAppleScript");

    // Library implementations come from their registered makers; none is registered here.
    auto move = std::make_shared<KTTrashOperation>();
    auto aperture = std::make_shared<KTFileOperationContext>();
    aperture->source = KTMediaSource::Aperture;
    EXPECT_EQ(move->operationImplForContext(aperture), nullptr);
    // The copy operation copies library items as plain files.
    auto copy = std::make_shared<KTCopyOperation>();
    // The very context that got no implementation from the trash operation gets one here, since
    // copying needs no registered maker for the library.
    EXPECT_NE(copy->operationImplForContext(aperture), nullptr);
}

TEST(KTFileOperation, NoImplementationIsAnUnsupportedVersionError) {
    KTFileOperationContext context;
    context.source = KTMediaSource::IPhoto;
    // The message names the library by its file name without the extension, so Old.photolibrary
    // appears as “Old”.
    context.libraryURL = QUrl::fromLocalFile("/Pictures/Old.photolibrary");
    context.libraryVersion = "6.0";
    const KTError error = KTFileOperation::noImplementationError(context);
    EXPECT_EQ(error.domain(), "DHErrorDomain");
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(error.localizedDescription(),
              "“Old” could not be read because its version is not supported.");
    EXPECT_TRUE(error.localizedRecoverySuggestion().contains("your library is of version 6.0"));
}

// The key lists the outer error first and then its cause. Two errors with the same outer code but
// different causes therefore get different keys, and an answer applied to all for one doesn't
// silence the other.
TEST(KTFileOperation, ErrorKeysFollowTheUnderlyingChain) {
    EXPECT_EQ(KTFileOperation::resolveActionKeyForError(KTError()), "");
    EXPECT_EQ(KTFileOperation::resolveActionKeyForError(fileExists()),
              "NSCocoaErrorDomain:516-NSPOSIXErrorDomain:17");
}

TEST(KTFileOperation, ApplyToAllAnswersTheSameKeySilently) {
    auto operation = std::make_shared<KTCopyOperation>();
    KTScriptedFileOperationDelegate delegate;
    operation->setDelegate(&delegate);
    const auto item = fileItem("/A/x.jpg");

    // The flag beside each title stands for the "Apply to All" checkbox. Two answers serve three
    // calls: the second call has to be settled from memory, leaving "Skip" for the unrelated error
    // further down.
    delegate.answers = {{"Keep Both Files", true}, {"Skip", false}};
    EXPECT_EQ(operation->resolveError(fileExists(), item, "/D/x.jpg").actionType,
              KTResolveAction::KeepBoth);
    EXPECT_EQ(operation->resolveError(fileExists(), item, "/D/x.jpg").actionType,
              KTResolveAction::KeepBoth);
    // The question's item is reported before it is asked; the silent answer reports nothing.
    ASSERT_TRUE(runQueuedMainCalls());
    // One report for two resolved errors: the remembered answer skips the delegate altogether.
    EXPECT_EQ(delegate.processingItems, std::vector<std::shared_ptr<KTOperationItem>>{item});
    EXPECT_EQ(delegate.alerts.size(), 1u);
    const KTFileOperationAlert &alert = delegate.alerts[0];
    EXPECT_EQ(alert.kind, KTFileOperationAlertKind::AlreadyExists);
    EXPECT_EQ(alert.buttonTitles, (QStringList{"Skip", "Keep Both Files", "Replace", "Stop"}));
    EXPECT_EQ(alert.suppressionButtonTitle, "Apply to All");
    EXPECT_EQ(alert.messageText, "“x.jpg” couldn’t be copied to “Dest”.");

    // Another key is still asked.
    EXPECT_EQ(operation->resolveError(KTError(kKTPOSIXErrorDomain, 5), item, "/D/x.jpg").actionType,
              KTResolveAction::Skip);
    ASSERT_TRUE(runQueuedMainCalls());
    EXPECT_EQ(delegate.alerts.size(), 2u);
    // Skipping concerns one item; the operation as a whole goes on.
    EXPECT_FALSE(operation->isCancelled());
}

TEST(KTFileOperation, TryAgainAndStopNeverApplyToAll) {
    auto operation = std::make_shared<KTCopyOperation>();
    KTScriptedFileOperationDelegate delegate;
    operation->setDelegate(&delegate);
    const auto item = fileItem("/A/x.jpg");
    const KTError io(kKTPOSIXErrorDomain, 5);

    // The checkbox is ticked for the first two answers, yet the same error has to be asked about
    // all three times. A remembered "Try Again" would keep retrying a lasting fault without the
    // user having a say.
    delegate.answers = {{"Try Again", true}, {"Stop", true}, {"Skip", false}};
    EXPECT_EQ(operation->resolveError(io, item, {}).actionType, KTResolveAction::TryAgain);
    EXPECT_EQ(delegate.alerts[0].buttonTitles, (QStringList{"Skip", "Stop", "Try Again"}));
    // Stop does more than return an action: it also cancels the operation, which the next check
    // confirms.
    EXPECT_EQ(operation->resolveError(io, item, {}).actionType, KTResolveAction::Stop);
    EXPECT_TRUE(operation->isCancelled());
    // Even on the cancelled operation the question is put again, because Stop wasn't stored as the
    // answer for this key.
    EXPECT_EQ(operation->resolveError(io, item, {}).actionType, KTResolveAction::Skip);
    ASSERT_TRUE(runQueuedMainCalls());
    EXPECT_EQ(delegate.alerts.size(), 3u);
}

// The cause decides the question, not just the outer code. Cocoa 512 alone is unhandled, the same
// 512 over POSIX 17 asks about an existing item, and a bare POSIX 17 does so without any wrapper.
TEST(KTFileOperation, ErrorsAreRoutedToTheirQuestion) {
    const struct {
        const char *name;
        KTError error;
        KTFileOperationAlertKind kind;
    } cases[] = {
        {"Cocoa 512 over POSIX 17",
         withUnderlying(kKTCocoaErrorDomain, 512, KTError(kKTPOSIXErrorDomain, 17)),
         KTFileOperationAlertKind::AlreadyExists},
        {"POSIX 17", KTError(kKTPOSIXErrorDomain, 17), KTFileOperationAlertKind::AlreadyExists},
        {"Cocoa 3328 over -120",
         withUnderlying(kKTCocoaErrorDomain, 3328, KTError(kKTOSStatusErrorDomain, -120)),
         KTFileOperationAlertKind::NoTrash},
        {"OSStatus -120", KTError(kKTOSStatusErrorDomain, -120), KTFileOperationAlertKind::NoTrash},
        {"Cocoa 512 alone", KTError(kKTCocoaErrorDomain, 512), KTFileOperationAlertKind::Unhandled},
        {"Cocoa 512 over POSIX 5",
         withUnderlying(kKTCocoaErrorDomain, 512, KTError(kKTPOSIXErrorDomain, 5)),
         KTFileOperationAlertKind::Unhandled},
        {"another domain", KTError("DHErrorDomain", 1), KTFileOperationAlertKind::Unhandled},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh operation for each row, because remembered answers live in the operation and the
        // assert below expects exactly one alert per row.
        auto operation = std::make_shared<KTTrashOperation>();
        KTScriptedFileOperationDelegate delegate;
        delegate.answers = {{"Skip", true}};
        operation->setDelegate(&delegate);
        operation->resolveError(c.error, fileItem("/A/x.jpg"), {});
        ASSERT_TRUE(runQueuedMainCalls());
        ASSERT_EQ(delegate.alerts.size(), 1u);
        EXPECT_EQ(delegate.alerts[0].kind, c.kind);
        // The answer is remembered under the whole chain's key.
        EXPECT_TRUE(operation->resolveActionForError(c.error)->applyToAll);
    }
}

TEST(KTFileOperation, NoTrashQuestionOffersPermanentDeletion) {
    auto operation = std::make_shared<KTTrashOperation>();
    KTScriptedFileOperationDelegate delegate;
    delegate.answers = {{"Delete File Permanently", false}};
    operation->setDelegate(&delegate);
    const auto item = fileItem("/Volume/x.jpg");
    // OSStatus -120 arrives here without a wrapper or a description, so the message checked below
    // has to be composed from the item's name.
    EXPECT_EQ(operation->resolveError(KTError(kKTOSStatusErrorDomain, -120), item, {}).actionType,
              KTResolveAction::DeletePermanently);
    ASSERT_TRUE(runQueuedMainCalls());
    const KTFileOperationAlert &alert = delegate.alerts.at(0);
    EXPECT_EQ(alert.buttonTitles, (QStringList{"Skip", "Stop", "Delete File Permanently"}));
    EXPECT_EQ(alert.messageText, "“x.jpg” could not be moved to the trash.");
    EXPECT_EQ(alert.informativeText,
              "You can try to delete it permanently. This action cannot be undone.");
}

TEST(KTFileOperation, WithoutADelegateNoOneDecides) {
    auto operation = std::make_shared<KTCopyOperation>();
    // With nobody to ask, the result is None rather than a default such as Skip, so a caller can
    // tell an undecided error from a decided one.
    EXPECT_EQ(operation->resolveError(fileExists(), fileItem("/A/x.jpg"), "/D/x.jpg").actionType,
              KTResolveAction::None);
    EXPECT_TRUE(runQueuedMainCalls());
}

TEST(KTFileOperation, TextsOfAnErrorWithoutDescription) {
    auto item = fileItem("/A/IMG_1.JPG");
    const KTError bare(kKTCocoaErrorDomain, 516);
    KTCopyOperation copy;
    // Without a description the text is put together from the item's name and the folder that
    // holds the destination: /Volumes/Backup/IMG_1.JPG gives “Backup”.
    EXPECT_EQ(copy.messageTextForAlreadyExistsError(bare, *item, "/Volumes/Backup/IMG_1.JPG"),
              "“IMG_1.JPG” could not be copied to “Backup”.");
    auto move = std::make_shared<KTTrashOperation>();
    // The wording follows the kind of operation. A trash operation has no destination, so an empty
    // path is enough.
    EXPECT_EQ(move->messageTextForUnhandledError(bare, *item, {}),
              "“IMG_1.JPG” could not be moved to the trash.");
}
