/*
 * Tests copying, moving, replacing, removing and taking back files on a real file system inside
 * temporary folders. ScopedFileSystemCalls swaps chosen system calls for the length of a scope, so
 * that full disks, missing features and races can be staged at an exact moment while the remaining
 * calls stay real. A copy first goes to a temporary file, unnamed or hidden, and gets its final
 * name at the end. Most checks therefore look at three things: the source, the destination, and
 * whether the destination folder holds anything extra.
 */
#include "fileops/ktfiletransfer.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "fileops/ktfileerror.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"

namespace {

// Everything in `folder`, hidden entries (temporary copies) included.
QStringList transferEntries(const QString &folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Gives a null KTError when there is no cause, since value() then returns a default-constructed
// one.
KTError underlying(const KTError &error) {
    return error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>();
}

// Whether an open makes the temporary copy: unnamed, or a hidden partial file.
bool isTemporary(const char *path, int flags) {
    // O_TMPFILE is made of several bits, one of them O_DIRECTORY, so all of them have to match. A
    // test for any common bit would also catch the plain opening of a folder.
    return (flags & O_TMPFILE) == O_TMPFILE || QString::fromLocal8Bit(path).contains("/.dhpart-");
}

// Refuses unnamed files, as a file system without them does.
void withoutUnnamedFiles(KTFileSystemCalls &calls) {
    calls.open = [](const char *path, int flags, mode_t mode) {
        if ((flags & O_TMPFILE) == O_TMPFILE) {
            errno = EOPNOTSUPP;
            return -1;
        }
        return ::open(path, flags, mode);
    };
}

// Finds out by trying, because support depends on the file system behind the temporary folder. The
// probe leaves nothing behind: a file without a name disappears when it is closed.
bool hasUnnamedFiles(const QString &folder) {
    const int fd = ::open(folder.toLocal8Bit().constData(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A source "a.jpg" of 600 kB in src/ and an empty dst/.
struct TransferFolders {
    // Declared first because the paths below are initialised from it, and members are initialised
    // in the order of declaration.
    QTemporaryDir root;
    QString source = root.filePath("src/a.jpg");
    QString destinationFolder = root.filePath("dst");
    QString destination = root.filePath("dst/a.jpg");
    // Large enough that a copy needs more than one write; the tests that strike at the second
    // write depend on that.
    QByteArray content = QByteArray(600 * 1024, 'p');

    TransferFolders() {
        EXPECT_TRUE(testutils::writeFile(source, content));
        EXPECT_TRUE(QDir().mkpath(destinationFolder));
    }
};

}  // namespace

TEST(KTFileTransfer, CopyKeepsContentModeAndTimes) {
    TransferFolders f;
    // With the common umask of 022 a newly created file would usually end up as 0644, so 0640 on
    // the copy shows that the mode was carried over.
    ASSERT_EQ(::chmod(f.source.toLocal8Bit(), 0640), 0);
    const QDateTime stamp = QDateTime::fromSecsSinceEpoch(1'500'000'000);
    ASSERT_TRUE(testutils::setModificationTime(f.source, stamp));

    KTError error;
    ASSERT_TRUE(ktfileops::copyFile(f.source, f.destination, &error)) << error;
    EXPECT_EQ(testutils::readAll(f.destination), f.content);
    EXPECT_EQ(QFileInfo(f.destination).lastModified(), stamp);
    struct stat status {};
    ASSERT_EQ(::stat(f.destination.toLocal8Bit(), &status), 0);
    // The mask drops the file type bits, which st_mode holds as well, and keeps the permission and
    // special bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    // Hidden entries are listed too, so a forgotten temporary copy would make this fail.
    EXPECT_EQ(transferEntries(f.destinationFolder), QStringList{"a.jpg"});
    EXPECT_TRUE(QFileInfo::exists(f.source));
}

TEST(KTFileTransfer, AnExistingDestinationIsFileExistsOverPOSIX17AndStaysWhole) {
    TransferFolders f;
    ASSERT_TRUE(testutils::writeFile(f.destination, "old"));
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        KTError error;
        EXPECT_FALSE(move ? ktfileops::moveFile(f.source, f.destination, &error)
                          : ktfileops::copyFile(f.source, f.destination, &error));
        EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
        EXPECT_EQ(error.code(), 516);
        EXPECT_EQ(underlying(error).domain(), kKTPOSIXErrorDomain);
        EXPECT_EQ(underlying(error).code(), EEXIST);
        EXPECT_TRUE(error.localizedDescription().contains("“a.jpg”"));
        EXPECT_TRUE(error.localizedDescription().contains("“dst”"));
        // Both rounds use the same folders, so the second one also depends on the first having
        // left the old file and the source alone.
        EXPECT_EQ(testutils::readAll(f.destination), "old");
        EXPECT_EQ(testutils::readAll(f.source), f.content);
    }
}

// The faults a disk can throw at a copy: each leaves the source whole, nothing under the final
// name, no temporary file, and an error that names the file and its cause.
TEST(KTFileTransfer, FaultsDuringACopyLoseNothingAndLeaveNoPartialFile) {
    struct Case {
        const char *name;
        // Receives the table of calls to alter, along with the two paths, so that a fault can be
        // aimed at one particular file.
        std::function<void(KTFileSystemCalls &, const QString &source, const QString &destination)>
            inject;
        int code;
        const char *cause;
    };
    const Case cases[] = {
        {"full disk in the middle",
         [](KTFileSystemCalls &calls, const QString &, const QString &) {
             // Shared through a pointer because std::function may copy the lambda; the copies then
             // go on counting together.
             auto writes = std::make_shared<int>(0);
             calls.write = [writes](int fd, const void *buffer, size_t size) -> ssize_t {
                 // The first write goes through, so the disk "fills up" when the temporary copy
                 // already holds data that has to be cleaned away.
                 if (++*writes == 2) {
                     errno = ENOSPC;
                     return -1;
                 }
                 return ::write(fd, buffer, size);
             };
         },
         kKTFileWriteOutOfSpaceError, "there isn’t enough space"},
        {"source vanished",
         [](KTFileSystemCalls &calls, const QString &source, const QString &) {
             calls.open = [source](const char *path, int flags, mode_t mode) {
                 // Removes the file immediately before its real open, so the kernel itself reports
                 // it as missing, after any earlier look at the source has passed.
                 if (QString::fromLocal8Bit(path) == source) ::unlink(path);
                 return ::open(path, flags, mode);
             };
         },
         kKTFileReadNoSuchFileError, "it no longer exists"},
        {"destination appeared",
         [](KTFileSystemCalls &calls, const QString &, const QString &destination) {
             // The other file turns up at the last moment, just before the finished copy gets its
             // name. A check made earlier can't notice it, so the final step itself has to refuse.
             calls.rename = [destination](const char *from, const char *to, unsigned flags) {
                 testutils::writeFile(destination, "someone else's");
                 return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
             };
             // Keeps the original function so that the wrapper can still call it. Both routes to
             // the final name are wrapped, because an unnamed copy is linked into place while a
             // partial file can be renamed.
             const auto link = calls.linkOpenFile;
             calls.linkOpenFile = [destination, link](int fd, const char *to) {
                 testutils::writeFile(destination, "someone else's");
                 return link(fd, to);
             };
         },
         516, "an item with the same name already exists"},
        {"permission denied, also for root",
         [](KTFileSystemCalls &calls, const QString &, const QString &) {
             calls.open = [](const char *path, int flags, mode_t mode) {
                 // Injected instead of set with chmod, because root ignores permission bits and
                 // the case would then pass without testing anything.
                 if (isTemporary(path, flags)) {
                     errno = EACCES;
                     return -1;
                 }
                 return ::open(path, flags, mode);
             };
         },
         kKTFileWriteNoPermissionError, "you don’t have permission to write there"},
        {"close reports the lost data",
         [](KTFileSystemCalls &calls, const QString &, const QString &) {
             auto closes = std::make_shared<int>(0);
             calls.close = [closes](int fd) {
                 ::close(fd);
                 // The source is closed first, then the copy.
                 if (++*closes != 2) return 0;
                 // The descriptor has really been closed by now; only the reported result is a
                 // failure. Data that is lost at close must fail the copy even though every write
                 // succeeded.
                 errno = EIO;
                 return -1;
             };
         },
         kKTFileWriteUnknownError, "Input/output error"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TransferFolders f;
        KTError error;
        {
            // The inner scope restores the real calls before the checks below look at the files.
            ScopedFileSystemCalls seam(
                [&](KTFileSystemCalls &calls) { c.inject(calls, f.source, f.destination); });
            EXPECT_FALSE(ktfileops::copyFile(f.source, f.destination, &error));
        }
        EXPECT_EQ(error.code(), c.code);
        EXPECT_TRUE(error.localizedDescription().contains(c.cause)) << error;
        EXPECT_TRUE(error.localizedDescription().contains("“a.jpg”")) << error;
        const QStringList left = transferEntries(f.destinationFolder);
        EXPECT_TRUE(left.isEmpty() || left == QStringList{"a.jpg"}) << left.join(',').toStdString();
        // A file can be left here when the fault itself put it there, and then it must still hold
        // the other writer's text, not ours.
        if (left.contains("a.jpg")) {
            EXPECT_EQ(testutils::readAll(f.destination), "someone else's");
        }
        // In that one case the injected fault deletes the source, so there is nothing to compare.
        if (QString(c.name) != "source vanished") {
            EXPECT_EQ(testutils::readAll(f.source), f.content);
        }
    }
}

TEST(KTFileTransfer, MoveWithoutTheNoReplaceFlagLinksAndNeverReplaces) {
    TransferFolders f;
    std::atomic<int> plainRenames = 0;
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
        calls.rename = [&](const char *from, const char *to, unsigned flags) {
            // Any rename with a flag is refused, which takes away the one-step rename that won't
            // replace. Plain renames stay possible but are counted.
            if (flags != 0) {
                errno = EINVAL;  // a file system that refuses the flag
                return -1;
            }
            ++plainRenames;
            return ::rename(from, to);
        };
    });
    ASSERT_TRUE(ktfileops::moveFile(f.source, f.destination));
    EXPECT_EQ(testutils::readAll(f.destination), f.content);
    EXPECT_FALSE(QFileInfo::exists(f.source));

    // A new source for the second move, while the destination from the first one is still in
    // place.
    ASSERT_TRUE(testutils::writeFile(f.source, "second"));
    KTError error;
    EXPECT_FALSE(ktfileops::moveFile(f.source, f.destination, &error));
    EXPECT_EQ(error.code(), 516);
    EXPECT_EQ(testutils::readAll(f.destination), f.content);
    EXPECT_EQ(testutils::readAll(f.source), "second");
    // A plain rename silently replaces its target, so even one call would mean that the guarantee
    // rested on luck.
    EXPECT_EQ(plainRenames, 0);
}

TEST(KTFileTransfer, MoveAcrossFileSystemsSyncsTheCopyBeforeRemovingTheSource) {
    TransferFolders f;
    ASSERT_TRUE(testutils::setModificationTime(f.source, QDateTime::fromSecsSinceEpoch(1'000'000)));
    std::vector<QString> log;
    std::mutex mutex;
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
        calls.rename = [&](const char *from, const char *to, unsigned flags) {
            // Fails just the rename that starts at the source, as between two file systems. The
            // rename that gives a temporary copy its final name stays within one folder and has to
            // go on working.
            if (QString::fromLocal8Bit(from) == f.source) {
                errno = EXDEV;
                return -1;
            }
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
        };
        calls.fsync = [&](int fd) {
            // The log belongs to the test, so both wrappers take the same lock in case the calls
            // come from different threads.
            std::scoped_lock lock(mutex);
            log.push_back("fsync");
            return ::fsync(fd);
        };
        calls.unlink = [&](const char *path) {
            std::scoped_lock lock(mutex);
            log.push_back("unlink " + QString::fromLocal8Bit(path));
            return ::unlink(path);
        };
    });
    KTError error;
    ASSERT_TRUE(ktfileops::moveFile(f.source, f.destination, &error)) << error;
    EXPECT_EQ(testutils::readAll(f.destination), f.content);
    EXPECT_EQ(QFileInfo(f.destination).lastModified(), QDateTime::fromSecsSinceEpoch(1'000'000));
    EXPECT_FALSE(QFileInfo::exists(f.source));
    // Makes sure that front() and back() below refer to two existing entries, the sync and the
    // removal.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "fsync") << "the copy reaches the disk first";
    // The source's removal is the last logged call, so a crash before it still finds the source,
    // and one after it finds a copy already synced to disk.
    EXPECT_EQ(log.back(), "unlink " + f.source);
    EXPECT_EQ(transferEntries(f.destinationFolder), QStringList{"a.jpg"});
}

TEST(KTFileTransfer, MoveAcrossFileSystemsWhoseSourceStaysTakesTheCopyBack) {
    TransferFolders f;
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
        calls.rename = [&](const char *from, const char *to, unsigned flags) {
            if (QString::fromLocal8Bit(from) == f.source) {
                errno = EXDEV;
                return -1;
            }
            return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
        };
        calls.unlink = [&](const char *path) {
            // Refuses to remove the source alone; removing the copy must still work, as that is
            // how the move is undone.
            if (QString::fromLocal8Bit(path) == f.source) {
                errno = EACCES;
                return -1;
            }
            return ::unlink(path);
        };
    });
    KTError error;
    EXPECT_FALSE(ktfileops::moveFile(f.source, f.destination, &error));
    // A read error rather than a write error, because the source's side refused. The destination
    // accepted the copy.
    EXPECT_EQ(error.code(), kKTFileReadNoPermissionError);
    EXPECT_EQ(testutils::readAll(f.source), f.content);
    // Without this step back, a move reported as failed would leave the photo in both places.
    EXPECT_TRUE(transferEntries(f.destinationFolder).isEmpty());
}

TEST(KTFileTransfer, ReplacingPutsTheNewFileInPlaceInOneStep) {
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        TransferFolders f;
        ASSERT_TRUE(testutils::writeFile(f.destination, "old"));
        KTError error;
        ASSERT_TRUE(move ? ktfileops::moveFileReplacing(f.source, f.destination, &error)
                         : ktfileops::copyFileReplacing(f.source, f.destination, &error))
            << error;
        EXPECT_EQ(testutils::readAll(f.destination), f.content);
        // The source is expected to remain after a copy and to be gone after a move.
        EXPECT_EQ(QFileInfo::exists(f.source), !move);
        EXPECT_EQ(transferEntries(f.destinationFolder), QStringList{"a.jpg"});
    }
}

TEST(KTFileTransfer, UniqueFilePathCountsFromTwo) {
    QTemporaryDir root;
    // With a.jpg and a 2.jpg both taken, the first free name is a 3.jpg. The number goes before
    // the extension, but the dot that starts .hidden doesn't begin an extension, so that name gets
    // its number at the end.
    for (const char *name : {"a.jpg", "a 2.jpg", "README", ".hidden"})
        ASSERT_TRUE(testutils::writeFile(root.filePath(name), "x"));
    const struct {
        const char *path;
        const char *expected;
    } cases[] = {{"a.jpg", "a 3.jpg"},
                 {"README", "README 2"},
                 {".hidden", ".hidden 2"},
                 {"free.jpg", "free.jpg"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ktfileops::uniqueFilePathForPath(root.filePath(c.path)),
                  root.filePath(c.expected));
    }
}

TEST(KTFileTransfer, PlainFileNames) {
    // Just the exact names "." and ".." are special, so a name that merely starts with dots is
    // accepted, and so is a single space.
    for (const QString &name : {QString("x.jpg"), QString("..x"), QString(" ")})
        EXPECT_TRUE(ktfileops::isPlainFileName(name)) << name.toStdString();
    // The last name holds a NUL character. A C string ends there, so the system would see "a"
    // instead of the whole name.
    for (const QString &name : {QString(), QString("."), QString(".."), QString("a/b"),
                                QString("../x"), QString("a") + QChar(0) + "b"})
        EXPECT_FALSE(ktfileops::isPlainFileName(name)) << name.toStdString();
}

// A copy killed in the middle (kill -9, a crash) leaves nothing in the destination where the
// file system has unnamed files; elsewhere the next copy into that folder removes what it left,
// but never a partial file that a running copy still writes.
TEST(KTFileTransfer, ACopyKilledInTheMiddleLeavesNothingForLong) {
    // The fast style forks without starting the program again, so the child works in the very
    // folders the parent has prepared and inspects afterwards.
    GTEST_FLAG_SET(death_test_style, "fast");
    const auto killedCopy = [](const TransferFolders &f, bool unnamed) {
        // Set up in the forked child, so the parent keeps the real calls.
        ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
            if (!unnamed) withoutUnnamedFiles(calls);
            calls.write = [](int fd, const void *buffer, size_t size) -> ssize_t {
                // Counts in the child's own memory. The parent never gets here, so its counter
                // stays at 0 and the second death test starts counting afresh.
                static int writes = 0;
                // SIGKILL can't be caught, so no destructor or other cleanup runs. What remains is
                // what the kernel leaves.
                if (++writes == 2) ::kill(::getpid(), SIGKILL);
                return ::write(fd, buffer, size);
            };
        });
        (void)ktfileops::copyFile(f.source, f.destination);
    };
    {
        SCOPED_TRACE("unnamed files");
        TransferFolders f;
        // Where the file system has no unnamed files, this half would only repeat the other one,
        // so it is left out.
        if (hasUnnamedFiles(f.destinationFolder)) {
            EXPECT_EXIT(killedCopy(f, true), testing::KilledBySignal(SIGKILL), "");
            EXPECT_TRUE(transferEntries(f.destinationFolder).isEmpty());
        }
    }
    {
        SCOPED_TRACE("partial files");
        TransferFolders f;
        EXPECT_EXIT(killedCopy(f, false), testing::KilledBySignal(SIGKILL), "");
        const QStringList left = transferEntries(f.destinationFolder);
        // Here the partial file has a name and outlives its writer. This is the leftover that the
        // next copy has to clear away.
        ASSERT_EQ(left.size(), 1);
        EXPECT_TRUE(left[0].startsWith(".dhpart-"));

        // A copy at work elsewhere holds the lock on its own partial file.
        const QString busy = f.destinationFolder + "/.dhpart-00000000000000aa";
        const int busyFD = ::open(busy.toLocal8Bit(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(busyFD, 0);
        // An flock lock belongs to the open file, not to the process. The copy below opens the
        // file anew and therefore finds it locked, although both run in the same process. The
        // killed child's lock went away with the child.
        ASSERT_EQ(::flock(busyFD, LOCK_EX), 0);
        // Names of other programs are not ours to remove.
        ASSERT_TRUE(testutils::writeFile(f.destinationFolder + "/.dhpart-notours", "x"));

        // Only a copy that goes through named partial files is expected to tidy up here, so
        // unnamed ones are refused for this copy too.
        ScopedFileSystemCalls seam(withoutUnnamedFiles);
        KTError error;
        ASSERT_TRUE(ktfileops::copyFile(f.source, f.root.filePath("dst/b.jpg"), &error)) << error;
        ::close(busyFD);
        // The killed copy's file is gone, while the locked one stays, and so does the one that
        // merely shares the prefix.
        EXPECT_EQ(transferEntries(f.destinationFolder),
                  (QStringList{".dhpart-00000000000000aa", ".dhpart-notours", "b.jpg"}));
        EXPECT_EQ(testutils::readAll(f.root.filePath("dst/b.jpg")), f.content);
    }
}

// Copies and replacements through unnamed files and through partial files end alike.
TEST(KTFileTransfer, EitherKindOfTemporaryFileEndsInPlace) {
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "partial file");
        TransferFolders f;
        ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
            if (!unnamed) withoutUnnamedFiles(calls);
        });
        KTError error;
        ASSERT_TRUE(ktfileops::copyFile(f.source, f.destination, &error)) << error;
        // The first copy is now in the way, so the same call has to fail with 516 whichever kind
        // of temporary file is used.
        EXPECT_FALSE(ktfileops::copyFile(f.source, f.destination, &error));
        EXPECT_EQ(error.code(), 516);
        ASSERT_TRUE(testutils::writeFile(f.destination, "old"));
        ASSERT_TRUE(ktfileops::copyFileReplacing(f.source, f.destination, &error)) << error;
        EXPECT_EQ(testutils::readAll(f.destination), f.content);
        // A temporary file may be created with tighter permissions than the source, so they have
        // to be right once it is in place.
        EXPECT_EQ(QFileInfo(f.destination).permissions(), QFileInfo(f.source).permissions());
        EXPECT_EQ(transferEntries(f.destinationFolder), QStringList{"a.jpg"});
    }
}

// A name whose bytes are not UTF-8 has no text of its own; the file is still found by it.
TEST(KTFileTransfer, ANameThatIsNotUTF8KeepsItsBytes) {
    TransferFolders f;
    // A lone byte E4 is not valid UTF-8. The names are built as bytes and created with system
    // calls, because a QString can't express them.
    const QByteArray folderBytes = QFile::encodeName(f.root.path()) + "/Ferien-\xe4";
    const QByteArray sourceBytes = folderBytes + "/M\xfcnchen.jpg";
    ASSERT_EQ(::mkdir(folderBytes.constData(), 0755), 0);
    const int fd = ::open(sourceBytes.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "photo", 5), 5);
    ::close(fd);
    // The decoded text no longer holds the original bytes, so copyFile and moveFile have to find
    // the real file from it.
    const QString source = QFile::decodeName(sourceBytes);

    KTError error;
    ASSERT_TRUE(ktfileops::copyFile(source, f.destination, &error)) << error;
    EXPECT_EQ(testutils::readAll(f.destination), "photo");
    ASSERT_TRUE(ktfileops::moveFile(source, QFile::decodeName(folderBytes) + "/b.jpg", &error))
        << error;
    // Asked by bytes, so the answer doesn't depend on the name lookup that is being tested. The
    // file must still lie in the folder whose own name isn't UTF-8.
    EXPECT_EQ(::access((folderBytes + "/b.jpg").constData(), F_OK), 0);
    EXPECT_NE(::access(sourceBytes.constData(), F_OK), 0);
    // QTemporaryDir could not name these to remove them.
    ::unlink((folderBytes + "/b.jpg").constData());
    ::unlink(sourceBytes.constData());
    ::rmdir(folderBytes.constData());
}

// #56: a name that reads as several files takes none of them, and the message said the file "no
// longer exists". It says what is the matter, for a source and for a destination folder.
TEST(KTFileTransfer, ANameThatReadsAsSeveralFilesSaysSo) {
    TransferFolders f;
    const QByteArray root = QFile::encodeName(f.root.path());
    // Two names that read alike: one with a stray byte, one that holds U+FFFD itself.
    for (const QByteArray &name : {QByteArray("caf\xe9"), QByteArray("caf\xef\xbf\xbd")}) {
        // Byte E9 is invalid and decodes to U+FFFD; EF BF BD is the valid encoding of U+FFFD. Both
        // names therefore read as the same text, for the files as well as for the folders made
        // below.
        const int fd = ::open((root + '/' + name + ".jpg").constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_EQ(::mkdir((root + '/' + name).constData(), 0755), 0);
    }
    const QString ambiguous = QFile::decodeName(root + "/caf\xe9");
    const QString photo = f.root.filePath("photo.jpg");
    ASSERT_TRUE(testutils::writeFile(photo, "photo"));
    using Transfer = bool (*)(const QString &, const QString &, KTError *);
    // The functions under test share one signature, so a row can hold a plain function pointer.
    // removeFile takes no destination and is adapted by a lambda without captures, which converts
    // to the same type.
    const struct {
        const char *name;
        Transfer transfer;
        QString source, destination, description;
    } cases[] = {
        {"copy from", &ktfileops::copyFile, ambiguous + ".jpg", f.destination,
         "“caf\uFFFD.jpg” couldn’t be copied to “dst” because its name matches more than one "
         "file."},
        {"move from", &ktfileops::moveFile, ambiguous + ".jpg", f.destination,
         "“caf\uFFFD.jpg” couldn’t be moved to “dst” because its name matches more than one "
         "file."},
        {"copy into", &ktfileops::copyFile, photo, ambiguous + "/photo.jpg",
         "“photo.jpg” couldn’t be copied to “caf\uFFFD” because the destination’s name matches "
         "more than one item."},
        {"remove",
         [](const QString &source, const QString &, KTError *error) {
             return ktfileops::removeFile(source, error);
         },
         ambiguous + ".jpg",
         {},
         "“caf\uFFFD.jpg” couldn’t be removed because its name matches "
         "more than one file."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        KTError error;
        EXPECT_FALSE(c.transfer(c.source, c.destination, &error));
        EXPECT_EQ(error.localizedDescription(), c.description);
        // ENOTUNIQ as the cause sets this apart from a missing file, which would be ENOENT.
        EXPECT_EQ(underlying(error).code(), ENOTUNIQ);
    }
    // Refusing has to mean touching nothing: the unambiguous photo and both files with the
    // look-alike names are still there.
    EXPECT_EQ(testutils::readAll(photo), "photo");
    EXPECT_EQ(::access((root + "/caf\xe9.jpg").constData(), F_OK), 0);
    EXPECT_EQ(::access((root + "/caf\xef\xbf\xbd.jpg").constData(), F_OK), 0);
    for (const QByteArray &name : {QByteArray("caf\xe9"), QByteArray("caf\xef\xbf\xbd")}) {
        ::unlink((root + '/' + name + ".jpg").constData());
        ::rmdir((root + '/' + name).constData());
    }
}

// A file an operation made is taken back only while its path still leads to it, unchanged: a
// file that took its place since is someone else's, and so is ours once written. A user who
// deleted the copy and wrote a file of that name while a move asked its question lost that file
// to the refused move: ext4 gave the new file the copy's inode.
TEST(KTFileTransfer, AMadeFileIsTakenBackOnlyWhileItIsThere) {
    QTemporaryDir folder;
    const QString path = folder.filePath("IMG_1 2.JPG");
    // Past the granularity of the file system's clock, which stamps the inodes.
    const auto later = [] { QThread::msleep(30); };
    const struct {
        const char *name;
        std::function<void()> meanwhile;
        // Marks the row in which the new file must appear to have the old one's inode number,
        // whatever the file system really gives it.
        bool inSameInode;
        // Whether the call reports success. A file that is already gone counts as taken back,
        // since there is nothing left to undo.
        bool takenBack;
        bool left;
    } cases[] = {
        {"untouched", [] {}, false, true, false},
        {"gone", [&] { QFile::remove(path); }, false, true, false},
        {"another file in its place",
         [&] {
             EXPECT_TRUE(testutils::writeFile(folder.filePath("other"), "the user's"));
             EXPECT_EQ(::rename(QFile::encodeName(folder.filePath("other")).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         false, false, true},
        {"a new file of the same size in its inode",
         [&] {
             // The wait sets the new file's times apart from the recorded ones. "mine" is as long
             // as "copy" and the inode number is made to match, so size and inode can't reveal the
             // exchange and the times have to.
             later();
             QFile::remove(path);
             EXPECT_TRUE(testutils::writeFile(path, "mine"));
         },
         true, false, true},
        {"written since",
         [&] {
             later();
             QFile file(path);
             // ReadWrite doesn't truncate, so the four bytes are overwritten in place: same inode,
             // same size, and a changed time as the trace.
             EXPECT_TRUE(file.open(QIODevice::ReadWrite));
             EXPECT_EQ(file.write("COPY"), 4);
         },
         false, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Made under another name first, so that the rename below can bring it to its path as a
        // new file in every round.
        ASSERT_TRUE(testutils::writeFile(folder.filePath("made"), "copy"));
        // Put in place by a rename, as a copy is: a new file, not the old one rewritten.
        ASSERT_TRUE(QFile::rename(folder.filePath("made"), path));
        // Records the file's identity before the row's change happens; takeBackMadeFile later
        // compares the path against this record.
        const std::optional<ktfileops::KTMadeFile> made = ktfileops::madeFileAt(path);
        ASSERT_TRUE(made);
        c.meanwhile();
        // Where the file system does not hand the freed inode on at once (tmpfs), as if it did.
        std::optional<ScopedFileSystemCalls> reused;
        // The optional keeps the replacement alive until the end of this round, and the other rows
        // go on using the real statx.
        if (c.inSameInode) {
            reused.emplace([&](KTFileSystemCalls &calls) {
                calls.statx = [&made](const char *at, struct statx *status) {
                    const int result = ::statx(AT_FDCWD, at, AT_SYMLINK_NOFOLLOW,
                                               STATX_BASIC_STATS | STATX_BTIME, status);
                    // Alters the inode number for the made path alone, leaving the times and the
                    // size as the file system reports them.
                    if (result == 0 && QFile::decodeName(at) == made->path)
                        status->stx_ino = made->inode;
                    return result;
                };
            });
        }
        KTError error;
        EXPECT_EQ(ktfileops::takeBackMadeFile(*made, &error), c.takenBack) << error;
        EXPECT_EQ(QFileInfo::exists(path), c.left);
        // QFile::rename refuses an existing target, so a file left by this row would stop the next
        // one from starting.
        QFile::remove(path);
    }
}

// #49: on a file system with no unnamed files, no no-replace flag and no hard links (FAT, exFAT),
// copies and moves failed as if writing there were not permitted.
TEST(KTFileTransfer, AFileSystemWithoutHardLinksStillCopiesAndMovesWithoutReplacing) {
    TransferFolders f;
    std::atomic<int> links = 0;
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
        // Takes away unnamed files first; the wrappers below then refuse the flagged rename and
        // the hard link. What remains is the plain rename, which on its own would replace an
        // existing file.
        withoutUnnamedFiles(calls);
        calls.rename = [](const char *from, const char *to, unsigned flags) {
            if (flags != 0) {
                errno = EINVAL;
                return -1;
            }
            return ::rename(from, to);
        };
        calls.link = [&](const char *, const char *) {
            ++links;
            // EPERM is what link reports on Linux when the file system has no hard links. It looks
            // like a permission problem, but here it must lead to another way, not to a failure.
            errno = EPERM;
            return -1;
        };
    });
    const QString copied = f.root.filePath("dst/copy.jpg");
    KTError error;
    ASSERT_TRUE(ktfileops::copyFile(f.source, copied, &error)) << error;
    ASSERT_TRUE(ktfileops::moveFile(f.source, f.destination, &error)) << error;
    // Shows that hard links were really tried and refused, so the transfers above did succeed by
    // the last remaining way.
    EXPECT_GT(links, 0);
    EXPECT_EQ(testutils::readAll(copied), f.content);
    EXPECT_EQ(testutils::readAll(f.destination), f.content);
    EXPECT_FALSE(QFileInfo::exists(f.source));
    EXPECT_EQ(transferEntries(f.destinationFolder), QStringList({"a.jpg", "copy.jpg"}));

    // What is already there stays, for a copy and a move alike.
    ASSERT_TRUE(testutils::writeFile(f.source, "second"));
    for (const bool move : {false, true}) {
        SCOPED_TRACE(move ? "move" : "copy");
        KTError existsError;
        EXPECT_FALSE(move ? ktfileops::moveFile(f.source, f.destination, &existsError)
                          : ktfileops::copyFile(f.source, f.destination, &existsError));
        // With neither the flag nor a link to refuse on the kernel's side, the existing file still
        // has to be noticed before a plain rename could replace it.
        EXPECT_EQ(existsError.code(), 516) << existsError;
        EXPECT_EQ(testutils::readAll(f.destination), f.content);
        EXPECT_EQ(testutils::readAll(f.source), "second");
        // The refused attempts leave no partial file behind either.
        EXPECT_EQ(transferEntries(f.destinationFolder), QStringList({"a.jpg", "copy.jpg"}));
    }
}
