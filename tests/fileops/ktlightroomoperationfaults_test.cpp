// Faults while a Lightroom catalog is written: a full disk at any byte, a replacement that fails,
// a folder that takes no new entries, a process killed in the middle of a transaction, a
// statement that fails. In every case the catalog passes SQLite's integrity check, each item is
// either wholly trashed or untouched, the catalog keeps its exact bytes unless a finished context
// replaced it, and only the items written are reported done.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSet>

#include <gtest/gtest.h>

#include "fileops/kttrashoperation.h"
#include "fileops/lightroomtestsupport.h"
#include "support/faultyvfs.h"
#include "support/ktplatformfakes.h"

using namespace lightroomtest;

namespace {

const char kChildCatalogVariable[] = "DH_LIGHTROOM_CHILD_CATALOG";
const char kChildMidEditMark[] = "LIGHTROOM-CHILD-MID-EDIT";
const char kChildStepVariable[] = "DH_LIGHTROOM_CHILD_STEP";

QSet<qint64> ids(const KTOperationItemList &items) {
    QSet<qint64> result;
    for (const auto &item : items) result.insert(*item->operationLibraryItemVersionID());
    return result;
}

// The rule every fault must keep; answers whether the catalog was replaced.
bool expectWhollyDoneOrUntouched(const CatalogFolder &f, const KTOperationItemList &items,
                                 const KTOperationItemList &processed) {
    const QString &path = f.catalogPath;
    EXPECT_TRUE(integrityOK(path));
    if (readAll(path) == f.originalBytes) {
        EXPECT_TRUE(processed.empty());
        return false;
    }
    const QSet<qint64> done = ids(processed);
    const qint64 trashID =
        value(path, "SELECT id_local FROM AgLibraryCollection WHERE name = 'Trash (Dupehound)'")
            .toLongLong();
    for (qint64 id : ids(items)) {
        SCOPED_TRACE(id);
        const bool inTrash =
            value(path,
                  "SELECT count(*) FROM AgLibraryCollectionImage WHERE image = ? AND "
                  "collection = ?",
                  {id, trashID})
                .toLongLong() > 0;
        const double pick =
            value(path, "SELECT pick FROM Adobe_images WHERE id_local = ?", {id}).toDouble();
        EXPECT_EQ(pick, inTrash ? -1.0 : (id == 1 ? 1.0 : 0.0));
        EXPECT_EQ(done.contains(id), inTrash);
    }
    return true;
}

}  // namespace

TEST(KTLightroomOperationFaults, AFullDiskAtAnyByteLosesNothing) {
    const KTOperationItemList none;
    qint64 total = 0;
    {
        CatalogFolder f;
        faultyvfs::ScopedFullDisk disk(-1);
        CatalogRun run;
        ASSERT_EQ(run.trash(f.items({1, 2, 3, 4})).size(), 4u);
        total = disk.bytesWritten();
    }
    ASSERT_GT(total, 0);
    // From the copy through every item to the finish's variables.
    int partial = 0, refused = 0;
    for (int step = 0; step < 24; ++step) {
        const qint64 limit = total * step / 24;
        SCOPED_TRACE(limit);
        CatalogFolder f;
        const KTOperationItemList items = f.items({1, 2, 3, 4});
        faultyvfs::ScopedFullDisk disk(limit);
        ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
        CatalogRun run;
        const KTOperationItemList processed = run.trash(items);
        if (!expectWhollyDoneOrUntouched(f, items, processed)) {
            // Refused at the copy, with its error; or every item failed, each one asked about,
            // and nothing went, so the catalog was not written.
            if (presenter->presentedErrors().size() == 1u)
                ++refused;
            else
                EXPECT_EQ(run.delegate.alerts.size(), items.size());
        } else if (processed.size() < items.size()) {
            ++partial;
            EXPECT_FALSE(run.delegate.alerts.empty());
        }
    }
    // The sweep reached both the copy and the items.
    EXPECT_GT(refused, 0);
    EXPECT_GT(partial, 0);
}

TEST(KTLightroomOperationFaults, AReplacementThatFailsKeepsTheCatalogAndReportsNothing) {
    struct Case {
        const char *name;
        std::function<void(KTFileSystemCalls &)> change;
    };
    const Case cases[] = {
        {"rename",
         [](KTFileSystemCalls &calls) {
             calls.rename = [](const char *, const char *, unsigned) {
                 errno = ENOSPC;
                 return -1;
             };
         }},
        {"sync",
         [](KTFileSystemCalls &calls) {
             calls.fsync = [](int) {
                 errno = EIO;
                 return -1;
             };
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CatalogFolder f;
        const KTOperationItemList items = f.items({2, 3});
        ScopedFileSystemCalls calls(c.change);
        ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
        CatalogRun run;
        EXPECT_TRUE(run.trash(items).empty());
        EXPECT_FALSE(expectWhollyDoneOrUntouched(f, items, {}));
        EXPECT_FALSE(QFileInfo::exists(workingCopyPath(f.catalogURL())));
        ASSERT_EQ(presenter->presentedErrors().size(), 1u);
        EXPECT_EQ(presenter->presentedErrors()[0].domain(), kKTCocoaErrorDomain);
    }
}

TEST(KTLightroomOperationFaults, AReadOnlyCatalogFolderKeepsTheCatalog) {
    CatalogFolder f;
    const QString folder = f.dir.path();
    ASSERT_TRUE(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    // The superuser writes into any folder; the kernel's refusal is played for it.
    std::optional<ScopedFileSystemCalls> refusal;
    if (::geteuid() == 0) {
        refusal.emplace([folder](KTFileSystemCalls &calls) {
            const auto rename = calls.rename;
            calls.rename = [folder, rename](const char *from, const char *to, unsigned flags) {
                if (QFileInfo(QFile::decodeName(to)).absolutePath() == folder) {
                    errno = EACCES;
                    return -1;
                }
                return rename(from, to, flags);
            };
        });
    }
    const KTOperationItemList items = f.items({2});
    ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
    CatalogRun run;
    EXPECT_TRUE(run.trash(items).empty());
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_FALSE(expectWhollyDoneOrUntouched(f, items, {}));
    EXPECT_EQ(presenter->presentedErrors().size(), 1u);
}

TEST(KTLightroomOperationFaults, AFailingStatementLeavesItsItemsUntouched) {
    lightroomfixture::Catalog catalog = smallCatalog(QString());
    catalog.extraSQL = {"DROP TABLE AgLibraryCollectionImage"};
    CatalogFolder f(catalog);
    const KTOperationItemList items = f.items({2, 3});
    CatalogRun run;
    EXPECT_TRUE(run.trash(items).empty());
    EXPECT_EQ(run.delegate.alerts.size(), 2u);
    EXPECT_TRUE(integrityOK(f.catalogPath));
    EXPECT_EQ(value(f.catalogPath, "SELECT count(*) FROM Adobe_images WHERE pick < 0"),
              QVariant(qint64(0)));
}

TEST(KTLightroomOperationFaults, AStaleWorkingCopyAndItsJournalAreRemovedFirst) {
    CatalogFolder f;
    const QString copy = workingCopyPath(f.catalogURL());
    for (const QString &path : {copy, copy + "-journal"}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'z'));
    }
    const KTOperationItemList items = f.items({2});
    CatalogRun run;
    EXPECT_EQ(run.trash(items), items);
    EXPECT_TRUE(expectWhollyDoneOrUntouched(f, items, items));
    EXPECT_FALSE(QFileInfo::exists(copy + "-journal"));
}

// Run in a child process by the tests below: trashes items of the catalog named in the
// environment and, at the step named there, tells the parent and waits to be killed. The steps:
// "copy" as the working copy is made (the catalog's log already folded in), "commit" inside the
// commit of the second item, "rename" just before the working copy replaces the catalog,
// "renamed" just after.
TEST(KTLightroomOperationFaults, ChildProcessEditsUntilKilled) {
    const QString catalogPath = qEnvironmentVariable(kChildCatalogVariable);
    if (catalogPath.isEmpty()) GTEST_SKIP() << "only run by the KilledMidEdit tests";
    static const QByteArray step = qgetenv(kChildStepVariable);
    static const auto waitToBeKilled = [] {
        const QByteArray mark = QByteArray(kChildMidEditMark) + ' ' + qgetenv("HOME") + '\n';
        (void)::write(STDOUT_FILENO, mark.constData(), size_t(mark.size()));
        ::pause();
    };
    static const QByteArray copyPath =
        QFile::encodeName(workingCopyPath(QUrl::fromLocalFile(catalogPath)));
    ScopedFileSystemCalls pausing([](KTFileSystemCalls &calls) {
        calls.open = [open = calls.open](const char *path, int flags, mode_t mode) {
            if (step == "copy" && (flags & O_CREAT) && copyPath == path) waitToBeKilled();
            return open(path, flags, mode);
        };
        calls.rename = [rename = calls.rename](const char *from, const char *to, unsigned flags) {
            if (step == "rename") waitToBeKilled();
            const int result = rename(from, to, flags);
            if (step == "renamed") waitToBeKilled();
            return result;
        };
    });
    ktfileops::registerLightroomOperationImpl();
    KTOperationItemList items;
    for (qint64 id : {2, 3, 4}) {
        auto item = std::make_shared<KTTestOperationItem>();
        item->source = KTMediaSource::Lightroom;
        item->libraryID = 7;
        item->libraryURL = QUrl::fromLocalFile(catalogPath);
        item->versionID = id;
        items.push_back(item);
    }
    const auto operation = std::make_shared<KTTrashOperation>();
    operation->setAllItems(items);
    std::thread worker([&] {
        const auto context = operation->contexts().front();
        KTLightroomOperationImpl impl(context, *operation);
        KTError error;
        ASSERT_TRUE(impl.startMoveToTrashWithContext(*context, &error)) << error;
        static int commits = 0;
        sqlite3_commit_hook(
            context->database->sqliteHandle(),
            [](void *) {
                if (step == "commit" && ++commits == 2) waitToBeKilled();
                return 0;
            },
            nullptr);
        impl.setErrorHandler([](const auto &, const QString &, const KTError &) { return 0; });
        impl.setProgressHandler([](const auto &, const QString &, bool) { return false; });
        impl.moveToTrashItems(items);
        EXPECT_TRUE(impl.finishMoveToTrashWithContext(*context, &error)) << error;
    });
    worker.join();
    ADD_FAILURE() << "the child was not killed";
}

namespace {

// Runs the child above on the catalog until it reaches `step`, and kills it there.
void killChildAtStep(const QString &catalogPath, const char *step) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kChildCatalogVariable, catalogPath);
    environment.insert(kChildStepVariable, step);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=KTLightroomOperationFaults.ChildProcessEditsUntilKilled"});
    ASSERT_TRUE(child.waitForStarted());
    QByteArray output;
    // Generous: under a sanitizer on a busy machine the child takes seconds just to start; the
    // wait ends as soon as the child reports that it is mid-edit.
    QDeadlineTimer deadline(60000);
    while (!output.contains(kChildMidEditMark) && !deadline.hasExpired() &&
           child.state() == QProcess::Running) {
        child.waitForReadyRead(100);
        output += child.readAllStandardOutput();
    }
    // QProcess sends SIGKILL, and only to a child still running: a process id of 0 would be
    // the whole process group.
    child.kill();
    child.waitForFinished();
    ASSERT_TRUE(output.contains(kChildMidEditMark))
        << output.toStdString() << child.readAllStandardError().toStdString();
    // The child's own home, which its exit would have removed.
    const QByteArray line = output.mid(output.indexOf(kChildMidEditMark));
    const QString childHome = QString::fromLocal8Bit(line.mid(line.indexOf(' ') + 1).trimmed());
    if (childHome.startsWith(QDir::tempPath())) QDir(childHome).removeRecursively();
}

// Puts the catalog in write-ahead-log mode and commits an edit that stays in its log, as when
// Lightroom quits without a checkpoint: image 3 gets 5 stars.
void leavePendingEditInLog(const QString &catalogPath) {
    sqlite3 *database = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(catalogPath).constData(), &database,
                              SQLITE_OPEN_READWRITE, nullptr),
              SQLITE_OK);
    int applied = 0;
    sqlite3_db_config(database, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &applied);
    EXPECT_EQ(sqlite3_exec(database, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr),
              SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(database, "UPDATE Adobe_images SET rating = 5 WHERE id_local = 3",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(database);
    ASSERT_GT(QFileInfo(catalogPath + "-wal").size(), 0);
}

bool hasSidecars(const QString &catalogPath) {
    return QFileInfo::exists(catalogPath + "-wal") || QFileInfo::exists(catalogPath + "-shm") ||
           QFileInfo::exists(catalogPath + "-journal");
}

double pick(const QString &catalogPath, qint64 imageID) {
    return value(catalogPath, "SELECT pick FROM Adobe_images WHERE id_local = ?", {imageID})
        .toDouble();
}

qint64 rating(const QString &catalogPath, qint64 imageID) {
    return value(catalogPath, "SELECT rating FROM Adobe_images WHERE id_local = ?", {imageID})
        .toLongLong();
}

}  // namespace

TEST(KTLightroomOperationFaults, KilledMidEditLosesNothing) {
    CatalogFolder f;
    killChildAtStep(f.catalogPath, "commit");
    EXPECT_EQ(readAll(f.catalogPath), f.originalBytes);
    EXPECT_TRUE(integrityOK(f.catalogPath));
    // The catalog is still written as if nothing had happened.
    const KTOperationItemList items = f.items({2, 3});
    CatalogRun run;
    EXPECT_EQ(run.trash(items), items);
    EXPECT_TRUE(expectWhollyDoneOrUntouched(f, items, items));
}

TEST(KTLightroomOperationFaults, ACatalogsLogIsFoldedInAndLeavesNoSidecarBehind) {
    CatalogFolder f;
    leavePendingEditInLog(f.catalogPath);
    const KTOperationItemList items = f.items({2, 4});
    CatalogRun run;
    EXPECT_EQ(run.trash(items), items);
    EXPECT_FALSE(hasSidecars(f.catalogPath));
    EXPECT_TRUE(integrityOK(f.catalogPath));
    EXPECT_EQ(pick(f.catalogPath, 2), -1.0);
    EXPECT_EQ(pick(f.catalogPath, 4), -1.0);
    EXPECT_EQ(pick(f.catalogPath, 3), 0.0);
    EXPECT_EQ(rating(f.catalogPath, 3), 5);
    EXPECT_EQ(
        value(f.catalogPath, "SELECT count(*) FROM AgLibraryCollectionImage WHERE image IN (2, 4)")
            .toLongLong(),
        2);
}

TEST(KTLightroomOperationFaults, ACatalogThatAnotherProgramHasOpenIsRefused) {
    CatalogFolder f;
    leavePendingEditInLog(f.catalogPath);
    // Another program reading the catalog: its log cannot be folded in under it.
    const auto reader = KTSQLiteDatabase::databaseWithURL(f.catalogURL());
    ASSERT_TRUE(reader->openReadOnly(true));
    ASSERT_TRUE(reader->beginTransaction());
    auto snapshot = reader->executeQuery("SELECT count(*) FROM Adobe_images");
    ASSERT_TRUE(snapshot);
    ASSERT_EQ(snapshot->next(), KTSQLResultSetStatus::Row);

    ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
    CatalogRun run;
    EXPECT_TRUE(run.trash(f.items({2})).empty());
    snapshot->close();
    (void)reader->rollbackTransaction();
    reader->close();

    ASSERT_EQ(presenter->presentedErrors().size(), 1u);
    const KTError error = presenter->presentedErrors()[0];
    EXPECT_EQ(error.localizedDescription(),
              QString("Couldn't read the library at path: \"%1\".").arg(f.catalogPath));
    EXPECT_EQ(error.localizedRecoverySuggestion(),
              "The SQLite database could not be opened because another program is using it.");
    EXPECT_EQ(pick(f.catalogPath, 2), 0.0);
    EXPECT_EQ(rating(f.catalogPath, 3), 5);
    EXPECT_FALSE(QFileInfo::exists(workingCopyPath(f.catalogURL())));
}

TEST(KTLightroomOperationFaults, KilledMidEditAtAnyStepOfACatalogWithALogLosesNothing) {
    for (const char *step : {"copy", "commit", "rename", "renamed"}) {
        SCOPED_TRACE(step);
        CatalogFolder f;
        leavePendingEditInLog(f.catalogPath);
        killChildAtStep(f.catalogPath, step);
        // Read as the next program to open the catalog reads it.
        const bool replaced = QByteArray(step) == "renamed";
        if (replaced) {
            EXPECT_FALSE(hasSidecars(f.catalogPath));
        }
        EXPECT_TRUE(integrityOK(f.catalogPath));
        EXPECT_EQ(rating(f.catalogPath, 3), 5);
        for (qint64 id : {2, 3, 4}) {
            SCOPED_TRACE(id);
            EXPECT_EQ(pick(f.catalogPath, id), replaced ? -1.0 : 0.0);
        }
        // The catalog is still written as if nothing had happened.
        const KTOperationItemList items = f.items({2, 3, 4});
        CatalogRun run;
        EXPECT_EQ(run.trash(items), items);
        EXPECT_TRUE(expectWhollyDoneOrUntouched(f, items, items));
        EXPECT_FALSE(hasSidecars(f.catalogPath));
        EXPECT_EQ(rating(f.catalogPath, 3), 5);
    }
}

TEST(KTLightroomOperationFaults, ATriggerOfTheCatalogDoesNotRunDuringAnEdit) {
    lightroomfixture::Catalog catalog = smallCatalog(QString());
    catalog.extraSQL = {
        "CREATE TABLE spy (image)",
        "CREATE TRIGGER spying AFTER UPDATE ON Adobe_images BEGIN INSERT INTO spy VALUES "
        "(new.id_local); UPDATE Adobe_images SET rating = 99; END"};
    CatalogFolder f(catalog);
    const KTOperationItemList items = f.items({2});
    CatalogRun run;
    EXPECT_EQ(run.trash(items), items);
    EXPECT_EQ(pick(f.catalogPath, 2), -1.0);
    EXPECT_EQ(value(f.catalogPath, "SELECT count(*) FROM spy").toLongLong(), 0);
    EXPECT_EQ(
        value(f.catalogPath, "SELECT count(*) FROM Adobe_images WHERE rating = 99").toLongLong(),
        0);
}

namespace {

// How another program writes the catalog: in a rollback journal, in a write-ahead log, or into a
// new file that it puts in the catalog's place.
enum class OtherWriter { RollbackJournal, WriteAheadLog, NewFile };

// Another program that edits the catalog while the user answers a question: it rates image 4
// and gives it a keyword, and quits.
struct EditingWhileAskedDelegate : AnsweringDelegate {
    QString catalogPath;
    OtherWriter writer = OtherWriter::RollbackJournal;
    bool edited = false;

    KTFileOperationAlertAnswer fileOperationAnswerAlert(
        KTFileOperation &operation, const KTFileOperationAlert &alert) override {
        if (!edited) {
            edited = true;
            const QString written =
                writer == OtherWriter::NewFile ? catalogPath + ".saving" : catalogPath;
            if (writer == OtherWriter::NewFile) {
                EXPECT_TRUE(QFile::copy(catalogPath, written));
            }
            sqlite3 *database = nullptr;
            EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(written).constData(), &database,
                                      SQLITE_OPEN_READWRITE, nullptr),
                      SQLITE_OK);
            const char *const statements[] = {
                writer == OtherWriter::WriteAheadLog ? "PRAGMA journal_mode = WAL"
                                                     : "PRAGMA journal_mode = DELETE",
                "UPDATE Adobe_images SET rating = 4 WHERE id_local = 4",
                "INSERT INTO AgLibraryKeyword VALUES (900, 'kw-900', 'Harbour')",
                "INSERT INTO AgLibraryKeywordImage VALUES (901, 4, 900)"};
            for (const char *sql : statements)
                EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
            sqlite3_close(database);
            if (writer == OtherWriter::NewFile) {
                EXPECT_EQ(::rename(QFile::encodeName(written).constData(),
                                   QFile::encodeName(catalogPath).constData()),
                          0);
            }
        }
        return AnsweringDelegate::fileOperationAnswerAlert(operation, alert);
    }
};

}  // namespace

// #49: a move whose "already exists" question was up while another program rated an image and
// gave it a keyword replaced the catalog with the working copy, and both edits were gone.
TEST(KTLightroomOperationFaults, AnotherProgramsEditsMadeDuringTheOperationAreKept) {
    for (const OtherWriter writer :
         {OtherWriter::RollbackJournal, OtherWriter::WriteAheadLog, OtherWriter::NewFile}) {
        SCOPED_TRACE(int(writer));
        const bool writeAheadLog = writer == OtherWriter::WriteAheadLog;
        CatalogFolder f;
        if (writeAheadLog) leavePendingEditInLog(f.catalogPath);
        QTemporaryDir destination;
        ASSERT_TRUE(QFile::copy(QDir(f.photosPath()).filePath("IMG_2.JPG"),
                                destination.filePath("IMG_2.JPG")));

        ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
        CatalogRun run;
        EditingWhileAskedDelegate delegate;
        delegate.catalogPath = f.catalogPath;
        delegate.writer = writer;
        delegate.button = "Keep Both Files";
        KTFileOperation::CompletionHandler completion = run.completion();
        const auto operation = run.manager.asyncMoveItems(
            f.items({2}), QUrl::fromLocalFile(destination.path()), completion);
        ASSERT_TRUE(operation);
        operation->setDelegate(&delegate);
        ASSERT_TRUE(processEventsUntil([&] { return run.processed && delegate.finished; }));

        EXPECT_TRUE(delegate.edited);
        EXPECT_TRUE(run.processed->empty());
        ASSERT_EQ(presenter->presentedErrors().size(), 1u);
        // Said as it happened: the other program has finished, and is not using the catalog.
        const KTError shown = presenter->presentedErrors()[0];
        EXPECT_EQ(shown.localizedDescription(),
                  "“Work” was changed by another program while Dupehound was waiting to change it.")
            << shown;
        EXPECT_EQ(shown.localizedRecoverySuggestion(),
                  "Dupehound left the catalog as that program wrote it, so no photos were moved or "
                  "put in the trash. You can try again.");
        EXPECT_TRUE(integrityOK(f.catalogPath));
        EXPECT_EQ(rating(f.catalogPath, 4), 4);
        EXPECT_EQ(value(f.catalogPath,
                        "SELECT count(*) FROM AgLibraryKeywordImage WHERE image = 4 AND tag = 900")
                      .toLongLong(),
                  1);
        EXPECT_EQ(pick(f.catalogPath, 2), 0.0);
        if (writeAheadLog) {
            EXPECT_EQ(rating(f.catalogPath, 3), 5);
        }
        EXPECT_FALSE(QFileInfo::exists(workingCopyPath(f.catalogURL())));
    }
}

// #56: a move that the catalog refused said "No photos were moved." and left its copy ("IMG_2
// 2.JPG") in the destination. The copy goes again, whether the catalog refused the whole move or
// the one item; a file of the user's in the destination stays as it was.
TEST(KTLightroomOperationFaults, ARefusedMoveTakesItsCopyBack) {
    struct Case {
        const char *name;
        bool userFileThere;
        bool catalogEdited;
        QStringList extraSQL;
        const char *button;
    };
    const Case cases[] = {
        {"the catalog changed while the user was asked", true, true, {}, "Keep Both Files"},
        {"the item could not be trashed",
         false,
         false,
         {"DROP TABLE AgLibraryCollectionImage"},
         "Skip"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lightroomfixture::Catalog catalog = smallCatalog(QString());
        catalog.extraSQL = c.extraSQL;
        CatalogFolder f(catalog);
        QTemporaryDir destination;
        const QString userFile = destination.filePath("IMG_2.JPG");
        if (c.userFileThere) {
            QFile file(userFile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("the user's own");
        }

        ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
        CatalogRun run;
        EditingWhileAskedDelegate delegate;
        delegate.catalogPath = f.catalogPath;
        delegate.edited = !c.catalogEdited;
        delegate.button = c.button;
        KTFileOperation::CompletionHandler completion = run.completion();
        const auto operation = run.manager.asyncMoveItems(
            f.items({2}), QUrl::fromLocalFile(destination.path()), completion);
        ASSERT_TRUE(operation);
        operation->setDelegate(&delegate);
        ASSERT_TRUE(processEventsUntil([&] { return run.processed && delegate.finished; }));

        EXPECT_EQ(delegate.alerts.size(), 1u);
        EXPECT_TRUE(run.processed->empty());
        EXPECT_EQ(QDir(destination.path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  c.userFileThere ? QStringList{"IMG_2.JPG"} : QStringList());
        if (c.userFileThere) {
            EXPECT_EQ(readAll(userFile), "the user's own");
        }
        EXPECT_EQ(pick(f.catalogPath, 2), 0.0);
        EXPECT_TRUE(QFileInfo::exists(QDir(f.photosPath()).filePath("IMG_2.JPG")));
    }
}
