/*
 * Checks that an item check can hold items back from the trash, both for plain files and for
 * photos in a library. The fixture registers a recording library implementation, and its trash
 * helper sends items through a real KTFileManager and waits for the outcome. Plain files really
 * leave their temporary folder, while library photos are merely noted in RecordingLibrary. The
 * fixture owns that record, so it can still be read after the operation and its implementation are
 * gone.
 */
#include <atomic>
#include <set>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fileops/ktfilemanager.h"
#include "fileops/ktlibrarycontextoperationimpl.h"
#include "fileops/kttrashoperation.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"

// Named, not anonymous: the tests are compiled in batches with others.
namespace itemchecktest {

// A photo library that trashes whatever it is asked to, failing each item's first attempt when
// told to, and remembers what it trashed.
struct RecordingLibrary {
    // Guards attempts and trashed while an operation is at work. The tests read both without it,
    // after the trash helper has returned.
    std::mutex mutex;
    // Holds failed attempts as well as successful ones, so comparing it with trashed shows whether
    // a retry got as far as the library.
    std::vector<const KTOperationItem *> attempts;
    std::set<const KTOperationItem *> trashed;
    bool failFirstAttempt = false;
};

class RecordingLibraryImpl : public KTLibraryContextOperationImpl {
public:
    RecordingLibraryImpl(std::shared_ptr<KTFileOperationContext> context,
                         KTFileOperation &operation, RecordingLibrary &library)
        : KTLibraryContextOperationImpl(std::move(context), operation), m_library(library) {}

    bool openContextLibrary(KTFileOperationContext &, KTError *) override { return true; }
    bool closeContextLibrary(KTFileOperationContext &, KTError *) override { return true; }
    // Trashing goes through moveToTrashItem, so this override exists to complete the class and
    // refuses everything.
    bool moveItem(const std::shared_ptr<KTOperationItem> &, const QString &, KTError *) override {
        return false;
    }
    bool moveToTrashItem(const KTOperationItem &item, KTError *error) override {
        std::scoped_lock lock(m_library.mutex);
        // Noted before the failure test below, which relies on it: the size is 1 during the first
        // attempt on this library and 2 or more from then on, so at most one attempt fails.
        m_library.attempts.push_back(&item);
        if (m_library.failFirstAttempt && m_library.attempts.size() == 1) {
            *error = KTError::withDescription(kKTCocoaErrorDomain, 512, QStringLiteral("busy"));
            return false;
        }
        m_library.trashed.insert(&item);
        return true;
    }

private:
    RecordingLibrary &m_library;
};

class KTFileOperationItemCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        ktfileops::registerOperationImplMaker(
            "KTILifeOperationImpl",
            [this](std::shared_ptr<KTFileOperationContext> context, KTFileOperation &operation) {
                // A new implementation is made whenever an operation asks for one, but they all
                // write to the fixture's single record.
                return std::make_unique<RecordingLibraryImpl>(std::move(context), operation,
                                                              library);
            });
    }
    // The registered maker captures the fixture's this pointer, so it has to be cleared before the
    // fixture is destroyed. Tests elsewhere in the process also count on no maker being
    // registered.
    void TearDown() override { ktfileops::registerOperationImplMaker("KTILifeOperationImpl", {}); }

    // Trashes `items` through a file manager with `check`, answering the questions as
    // scripted; answers the processed items.
    KTOperationItemList trash(const KTOperationItemList &items, KTFileOperation::ItemCheck check,
                              std::deque<KTScriptedFileOperationDelegate::Answer> answers = {}) {
        // Declared before the manager that points to it, so it is destroyed after it.
        KTCountingSleepInhibitor inhibitor;
        KTFileManager manager(&inhibitor);
        KTScriptedFileOperationDelegate delegate;
        delegate.answers = std::move(answers);
        // Optional, so that a callback delivering an empty list can be told from one that hasn't
        // come yet.
        std::optional<KTOperationItemList> processed;
        auto operation = manager.asyncMoveItemsToTrash(
            items, [&](const KTOperationItemList &done) { processed = done; }, std::move(check));
        operation->setDelegate(&delegate);
        // Waits for both the callback and the delegate's finish, because both refer to locals of
        // this function.
        EXPECT_TRUE(processEventsUntil([&] { return processed && delegate.finished; }));
        // A leftover answer would mean that an expected question was never asked.
        EXPECT_TRUE(delegate.answers.empty());
        // Items held back count as progress too: with four items and two held, the count still
        // ends at four.
        EXPECT_EQ(operation->currentProgress(), items.size());
        return processed.value_or(KTOperationItemList{});
    }

    RecordingLibrary library;
};

std::shared_ptr<KTTestOperationItem> libraryPhoto(const char *title) {
    auto item = libraryItem(KTMediaSource::Aperture, 1, QStringLiteral("3.3"));
    item->title = QString::fromLatin1(title);
    return item;
}

TEST_F(KTFileOperationItemCheckTest, AnItemTheCheckHoldsStaysInAFolderAndInALibrary) {
    QTemporaryDir dir;
    auto goes = fileItem(dir.filePath("goes.jpg"));
    auto stays = fileItem(dir.filePath("stays.jpg"));
    ASSERT_TRUE(testutils::writeFile(goes->path, "a"));
    ASSERT_TRUE(testutils::writeFile(stays->path, "b"));
    auto libraryGoes = libraryPhoto("library goes");
    auto libraryStays = libraryPhoto("library stays");
    // Compares items by address, which works because the shared pointers above keep them alive for
    // the whole test.
    const std::set<const KTOperationItem *> held{stays.get(), libraryStays.get()};

    const KTOperationItemList processed =
        trash({stays, goes, libraryStays, libraryGoes},
              [&](const KTOperationItem &item) { return !held.count(&item); });

    EXPECT_EQ(processed, (KTOperationItemList{goes, libraryGoes}));
    EXPECT_FALSE(QFile::exists(goes->path));
    EXPECT_TRUE(QFile::exists(stays->path));
    EXPECT_EQ(library.trashed, (std::set<const KTOperationItem *>{libraryGoes.get()}));
}

// While a question is up, what the check tests may change: Try Again asks it again.
TEST_F(KTFileOperationItemCheckTest, TryAgainAsksTheCheckAgain) {
    QTemporaryDir dir;
    auto file = fileItem(dir.filePath("late.jpg"));
    std::atomic<int> fileChecks{0};
    // The file is not there at first, and the trash fails; by the time the user answers it is.
    const KTOperationItemList fileProcessed =
        trash({file},
              [&](const KTOperationItem &) {
                  // The first round lets the missing file through, so trashing fails and the
                  // question comes up. The second round creates the file and then holds it:
                  // trashing would now succeed, so its survival proves that the new verdict was
                  // obeyed.
                  if (++fileChecks == 1) return true;
                  EXPECT_TRUE(testutils::writeFile(file->path, "a"));
                  return false;
              },
              {{"Try Again"}});
    EXPECT_TRUE(fileProcessed.empty());
    EXPECT_EQ(fileChecks, 2);
    EXPECT_TRUE(QFile::exists(file->path));

    library.failFirstAttempt = true;
    auto item = libraryPhoto("busy");
    std::atomic<int> libraryChecks{0};
    const KTOperationItemList libraryProcessed = trash(
        {item}, [&](const KTOperationItem &) { return ++libraryChecks == 1; }, {{"Try Again"}});
    EXPECT_TRUE(libraryProcessed.empty());
    EXPECT_EQ(libraryChecks, 2);
    // The single attempt is the failed one. The retry was stopped by the check before it reached
    // the library.
    EXPECT_EQ(library.attempts.size(), 1U);
    EXPECT_TRUE(library.trashed.empty());
}

}  // namespace itemchecktest
