/*
 * Exercises the path manager against real folders under the test's HOME: the fixed application
 * paths, the lookup of the database template, and the temporary locations used to replace a file
 * by renaming. A manager makes a private folder on the same file system as the file it is asked
 * about, reuses it for later files there and removes it when destroyed. Several tests therefore
 * keep the manager in an inner block and look at the disk after it closes. FakeVolumes makes one
 * disk look like several, and the last tests plant folders in the shared cache folder to see which
 * ones a new manager clears away.
 */
#include "foundation/ktpathmanager.h"

#include <latch>
#include <map>
#include <thread>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/kterror.h"
#include "support/testutils.h"

namespace {

QString homeChild(const QString &name) { return QDir::homePath() + QLatin1Char('/') + name; }

// A work folder inside the test's HOME, on the same disk as the cache folder.
std::unique_ptr<QTemporaryDir> makePathWorkFolder() {
    auto folder = std::make_unique<QTemporaryDir>(homeChild(QStringLiteral("work-XXXXXX")));
    EXPECT_TRUE(folder->isValid());
    return folder;
}

// The permissions must equal owner read, write and execute, with nothing for group or others. Qt
// reports the rights of the current user separately from the owner's, so for a folder of one's own
// both sets are present and both must be listed.
bool isPrivateDirectory(const QString &path) {
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink() &&
           info.permissions() == (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                  QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

QString parentOf(const QUrl &url) { return QFileInfo(url.toLocalFile()).path(); }

// Several file systems played on one disk: each entry of `volumes` is a mount root and its
// device number; a path belongs to the deepest root it lies in, else to `otherDevice`.
struct FakeVolumes {
    std::map<QString, quint64> volumes;
    // Differs from the numbers the tests give their volumes, so a path outside them is not taken
    // for one of them.
    quint64 otherDevice = 99;
    // Matched as whole paths, with no effect on folders below: listing volumeC still leaves
    // volumeC/Photos/2014 writable.
    QStringList unwritable;

    // The longest matching root wins, whatever the order of the map. A file in
    // HOME/work/volumeB/Photos lies under both HOME and volumeB and belongs to volumeB. The added
    // slash keeps a sibling such as "volumeB2" from matching. An empty result means that no listed
    // root holds the path.
    QString rootOf(const QString &path) const {
        QString best;
        for (const auto &[root, device] : volumes) {
            if ((path == root || path.startsWith(root + QLatin1Char('/'))) &&
                root.size() > best.size())
                best = root;
        }
        return best;
    }

    // The functions hold a pointer to this object, so it must outlive each manager they are given
    // to; the tests declare it before the manager.
    KTPathManager::FileSystem fileSystem() const {
        KTPathManager::FileSystem fileSystem;
        fileSystem.deviceNumber = [this](const QString &path) -> std::optional<quint64> {
            // A missing path has no device number, even if it would lie below a listed root.
            if (!QFileInfo::exists(path)) return std::nullopt;
            const QString root = rootOf(path);
            return root.isEmpty() ? otherDevice : volumes.at(root);
        };
        fileSystem.mountRoot = [this](const QString &path) {
            const QString root = rootOf(path);
            return root.isEmpty() ? QStringLiteral("/") : root;
        };
        fileSystem.isWritableDirectory = [this](const QString &path) {
            return !unwritable.contains(path);
        };
        return fileSystem;
    }
};

}  // namespace

TEST(KTPathManager, FoldersLieInTheUsersDataAndCacheFolders) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString caches = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // These two checks must stop the test on failure: whole folders are deleted below, and that
    // may happen only inside the test's HOME.
    ASSERT_TRUE(data.startsWith(QDir::homePath() + QLatin1Char('/')));
    ASSERT_TRUE(caches.startsWith(QDir::homePath() + QLatin1Char('/')));

    // Comparing addresses shows that both calls return the same object.
    EXPECT_EQ(&KTPathManager::defaultManager(), &KTPathManager::defaultManager());
    EXPECT_EQ(KTPathManager::defaultManager().databaseURL().toLocalFile(),
              data + QStringLiteral("/Dupehound/Database/Library.dhlib"));

    // The folders are only named; their users make them.
    QDir(data + QStringLiteral("/Dupehound")).removeRecursively();
    QDir(caches + QStringLiteral("/Dupehound")).removeRecursively();
    // Built after the folders were deleted, so if the constructor or one of the URL calls made a
    // folder, the existence check in the loop would find it.
    const KTPathManager manager;
    const struct {
        QUrl url;
        QString path;
    } cases[] = {
        {manager.applicationSupportURL(), data + QStringLiteral("/Dupehound")},
        {manager.databaseDirectoryURL(), data + QStringLiteral("/Dupehound/Database")},
        {manager.databaseURL(), data + QStringLiteral("/Dupehound/Database/Library.dhlib")},
        {manager.cachesURL(), caches + QStringLiteral("/Dupehound")},
        // Not the live thumbnail cache, which is ".thumbnails" beside it.
        {manager.thumbnailsURL(), caches + QStringLiteral("/Dupehound/Thumbnails")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_TRUE(c.url.isLocalFile());
        EXPECT_EQ(c.url.toLocalFile(), c.path);
        EXPECT_FALSE(QFileInfo::exists(c.path));
    }
}

TEST(KTPathManager, TemplateIsFoundAmongTheResourcesOnly) {
    // The compiled-in template.
    const QUrl compiledIn = KTPathManager().databaseTemplateURL();
    EXPECT_EQ(compiledIn, QUrl(QStringLiteral("qrc:/dupehound/catalog/Library.dhlib")));
    // QFile opens resources under a ":" path and not a "qrc:" URL, so the URL's path is put behind
    // a colon, giving ":/dupehound/catalog/Library.dhlib".
    QFile compiledInFile(QStringLiteral(":") + compiledIn.path());
    ASSERT_TRUE(compiledInFile.open(QIODevice::ReadOnly));
    // An SQLite database starts with this text and a zero byte, 16 bytes in all; the 15 visible
    // ones are compared.
    EXPECT_TRUE(compiledInFile.read(16).startsWith("SQLite format 3"));

    auto resources = makePathWorkFolder();
    // With a resource folder given, the compiled-in template is no fallback: an empty folder
    // yields an empty URL.
    EXPECT_TRUE(KTPathManager(resources->path()).databaseTemplateURL().isEmpty());

    // A folder of the template's name is no template.
    ASSERT_TRUE(QDir(resources->path()).mkdir(QStringLiteral("Library.dhlib")));
    EXPECT_TRUE(KTPathManager(resources->path()).databaseTemplateURL().isEmpty());
    // The folder has to go first, because a file of the same name is written next.
    ASSERT_TRUE(QDir(resources->path()).rmdir(QStringLiteral("Library.dhlib")));

    const QString templatePath = resources->filePath(QStringLiteral("Library.dhlib"));
    ASSERT_TRUE(testutils::writeFile(templatePath, "SQLite format 3"));
    EXPECT_EQ(KTPathManager(resources->path()).databaseTemplateURL(),
              QUrl::fromLocalFile(templatePath));
}

TEST(KTPathManager, TemporaryLocationKeepsTheNameAndRenamesIntoPlace) {
    auto work = makePathWorkFolder();
    const QString destination = work->filePath(QStringLiteral("Photos/IMG_1.JPG"));
    ASSERT_TRUE(testutils::writeFile(destination, "old"));
    ASSERT_TRUE(testutils::writeFile(work->filePath(QStringLiteral("Other/IMG_2.JPG")), "x"));

    // Declared outside the block so that the folder can be looked for once the manager is gone.
    QString directory;
    {
        KTPathManager manager;
        KTError error;
        const QUrl location =
            manager.temporaryFileURLAppropriateForURL(QUrl::fromLocalFile(destination), &error);
        ASSERT_FALSE(location.isEmpty()) << error.localizedDescription().toStdString();
        EXPECT_EQ(location.fileName(), QStringLiteral("IMG_1.JPG"));
        // The location is only a name: the caller creates the file there and then renames it over
        // the destination.
        EXPECT_FALSE(QFileInfo::exists(location.toLocalFile()));
        directory = parentOf(location);
        EXPECT_TRUE(isPrivateDirectory(directory));
        // The work folder and the cache folder share the disk of HOME: the cache folder wins.
        EXPECT_EQ(QFileInfo(directory).path(), manager.cachesURL().toLocalFile());

        // Another file on the same file system uses the same folder.
        const QUrl other = manager.temporaryFileURLAppropriateForURL(
            QUrl::fromLocalFile(work->filePath(QStringLiteral("Other/IMG_2.JPG"))));
        EXPECT_EQ(parentOf(other), directory);

        ASSERT_TRUE(testutils::writeFile(location.toLocalFile(), "new"));
        // rename() replaces the old file in one step but fails across file systems, so a result of
        // 0 also shows that the folder is on the destination's disk. The encoded names are
        // temporaries that live until the end of this expression, which is long enough for the
        // call.
        ASSERT_EQ(::rename(QFile::encodeName(location.toLocalFile()).constData(),
                           QFile::encodeName(destination).constData()),
                  0);
        QFile renamed(destination);
        ASSERT_TRUE(renamed.open(QIODevice::ReadOnly));
        EXPECT_EQ(renamed.readAll(), "new");

        // Something left behind goes with the folder.
        ASSERT_TRUE(testutils::writeFile(directory + QStringLiteral("/left.tmp"), "x"));
    }
    EXPECT_FALSE(QFileInfo::exists(directory));
}

TEST(KTPathManager, EachFileSystemGetsAFolderOnItself) {
    auto work = makePathWorkFolder();
    const QString volumeB = work->filePath(QStringLiteral("volumeB"));
    const QString volumeC = work->filePath(QStringLiteral("volumeC"));
    const QString volumeD = work->filePath(QStringLiteral("volumeD"));
    // The order matters: the checks below refer to these files by index.
    const QString files[] = {
        work->filePath(QStringLiteral("home/a.jpg")),    // the disk of the cache folder
        volumeB + QStringLiteral("/Photos/b.jpg"),       // root takes new entries
        volumeC + QStringLiteral("/Photos/2014/c.jpg"),  // root refuses them
        volumeD + QStringLiteral("/Photos/d.jpg"),       // nothing takes them
        volumeB + QStringLiteral("/Elsewhere/Deeper/b.jpg"),
    };
    for (const QString &file : files) ASSERT_TRUE(testutils::writeFile(file, "x"));

    FakeVolumes fake;
    fake.volumes = {{QDir::homePath(), 1}, {volumeB, 2}, {volumeC, 3}, {volumeD, 4}};
    // On volumeD both the root and the file's own folder refuse new entries, which leaves no place
    // there. On volumeC the root alone does.
    fake.unwritable = {volumeC, volumeD, volumeD + QStringLiteral("/Photos")};

    QStringList directories;
    {
        KTPathManager manager;
        manager.setFileSystemForTesting(fake.fileSystem());
        for (const QString &file : files) {
            SCOPED_TRACE(file.toStdString());
            KTError error;
            const QUrl location =
                manager.temporaryFileURLAppropriateForURL(QUrl::fromLocalFile(file), &error);
            ASSERT_FALSE(location.isEmpty()) << error.localizedDescription().toStdString();
            EXPECT_EQ(location.fileName(), QFileInfo(file).fileName());
            EXPECT_TRUE(isPrivateDirectory(parentOf(location)));
            directories << parentOf(location);
        }
        EXPECT_EQ(QFileInfo(directories[0]).path(), manager.cachesURL().toLocalFile());
        // The root of the volume is preferred to the folder the file lies in.
        EXPECT_EQ(QFileInfo(directories[1]).path(), volumeB);
        // With the root refusing, the private folder goes right beside the file.
        EXPECT_EQ(QFileInfo(directories[2]).path(), volumeC + QStringLiteral("/Photos/2014"));
        // No folder on that file system: a private one in the system's temporary folder.
        EXPECT_EQ(QFileInfo(directories[3]).path(), QDir::tempPath());
        // The last file lies deeper in volumeB but has the same device number, 2, so it gets the
        // folder made for the second. Both files are called b.jpg, so they also get the same
        // location: a caller must be done with one before it writes the other.
        EXPECT_EQ(directories[4], directories[1]);
    }
    // The destructor must clear every file system it used, not just the cache folder.
    for (const QString &directory : directories) EXPECT_FALSE(QFileInfo::exists(directory));
}

TEST(KTPathManager, UnreadableParentGetsAPrivateFolderNotASharedName) {
    auto work = makePathWorkFolder();
    // The folder "gone" is not created, so the path's file system cannot be determined and the
    // system's temporary folder is used.
    const QUrl missing = QUrl::fromLocalFile(work->filePath(QStringLiteral("gone/IMG_1.JPG")));

    KTPathManager first;
    KTPathManager second;
    const QUrl firstLocation = first.temporaryFileURLAppropriateForURL(missing);
    const QUrl secondLocation = second.temporaryFileURLAppropriateForURL(missing);
    ASSERT_FALSE(firstLocation.isEmpty());
    ASSERT_FALSE(secondLocation.isEmpty());
    EXPECT_EQ(firstLocation.fileName(), QStringLiteral("IMG_1.JPG"));
    EXPECT_EQ(QFileInfo(parentOf(firstLocation)).path(), QDir::tempPath());
    EXPECT_TRUE(isPrivateDirectory(parentOf(firstLocation)));
    // Each process (here: each manager) has a folder of its own.
    EXPECT_NE(parentOf(firstLocation), parentOf(secondLocation));
    // Asking again gives the same folder and the same name; nothing is added to make the name
    // unique.
    EXPECT_EQ(first.temporaryFileURLAppropriateForURL(missing), firstLocation);
}

TEST(KTPathManager, RefusesURLsWithoutAFileName) {
    KTPathManager manager;
    // In turn: no URL at all, a URL that is not a local file, a path without a last component, and
    // a path that is not absolute.
    const QUrl cases[] = {
        QUrl(),
        QUrl(QStringLiteral("https://example.com/IMG_1.JPG")),
        QUrl::fromLocalFile(QStringLiteral("/")),
        QUrl::fromLocalFile(QStringLiteral("relative/IMG_1.JPG")),
    };
    for (const QUrl &url : cases) {
        SCOPED_TRACE(url.toString().toStdString());
        // A fresh error for each case, so one left from an earlier case cannot satisfy the check.
        KTError error;
        EXPECT_TRUE(manager.temporaryFileURLAppropriateForURL(url, &error).isEmpty());
        EXPECT_FALSE(error.isNull());
    }
    // A trailing slash still names the item.
    EXPECT_EQ(manager
                  .temporaryFileURLAppropriateForURL(
                      QUrl::fromLocalFile(homeChild(QStringLiteral("Album/"))))
                  .fileName(),
              QStringLiteral("Album"));
}

TEST(KTPathManager, RacingThreadsShareOneFolderPerFileSystem) {
    auto work = makePathWorkFolder();
    const QString file = work->filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(testutils::writeFile(file, "x"));

    // Both threads pass the look-up before either stores its folder.
    std::latch bothLooking(2);
    FakeVolumes fake;
    fake.volumes = {{QDir::homePath(), 1}};
    KTPathManager::FileSystem fileSystem = fake.fileSystem();
    // Holds each thread until the other has arrived, so both have found no stored folder when they
    // go on. The latch counts two, so each thread must ask exactly once: a lone caller would wait
    // for ever, and a third arrival would break the latch's contract.
    fileSystem.isWritableDirectory = [&bothLooking](const QString &) {
        bothLooking.arrive_and_wait();
        return true;
    };
    // Declared after the latch and the fake volumes, so it is destroyed before what its functions
    // refer to.
    KTPathManager manager;
    manager.setFileSystemForTesting(fileSystem);

    QUrl locations[2];
    std::thread threads[2];
    for (int index = 0; index < 2; ++index) {
        // The index is copied, and each thread writes its own element, so the array needs no lock.
        threads[index] = std::thread([&, index] {
            locations[index] = manager.temporaryFileURLAppropriateForURL(QUrl::fromLocalFile(file));
        });
    }
    for (std::thread &thread : threads) thread.join();

    ASSERT_FALSE(locations[0].isEmpty());
    EXPECT_EQ(locations[0], locations[1]);
    // Equal locations are not enough: the thread that loses the race must also leave no second
    // folder behind. The listing covers the whole cache folder, so a folder with this prefix left
    // there by another test would show up as well.
    const QStringList made = QDir(manager.cachesURL().toLocalFile())
                                 .entryList({QStringLiteral(".dupehound-*")},
                                            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    EXPECT_EQ(made, QStringList{QFileInfo(parentOf(locations[0])).fileName()});
}

// Leaves at `folder` what a run that was killed leaves: a folder with the mark its manager put in
// `madeFolder`, a fresh folder of a manager (which holds nothing else yet).
bool copyMark(const QString &madeFolder, const QString &folder) {
    if (!QDir().mkpath(folder)) return false;
    const QFileInfoList made = QDir(madeFolder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo &entry : made) {
        if (!QFile::copy(entry.filePath(), folder + QLatin1Char('/') + entry.fileName()))
            return false;
    }
    // An empty source counts as failure. Otherwise a manager that leaves no mark would go
    // unnoticed during the set-up.
    return !made.isEmpty();
}

// #49: a run killed while it edited a copy of a photo library's database left the whole copy in
// its temporary folder for ever.
TEST(KTPathManager, FoldersOfEarlierRunsAreRemovedButNotThoseInUse) {
    auto work = makePathWorkFolder();
    const QString file = work->filePath(QStringLiteral("a.jpg"));
    ASSERT_TRUE(testutils::writeFile(file, "x"));

    // A live run's folder, made by a manager that is still there.
    KTPathManager live;
    const QString liveFolder =
        parentOf(live.temporaryFileURLAppropriateForURL(QUrl::fromLocalFile(file)));

    const QString caches = live.cachesURL().toLocalFile();
    const QString stale = caches + QStringLiteral("/.dupehound-Ab3xYz");
    // Seven characters follow the dash where generated names have six, and the folder holds no
    // mark.
    const QString foreignName = caches + QStringLiteral("/.dupehound-notours");
    // This must come before Work.lrcat is written to the live folder, because copyMark() copies
    // every file it finds. Both folders then have marks with the same text, so the text alone
    // cannot be what spares the live one.
    ASSERT_TRUE(copyMark(liveFolder, stale));
    ASSERT_TRUE(testutils::writeFile(liveFolder + QStringLiteral("/Work.lrcat"), "live copy"));
    ASSERT_TRUE(testutils::writeFile(stale + QStringLiteral("/Work.lrcat"), "stale copy"));
    ASSERT_TRUE(testutils::writeFile(foreignName + QStringLiteral("/keep"), "x"));

    // Stands for the next start of the program: the leftovers must be gone once it has handed out
    // its first location.
    KTPathManager next;
    const QString nextFolder =
        parentOf(next.temporaryFileURLAppropriateForURL(QUrl::fromLocalFile(file)));
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(liveFolder + QStringLiteral("/Work.lrcat")));
    EXPECT_TRUE(QFileInfo::exists(foreignName + QStringLiteral("/keep")));
    EXPECT_NE(nextFolder, liveFolder);
    EXPECT_TRUE(isPrivateDirectory(nextFolder));
}

// #56: the sweep removed any unlocked ".dupehound-XXXXXX" folder of this user, so a folder of the
// user's own that had such a name went with everything in it. Only a folder that carries the mark
// of the run that made it goes; within it, a link goes as a link.
TEST(KTPathManager, OnlyMarkedFoldersAreRemovedAsStale) {
    auto work = makePathWorkFolder();
    const QString file = work->filePath(QStringLiteral("a.jpg"));
    const QString outside = work->filePath(QStringLiteral("outside/keep.jpg"));
    ASSERT_TRUE(testutils::writeFile(file, "x"));
    ASSERT_TRUE(testutils::writeFile(outside, "the user's"));

    QString caches, markFile;
    {
        // This manager exists to reveal the cache folder and the name of the mark file. The mark
        // must be copied inside the block, as the folder it comes from disappears with the
        // manager.
        KTPathManager ended;
        const QString made =
            parentOf(ended.temporaryFileURLAppropriateForURL(QUrl::fromLocalFile(file)));
        caches = ended.cachesURL().toLocalFile();
        const QStringList marks = QDir(made).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(marks.size(), 1);
        // The fallback name keeps the test running without reading past an empty list; the check
        // above has then already failed.
        markFile = marks.value(0, QStringLiteral("mark"));
        EXPECT_TRUE(copyMark(made, caches + QStringLiteral("/.dupehound-Stale1")));
    }
    const QString stale = caches + QStringLiteral("/.dupehound-Stale1");
    ASSERT_TRUE(testutils::writeFile(stale + QStringLiteral("/Work.lrcat"), "stale copy"));
    // A file one level down shows that the removal goes into subfolders.
    ASSERT_TRUE(testutils::writeFile(stale + QStringLiteral("/deeper/Work.lrcat-journal"), "j"));
    // A removal that followed this link would delete keep.jpg, which lies outside the stale
    // folder.
    ASSERT_TRUE(QFile::link(QFileInfo(outside).path(), stale + QStringLiteral("/to-folder")));
    ASSERT_TRUE(QFile::link(outside, stale + QStringLiteral("/to-file")));

    // Both names have six characters after the dash, like generated ones, so the name alone would
    // not save these folders.
    const struct {
        const char *name;
        QString folder;
        QByteArray mark;  // Empty: none.
    } kept[] = {
        {"the user's own", caches + QStringLiteral("/.dupehound-Trip24"), {}},
        {"a mark of other text", caches + QStringLiteral("/.dupehound-Trip25"), "mine\n"},
    };
    for (const auto &k : kept) {
        ASSERT_TRUE(testutils::writeFile(k.folder + QStringLiteral("/IMG_1.JPG"), "photo"));
        if (!k.mark.isEmpty()) {
            // The file has the right name but the wrong text, so a check for its mere presence
            // would delete the user's photo.
            ASSERT_TRUE(testutils::writeFile(k.folder + QLatin1Char('/') + markFile, k.mark));
        }
    }

    KTPathManager next;
    ASSERT_FALSE(next.temporaryFileURLAppropriateForURL(QUrl::fromLocalFile(file)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_TRUE(QFileInfo::exists(outside));
    for (const auto &k : kept) {
        SCOPED_TRACE(k.name);
        EXPECT_TRUE(QFileInfo::exists(k.folder + QStringLiteral("/IMG_1.JPG")));
    }
}
