#include "fileops/ilife/ktilifeoperationimpl.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <set>
#include <thread>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "fileops/ktfilemanager.h"
#include "fileops/ktmoveoperation.h"
#include "fileops/kttrashoperation.h"
#include "foundation/ktsqlitedatabase.h"
#include "foundation/ktsqlitefileguard.h"
#include "support/faultyvfs.h"
#include "support/ilifefixture.h"
#include "support/ktfileopsfakes.h"
#include "support/ktplatformfakes.h"
#include "support/testutils.h"

namespace {

using ilifefixture::Kind;

// Runs `work` on a thread of its own, as the file manager's queue would: the wait for the photo
// applications refuses the GUI thread.
void runOffMainThread(const std::function<void()> &work) { std::thread(work).join(); }

// A library item of the Aperture library at `package`.
std::shared_ptr<KTTestOperationItem> versionItem(const QString &package, const QString &uuid,
                                                 qint64 versionID, qint64 versionNumber = 1) {
    auto item = std::make_shared<KTTestOperationItem>();
    item->source = KTMediaSource::Aperture;
    item->libraryID = 1;
    item->libraryURL = QUrl::fromLocalFile(package);
    item->version = QStringLiteral("3.3");
    item->title = uuid;
    item->versionUUID = uuid;
    item->versionID = versionID;
    item->versionNumber = versionNumber;
    return item;
}

// Reads a written library back through its own connection (read-write, so that a journal left by
// a crash is rolled back first, as the applications would).
class LibraryReader {
public:
    explicit LibraryReader(const QString &databasePath)
        : m_database(KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(databasePath))) {
        EXPECT_TRUE(m_database->openReadOnly(false));
    }
    // The rows of `sql`, each as its columns joined by "|" (NULL as "-").
    QStringList rows(const QString &sql) {
        QStringList result;
        std::optional<KTSQLiteResultSet> set = m_database->executeQuery(sql);
        if (!set) return {QStringLiteral("<failed>")};
        while (set->next() == KTSQLResultSetStatus::Row) {
            QStringList columns;
            for (int i = 0; i < set->numberOfColumns(); ++i) {
                const QVariant value = set->objectForColumnIndex(i);
                columns.append(value.isValid() ? value.toString() : QStringLiteral("-"));
            }
            result.append(columns.join(QLatin1Char('|')));
        }
        return result;
    }
    QString value(const QString &sql) { return rows(sql).value(0); }
    // Everything the writer may touch, to compare before and after.
    QStringList everything() {
        QStringList all;
        for (const char *sql :
             {"SELECT uuid, isInTrash, stackUuid FROM RKVersion ORDER BY modelId",
              "SELECT uuid, isInTrash FROM RKMaster ORDER BY modelId",
              "SELECT uuid, versionCount FROM RKFolder ORDER BY modelId",
              "SELECT uuid, versionCount FROM RKAlbum ORDER BY modelId",
              "SELECT stackUuid, versionUuid FROM RKStackContent ORDER BY modelId",
              "SELECT * FROM RKAdminData"})
            all += rows(QString::fromLatin1(sql));
        return all;
    }

private:
    std::shared_ptr<KTSQLiteDatabase> m_database;
};

// Project "p1" holds master m1 (original v10, versions v1 and v2, stacked together) and master m2
// (original v30 and version v3). Album a1 holds v1 and v3, album a2 holds v1.
ilifefixture::Library twoMastersLibrary() {
    ilifefixture::Library library = ilifefixture::emptyLibrary(Kind::Aperture, "3.3");
    library.folders.append(
        {10, "p1", 2, "Project", "AllProjectsItem", {}, {}, 0, 0, /*versionCount=*/3});
    library.albums.append({100, "a1", "A1", "TopLevelAlbums", 1, 3, 0, 0, /*versionCount=*/2});
    library.albums.append({101, "a2", "A2", "TopLevelAlbums", 1, 3, 0, 0, /*versionCount=*/1});
    library.masters.append(
        {1, "m1", "IMG_1.JPG", "p1", {}, "IMG_1.JPG", "IMGT", 0, "IMG_1.JPG", {}});
    library.masters.append(
        {2, "m2", "IMG_2.JPG", "p1", {}, "IMG_2.JPG", "IMGT", 0, "IMG_2.JPG", {}});
    const auto version = [&](qint64 id, const QString &uuid, qint64 number, const QString &master,
                             qint64 masterID, const QString &stack) {
        ilifefixture::Version v;
        v.modelID = id;
        v.uuid = uuid;
        v.versionNumber = number;
        v.masterID = masterID;
        v.masterUUID = master;
        v.projectUUID = "p1";
        v.isOriginal = number == 0;
        v.stackUUID = stack;
        library.versions.append(v);
    };
    version(10, "v10", 0, "m1", 1, {});
    version(11, "v1", 1, "m1", 1, "s1");
    version(12, "v2", 2, "m1", 1, "s1");
    version(30, "v30", 0, "m2", 2, {});
    version(31, "v3", 1, "m2", 2, {});
    library.albumVersions = {{100, 11}, {101, 11}, {100, 31}};
    library.stackContents = {{"s1", "v1"}, {"s1", "v2"}};
    return library;
}

struct Package {
    QTemporaryDir folder;
    QString path;
    QString database;
    explicit Package(const ilifefixture::Library &library) {
        path = folder.path() + QStringLiteral("/Photos.aplibrary");
        EXPECT_TRUE(ilifefixture::writeLibrary(path, library));
        database = ilifefixture::databasePath(path, library, QStringLiteral("Library.apdb"));
    }
    QUrl url() const { return QUrl::fromLocalFile(path); }
};

// Trashes `items` through the file manager, as the application does; answers the processed
// items. Errors are answered "Skip".
KTOperationItemList trashThroughFileManager(const KTOperationItemList &items,
                                            int expectedQuestions = 0) {
    KTCountingSleepInhibitor inhibitor;
    KTFileManager manager(&inhibitor);
    KTScriptedFileOperationDelegate delegate;
    for (int i = 0; i < expectedQuestions; ++i) delegate.answers.push_back({"Skip"});
    std::optional<KTOperationItemList> processed;
    auto operation = manager.asyncMoveItemsToTrash(
        items, [&](const KTOperationItemList &done) { processed = done; });
    operation->setDelegate(&delegate);
    EXPECT_TRUE(processEventsUntil([&] { return processed && delegate.finished; }));
    EXPECT_TRUE(delegate.answers.empty());
    return processed.value_or(KTOperationItemList{});
}

class ILifeOperationImplTest : public ::testing::Test {
protected:
    void SetUp() override { ktfileops::registerILifeOperationImplMaker(); }
    void TearDown() override { ktfileops::registerOperationImplMaker("KTILifeOperationImpl", {}); }
};

struct TrashCase {
    const char *name;
    const char *uuid;
    qint64 id, number;
    // Versions already in the trash before the edit.
    std::vector<const char *> trashedBefore;
    // Expected afterwards.
    QStringList versions, masters, folderCount, albumCounts, stackRows;
};

TEST_F(ILifeOperationImplTest, TrashEditsVersionsMastersCountsAndStacks) {
    const std::vector<TrashCase> cases = {
        {"one of two live versions goes alone",
         "v1",
         11,
         1,
         {},
         {"v10|0|-", "v1|1|-", "v2|0|s1", "v30|0|-", "v3|0|-"},
         {"m1|0", "m2|0"},
         {"p1|2"},
         {"lastImportAlbum|0", "a1|1", "a2|0"},
         {"s1|v2"}},
        {"an only live version takes its master and the original along",
         "v3",
         31,
         1,
         {},
         {"v10|0|-", "v1|0|s1", "v2|0|s1", "v30|1|-", "v3|1|-"},
         {"m1|0", "m2|1"},
         {"p1|2"},
         {"lastImportAlbum|0", "a1|1", "a2|1"},
         {"s1|v1", "s1|v2"}},
        {"a version already in the trash counts as trashed for its master",
         "v1",
         11,
         1,
         {"v2"},
         {"v10|1|-", "v1|1|-", "v2|1|-", "v30|0|-", "v3|0|-"},
         {"m1|1", "m2|0"},
         {"p1|2"},
         {"lastImportAlbum|0", "a1|1", "a2|0"},
         {"s1|v2"}},
    };
    for (const TrashCase &c : cases) {
        SCOPED_TRACE(c.name);
        ilifefixture::Library library = twoMastersLibrary();
        for (ilifefixture::Version &v : library.versions) {
            for (const char *uuid : c.trashedBefore) {
                if (v.uuid == QLatin1String(uuid)) {
                    v.isInTrash = 1;
                    v.stackUUID.clear();
                }
            }
        }
        Package package(library);
        const auto item = versionItem(package.path, c.uuid, c.id, c.number);
        const KTOperationItemList processed = trashThroughFileManager({item});
        ASSERT_EQ(processed.size(), 1u);

        LibraryReader reader(package.database);
        EXPECT_EQ(reader.rows("SELECT uuid, isInTrash, stackUuid FROM RKVersion ORDER BY modelId"),
                  c.versions);
        EXPECT_EQ(reader.rows("SELECT uuid, isInTrash FROM RKMaster ORDER BY modelId"), c.masters);
        EXPECT_EQ(reader.rows("SELECT uuid, versionCount FROM RKFolder WHERE folderType = 2"),
                  c.folderCount);
        EXPECT_EQ(reader.rows("SELECT uuid, versionCount FROM RKAlbum ORDER BY modelId"),
                  c.albumCounts);
        EXPECT_EQ(reader.rows("SELECT stackUuid, versionUuid FROM RKStackContent"), c.stackRows);
        EXPECT_EQ(reader.rows("SELECT count(*) FROM RKVersion_RidIndexes"), QStringList{"0"});
        EXPECT_EQ(reader.rows("SELECT count(*) FROM RKMaster_RidIndexes"), QStringList{"0"});
        EXPECT_EQ(reader.rows("SELECT count(*) FROM RKAdminData"), QStringList{"1"});
    }
}

TEST_F(ILifeOperationImplTest, ATriggerOfTheLibraryDoesNotRunDuringAnEdit) {
    Package package(twoMastersLibrary());
    ASSERT_TRUE(ilifefixture::execute(package.database, "CREATE TABLE spy (uuid)"));
    ASSERT_TRUE(ilifefixture::execute(
        package.database,
        "CREATE TRIGGER spying AFTER UPDATE ON RKVersion BEGIN INSERT INTO spy VALUES "
        "(new.uuid); UPDATE RKMaster SET isInTrash = 1; END"));
    const KTOperationItemList processed =
        trashThroughFileManager({versionItem(package.path, "v1", 11, 1)});
    ASSERT_EQ(processed.size(), 1u);
    LibraryReader reader(package.database);
    EXPECT_EQ(reader.rows("SELECT uuid, isInTrash FROM RKVersion WHERE uuid = 'v1'"),
              QStringList{"v1|1"});
    EXPECT_EQ(reader.rows("SELECT count(*) FROM spy"), QStringList{"0"});
    EXPECT_EQ(reader.rows("SELECT uuid, isInTrash FROM RKMaster ORDER BY modelId"),
              (QStringList{"m1|0", "m2|0"}));
}

TEST_F(ILifeOperationImplTest, ItemsThatAreNotToBeWrittenChangeNothing) {
    ilifefixture::Library library = twoMastersLibrary();
    library.versions[2].isInTrash = 1;  // v2
    Package package(library);
    const QStringList before = LibraryReader(package.database).everything();

    // Already in the trash: done without writing. Unknown uuid, and a uuid with another
    // version's id or number: not done, and nothing written.
    const auto inTrash = versionItem(package.path, "v2", 12, 2);
    const KTOperationItemList processed = trashThroughFileManager(
        {inTrash, versionItem(package.path, "nope", 11), versionItem(package.path, "v1", 31),
         versionItem(package.path, "v1", 11, 2)},
        /*expectedQuestions=*/3);
    ASSERT_EQ(processed.size(), 1u);
    EXPECT_EQ(processed[0], inTrash);
    EXPECT_EQ(LibraryReader(package.database).everything(), before);
}

TEST_F(ILifeOperationImplTest, OlderDatabaseLocationWithoutIndexTablesKeepsAdminData) {
    ilifefixture::Library library = twoMastersLibrary();
    library.newerDatabaseLocation = false;
    library.ridIndexTables = false;
    Package package(library);
    ASSERT_TRUE(package.database.endsWith("/Database/Library.apdb"));
    EXPECT_EQ(KTILifeOperationImpl::libraryDatabasePath(package.url()), package.database);

    EXPECT_EQ(trashThroughFileManager({versionItem(package.path, "v1", 11)}).size(), 1u);
    LibraryReader reader(package.database);
    EXPECT_EQ(reader.value("SELECT isInTrash FROM RKVersion WHERE uuid = 'v1'"), "1");
    EXPECT_EQ(reader.rows("SELECT propertyName FROM RKAdminData"), QStringList{"libraryUuid"});
}

// Runs one step of an implementation for the library at `package` on a thread of its own.
struct DirectRun {
    std::shared_ptr<KTTrashOperation> operation = std::make_shared<KTTrashOperation>();
    std::shared_ptr<KTFileOperationContext> context = std::make_shared<KTFileOperationContext>();
    KTILifeOperationImpl impl{context, *operation};
    std::vector<int> answers;  // to the error handler, in order; then Skip
    std::vector<KTError> errors;
    std::vector<std::pair<std::shared_ptr<KTOperationItem>, bool>> reports;

    explicit DirectRun(const QUrl &libraryURL) {
        context->source = KTMediaSource::Aperture;
        context->libraryURL = libraryURL;
        impl.setErrorHandler([this](const std::shared_ptr<KTOperationItem> &, const QString &,
                                    const KTError &error) {
            errors.push_back(error);
            if (answers.empty()) return int(KTResolveAction::Skip);
            const int answer = answers.front();
            answers.erase(answers.begin());
            return answer;
        });
        impl.setProgressHandler(
            [this](const std::shared_ptr<KTOperationItem> &item, const QString &, bool success) {
                reports.emplace_back(item, success);
                return false;
            });
    }
    bool open(KTError *error) {
        bool opened = false;
        runOffMainThread([&] { opened = impl.openContextLibrary(*context, error); });
        return opened;
    }
};

TEST_F(ILifeOperationImplTest, DamagedDatabaseFailsTheOpenNamingTheLibraryAndWritesNothing) {
    Package package(twoMastersLibrary());
    QFile file(package.database);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray original = file.readAll();
    file.close();
    const std::vector<std::pair<const char *, QByteArray>> damages = {
        {"garbage", QByteArray(8192, 'x')},
        {"cut inside the header", original.left(60)},
        {"cut after the first page", original.left(4096)},
    };
    for (const auto &[name, bytes] : damages) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        DirectRun run(package.url());
        KTError error;
        const bool opened = run.open(&error);
        if (opened) {
            // A file whose schema page survived opens; its edits then fail and roll back.
            const auto item = versionItem(package.path, "v1", 11);
            runOffMainThread([&] { run.impl.moveToTrashItems({item}); });
            ASSERT_EQ(run.reports.size(), 1u);
            EXPECT_FALSE(run.reports[0].second);
            EXPECT_TRUE(run.impl.closeContextLibrary(*run.context));
        } else {
            // The database's error, worded as the readers of libraries word it.
            EXPECT_EQ(error.domain(), kKTCocoaErrorDomain) << error;
            EXPECT_EQ(error.code(), 1024);
            EXPECT_EQ(error.localizedDescription(),
                      QString("Couldn't read the library at path: \"%1\".").arg(package.path));
            EXPECT_EQ(error.localizedRecoverySuggestion(),
                      "The SQLite database could not be opened because it is damaged.");
            EXPECT_EQ(error.userInfo().value(kKTURLErrorKey).toUrl(), package.url()) << error;
            EXPECT_FALSE(run.context->isLibraryOpened());
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), bytes);
        file.close();
        EXPECT_FALSE(QFile::exists(package.database + "-journal"));
    }
}

TEST_F(ILifeOperationImplTest, OpenFailuresWithoutTheLayersError) {
    // A missing database is the layer's error, about the library.
    QTemporaryDir empty;
    DirectRun missing(QUrl::fromLocalFile(empty.path() + "/Gone.aplibrary"));
    KTError error;
    EXPECT_FALSE(missing.open(&error));
    EXPECT_EQ(error.userInfo().value(kKTURLErrorKey).toUrl(),
              QUrl::fromLocalFile(empty.path() + "/Gone.aplibrary"));

    // No library URL at all: the library's own error.
    DirectRun none{QUrl()};
    EXPECT_FALSE(none.open(&error));
    EXPECT_EQ(error.domain(), kKTErrorDomain);
    EXPECT_EQ(error.code(), 1);

    // Aperture running and not closed: the user's cancel.
    ScopedPlatformFake<KTFakeWorkspace> workspace;
    ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
    workspace->running = {"com.apple.Aperture"};
    Package package(twoMastersLibrary());
    DirectRun running(package.url());
    EXPECT_FALSE(running.open(&error));
    EXPECT_TRUE(error.isUserCancelled());
    EXPECT_EQ(presenter->presentedErrors().size(), 1u);
}

TEST_F(ILifeOperationImplTest, MoveCopiesTheFileThenTrashesTheItem) {
    Package package(twoMastersLibrary());
    QTemporaryDir destination;
    const QString source = package.path + "/Masters/IMG_1.JPG";
    ASSERT_TRUE(QDir().mkpath(package.path + "/Masters"));
    QFile sourceFile(source);
    ASSERT_TRUE(sourceFile.open(QIODevice::WriteOnly));
    sourceFile.write("picture");
    sourceFile.close();
    const QString taken = destination.path() + "/IMG_1.JPG";
    QFile takenFile(taken);
    ASSERT_TRUE(takenFile.open(QIODevice::WriteOnly));
    takenFile.write("other");
    takenFile.close();

    // A file in the way, kept beside with "Keep Both Files".
    auto v1 = versionItem(package.path, "v1", 11);
    v1->path = source;
    // A file already at its destination is only trashed.
    auto v3 = versionItem(package.path, "v3", 31);
    v3->path = destination.path() + "/IMG_3.JPG";
    DirectRun run(package.url());
    run.answers = {KTResolveAction::KeepBoth};
    ASSERT_TRUE(run.open(nullptr));
    runOffMainThread([&] {
        run.impl.moveItems({v1, v3}, {taken, v3->path});
        EXPECT_TRUE(run.impl.finishMoveWithContext(*run.context));
    });
    ASSERT_EQ(run.reports.size(), 2u);
    EXPECT_TRUE(run.reports[0].second);
    EXPECT_TRUE(run.reports[1].second);
    ASSERT_EQ(run.errors.size(), 1u);
    QFile kept(destination.path() + "/IMG_1 2.JPG");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "picture");
    EXPECT_TRUE(QFile::exists(source));
    LibraryReader reader(package.database);
    EXPECT_EQ(reader.rows("SELECT uuid FROM RKVersion WHERE isInTrash = 1 ORDER BY modelId"),
              (QStringList{"v1", "v30", "v3"}));
    EXPECT_FALSE(run.context->isLibraryOpened());
}

// ---- Faults: after each, the database is whole and every item is wholly trashed or untouched.

// Project "p" and album "a" hold `count` versions, each of its own master and in a stack of its
// own.
ilifefixture::Library manyMastersLibrary(int count) {
    ilifefixture::Library library = ilifefixture::emptyLibrary(Kind::Aperture, "3.3");
    library.folders.append({10, "p", 2, "P", "AllProjectsItem", {}, {}, 0, 0, count});
    library.albums.append({100, "a", "A", "TopLevelAlbums", 1, 3, 0, 0, count});
    for (int i = 0; i < count; ++i) {
        const QString n = QString::number(i);
        library.masters.append({1000 + i, "m" + n, "f", "p", {}, "f", "IMGT", 0, "f" + n, {}});
        ilifefixture::Version v;
        v.modelID = 1000 + i;
        v.uuid = "v" + n;
        v.masterID = 1000 + i;
        v.masterUUID = "m" + n;
        v.projectUUID = "p";
        v.stackUUID = "s" + n;
        library.versions.append(v);
        library.albumVersions.append({100, 1000 + i});
        library.stackContents.append({"s" + n, "v" + n});
    }
    return library;
}

KTOperationItemList manyItems(const QString &package, int count) {
    KTOperationItemList items;
    for (int i = 0; i < count; ++i)
        items.push_back(versionItem(package, QStringLiteral("v%1").arg(i), 1000 + i));
    return items;
}

// Checks the database of a manyMastersLibrary() and answers the uuids of the trashed versions.
std::set<QString> checkWholeAndAnswerTrashed(const QString &database, int count) {
    LibraryReader reader(database);
    EXPECT_EQ(reader.value("PRAGMA integrity_check"), "ok");
    std::set<QString> trashed;
    for (const QString &row :
         reader.rows("SELECT v.uuid, v.isInTrash, v.stackUuid, m.isInTrash, "
                     "(SELECT count(*) FROM RKStackContent s WHERE s.versionUuid = v.uuid) "
                     "FROM RKVersion v JOIN RKMaster m ON m.uuid = v.masterUuid")) {
        const QStringList c = row.split('|');
        const QString uuid = c[0];
        if (c[1] == "1") {
            trashed.insert(uuid);
            EXPECT_EQ(c.mid(2), (QStringList{"-", "1", "0"})) << row.toStdString();
        } else {
            EXPECT_EQ(c.mid(1), (QStringList{"0", "s" + uuid.mid(1), "0", "1"}))
                << row.toStdString();
        }
    }
    const QString left = QString::number(count - int(trashed.size()));
    EXPECT_EQ(reader.value("SELECT versionCount FROM RKFolder WHERE uuid = 'p'"), left);
    EXPECT_EQ(reader.value("SELECT versionCount FROM RKAlbum WHERE uuid = 'a'"), left);
    return trashed;
}

std::set<QString> uuidsOf(const std::vector<std::pair<std::shared_ptr<KTOperationItem>, bool>> &r,
                          bool success) {
    std::set<QString> uuids;
    for (const auto &[item, ok] : r)
        if (ok == success) uuids.insert(item->operationLibraryItemVersionUUID());
    return uuids;
}

TEST_F(ILifeOperationImplTest, FullDiskDuringAnItem) {
    constexpr int kItems = 6;
    bool sawSomeButNotAllDone = false;
    // An item writes some 50 kB (journal and database pages): limits that fall in the first
    // item, in later ones, and none.
    for (const qint64 allowed : {0, 30000, 60000, 100000, 130000, 10000000}) {
        SCOPED_TRACE(allowed);
        Package package(manyMastersLibrary(kItems));
        faultyvfs::ScopedFullDisk disk(-1);
        DirectRun run(package.url());
        ASSERT_TRUE(run.open(nullptr));
        disk.setBytesAllowed(disk.bytesWritten() + allowed);
        runOffMainThread([&] {
            run.impl.moveToTrashItems(manyItems(package.path, kItems));
            EXPECT_TRUE(run.impl.closeContextLibrary(*run.context));
        });
        disk.setBytesAllowed(-1);
        ASSERT_EQ(run.reports.size(), size_t(kItems));
        const std::set<QString> trashed = checkWholeAndAnswerTrashed(package.database, kItems);
        EXPECT_EQ(trashed, uuidsOf(run.reports, true));
        if (!trashed.empty() && trashed.size() < size_t(kItems)) sawSomeButNotAllDone = true;
        if (disk.hasRefusedAWrite()) {
            EXPECT_FALSE(run.errors.empty());
        }
    }
    EXPECT_TRUE(sawSomeButNotAllDone);
}

TEST_F(ILifeOperationImplTest, FailingStatementRollsTheItemBack) {
    Package package(manyMastersLibrary(3));
    ASSERT_TRUE(ilifefixture::execute(package.database, "DROP TABLE RKStackContent"));
    const QStringList before = LibraryReader(package.database).everything();
    DirectRun run(package.url());
    ASSERT_TRUE(run.open(nullptr));
    runOffMainThread([&] { run.impl.moveToTrashItems(manyItems(package.path, 3)); });
    EXPECT_TRUE(run.impl.closeContextLibrary(*run.context));
    EXPECT_EQ(uuidsOf(run.reports, true), std::set<QString>{});
    ASSERT_EQ(run.errors.size(), 3u);
    EXPECT_EQ(run.errors[0].domain(), kKTSQLiteErrorDomain);
    LibraryReader reader(package.database);
    EXPECT_EQ(reader.value("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(reader.everything(), before);
}

// #56: a move whose item could not be trashed left its copy in the destination, though the
// photo was reported as not moved. The copy goes again; a file of the user's there stays.
TEST_F(ILifeOperationImplTest, AMoveWhoseItemIsNotTrashedTakesItsCopyBack) {
    Package package(manyMastersLibrary(2));
    ASSERT_TRUE(ilifefixture::execute(package.database, "DROP TABLE RKStackContent"));
    QTemporaryDir destination;
    const QString userFile = destination.filePath("IMG_1.JPG");
    ASSERT_TRUE(testutils::writeFile(userFile, "the user's own"));
    KTOperationItemList items = manyItems(package.path, 2);
    QStringList paths;
    for (size_t index = 0; index < items.size(); ++index) {
        const QString name = QStringLiteral("IMG_%1.JPG").arg(index);
        const QString source = package.path + "/Masters/" + name;
        ASSERT_TRUE(testutils::writeFile(source, "picture"));
        std::static_pointer_cast<KTTestOperationItem>(items[index])->path = source;
        paths.append(destination.filePath(name));
    }
    DirectRun run(package.url());
    // The second is in the way: kept beside, as "IMG_1 2.JPG".
    run.answers = {KTResolveAction::Skip, KTResolveAction::KeepBoth, KTResolveAction::Skip};
    ASSERT_TRUE(run.open(nullptr));
    runOffMainThread([&] {
        run.impl.moveItems(items, paths);
        EXPECT_TRUE(run.impl.finishMoveWithContext(*run.context));
    });
    EXPECT_EQ(uuidsOf(run.reports, true), std::set<QString>{});
    EXPECT_EQ(
        QDir(destination.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"IMG_1.JPG"});
    EXPECT_EQ(testutils::readAll(userFile), "the user's own");
}

// Refuses to create files in one folder, as a read-only folder does for anyone but root, whom
// the permissions do not stop. The guard goes in first, as in the application, so that the
// refusal stands in front of it; leaving the scope (also through a failed assertion) puts back
// exactly the open that was there before, the guard included.
class ReadOnlyFolderForSQLite {
public:
    explicit ReadOnlyFolderForSQLite(const QString &folder) : m_folder(folder.toUtf8() + '/') {
        ktfoundation::guardSQLiteFileOpens();
        ::chmod(m_folder.constData(), 0555);
        s_folder = &m_folder;
        m_unix = sqlite3_vfs_find("unix");
        s_previousOpen = m_unix->xGetSystemCall(m_unix, "open");
        m_unix->xSetSystemCall(m_unix, "open", refusingOpen());
    }
    ~ReadOnlyFolderForSQLite() {
        // Only our own refusal is taken out: an open put in over it calls through to it, which
        // passes everything on once the folder is forgotten.
        if (m_unix->xGetSystemCall(m_unix, "open") == refusingOpen())
            m_unix->xSetSystemCall(m_unix, "open", s_previousOpen);
        s_folder = nullptr;
        ::chmod(m_folder.constData(), 0755);
    }
    ReadOnlyFolderForSQLite(const ReadOnlyFolderForSQLite &) = delete;
    ReadOnlyFolderForSQLite &operator=(const ReadOnlyFolderForSQLite &) = delete;

private:
    static sqlite3_syscall_ptr refusingOpen() {
        return reinterpret_cast<sqlite3_syscall_ptr>(&refusing);
    }
    static int refusing(const char *path, int flags, int mode) {
        if ((flags & O_CREAT) && s_folder && QByteArray(path).startsWith(*s_folder)) {
            errno = EACCES;
            return -1;
        }
        return reinterpret_cast<int (*)(const char *, int, int)>(s_previousOpen)(path, flags, mode);
    }
    static inline const QByteArray *s_folder = nullptr;
    static inline sqlite3_syscall_ptr s_previousOpen = nullptr;
    QByteArray m_folder;
    sqlite3_vfs *m_unix = nullptr;
};

// Whether SQLite's opens go through the guard: a device SQLite has no use for is refused.
bool sqliteOpensAreGuarded() {
    sqlite3 *database = nullptr;
    const int result = sqlite3_open_v2("/dev/zero", &database, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_close(database);
    return result == SQLITE_CANTOPEN;
}

TEST_F(ILifeOperationImplTest, ReadOnlyLibraryFolder) {
    for (const bool ridIndexTables : {true, false}) {
        SCOPED_TRACE(ridIndexTables);
        ilifefixture::Library library = manyMastersLibrary(2);
        library.ridIndexTables = ridIndexTables;
        Package package(library);
        const QStringList before = LibraryReader(package.database).everything();
        DirectRun run(package.url());
        {
            ReadOnlyFolderForSQLite readOnly(QFileInfo(package.database).absolutePath());
            KTError error;
            if (run.open(&error)) {
                // Nothing to empty at the open: the first edit is the first write.
                EXPECT_FALSE(ridIndexTables);
                runOffMainThread([&] { run.impl.moveToTrashItems(manyItems(package.path, 2)); });
                EXPECT_TRUE(run.impl.closeContextLibrary(*run.context));
                EXPECT_EQ(uuidsOf(run.reports, false), (std::set<QString>{"v0", "v1"}));
                EXPECT_EQ(run.errors.size(), 2u);
            } else {
                EXPECT_TRUE(ridIndexTables);
                EXPECT_FALSE(error.isNull());
            }
        }
        LibraryReader reader(package.database);
        EXPECT_EQ(reader.value("PRAGMA integrity_check"), "ok");
        EXPECT_EQ(reader.everything(), before);
        // What the refusal stood in front of is back: the rest of the process keeps the guard.
        EXPECT_TRUE(sqliteOpensAreGuarded());
    }
}

// A refusal made before anything in the process opened a database: the guard, going in while
// it stands, is still there when it ends.
TEST_F(ILifeOperationImplTest, ReadOnlyFolderLeavesSQLiteGuarded) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("catalog.db"));
    ASSERT_TRUE(testutils::writeFile(path, QByteArray()));
    {
        ReadOnlyFolderForSQLite readOnly(folder.filePath(QStringLiteral("elsewhere")));
        EXPECT_TRUE(
            KTSQLiteDatabase::databaseWithURL(QUrl::fromLocalFile(path))->openReadOnly(true));
    }
    EXPECT_TRUE(sqliteOpensAreGuarded());
}

// The edit of a child process that is killed while it writes: run only as that child.
TEST_F(ILifeOperationImplTest, ChildTrashesUntilKilled) {
    const QString package = qEnvironmentVariable("DH_ILIFE_KILL_PACKAGE");
    if (package.isEmpty()) GTEST_SKIP() << "only as the child of KilledMidEdit";
    const int killAtRowChange = qEnvironmentVariableIntValue("DH_ILIFE_KILL_AT");
    const int count = qEnvironmentVariableIntValue("DH_ILIFE_KILL_ITEMS");
    DirectRun run(QUrl::fromLocalFile(package));
    ASSERT_TRUE(run.open(nullptr));
    static int changes = 0;
    static int killAt = 0;
    killAt = killAtRowChange;
    if (killAt > 0) {
        sqlite3_update_hook(
            run.context->database->sqliteHandle(),
            [](void *, int, const char *, const char *, sqlite3_int64) {
                if (++changes == killAt) ::raise(SIGKILL);
            },
            nullptr);
    }
    runOffMainThread([&] {
        const KTOperationItemList items = manyItems(package, count);
        for (const auto &item : items) {
            run.impl.moveToTrashItems({item});
            // Tells the parent that one item is through, for the kill at a moment of its own.
            if (::write(STDERR_FILENO, "+", 1) < 0) return;
        }
    });
    ADD_FAILURE() << "not killed";
}

TEST_F(ILifeOperationImplTest, KilledMidEdit) {
    constexpr int kItems = 40;
    // An item changes five rows (its version, its master, project, album and stack row): a kill
    // at the 3rd lands inside the first item, at the 9th inside the second; 0 kills from here
    // at whatever moment the child has reached.
    for (const int killAt : {3, 9, 0}) {
        SCOPED_TRACE(killAt);
        Package package(manyMastersLibrary(kItems));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DH_ILIFE_KILL_PACKAGE", package.path);
        environment.insert("DH_ILIFE_KILL_AT", QString::number(killAt));
        environment.insert("DH_ILIFE_KILL_ITEMS", QString::number(killAt > 0 ? kItems : 100000));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--gtest_filter=ILifeOperationImplTest.ChildTrashesUntilKilled"});
        ASSERT_TRUE(child.waitForStarted());
        if (killAt == 0) {
            // No row count: killed from here once a few items are through, wherever it is.
            child.setReadChannel(QProcess::StandardError);
            // A loaded machine may take long to start the child and flush its first items: wait
            // while it runs, up to a minute.
            QByteArray done;
            QDeadlineTimer deadline(60000);
            while (done.count('+') < 5 && child.state() == QProcess::Running &&
                   !deadline.hasExpired()) {
                if (child.waitForReadyRead(1000)) done += child.readAll();
            }
            ASSERT_GE(done.count('+'), 5);
            child.kill();
        }
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit) << child.readAll().toStdString();
        const std::set<QString> trashed = checkWholeAndAnswerTrashed(package.database, kItems);
        if (killAt > 0) {
            EXPECT_EQ(trashed.size(), size_t((killAt - 1) / 5));
        }
    }
}

}  // namespace
