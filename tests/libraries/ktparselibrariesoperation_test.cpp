/*
 * Runs a parse operation on an operation queue with a stub reader, then checks its notifications,
 * its parsed libraries and its log. The reader comes from a registry of makers, and a second hook
 * replaces the handling of referenced items. Both are global, so each test sets them before
 * queueing the operation and resets them at its end.
 */
#include "libraries/ktparselibrariesoperation.h"

#include <gtest/gtest.h>

#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryparser.h"
#include "platform/ktoperationqueue.h"
#include "support/logcapture.h"
#include "support/notificationrecorder.h"

namespace {

// A reader that reads an empty tree.
class EmptyReader : public KTLibraryParser {
public:
    explicit EmptyReader(std::shared_ptr<KTLibrary> library)
        : KTLibraryParser(std::move(library)) {}
    // An engaged optional with an empty tree, not nullopt, so the read counts as a success and the
    // library reaches the parsed list.
    std::optional<KTLibraryTree> parseLibrary(KTError *) override { return KTLibraryTree(); }
    void parseLibraryAsync(std::function<void(KTLibraryParseResult)>) override {}
};

// Type and version decide whether a reader is found: type 3 with "3.0" reaches the maker
// registered as KTLightroomParser, type 1 with "6.0.6" reaches none. No test creates the path, and
// EmptyReader never opens it.
std::shared_ptr<KTLibrary> libraryOf(qint64 id, qint64 type, const QString &version) {
    auto library = KTLibrary::libraryWithID(id);
    library->setLibraryType(type);
    library->setLibraryVersion(version);
    library->setLibraryPath(QStringLiteral("/Pictures/Library %1").arg(id));
    library->setTitle(QStringLiteral("Library %1").arg(id));
    return library;
}

TEST(KTParseLibrariesOperationTest, AReadableAndAnUnsupportedLibraryGiveOneParsedLibrary) {
    ktlibraries::registerParserMaker(QStringLiteral("KTLightroomParser"),
                                     [](const std::shared_ptr<KTLibrary> &library, KTError *) {
                                         return std::make_shared<EmptyReader>(library);
                                     });
    ktlibraries::setReferencedItemsHandlerForTesting([](const auto &) {});
    const auto readable = libraryOf(1, 3, QStringLiteral("3.0"));
    // iPhoto 6 has no reader.
    const auto unsupported = libraryOf(2, 1, QStringLiteral("6.0.6"));

    auto operation = std::make_shared<KTParseLibrariesOperation>();
    // The unsupported library goes first, so the test also shows that skipping one does not end
    // the run.
    operation->setImportLibraries({unsupported, readable});
    // Attached before the operation is queued, or the start notification could be missed.
    NotificationRecorder recorder(operation.get());
    LogCapture log("kt.libraries");
    KTOperationQueue queue;
    queue.addOperation(operation);
    queue.waitUntilEmpty();
    ASSERT_TRUE(recorder.waitFor(kKTParseLibrariesOperationDidFinishNotification));

    EXPECT_EQ(recorder.names(), (QStringList{kKTParseLibrariesOperationDidStartNotification,
                                             kKTParseLibrariesOperationDidFinishNotification}));
    const KTLibraryList parsed = recorder.notifications.last()
                                     .value(kKTParseLibrariesOperationParsedLibrariesKey)
                                     .value<KTLibraryList>();
    EXPECT_EQ(parsed, KTLibraryList{readable});
    EXPECT_EQ(operation->parsedLibraries(), parsed);
    EXPECT_EQ(
        log.warnings().filter("could not be read because its version is not supported").size(), 1)
        << log.warnings().join('\n').toStdString();

    ktlibraries::setReferencedItemsHandlerForTesting(nullptr);
    ktlibraries::removeAllParserMakersForTesting();
}

TEST(KTParseLibrariesOperationTest, ACancelStopsAfterTheCurrentLibraryAndStillFinishes) {
    ktlibraries::setReferencedItemsHandlerForTesting([](const auto &) {});
    auto operation = std::make_shared<KTParseLibrariesOperation>();
    // The maker stays in the global registry, so it captures a plain pointer and does not keep the
    // operation alive. The pointer stays valid because `operation` lives until the test returns.
    KTParseLibrariesOperation *raw = operation.get();
    // The first read cancels the operation: the second library is never read.
    ktlibraries::registerParserMaker(QStringLiteral("KTLightroomParser"),
                                     [raw](const std::shared_ptr<KTLibrary> &library, KTError *) {
                                         raw->cancel();
                                         return std::make_shared<EmptyReader>(library);
                                     });
    const auto first = libraryOf(1, 3, QStringLiteral("3.0"));
    // Both libraries would find the reader, so only the cancel can keep the second out of the
    // result.
    operation->setImportLibraries({first, libraryOf(2, 3, QStringLiteral("3.0"))});
    NotificationRecorder recorder(operation.get());
    KTOperationQueue queue;
    queue.addOperation(operation);
    queue.waitUntilEmpty();
    ASSERT_TRUE(recorder.waitFor(kKTParseLibrariesOperationDidFinishNotification));
    EXPECT_EQ(operation->parsedLibraries(), KTLibraryList{first});

    ktlibraries::setReferencedItemsHandlerForTesting(nullptr);
    ktlibraries::removeAllParserMakersForTesting();
}

}  // namespace
