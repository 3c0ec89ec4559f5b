#include "items/ktdatabase.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <future>
#include <optional>

#include <sqlite3.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "items/ktcatalogformat.h"
#include "items/ktfileinfo.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "platform/ktnotificationcenter.h"
#include "support/catalogpages.h"
#include "support/faultyvfs.h"
#include "support/ktfakelibrarymodel.h"
#include "support/logcapture.h"
#include "support/testutils.h"

namespace {

// Records the delegate calls as "<call> <ids>" lines, in order.
struct RecordingDelegate : KTDatabaseDelegate {
    QStringList calls;

    template <typename List, typename Id>
    void record(const char *call, const List *list, Id id) {
        QStringList ids;
        if (list) {
            for (const auto &record : *list) ids.append(QString::number(id(*record)));
        } else {
            ids.append(QStringLiteral("all"));
        }
        calls.append(QLatin1String(call) + QLatin1Char(' ') + ids.join(QLatin1Char(',')));
    }
    static qint64 fileID(const KTImage &file) { return file.fileID(); }
    static qint64 folderID(const KTFolder &folder) { return folder.folderID(); }
    static qint64 libraryID(const KTLibraryInterface &library) {
        return library.libraryID().value_or(-1);
    }

    void databaseDidAddFiles(KTDatabase &, const KTImageList &files) override {
        record("addFiles", &files, fileID);
    }
    void databaseDidAddFolders(KTDatabase &, const KTFolderList &folders) override {
        record("addFolders", &folders, folderID);
    }
    void databaseDidAddLibraries(KTDatabase &, const KTLibraryList &libraries, bool) override {
        record("addLibraries", &libraries, libraryID);
    }
    void databaseDidUpdateFiles(KTDatabase &, const KTImageList &files) override {
        record("updateFiles", &files, fileID);
    }
    void databaseDidUpdateFolders(KTDatabase &, const KTFolderList &folders) override {
        record("updateFolders", &folders, folderID);
    }
    void databaseDidUpdateLibraries(KTDatabase &, const KTLibraryList &libraries, bool) override {
        record("updateLibraries", &libraries, libraryID);
    }
    void databaseDidRemoveFiles(KTDatabase &, const KTImageList *files) override {
        record("removeFiles", files, fileID);
    }
    void databaseDidRemoveFolders(KTDatabase &, const KTFolderList *folders) override {
        record("removeFolders", folders, folderID);
    }
    void databaseDidRemoveLibraries(KTDatabase &, const KTLibraryList *libraries) override {
        record("removeLibraries", libraries, libraryID);
    }
};

// The write failures and the replacements of a damaged catalog that a catalog posts, in order.
class CatalogEvents {
public:
    explicit CatalogEvents(const KTDatabase &database) {
        KTNotificationCenter &center = KTNotificationCenter::defaultCenter();
        m_failed = center.addObserver(
            kKTDatabaseDidFailWriteNotification, &database, [this](const KTNotification &n) {
                failures.append(n.value(kKTDatabaseErrorKey).value<KTError>());
            });
        m_replaced = center.addObserver(
            kKTDatabaseDidReplaceDamagedCatalogNotification, &database,
            [this](const KTNotification &n) {
                replaced.append(n.value(kKTDatabaseMovedAsidePathKey).toString());
            });
    }
    ~CatalogEvents() {
        KTNotificationCenter::defaultCenter().removeObserver(m_failed);
        KTNotificationCenter::defaultCenter().removeObserver(m_replaced);
    }
    CatalogEvents(const CatalogEvents &) = delete;
    CatalogEvents &operator=(const CatalogEvents &) = delete;

    QList<KTError> failures;
    QStringList replaced;

private:
    KTNotificationCenter::ObserverToken m_failed = 0;
    KTNotificationCenter::ObserverToken m_replaced = 0;
};

class KTDatabaseTest : public ::testing::Test {
protected:
    QString catalogPath() const { return m_dir.filePath(QStringLiteral("Database/Library.dhlib")); }
    QUrl catalogURL() const { return QUrl::fromLocalFile(catalogPath()); }

    // A catalog brought into a usable state and opened read-write, its delegate recording.
    std::unique_ptr<KTDatabase> openCatalog() {
        KTDatabase::updateDatabaseAtURL(catalogURL());
        auto database = std::make_unique<KTDatabase>(catalogURL());
        database->setDatabaseDelegate(&m_delegate);
        EXPECT_TRUE(database->openReadOnly(false));
        return database;
    }

    // A raw connection to the catalog file, for setting up and checking rows.
    std::shared_ptr<KTSQLiteDatabase> raw() {
        auto database = KTSQLiteDatabase::databaseWithURL(catalogURL());
        EXPECT_TRUE(database->openReadOnly(false));
        return database;
    }

    qint64 count(const QString &sql) {
        auto rows = raw()->executeQuery(sql);
        if (!rows || rows->next() != KTSQLResultSetStatus::Row) return -1;
        return rows->longLongForColumnIndex(0);
    }

    QStringList brokenCatalogs() const {
        return QDir(m_dir.filePath(QStringLiteral("Database")))
            .entryList({QStringLiteral("Library.dhlib.broken-*")}, QDir::Files, QDir::Name);
    }

    std::shared_ptr<KTImage> makeFile(KTDatabase &database, const QString &name,
                                      const std::shared_ptr<KTFolder> &folder = nullptr) {
        auto file = database.createFile();
        file->setFileName(name);
        file->setFileType(QStringLiteral("public.jpeg"));
        if (folder) folder->addFile(file);
        file->updateFileInfo([](KTFileInfo &info) { info.setWidth(640); });
        return file;
    }

    std::shared_ptr<KTFolder> makeFolder(KTDatabase &database, const QString &path,
                                         const std::shared_ptr<KTFolder> &parent = nullptr) {
        auto folder = database.createFolder();
        folder->setFolderName(QFileInfo(path).fileName());
        folder->setFolderPath(path);
        folder->setFolderURL(QUrl::fromLocalFile(path));
        if (parent)
            parent->addFolder(folder);
        else
            folder->setSecurityScopedURL(QUrl::fromLocalFile(path));
        return folder;
    }

    QString integrity() {
        auto rows = raw()->executeQuery(QStringLiteral("PRAGMA integrity_check"));
        if (!rows || rows->next() != KTSQLResultSetStatus::Row) return QStringLiteral("unread");
        return rows->stringForColumnIndex(0);
    }

    // The catalog's successors that a replacement left beside it.
    QStringList successors() const {
        return QDir(m_dir.filePath(QStringLiteral("Database")))
            .entryList({QStringLiteral("Library.dhlib.new-*")}, QDir::Files, QDir::Name);
    }

    // Sets the times of the successors beside the catalog, and of their sidecars, `seconds` back.
    void ageSuccessors(int seconds) {
        const QDateTime time = QDateTime::currentDateTimeUtc().addSecs(-seconds);
        for (const QString &name : successors()) {
            QFile file(m_dir.filePath(QStringLiteral("Database/")) + name);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
        }
    }

    // Zeroes the root of the metadata's index, which only writes use.
    void damageTheIndexOfMetadata() {
        ASSERT_TRUE(catalogpages::zeroPage(
            catalogPath(),
            catalogpages::rootPage(catalogPath(), QStringLiteral("DHFileInfoFileID"))));
    }

    // A catalog of `count` files in one folder, closed. The folder is there, as a saved one is.
    void writeCatalogOfFiles(int count) {
        EXPECT_TRUE(QDir().mkpath(m_dir.filePath(QStringLiteral("Photos"))));
        auto database = openCatalog();
        EXPECT_TRUE(database->allFiles().isEmpty());
        auto folder = makeFolder(*database, m_dir.filePath(QStringLiteral("Photos")));
        database->addFolders({folder});
        KTImageList files;
        for (int i = 0; i < count; ++i)
            files.append(makeFile(*database, QStringLiteral("%1.jpg").arg(i), folder));
        database->addFiles(files);
    }

    QTemporaryDir m_dir;
    RecordingDelegate m_delegate;
};

// The log names the catalog by its path: this platform has no Application Support folder.
TEST_F(KTDatabaseTest, FirstStartCopiesTheTemplateIntoANewFolder) {
    LogCapture log("kt.items");
    KTDatabase::updateDatabaseAtURL(catalogURL());
    EXPECT_EQ(log.infos(), QStringList({"Copying database template to " + catalogPath(),
                                        "Database was copied to " + catalogPath()}));
    ASSERT_TRUE(QFileInfo::exists(catalogPath()));
    EXPECT_TRUE(QFileInfo(catalogPath()).isWritable());
    KTDatabase database(catalogURL());
    ASSERT_TRUE(database.openReadOnly(false));
    EXPECT_EQ(database.databaseVersion().toLongLong(), 1);
    EXPECT_TRUE(brokenCatalogs().isEmpty());
}

TEST_F(KTDatabaseTest, UnusableCatalogsAreMovedAsideAndReplaced) {
    struct Case {
        const char *name;
        QString damage;  // SQL run on a good catalog; empty: the file is no database at all
        QString logged;
    };
    const Case cases[] = {
        {"version 2", QStringLiteral("UPDATE DHAdminData SET value = 2 WHERE key = 'version'"),
         QStringLiteral("Updating database: 2 -> 1")},
        {"no version row", QStringLiteral("DELETE FROM DHAdminData"),
         QStringLiteral("Updating database: 0 -> 1")},
        {"an update's column missing",
         QStringLiteral("ALTER TABLE DHFolder DROP COLUMN folderName"),
         QStringLiteral("Fixing database: 1")},
        {"not a database", QString(), QStringLiteral("Couldn't open database for writing")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(catalogPath());
        KTDatabase::updateDatabaseAtURL(catalogURL());
        if (c.damage.isEmpty()) {
            QFile file(catalogPath());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(QByteArray(4096, 'x'));
        } else {
            ASSERT_TRUE(raw()->executeUpdate(c.damage));
        }
        const QStringList before = brokenCatalogs();
        LogCapture log("kt.items");
        KTDatabase::updateDatabaseAtURL(catalogURL());
        EXPECT_TRUE(log.warnings().join(QLatin1Char('\n')).contains(c.logged))
            << log.warnings().join(QLatin1Char('\n')).toStdString();

        KTDatabase database(catalogURL());
        ASSERT_TRUE(database.openReadOnly(false));
        EXPECT_EQ(database.databaseVersion().toLongLong(), 1);
        // The damaged catalog is kept beside the new one, and so are the ones moved before.
        EXPECT_EQ(brokenCatalogs().size(), before.size() + 1);
    }
}

// A start after a save that a crash cut short: SQLite's journal of the save is rolled back, and
// the catalog is not taken for damaged.

const char kChildCatalogVariable[] = "DH_CATALOG_CHILD_CATALOG";
const char kChildStepVariable[] = "DH_CATALOG_CHILD_STEP";
const char kChildMidSaveMark[] = "CATALOG-CHILD-MID-SAVE";
constexpr int kSavedFiles = 300;
constexpr int kAddedFiles = 1000;

// The child's hooks into SQLite's system calls: they find the catalog's descriptor and stop the
// save at the step named in the environment.
namespace child {

QByteArray s_step;
// Which descriptors are open on the catalog (SQLite may open it more than once).
std::array<std::atomic<bool>, 1024> s_isCatalog{};
std::atomic<int> s_catalogWrites{0};
// And which on a successor that a replacement writes.
std::array<std::atomic<bool>, 1024> s_isSuccessor{};
std::atomic<int> s_successorWrites{0};
sqlite3_syscall_ptr s_open, s_close, s_write, s_pwrite, s_pwrite64, s_unlink;

bool isCatalog(int descriptor) {
    return descriptor >= 0 && size_t(descriptor) < s_isCatalog.size() && s_isCatalog[descriptor];
}

[[noreturn]] void waitToBeKilled() {
    const QByteArray mark = QByteArray(kChildMidSaveMark) + ' ' + qgetenv("HOME") + '\n';
    (void)::write(STDOUT_FILENO, mark.constData(), size_t(mark.size()));
    for (;;) ::pause();
}

// "journal": before the save's first write to the catalog, when its journal is whole on disk;
// "half": before its tenth, with part of the save in the catalog; "successor-half": before the
// tenth write to a successor, its journal left beside it.
void beforeWriting(int descriptor) {
    if (s_step == "successor-half" && descriptor >= 0 &&
        size_t(descriptor) < s_isSuccessor.size() && s_isSuccessor[descriptor] &&
        ++s_successorWrites == 10)
        waitToBeKilled();
    if (!isCatalog(descriptor)) return;
    const int writes = ++s_catalogWrites;
    if ((s_step == "journal" && writes == 1) || (s_step == "half" && writes == 10))
        waitToBeKilled();
}

int open(const char *path, int flags, int mode) {
    const int descriptor =
        reinterpret_cast<int (*)(const char *, int, int)>(s_open)(path, flags, mode);
    if (descriptor >= 0 && size_t(descriptor) < s_isCatalog.size()) {
        s_isCatalog[descriptor] = QByteArray(path).endsWith("/Library.dhlib");
        s_isSuccessor[descriptor] = QByteArray(path).contains("/Library.dhlib.new-") &&
                                    !QByteArray(path).contains("-journal");
    }
    return descriptor;
}

int close(int descriptor) {
    if (isCatalog(descriptor)) s_isCatalog[descriptor] = false;
    if (descriptor >= 0 && size_t(descriptor) < s_isSuccessor.size())
        s_isSuccessor[descriptor] = false;
    return reinterpret_cast<int (*)(int)>(s_close)(descriptor);
}

ssize_t write(int descriptor, const void *data, size_t size) {
    beforeWriting(descriptor);
    return reinterpret_cast<ssize_t (*)(int, const void *, size_t)>(s_write)(descriptor, data,
                                                                             size);
}

ssize_t pwrite(int descriptor, const void *data, size_t size, off_t offset) {
    beforeWriting(descriptor);
    return reinterpret_cast<ssize_t (*)(int, const void *, size_t, off_t)>(s_pwrite)(
        descriptor, data, size, offset);
}

ssize_t pwrite64(int descriptor, const void *data, size_t size, off64_t offset) {
    beforeWriting(descriptor);
    return reinterpret_cast<ssize_t (*)(int, const void *, size_t, off64_t)>(s_pwrite64)(
        descriptor, data, size, offset);
}

// "unlink": the catalog wholly written, before the journal is deleted, which ends the commit;
// "unlinked": just after.
int unlink(const char *path) {
    const bool journal = QByteArray(path).endsWith("/Library.dhlib-journal");
    if (journal && s_step == "unlink") waitToBeKilled();
    const int result = reinterpret_cast<int (*)(const char *)>(s_unlink)(path);
    if (journal && s_step == "unlinked") waitToBeKilled();
    return result;
}

void hook(sqlite3_vfs *vfs, const char *name, sqlite3_syscall_ptr *real, sqlite3_syscall_ptr ours) {
    *real = vfs->xGetSystemCall(vfs, name);
    // A call this build of SQLite does not use stays as it is.
    if (*real) {
        ASSERT_EQ(vfs->xSetSystemCall(vfs, name, ours), SQLITE_OK) << name;
    }
}

void install() {
    sqlite3_initialize();
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    ASSERT_TRUE(vfs && vfs->xSetSystemCall);
    hook(vfs, "open", &s_open, reinterpret_cast<sqlite3_syscall_ptr>(&child::open));
    hook(vfs, "close", &s_close, reinterpret_cast<sqlite3_syscall_ptr>(&child::close));
    hook(vfs, "write", &s_write, reinterpret_cast<sqlite3_syscall_ptr>(&child::write));
    hook(vfs, "pwrite", &s_pwrite, reinterpret_cast<sqlite3_syscall_ptr>(&child::pwrite));
    hook(vfs, "pwrite64", &s_pwrite64, reinterpret_cast<sqlite3_syscall_ptr>(&child::pwrite64));
    hook(vfs, "unlink", &s_unlink, reinterpret_cast<sqlite3_syscall_ptr>(&child::unlink));
}

}  // namespace child

// Run in a child process by the test below: opens the catalog named in the environment as a
// start does, adds files in one save and, at the step named there, tells the parent and waits
// to be killed.
TEST_F(KTDatabaseTest, ChildSavesUntilKilled) {
    const QString path = qEnvironmentVariable(kChildCatalogVariable);
    if (path.isEmpty()) GTEST_SKIP() << "only run by the KilledMidEdit test";
    child::s_step = qgetenv(kChildStepVariable);
    child::install();
    ASSERT_FALSE(HasFatalFailure());
    const QUrl url = QUrl::fromLocalFile(path);
    ASSERT_TRUE(KTDatabase::updateDatabaseAtURL(url).isEmpty());
    KTDatabase database(url);
    ASSERT_TRUE(database.openReadOnly(false));
    ASSERT_EQ(database.allFiles().size(), kSavedFiles);
    KTImageList added;
    for (int i = 0; i < kAddedFiles; ++i)
        added.append(makeFile(database, QStringLiteral("added-%1.jpg").arg(i)));
    database.addFiles(added);
    database.close();
    ADD_FAILURE() << "the child was not killed";
}

// Runs the child test `test` with `variables` in its environment until it reports that it has
// reached the step it waits at, and kills it there.
void killChild(const char *test, const QList<std::pair<QString, QString>> &variables) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : variables) environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_filter=KTDatabaseTest.") + QLatin1String(test)});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray output;
    // Generous: under a sanitizer on a busy machine the child takes seconds just to start; the
    // wait ends as soon as the child reports that it is mid-save.
    QDeadlineTimer deadline(60000);
    while (!output.contains(kChildMidSaveMark) && !deadline.hasExpired() &&
           process.state() == QProcess::Running) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    // QProcess sends SIGKILL, and only to a child still running: a process id of 0 would be
    // the whole process group.
    process.kill();
    process.waitForFinished();
    ASSERT_TRUE(output.contains(kChildMidSaveMark))
        << output.toStdString() << process.readAllStandardError().toStdString();
    // The child's own home, which its exit would have removed.
    const QByteArray line = output.mid(output.indexOf(kChildMidSaveMark));
    const QString childHome = QString::fromLocal8Bit(line.mid(line.indexOf(' ') + 1).trimmed());
    if (childHome.startsWith(QDir::tempPath())) QDir(childHome).removeRecursively();
}

// Runs the child above on the catalog until it reaches `step`, and kills it there.
void killChildAtStep(const QString &catalogPath, const char *step) {
    killChild("ChildSavesUntilKilled",
              {{kChildCatalogVariable, catalogPath}, {kChildStepVariable, step}});
}

TEST_F(KTDatabaseTest, KilledMidEditGivesBackTheLastFinishedSave) {
    struct Case {
        const char *step;
        int files;  // in the catalog the next start finds
    };
    for (const Case c :
         {Case{"journal", kSavedFiles}, Case{"half", kSavedFiles}, Case{"unlink", kSavedFiles},
          Case{"unlinked", kSavedFiles + kAddedFiles}}) {
        SCOPED_TRACE(c.step);
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        {
            auto database = openCatalog();
            database->allFiles();
            KTImageList saved;
            for (int i = 0; i < kSavedFiles; ++i)
                saved.append(makeFile(*database, QStringLiteral("saved-%1.jpg").arg(i)));
            database->addFiles(saved);
        }
        const QByteArray finished = testutils::readAll(catalogPath());
        killChildAtStep(catalogPath(), c.step);
        ASSERT_FALSE(HasFatalFailure());
        const bool cutShort = c.files == kSavedFiles;
        EXPECT_EQ(QFileInfo::exists(catalogPath() + "-journal"), cutShort);

        // The next start.
        EXPECT_TRUE(KTDatabase::updateDatabaseAtURL(catalogURL()).isEmpty());
        EXPECT_TRUE(brokenCatalogs().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(catalogPath() + "-journal"));
        if (cutShort) {
            EXPECT_TRUE(testutils::readAll(catalogPath()) == finished);
        }
        KTDatabase database(catalogURL());
        ASSERT_TRUE(database.openReadOnly(false));
        const KTImageList files = database.allFiles();
        EXPECT_EQ(files.size(), c.files);
        qsizetype saved = 0;
        for (const auto &file : files) saved += file->fileName().startsWith("saved-");
        EXPECT_EQ(saved, kSavedFiles);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), c.files);
    }
}

// Beyond the newest two, a moved-aside catalog is deleted only once it was moved aside 30 days
// ago: until then it may be the only copy of the user's list.
TEST_F(KTDatabaseTest, MovedAsideCatalogsYoungerThanThirtyDaysAreKept) {
    KTDatabase::updateDatabaseAtURL(catalogURL());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto movedAside = [&](int daysAgo) {
        return QStringLiteral("Library.dhlib.broken-") +
               now.addDays(-daysAgo).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    };
    const QString folder = m_dir.filePath(QStringLiteral("Database/"));
    const QStringList old = {movedAside(40), movedAside(40) + "-journal", movedAside(31)};
    const QStringList young = {movedAside(29), movedAside(2), movedAside(1),
                               QStringLiteral("Library.dhlib.broken-1-kept-by-hand")};
    for (const QString &name : old + young)
        ASSERT_TRUE(testutils::writeFile(folder + name, "old list"));
    ASSERT_TRUE(testutils::writeFile(catalogPath(), QByteArray(4096, 'x')));

    const QString moved = KTDatabase::updateDatabaseAtURL(catalogURL());
    ASSERT_FALSE(moved.isEmpty());
    for (const QString &name : young)
        EXPECT_TRUE(QFileInfo::exists(folder + name)) << qPrintable(name);
    for (const QString &name : old)
        EXPECT_FALSE(QFileInfo::exists(folder + name)) << qPrintable(name);
    EXPECT_TRUE(QFileInfo::exists(moved));
}

// #56: the newest two were the last two by name, so a name without a time ("…-kept-by-hand")
// took a place and a dated catalog younger than the others was deleted; "-10" came before "-2".
// The time in the name orders them; a name that tells no time is never counted or deleted.
TEST_F(KTDatabaseTest, MovedAsideCatalogsAreOrderedByTheTimeInTheirNames) {
    KTDatabase::updateDatabaseAtURL(catalogURL());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto movedAside = [&](int daysAgo) {
        return QStringLiteral("Library.dhlib.broken-") +
               now.addDays(-daysAgo).toString(QStringLiteral("yyyyMMdd-HHmmss"));
    };
    struct Case {
        const char *name;
        QStringList kept, deleted;
    };
    const Case cases[] = {
        {"a name without a time",
         {movedAside(35), "Library.dhlib.broken-zz-kept-by-hand", movedAside(50) + "-kept",
          "Library.dhlib.broken-20261399-000000"},
         {movedAside(40), movedAside(40) + "-journal"}},
        {"several in one second",
         {movedAside(40) + "-10"},
         {movedAside(45), movedAside(40) + "-2", movedAside(40)}},
    };
    const QString folder = m_dir.filePath(QStringLiteral("Database/"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString &name : brokenCatalogs()) ASSERT_TRUE(QFile::remove(folder + name));
        for (const QString &name : c.kept + c.deleted)
            ASSERT_TRUE(testutils::writeFile(folder + name, "old list"));
        ASSERT_TRUE(testutils::writeFile(catalogPath(), QByteArray(4096, 'x')));

        const QString moved = KTDatabase::updateDatabaseAtURL(catalogURL());
        ASSERT_FALSE(moved.isEmpty());
        EXPECT_TRUE(QFileInfo::exists(moved));
        for (const QString &name : c.kept)
            EXPECT_TRUE(QFileInfo::exists(folder + name)) << qPrintable(name);
        for (const QString &name : c.deleted)
            EXPECT_FALSE(QFileInfo::exists(folder + name)) << qPrintable(name);
    }
}

TEST_F(KTDatabaseTest, FailedBatchLeavesNoRowsWhileMemoryAndDelegateHaveAll) {
    KTDatabase::updateDatabaseAtURL(catalogURL());
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON DHFile WHEN NEW.fileName = 'bad.jpg' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END")));
    auto database = openCatalog();
    EXPECT_TRUE(database->allFiles().isEmpty());

    QList<KTError> failures;
    const auto token = KTNotificationCenter::defaultCenter().addObserver(
        kKTDatabaseDidFailWriteNotification, database.get(), [&](const KTNotification &n) {
            failures.append(n.value(kKTDatabaseErrorKey).value<KTError>());
        });
    LogCapture log("kt.items");
    database->addFiles({makeFile(*database, QStringLiteral("a.jpg")),
                        makeFile(*database, QStringLiteral("bad.jpg")),
                        makeFile(*database, QStringLiteral("c.jpg"))});
    database->close();
    KTNotificationCenter::defaultCenter().removeObserver(token);

    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), 0);
    EXPECT_EQ(database->allFiles().size(), 3);
    EXPECT_EQ(m_delegate.calls, QStringList{QStringLiteral("addFiles 1,2,3")});
    ASSERT_EQ(failures.size(), 1);
    EXPECT_EQ(failures[0].domain(), kKTSQLiteErrorDomain);
    EXPECT_TRUE(log.warnings().join(QLatin1Char('\n')).contains("Couldn't add 3 files:"));
}

TEST_F(KTDatabaseTest, ReopeningRestoresTheTreeWithPathsFromTheRootBookmarks) {
    const QString rootPath = m_dir.filePath(QStringLiteral("Photos"));
    const QString gonePath = m_dir.filePath(QStringLiteral("Gone"));
    ASSERT_TRUE(QDir().mkpath(rootPath + QStringLiteral("/Trip")));
    ASSERT_TRUE(QDir().mkpath(gonePath));
    {
        auto database = openCatalog();
        database->allFiles();
        auto root = makeFolder(*database, rootPath);
        auto trip = makeFolder(*database, rootPath + QStringLiteral("/Trip"), root);
        auto gone = makeFolder(*database, gonePath);
        database->addFolders({root, trip, gone});
        auto file = makeFile(*database, QStringLiteral("IMG_1.JPG"), trip);
        file->setFileFlags(KTFile::kMarkedFlag);
        database->addFiles({file, makeFile(*database, QStringLiteral("lost.jpg"), gone)});
    }
    ASSERT_TRUE(QDir(gonePath).removeRecursively());
    // A file without a metadata row, and a metadata row without an id.
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral(
        "INSERT INTO DHFile (fileID, fileName, parentFolderID) VALUES (7, 'bare.jpg', 1)")));
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral("INSERT INTO DHFileInfo (width) VALUES (1)")));

    LogCapture log("kt.items");
    auto database = openCatalog();
    const auto file = database->fileWithID(1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->filePath(), rootPath + QStringLiteral("/Trip/IMG_1.JPG"));
    EXPECT_EQ(file->fileURL(), QUrl::fromLocalFile(file->filePath()));
    EXPECT_EQ(file->fileInfo()->width(), 640);
    EXPECT_EQ(file->fileFlags(), KTFile::kMarkedFlag);
    EXPECT_EQ(file->parentFolder(), database->folderWithID(2));
    EXPECT_EQ(database->folderWithID(2)->folderPath(), rootPath + QStringLiteral("/Trip"));
    EXPECT_EQ(database->folderWithID(1)->securityScopedURL(), QUrl::fromLocalFile(rootPath));
    // The root whose bookmark no longer resolves keeps its folder and file, without paths.
    EXPECT_TRUE(database->folderWithID(3)->folderPath().isEmpty());
    EXPECT_TRUE(database->fileWithID(2)->filePath().isEmpty());
    // The file without metadata has an empty record of its own id, so updating it succeeds.
    const auto bare = database->fileWithID(7);
    ASSERT_NE(bare->fileInfo(), nullptr);
    EXPECT_EQ(bare->fileInfo()->fileID(), 7);
    EXPECT_TRUE(log.warnings().contains(QStringLiteral("Invalid record in DHFileInfo table.")));

    bare->setFileName(QStringLiteral("renamed.jpg"));
    database->updateFiles({bare});
    database->close();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE fileName = 'renamed.jpg'")),
              1);
    EXPECT_FALSE(log.warnings().join(QLatin1Char('\n')).contains("Couldn't update"));
}

TEST_F(KTDatabaseTest, IdsContinueAboveTheStoredOnes) {
    {
        auto database = openCatalog();
        EXPECT_EQ(database->nextFileID(), 1);
        EXPECT_EQ(database->nextFolderID(), 1);
        EXPECT_EQ(database->nextLibraryID(), 1);
    }
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral("INSERT INTO DHFile (fileID) VALUES (37)")));
    ASSERT_TRUE(
        raw()->executeUpdate(QStringLiteral("INSERT INTO DHFileInfo (fileID) VALUES (40)")));
    ASSERT_TRUE(raw()->executeUpdate(QStringLiteral("INSERT INTO DHFolder (folderID) VALUES (9)")));
    auto database = openCatalog();
    // No query came first: handing out an id reads the catalog.
    EXPECT_EQ(database->nextFileID(), 41);
    EXPECT_EQ(database->createFile()->fileID(), 42);
    EXPECT_EQ(database->nextFolderID(), 10);
}

TEST_F(KTDatabaseTest, RemovingAFolderRemovesItsSubtreeDeepestFirst) {
    const QString rootPath = m_dir.filePath(QStringLiteral("R"));
    ASSERT_TRUE(QDir().mkpath(rootPath));
    auto database = openCatalog();
    database->allFiles();
    auto root = makeFolder(*database, rootPath);                        // 1
    auto child = makeFolder(*database, rootPath + "/C", root);          // 2
    auto grandchild = makeFolder(*database, rootPath + "/C/G", child);  // 3
    database->addFolders({root, child, grandchild});
    database->addFiles({makeFile(*database, "r.jpg", root), makeFile(*database, "c.jpg", child),
                        makeFile(*database, "g.jpg", grandchild)});
    m_delegate.calls.clear();

    database->removeFolders({root});
    EXPECT_EQ(m_delegate.calls,
              (QStringList{"removeFiles 1", "removeFiles 2", "removeFiles 3", "removeFolders 3",
                           "removeFolders 2", "removeFolders 1"}));
    EXPECT_TRUE(database->allFolders().isEmpty());
    EXPECT_TRUE(database->allFiles().isEmpty());
    database->close();
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFolder"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFile"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFileInfo"), 0);
}

TEST_F(KTDatabaseTest, CleaningKeepsRootFoldersAndLibraries) {
    ScopedFakeLibraryModel model;
    const QString rootPath = m_dir.filePath(QStringLiteral("R"));
    const QString libraryPath = m_dir.filePath(QStringLiteral("Family.photolibrary"));
    ASSERT_TRUE(QDir().mkpath(rootPath));
    ASSERT_TRUE(QDir().mkpath(libraryPath));
    auto database = openCatalog();
    database->allFiles();
    auto root = makeFolder(*database, rootPath);
    auto child = makeFolder(*database, rootPath + "/C", root);
    database->addFolders({root, child});
    auto library = database->createLibrary();
    library->setLibraryName(QStringLiteral("Family.photolibrary"));
    library->setLibraryType(1);
    library->setSecurityScopedURL(QUrl::fromLocalFile(libraryPath));
    database->addLibraries({library}, true);
    database->addFiles({makeFile(*database, "c.jpg", child)});

    database->cleanDatabase();
    // The clear ran after the queued writes and has reached the file when cleaning returns.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFile"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFileInfo"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHFolder"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DHLibrary"), 1);
    const KTFolderList folders = database->allFolders();
    ASSERT_EQ(folders.size(), 1);
    EXPECT_EQ(folders[0]->folderPath(), rootPath);
    ASSERT_EQ(database->allLibraries().size(), 1);
    EXPECT_EQ(database->allLibraries()[0]->libraryPath(), libraryPath);
    EXPECT_TRUE(database->allFiles().isEmpty());
}

TEST_F(KTDatabaseTest, EmptyBatchesAndMissingRowsAreNoFailures) {
    auto database = openCatalog();
    database->allFiles();
    LogCapture log("kt.items");
    database->addFiles({});
    database->removeFolders({});
    auto folder = makeFolder(*database, m_dir.filePath("never-added"));
    database->updateFolders({folder});
    database->removeFiles({makeFile(*database, "never-added.jpg")});
    database->close();
    EXPECT_EQ(m_delegate.calls, (QStringList{"updateFolders 1", "removeFiles 1"}));
    EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
}

// Waits until the writes queued so far have run.
void waitForWrites(KTDatabase &database) {
    std::promise<void> done;
    database.queueForTesting([&done] { done.set_value(); });
    done.get_future().wait();
}

// A save refused because another program reads the catalog, or because the disk is full, stays
// pending: once the file can be written again, the next save (or the close at quit) writes the
// photos added meanwhile, and the log counts the rows actually written.
TEST_F(KTDatabaseTest, AWriteRefusedForAMomentIsWrittenLater) {
    struct Case {
        const char *name;
        bool busy;        // another program reads; else the disk is full
        bool saveAtQuit;  // every file updated before the close; else the close alone
    };
    const Case cases[] = {{"another program reads", true, true},
                          {"the disk is full", false, false}};
    constexpr int kSaved = 200;
    constexpr int kAdded = 300;
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(catalogPath());
        faultyvfs::ScopedFullDisk disk(-1);
        auto database = openCatalog();
        EXPECT_TRUE(database->allFiles().isEmpty());
        auto folder = makeFolder(*database, m_dir.filePath(QStringLiteral("Photos")));
        database->addFolders({folder});
        KTImageList saved, added;
        for (int i = 0; i < kSaved; ++i)
            saved.append(makeFile(*database, QStringLiteral("s%1.jpg").arg(i), folder));
        database->addFiles(saved);
        waitForWrites(*database);

        sqlite3 *other = nullptr;
        if (c.busy) {
            ASSERT_EQ(sqlite3_open_v2(catalogPath().toUtf8().constData(), &other,
                                      SQLITE_OPEN_READONLY, nullptr),
                      SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM DHFile;", nullptr, nullptr,
                                   nullptr),
                      SQLITE_OK);
        } else {
            disk.setBytesAllowed(disk.bytesWritten());
        }
        QList<KTError> failures;
        const auto token = KTNotificationCenter::defaultCenter().addObserver(
            kKTDatabaseDidFailWriteNotification, database.get(), [&](const KTNotification &n) {
                failures.append(n.value(kKTDatabaseErrorKey).value<KTError>());
            });
        for (int i = 0; i < kAdded; ++i)
            added.append(makeFile(*database, QStringLiteral("a%1.jpg").arg(i), folder));
        database->addFiles(added);
        waitForWrites(*database);
        KTNotificationCenter::defaultCenter().removeObserver(token);
        ASSERT_EQ(failures.size(), 1);
        EXPECT_TRUE(c.busy ? KTSQLDatabaseLibrary::isBusyError(failures[0])
                           : KTSQLDatabaseLibrary::isDiskFullError(failures[0]))
            << qPrintable(failures[0].localizedDescription());
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), kSaved);

        if (c.busy) {
            ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(other);
        } else {
            disk.setBytesAllowed(-1);
        }
        LogCapture log("kt.items");
        if (c.saveAtQuit) database->updateFiles(saved + added);
        database->close();
        EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('\n').toStdString();
        const QString written = log.infos().join('\n');
        EXPECT_TRUE(written.contains(QStringLiteral("Wrote %1 pending records").arg(kAdded)))
            << written.toStdString();
        if (c.saveAtQuit) {
            EXPECT_TRUE(written.contains(QStringLiteral("Updated %1 files").arg(kSaved + kAdded)))
                << written.toStdString();
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), kSaved + kAdded);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), kSaved + kAdded);
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

// Holds a read transaction on the catalog, as another program reading it does, so that no save
// can commit while it lives.
class OtherReader {
public:
    explicit OtherReader(const QString &path) {
        EXPECT_EQ(
            sqlite3_open_v2(path.toUtf8().constData(), &m_sqlite, SQLITE_OPEN_READONLY, nullptr),
            SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(m_sqlite, "BEGIN; SELECT count(*) FROM DHFile;", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
    }
    ~OtherReader() { release(); }
    OtherReader(const OtherReader &) = delete;
    OtherReader &operator=(const OtherReader &) = delete;
    void release() {
        if (!m_sqlite) return;
        sqlite3_exec(m_sqlite, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(m_sqlite);
        m_sqlite = nullptr;
    }

private:
    sqlite3 *m_sqlite = nullptr;
};

// A clear refused because another program reads the catalog stays pending, in order with the
// writes after it: the photos added once the catalog is free are all that the file holds, and a
// clear still refused at the close is told rather than dropped.
TEST_F(KTDatabaseTest, AClearRefusedForAMomentStaysPendingInOrder) {
    struct Case {
        const char *name;
        bool cleanAtQuit;      // cleanDatabase, as a quit that doesn't save; else removeAllFiles
        bool freedBeforeQuit;  // the other program lets go before the close
    };
    const Case cases[] = {
        {"Clear List, then photos added", false, true},
        {"Clear List, still held at the close", false, false},
        {"a quit that doesn't save, still held", true, false},
    };
    constexpr int kSaved = 300;
    constexpr int kAdded = 50;
    KTSQLiteDatabase::setBusyTimeoutForTesting(50);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        writeCatalogOfFiles(kSaved);
        auto database = openCatalog();
        ASSERT_EQ(database->allFiles().size(), kSaved);
        auto folder = database->allFolders().first();

        QList<KTError> failures;
        const auto token = KTNotificationCenter::defaultCenter().addObserver(
            kKTDatabaseDidFailWriteNotification, database.get(), [&](const KTNotification &n) {
                failures.append(n.value(kKTDatabaseErrorKey).value<KTError>());
            });
        OtherReader other(catalogPath());
        if (c.cleanAtQuit) {
            database->cleanDatabase();
            // Read again, the list leaves out what the clear will remove.
            EXPECT_TRUE(database->allFiles().isEmpty());
            EXPECT_EQ(database->allFolders().size(), 1);
        } else {
            database->removeAllFiles();
            waitForWrites(*database);
        }
        // One for each clear.
        const qsizetype refused = failures.size();
        ASSERT_EQ(refused, c.cleanAtQuit ? 2 : 1);
        for (const KTError &failure : failures)
            EXPECT_TRUE(KTSQLDatabaseLibrary::isBusyError(failure));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), kSaved);

        if (c.freedBeforeQuit) {
            other.release();
            KTImageList added;
            for (int i = 0; i < kAdded; ++i)
                added.append(makeFile(*database, QStringLiteral("added-%1.jpg").arg(i), folder));
            database->addFiles(added);
        }
        database->close();
        KTNotificationCenter::defaultCenter().removeObserver(token);
        other.release();
        if (c.freedBeforeQuit) {
            EXPECT_EQ(failures.size(), refused);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), kAdded);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), kAdded);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile WHERE fileName LIKE "
                                           "'added-%'")),
                      kAdded);
        } else {
            // The close tried again, and said that it could not.
            ASSERT_EQ(failures.size(), refused + 1);
            EXPECT_TRUE(KTSQLDatabaseLibrary::isBusyError(failures.last()));
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), kSaved);
        }
    }
    KTSQLiteDatabase::setBusyTimeoutForTesting(0);
}

// An update of records whose rows are not in the file counts no rows.
TEST_F(KTDatabaseTest, AnUpdateCountsTheRowsItChanged) {
    auto database = openCatalog();
    EXPECT_TRUE(database->allFiles().isEmpty());
    const KTImageList stored = {makeFile(*database, "a.jpg"), makeFile(*database, "b.jpg")};
    database->addFiles(stored);
    LogCapture log("kt.items");
    database->updateFiles(stored + KTImageList{makeFile(*database, "never-added.jpg")});
    database->close();
    EXPECT_TRUE(log.infos().join('\n').contains("Updated 2 files in"))
        << log.infos().join('\n').toStdString();
}

// A damaged page that only a write meets (the metadata's index, which reading the catalog never
// touches): the records in memory, which hold every change, are written into a new catalog, the
// damaged file is moved aside, and the adds queued behind the failed write still go in.
TEST_F(KTDatabaseTest, DamageThatOnlyAWriteMeetsIsMendedFromMemory) {
    constexpr int kFiles = 300;
    writeCatalogOfFiles(kFiles);
    damageTheIndexOfMetadata();

    auto database = openCatalog();
    const KTImageList files = database->allFiles();
    ASSERT_EQ(files.size(), kFiles);
    EXPECT_TRUE(database->movedAsidePathWhenRead().isEmpty());
    EXPECT_TRUE(brokenCatalogs().isEmpty());
    CatalogEvents events(*database);
    const QList<KTError> &failures = events.failures;
    const QStringList &replaced = events.replaced;
    for (const auto &file : files) file->setLocked(true);
    database->updateFiles(files);
    auto folder = database->allFolders().first();
    database->addFiles({makeFile(*database, QStringLiteral("new.jpg"), folder)});
    database->close();
    EXPECT_TRUE(failures.isEmpty());
    ASSERT_EQ(brokenCatalogs().size(), 1);
    // Told, so that the user learns where the damaged file went.
    EXPECT_EQ(replaced,
              QStringList{m_dir.filePath(QStringLiteral("Database/")) + brokenCatalogs()[0]});
    EXPECT_TRUE(successors().isEmpty());

    auto reopened = openCatalog();
    const KTImageList saved = reopened->allFiles();
    EXPECT_EQ(saved.size(), kFiles + 1);
    for (const auto &file : saved)
        EXPECT_EQ(file->isLocked(), file->fileName() != QStringLiteral("new.jpg"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), kFiles + 1);
}

// Rows on a page that SQLite finds damaged are lost, and only those: reading goes on past the
// damaged range of rowids, and the new catalog holds every row read.
TEST_F(KTDatabaseTest, RowsPastADamagedPageAreKept) {
    struct Case {
        const char *name;
        const char *table;
        QList<int> zeroed;  // of the table's leaf pages in order; -1 the last
    };
    const Case cases[] = {
        {"a page of files", "DHFile", {4}},
        {"the first page of files", "DHFile", {0}},
        {"the last page of files", "DHFile", {-1}},
        {"two pages of files", "DHFile", {2, 6}},
        {"two pages of files side by side", "DHFile", {4, 5}},
        {"a page of metadata", "DHFileInfo", {4}},
    };
    constexpr int kFiles = 1000;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
        writeCatalogOfFiles(kFiles);
        const QList<catalogpages::Page> pages =
            catalogpages::leafPages(catalogPath(), QLatin1String(c.table));
        ASSERT_GT(pages.size(), 6);
        qint64 lost = 0;
        for (const int index : c.zeroed) {
            const catalogpages::Page &page = pages[index < 0 ? pages.size() + index : index];
            lost += page.rows;
            ASSERT_TRUE(catalogpages::zeroPage(catalogPath(), page.number));
        }

        qint64 kept = 0;
        {
            auto database = openCatalog();
            const KTImageList files = database->allFiles();
            EXPECT_FALSE(database->movedAsidePathWhenRead().isEmpty());
            qint64 withMetadata = 0;
            for (const auto &file : files) withMetadata += file->fileInfo()->width() == 640;
            if (QLatin1String(c.table) == QLatin1String("DHFile")) {
                EXPECT_EQ(files.size(), kFiles - lost);
                EXPECT_EQ(withMetadata, kFiles - lost);
            } else {
                EXPECT_EQ(files.size(), kFiles);
                EXPECT_EQ(withMetadata, kFiles - lost);
            }
            kept = files.size();
        }
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), kept);
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), kept);
        EXPECT_EQ(integrity(), QStringLiteral("ok"));
    }
}

// A replacement of a damaged catalog that a crash cuts short at any step leaves either the
// damaged catalog, replaced again at the next start, or its whole successor: never a start with
// no catalog, the list left in a moved-aside file that nothing names.

const char kChildReplaceStepVariable[] = "DH_CATALOG_CHILD_REPLACE_STEP";
const char kChildDamageMetByVariable[] = "DH_CATALOG_CHILD_DAMAGE_MET_BY";

// Run in a child process by the test below: opens the damaged catalog named in the environment
// as a start does, meets the damage by reading it or by a save at quit, and waits to be killed at
// the step of the replacement named there.
TEST_F(KTDatabaseTest, ChildReplacesUntilKilled) {
    const QString path = qEnvironmentVariable(kChildCatalogVariable);
    if (path.isEmpty()) GTEST_SKIP() << "only run by the KilledMidReplacement test";
    const int step = qEnvironmentVariableIntValue(kChildReplaceStepVariable);
    child::s_step = qgetenv(kChildStepVariable);
    if (!child::s_step.isEmpty()) child::install();
    ASSERT_FALSE(HasFatalFailure());
    KTDatabase::setReplaceStepHookForTesting([step](KTDatabase::ReplaceStep reached) {
        if (int(reached) == step) child::waitToBeKilled();
    });
    const QUrl url = QUrl::fromLocalFile(path);
    KTDatabase::updateDatabaseAtURL(url);
    KTDatabase database(url);
    ASSERT_TRUE(database.openReadOnly(false));
    const KTImageList files = database.allFiles();
    if (qEnvironmentVariable(kChildDamageMetByVariable) == QLatin1String("write")) {
        for (const auto &file : files) file->setLocked(true);
        database.updateFiles(files);
        database.close();
    }
    ADD_FAILURE() << "the child was not killed";
}

TEST_F(KTDatabaseTest, KilledMidReplacementLeavesTheDamagedCatalogOrItsWholeSuccessor) {
    using Step = KTDatabase::ReplaceStep;
    constexpr int kFiles = 1000;
    for (const bool metByWrite : {false, true}) {
        // Killed at each step, or (none) while the rows go into the successor.
        for (const std::optional<Step> step :
             {std::optional(Step::SuccessorWritten), std::optional(Step::MovedAside),
              std::optional(Step::Replaced), std::optional<Step>()}) {
            SCOPED_TRACE(testing::Message()
                         << (metByWrite ? "a write" : "the read") << " meets the damage; killed at "
                         << (step ? "step " + std::to_string(int(*step)) : "a write of rows"));
            QDir(m_dir.filePath(QStringLiteral("Database"))).removeRecursively();
            writeCatalogOfFiles(kFiles);
            qint64 lost = 0;
            if (metByWrite)
                damageTheIndexOfMetadata();
            else
                lost = catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile"));
            ASSERT_FALSE(HasFatalFailure());
            ASSERT_GE(lost, 0);
            const QByteArray damaged = testutils::readAll(catalogPath());
            killChild("ChildReplacesUntilKilled",
                      {{kChildCatalogVariable, catalogPath()},
                       {kChildReplaceStepVariable, QString::number(step ? int(*step) : -1)},
                       {kChildStepVariable, step ? "" : "successor-half"},
                       {kChildDamageMetByVariable, metByWrite ? "write" : "read"}});
            ASSERT_FALSE(HasFatalFailure());
            // Cut short while being written, a successor keeps its journal beside it.
            if (!step) {
                EXPECT_EQ(successors().size(), 2) << successors().join(' ').toStdString();
            }

            const bool replaced = step == Step::Replaced;
            if (replaced) {
                EXPECT_EQ(integrity(), QStringLiteral("ok"));
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), kFiles - lost);
                EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), kFiles - lost);
            } else {
                EXPECT_TRUE(testutils::readAll(catalogPath()) == damaged);
            }
            // The next start finds the list again, and a damaged catalog is replaced again; what
            // the killed replacement left beside it is gone once nothing can still be writing it.
            ageSuccessors(2 * 60);
            auto database = openCatalog();
            EXPECT_EQ(database->allFiles().size(), kFiles - lost);
            EXPECT_EQ(database->movedAsidePathWhenRead().isEmpty(), replaced || metByWrite);
            EXPECT_TRUE(successors().isEmpty()) << successors().join(' ').toStdString();
        }
    }
}

// A damaged catalog that no successor can replace (the disk is full) stays where it is, with the
// photos read kept in memory; the first write once the disk has room replaces it with them all.
TEST_F(KTDatabaseTest, ADamagedCatalogStaysUntilASuccessorCanBeMade) {
    constexpr int kFiles = 1000;
    writeCatalogOfFiles(kFiles);
    const qint64 lost = catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile"));
    ASSERT_GT(lost, 0);
    const QByteArray damaged = testutils::readAll(catalogPath());
    faultyvfs::ScopedFullDisk disk(-1);
    auto database = openCatalog();
    disk.setBytesAllowed(disk.bytesWritten());
    EXPECT_EQ(database->allFiles().size(), kFiles - lost);
    EXPECT_TRUE(database->movedAsidePathWhenRead().isEmpty());
    EXPECT_TRUE(KTSQLDatabaseLibrary::isDiskFullError(database->replaceFailureWhenRead()))
        << qPrintable(database->replaceFailureWhenRead().localizedDescription());
    EXPECT_TRUE(brokenCatalogs().isEmpty());
    EXPECT_TRUE(successors().isEmpty());
    EXPECT_TRUE(testutils::readAll(catalogPath()) == damaged);

    CatalogEvents events(*database);
    const QList<KTError> &failures = events.failures;
    const QStringList &replaced = events.replaced;
    auto folder = database->allFolders().first();
    database->addFiles({makeFile(*database, QStringLiteral("while-full.jpg"), folder)});
    waitForWrites(*database);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(KTSQLDatabaseLibrary::isDiskFullError(failures[0]));
    EXPECT_TRUE(testutils::readAll(catalogPath()) == damaged);

    disk.setBytesAllowed(-1);
    database->addFiles({makeFile(*database, QStringLiteral("with-room.jpg"), folder)});
    database->close();
    EXPECT_EQ(failures.size(), 1);
    ASSERT_EQ(brokenCatalogs().size(), 1);
    EXPECT_EQ(replaced,
              QStringList{m_dir.filePath(QStringLiteral("Database/")) + brokenCatalogs()[0]});
    EXPECT_TRUE(testutils::readAll(replaced.value(0)) == damaged);
    EXPECT_EQ(integrity(), QStringLiteral("ok"));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFile")), kFiles - lost + 2);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM DHFileInfo")), kFiles - lost + 2);
}

// A start removes the successors (and their sidecars) that replacements cut short left beside
// the catalog, but never one that a connection of another copy of the program is writing now, nor
// one written a moment ago, nor a file of another name.
TEST_F(KTDatabaseTest, AStartRemovesTheSuccessorsThatNothingWritesAnyMore) {
    KTDatabase::updateDatabaseAtURL(catalogURL());
    const QString folder = m_dir.filePath(QStringLiteral("Database/"));
    const auto copyOfCatalog = [&](const QString &name) {
        ASSERT_TRUE(QFile::copy(catalogPath(), folder + name));
    };
    const auto writeFile = [&](const QString &name) {
        QFile file(folder + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(4096, 'j'));
    };
    copyOfCatalog(QStringLiteral("Library.dhlib.new-Left01"));
    writeFile(QStringLiteral("Library.dhlib.new-Left01-journal"));
    writeFile(QStringLiteral("Library.dhlib.new-Left02-journal"));
    copyOfCatalog(QStringLiteral("Library.dhlib.new-InUse1"));
    writeFile(QStringLiteral("Library.dhlib.new-InUse1-journal"));
    writeFile(QStringLiteral("Library.dhlib.new-short"));
    ageSuccessors(2 * 60);

    // Another copy of the program, in the middle of writing rows into its successor.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        sqlite3 *database = nullptr;
        const QByteArray path =
            QFile::encodeName(folder + QStringLiteral("Library.dhlib.new-InUse1"));
        const bool writing =
            sqlite3_open(path.constData(), &database) == SQLITE_OK &&
            sqlite3_exec(database, "BEGIN; INSERT INTO DHFolder (folderName) VALUES ('x')", nullptr,
                         nullptr, nullptr) == SQLITE_OK;
        (void)::write(ready[1], writing ? "w" : "f", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    ASSERT_EQ(::read(ready[0], &answer, 1), 1);
    ::close(ready[0]);
    const auto endWriter = [writer] {
        ::kill(writer, SIGKILL);
        ::waitpid(writer, nullptr, 0);
    };
    if (answer != 'w') {
        endWriter();
        FAIL() << "the other copy could not write its successor";
    }
    ageSuccessors(2 * 60);
    copyOfCatalog(QStringLiteral("Library.dhlib.new-Fresh1"));

    KTDatabase::updateDatabaseAtURL(catalogURL());
    EXPECT_EQ(successors(),
              (QStringList{"Library.dhlib.new-Fresh1", "Library.dhlib.new-InUse1",
                           "Library.dhlib.new-InUse1-journal", "Library.dhlib.new-short"}));
    endWriter();
    KTDatabase::updateDatabaseAtURL(catalogURL());
    EXPECT_EQ(successors(), (QStringList{"Library.dhlib.new-Fresh1", "Library.dhlib.new-short"}));
}

// A sidecar of the damaged catalog that can't be moved aside with it (a folder stands in the way)
// stops the replacement: left beside the successor, a hot journal would be played back into it.
// The catalog stays as it was, with its sidecar, and nothing is left beside it.
TEST_F(KTDatabaseTest, ASidecarThatCannotBeMovedStopsTheReplacement) {
    constexpr int kFiles = 1000;
    writeCatalogOfFiles(kFiles);
    const qint64 lost = catalogpages::zeroMiddleLeaf(catalogPath(), QStringLiteral("DHFile"));
    ASSERT_GT(lost, 0);
    const QByteArray damaged = testutils::readAll(catalogPath());
    // Zeros: no journal that SQLite would play back or remove when it opens the catalog again.
    const QByteArray journal(512, '\0');
    KTDatabase::setReplaceStepHookForTesting([&](KTDatabase::ReplaceStep step) {
        if (step != KTDatabase::ReplaceStep::SuccessorWritten) return;
        QFile sidecar(catalogPath() + QStringLiteral("-journal"));
        if (sidecar.open(QIODevice::WriteOnly)) sidecar.write(journal);
        // The moved-aside names that this second and the next would give.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QDateTime &time : {now, now.addSecs(1)})
            QDir().mkpath(catalogPath() + QStringLiteral(".broken-") +
                          time.toString(QStringLiteral("yyyyMMdd-HHmmss")) +
                          QStringLiteral("-journal/in-the-way"));
    });
    {
        auto database = openCatalog();
        EXPECT_EQ(database->allFiles().size(), kFiles - lost);
        EXPECT_TRUE(database->movedAsidePathWhenRead().isEmpty());
        const KTError failure = database->replaceFailureWhenRead();
        EXPECT_EQ(failure.userInfo().value(kKTFilePathErrorKey).toString(),
                  catalogPath() + QStringLiteral("-journal"));
        EXPECT_EQ(failure.code(), EISDIR) << qPrintable(failure.localizedDescription());
    }
    KTDatabase::setReplaceStepHookForTesting(nullptr);
    EXPECT_TRUE(testutils::readAll(catalogPath()) == damaged);
    EXPECT_TRUE(testutils::readAll(catalogPath() + QStringLiteral("-journal")) == journal);
    EXPECT_TRUE(brokenCatalogs().isEmpty()) << brokenCatalogs().join(' ').toStdString();
    EXPECT_TRUE(successors().isEmpty()) << successors().join(' ').toStdString();
}

TEST_F(KTDatabaseTest, EveryKindOfBatchNamesItselfWhenItFails) {
    ScopedFakeLibraryModel model;
    KTDatabase::updateDatabaseAtURL(catalogURL());
    // Read-only: the queue runs every batch, and every batch fails.
    auto database = std::make_unique<KTDatabase>(catalogURL());
    ASSERT_TRUE(database->openReadOnly(true));
    const KTImageList files = {makeFile(*database, "a.jpg"), makeFile(*database, "b.jpg")};
    const KTFolderList folders = {makeFolder(*database, m_dir.filePath("R"))};
    const KTLibraryList libraries = {database->createLibrary()};
    LogCapture log("kt.items");
    database->addFiles(files);
    database->addFolders(folders);
    database->addLibraries(libraries, false);
    database->updateFiles(files);
    database->updateFolders(folders);
    database->updateLibraries(libraries, false);
    database->removeFiles(files);
    database->removeFolders(folders);
    database->removeLibraries(libraries);
    database->removeAllFiles();
    database->removeAllFolders();
    database->removeAllLibraries();
    database->close();
    database->updateFolders(folders);

    QStringList failures;
    for (const QString &warning : log.warnings()) failures.append(warning.section(':', 0, 0));
    EXPECT_EQ(failures, (QStringList{
                            "Couldn't add 2 files",
                            "Couldn't add 1 folders",
                            "Couldn't add 1 libraries",
                            "Couldn't update 2 files",
                            "Couldn't update 1 folders",
                            "Couldn't update 1 libraries",
                            "Couldn't remove 2 files",
                            "Couldn't remove 1 folders",
                            "Couldn't remove 1 libraries",
                            "Couldn't remove all files",
                            "Couldn't remove all folders",
                            "Couldn't remove all libraries",
                            "The catalog is not open; a write is dropped",
                        }));
    EXPECT_TRUE(log.warnings().last().endsWith("Couldn't update 1 folders: closed"));
}

}  // namespace
