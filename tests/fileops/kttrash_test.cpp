/*
 * Runs ktfileops::moveToTrash on real files in temporary folders and checks where the file lands,
 * what its .trashinfo records and which KTError a refusal brings. ScopedDataHome moves the home
 * Trash into a temporary folder, while OtherVolume makes a plain folder pass for a second volume
 * by pairing a made-up mount table with stat and lstat replacements. Failures are injected through
 * ScopedFileSystemCalls, whose lambda swaps single system calls. These guards must be in place
 * before moveToTrash is called, and their destructors undo the changes when the test ends.
 */
#include "fileops/kttrash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "fileops/ktfileerror.h"
#include "platform/ktvolumes.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"

namespace {

// The home Trash under a temporary XDG_DATA_HOME for the scope.
class ScopedDataHome {
public:
    // The old value is read in the initializer list, before the body overwrites the variable.
    ScopedDataHome() : m_old(qgetenv("XDG_DATA_HOME")) {
        // QTemporaryDir creates its own folder but not "data" in it, so a test starts without a
        // home Trash and moveToTrash has to make the folders.
        qputenv("XDG_DATA_HOME", m_folder.filePath("data").toLocal8Bit());
    }
    ~ScopedDataHome() {
        // qgetenv gives an empty array both for an unset variable and for an empty one. Both end
        // up unset here, which the XDG rules treat alike.
        if (m_old.isEmpty())
            qunsetenv("XDG_DATA_HOME");
        else
            qputenv("XDG_DATA_HOME", m_old);
    }
    QString trash() const { return m_folder.filePath("data/Trash"); }

private:
    QTemporaryDir m_folder;
    QByteArray m_old;
};

// Splits at the first '=', so a value may contain further ones. The "[Trash Info]" header has none
// (indexOf gives -1) and is skipped, as is a line that starts with '='. Values stay
// percent-encoded, and of a repeated key the last one counts.
QMap<QString, QString> infoFields(const QString &path) {
    QMap<QString, QString> fields;
    for (const QByteArray &line : testutils::readAll(path).split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0) fields.insert(line.left(equals), QString::fromUtf8(line.mid(equals + 1)));
    }
    return fields;
}

// Puts a trashed file back as a desktop's file manager does: from the path its info records.
bool restore(const QString &trash, const QString &entry) {
    const QString infoPath = trash + "/info/" + entry + ".trashinfo";
    // Works for entries of the home Trash, whose Path is absolute. A volume's Trash records a
    // relative path, which would be resolved here against the working directory.
    const QString original = QUrl::fromPercentEncoding(infoFields(infoPath).value("Path").toUtf8());
    // The info goes after the file is back. QFile::rename refuses to overwrite, so if the original
    // path is taken again, the entry keeps both its parts and the result is false.
    return QFile::rename(trash + "/files/" + entry, original) && QFile::remove(infoPath);
}

// The outer KTError carries its cause in userInfo. Without one, value<KTError>() returns a
// default-constructed error, so a check on it fails instead of crashing.
KTError underlyingTrashError(const KTError &error) {
    return error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>();
}

}  // namespace

TEST(KTTrash, ATrashedFileIsListedWithItsInfoAndCanBePutBack) {
    ScopedDataHome home;
    QTemporaryDir folder;
    // The blanks and the percent sign must be escaped in the info: "100%" has to become "100%25",
    // or decoding would damage the path on the way back.
    const QString path = folder.filePath("Summer 100%/a b.jpg");
    ASSERT_TRUE(testutils::writeFile(path, "photo"));

    QString trashed;
    KTError error;
    ASSERT_TRUE(ktfileops::moveToTrash(path, &trashed, &error)) << error;
    EXPECT_EQ(trashed, home.trash() + "/files/a b.jpg");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(testutils::readAll(trashed), "photo");

    const QString info = home.trash() + "/info/a b.jpg.trashinfo";
    EXPECT_TRUE(testutils::readAll(info).startsWith("[Trash Info]\n"));
    const auto fields = infoFields(info);
    // Slashes are excluded from the encoding, so the path keeps its separators. The literal on the
    // next line checks the same escapes without relying on Qt's encoder.
    EXPECT_EQ(fields.value("Path"), QString(QUrl::toPercentEncoding(path, "/")));
    EXPECT_TRUE(fields.value("Path").contains("Summer%20100%25/a%20b.jpg"));
    const QDateTime deleted = QDateTime::fromString(fields.value("DeletionDate"), Qt::ISODate);
    ASSERT_TRUE(deleted.isValid()) << fields.value("DeletionDate").toStdString();
    // A date without a zone is parsed as local time, so one written in UTC would miss by the
    // zone's offset. The 60 seconds leave room for a slow run.
    EXPECT_LE(qAbs(deleted.secsTo(QDateTime::currentDateTime())), 60);

    ASSERT_TRUE(restore(home.trash(), "a b.jpg"));
    EXPECT_EQ(testutils::readAll(path), "photo");
}

TEST(KTTrash, ATakenNameGetsANumber) {
    ScopedDataHome home;
    QTemporaryDir folder;
    // Both files are called x.jpg and contain the name of their folder, so the contents tell later
    // which one got which entry.
    for (const char *sub : {"one", "two"}) {
        const QString path = folder.filePath(QString(sub) + "/x.jpg");
        ASSERT_TRUE(testutils::writeFile(path, sub));
        ASSERT_TRUE(ktfileops::moveToTrash(path));
    }
    EXPECT_EQ(testutils::readAll(home.trash() + "/files/x.jpg"), "one");
    // The number goes before the extension, and the info file takes the numbered name too. Its
    // Path still ends in the original "x.jpg", since that is where the file has to return.
    EXPECT_EQ(testutils::readAll(home.trash() + "/files/x 2.jpg"), "two");
    EXPECT_TRUE(
        infoFields(home.trash() + "/info/x 2.jpg.trashinfo").value("Path").endsWith("two/x.jpg"));
}

TEST(KTTrash, AFailingMoveIntoTheTrashLeavesTheFileAndNoInfo) {
    ScopedDataHome home;
    QTemporaryDir folder;
    const QString path = folder.filePath("a.jpg");
    ASSERT_TRUE(testutils::writeFile(path, "photo"));
    // Installed after the file is written, so the setup uses the real calls. The replacement fails
    // as the system call does, with -1 and errno set, which has to reach the underlying error's
    // code.
    ScopedFileSystemCalls seam([](KTFileSystemCalls &calls) {
        calls.rename = [](const char *, const char *, unsigned) {
            errno = EIO;
            return -1;
        };
    });
    KTError error;
    EXPECT_FALSE(ktfileops::moveToTrash(path, nullptr, &error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
    EXPECT_EQ(underlyingTrashError(error).code(), EIO);
    EXPECT_TRUE(error.localizedDescription().contains("“a.jpg” couldn’t be moved to the trash"));
    EXPECT_EQ(testutils::readAll(path), "photo");
    // The info entry must not outlive a failed move, or the Trash would list a file that it does
    // not hold.
    EXPECT_TRUE(QDir(home.trash() + "/info").isEmpty());
}

// Puts a mount table in the place of the kernel's for the scope.
class ScopedMountTable {
public:
    // Writes lines in the format of /proc/self/mountinfo. The first mount point "/" becomes "20 1
    // 8:20 / / rw,relatime shared:1 - ext4 /dev/sd20 rw", and the next one gets 21. The kernel
    // writes a blank in a mount point as an octal escape, but paths go in unescaped here, so they
    // must contain no blanks.
    explicit ScopedMountTable(const QStringList &mountPoints) {
        QByteArray text;
        int id = 20;
        for (const QString &mountPoint : mountPoints) {
            text += QByteArray::number(id) + " 1 8:" + QByteArray::number(id) + " / " +
                    mountPoint.toLocal8Bit() + " rw,relatime shared:1 - ext4 /dev/sd" +
                    QByteArray::number(id) + " rw\n";
            ++id;
        }
        ktplatform::setMountInfoForTesting(text);
    }
    // Clears the table instead of putting an earlier one back, so when two guards overlap, the end
    // of the inner one ends the outer one's table as well.
    ~ScopedMountTable() { ktplatform::setMountInfoForTesting(std::nullopt); }
};

// Another volume, mounted on vol/: everything that lies under it reports device 4242.
struct OtherVolume {
    // The members are initialized in this order, and each path builds on those before it.
    QTemporaryDir root;
    // The root is made canonical because fakeDevices compares resolved paths: a temporary folder
    // reached through a link would not match otherwise. The "vol" folder does not exist yet at
    // this point, so it is appended afterwards.
    QString volume = QDir(root.path()).canonicalPath() + "/vol";
    QString file = volume + "/photos/a.jpg";
    QString uid = QString::number(getuid());
    ScopedMountTable mounts{{"/", volume}};

    OtherVolume() { EXPECT_TRUE(testutils::writeFile(file, "photo")); }
    void fakeDevices(KTFileSystemCalls &calls) const {
        // The lambdas hold a copy of the path and so do not depend on this object's lifetime.
        const QString prefix = volume;
        // Where the path leads, as the kernel sees it: through the links of its folders, and of
        // its last component too when `follow`.
        auto device = [prefix](const char *path, struct stat *status, int result, bool follow) {
            const QFileInfo info(QString::fromLocal8Bit(path));
            const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
            // Without `follow` the last component keeps its own name, so a link counts as lying on
            // the volume that holds it, not on the one it points to.
            const QString resolved =
                follow ? info.canonicalFilePath() : folder + '/' + info.fileName();
            // A failed call leaves nothing to adjust. The '/' keeps out siblings: "vol2" starts
            // with "vol" but does not lie in it.
            if (result == 0 && (resolved == prefix || resolved.startsWith(prefix + '/')))
                status->st_dev = 4242;
            return result;
        };
        // The real call fills the structure first and then the device alone is replaced, so modes,
        // including the sticky bit, stay those on disk.
        calls.stat = [device](const char *path, struct stat *status) {
            return device(path, status, ::stat(path, status), true);
        };
        calls.lstat = [device](const char *path, struct stat *status) {
            return device(path, status, ::lstat(path, status), false);
        };
    }
};

TEST(KTTrash, AFileOnAnotherVolumeGoesToThatVolumesTrash) {
    ScopedDataHome home;
    OtherVolume v;
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) { v.fakeDevices(calls); });
    QString trashed;
    KTError error;
    ASSERT_TRUE(ktfileops::moveToTrash(v.file, &trashed, &error)) << error;
    EXPECT_EQ(trashed, v.volume + "/.Trash-" + v.uid + "/files/a.jpg");
    EXPECT_EQ(infoFields(v.volume + "/.Trash-" + v.uid + "/info/a.jpg.trashinfo").value("Path"),
              "photos/a.jpg")
        << "relative to the volume's top folder";
    // The home Trash must not even be created for a file that goes to its own volume.
    EXPECT_FALSE(QFileInfo::exists(home.trash()));
}

TEST(KTTrash, TheSharedTrashCountsOnlyWithTheStickyBit) {
    for (const bool sticky : {true, false}) {
        SCOPED_TRACE(sticky ? "sticky" : "not sticky");
        ScopedDataHome home;
        OtherVolume v;
        ASSERT_TRUE(QDir().mkpath(v.volume + "/.Trash"));
        // Set with chmod because the umask limits the mode that mkpath gives. 01777 is writable by
        // everyone with the sticky bit, which stops users from removing each other's entries; 0777
        // lacks that protection, so the user's own .Trash-<uid> is expected instead.
        ASSERT_EQ(::chmod((v.volume + "/.Trash").toLocal8Bit(), sticky ? 01777 : 0777), 0);
        ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) { v.fakeDevices(calls); });
        QString trashed;
        ASSERT_TRUE(ktfileops::moveToTrash(v.file, &trashed));
        EXPECT_EQ(trashed, sticky ? v.volume + "/.Trash/" + v.uid + "/files/a.jpg"
                                  : v.volume + "/.Trash-" + v.uid + "/files/a.jpg");
    }
}

TEST(KTTrash, AVolumeWithoutAUsableTrashIsStatusMinus120) {
    ScopedDataHome home;
    OtherVolume v;
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
        v.fakeDevices(calls);
        // The volume has no trash folder yet, so refusing mkdir leaves no place for the file. The
        // device replacements stay in effect beside this one.
        calls.mkdir = [](const char *, mode_t) {
            errno = EROFS;
            return -1;
        };
    });
    KTError error;
    EXPECT_FALSE(ktfileops::moveToTrash(v.file, nullptr, &error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
    // The outer code says that the volume cannot do this, while the nested error carries the -120
    // status in another domain. Both levels are checked.
    EXPECT_EQ(error.code(), kKTFeatureUnsupportedError);
    EXPECT_EQ(underlyingTrashError(error).domain(), kKTOSStatusErrorDomain);
    EXPECT_EQ(underlyingTrashError(error).code(), -120);
    EXPECT_EQ(testutils::readAll(v.file), "photo");
}

// Reached through a link to a folder of another volume, a file goes to the Trash at that
// volume's top, recorded relative to it, as the desktop lists it.
TEST(KTTrash, AFileBehindALinkToAnotherVolumeGoesToThatVolumesTop) {
    ScopedDataHome home;
    OtherVolume v;
    ASSERT_TRUE(testutils::writeFile(v.volume + "/photos/sub/t.jpg", "photo"));
    // The link lies beside vol/, outside the volume, so the text of the path does not show where
    // the file is. Resolving the link does.
    const QString link = v.root.filePath("Photos");
    ASSERT_TRUE(QFile::link(v.volume + "/photos", link));
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) { v.fakeDevices(calls); });
    QString trashed;
    KTError error;
    ASSERT_TRUE(ktfileops::moveToTrash(link + "/sub/t.jpg", &trashed, &error)) << error;
    const QString trash = v.volume + "/.Trash-" + v.uid;
    EXPECT_EQ(trashed, trash + "/files/t.jpg");
    EXPECT_EQ(infoFields(trash + "/info/t.jpg.trashinfo").value("Path"), "photos/sub/t.jpg");
    // The folder that the link points to is not the volume's top and must not get a Trash of its
    // own.
    EXPECT_FALSE(QFileInfo::exists(v.volume + "/photos/.Trash-" + v.uid));
}

// The deepest mount point above the file is its volume's top, wherever the device numbers lead.
TEST(KTTrash, TheVolumesTopIsTheDeepestMountPointAboveTheFile) {
    ScopedDataHome home;
    OtherVolume v;
    ASSERT_TRUE(testutils::writeFile(v.volume + "/inner/deep/x.jpg", "photo"));
    // Replaces the table that OtherVolume set. Everything under vol/ reports one device, so the
    // table alone shows that "inner" is a mount. "/in" begins the text of "/inner" without being a
    // folder above the file, and it comes last to catch a match by bare prefix.
    ScopedMountTable mounts({"/", v.volume, v.volume + "/inner", v.volume + "/in"});
    ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) { v.fakeDevices(calls); });
    QString trashed;
    ASSERT_TRUE(ktfileops::moveToTrash(v.volume + "/inner/deep/x.jpg", &trashed));
    EXPECT_EQ(trashed, v.volume + "/inner/.Trash-" + v.uid + "/files/x.jpg");
    EXPECT_EQ(
        infoFields(v.volume + "/inner/.Trash-" + v.uid + "/info/x.jpg.trashinfo").value("Path"),
        "deep/x.jpg");
}

// The home Trash may be a link (to a larger disk, say): the desktop's own trash uses it.
TEST(KTTrash, AHomeTrashThatIsALinkIsUsed) {
    ScopedDataHome home;
    QTemporaryDir elsewhere;
    // Creates the parent folder alone, because the name "Trash" must stay free for the link.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(home.trash()).path()));
    ASSERT_TRUE(QFile::link(elsewhere.path(), home.trash()));
    QTemporaryDir folder;
    const QString path = folder.filePath("a.jpg");
    ASSERT_TRUE(testutils::writeFile(path, "photo"));
    QString trashed;
    KTError error;
    ASSERT_TRUE(ktfileops::moveToTrash(path, &trashed, &error)) << error;
    EXPECT_EQ(testutils::readAll(elsewhere.filePath("files/a.jpg")), "photo");
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("info/a.jpg.trashinfo")));
    // The link itself must survive: the file goes through it and does not replace it with a real
    // folder.
    EXPECT_TRUE(QFileInfo(home.trash()).isSymLink());
}

// A name of 246 to 255 bytes fits its folder but not "<name>.trashinfo": the file gets the
// choices of a volume without a Trash, and stays where it is.
TEST(KTTrash, ANameTooLongForItsTrashInfoGetsTheNoTrashChoices) {
    // ".trashinfo" adds 10 bytes: 245 + 10 = 255 still fits the usual limit for a name, 246 + 10 =
    // 256 does not. 255 is the longest name that the file itself can have.
    for (const int length : {245, 246, 255}) {
        SCOPED_TRACE(length);
        ScopedDataHome home;
        QTemporaryDir folder;
        // ASCII characters take one byte, so 241 times 'n' and the four of ".jpg" make 245 bytes.
        const QString name = QString(length - 4, 'n') + ".jpg";
        const QString path = folder.filePath(name);
        ASSERT_TRUE(testutils::writeFile(path, "photo"));
        KTError error;
        const bool trashed = ktfileops::moveToTrash(path, nullptr, &error);
        EXPECT_EQ(trashed, length == 245);
        if (trashed) continue;
        EXPECT_EQ(error.code(), kKTFeatureUnsupportedError);
        EXPECT_EQ(underlyingTrashError(error).domain(), kKTOSStatusErrorDomain);
        EXPECT_EQ(underlyingTrashError(error).code(), -120);
        EXPECT_TRUE(error.localizedDescription().contains("name is too long")) << error;
        EXPECT_EQ(testutils::readAll(path), "photo");
        EXPECT_TRUE(QDir(home.trash() + "/info").isEmpty());
    }
}

// A refusal names what was refused: taking the file out of its folder, or writing to the Trash.
TEST(KTTrash, APermissionRefusalNamesTheRightSide) {
    struct Case {
        const char *name;
        bool refuseRename;
        const char *cause;
    };
    const Case cases[] = {
        {"its folder", true, "you don’t have permission to move it out of its folder"},
        {"the Trash", false, "you don’t have permission to write to the Trash"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScopedDataHome home;
        QTemporaryDir folder;
        const QString path = folder.filePath("a.jpg");
        ASSERT_TRUE(testutils::writeFile(path, "photo"));
        // Both cases fail with EACCES, so the message has to follow from which call was refused,
        // not from errno.
        ScopedFileSystemCalls seam([&](KTFileSystemCalls &calls) {
            if (c.refuseRename) {
                calls.rename = [](const char *, const char *, unsigned) {
                    errno = EACCES;
                    return -1;
                };
            } else {
                calls.open = [](const char *file, int flags, mode_t mode) {
                    // Refuses the info file alone and passes other files on to the real open.
                    if (QByteArray(file).endsWith(".trashinfo")) {
                        errno = EACCES;
                        return -1;
                    }
                    return ::open(file, flags, mode);
                };
            }
        });
        KTError error;
        EXPECT_FALSE(ktfileops::moveToTrash(path, nullptr, &error));
        EXPECT_TRUE(error.localizedDescription().contains(c.cause)) << error;
        EXPECT_FALSE(error.localizedDescription().contains("read")) << error;
        // The code is the same for both sides, so the text is what tells the user which folder to
        // look at.
        EXPECT_EQ(error.code(), kKTFileWriteNoPermissionError);
        EXPECT_EQ(testutils::readAll(path), "photo");
    }
}

// A name whose bytes are not UTF-8 is trashed, and its entry records those very bytes.
TEST(KTTrash, ANameThatIsNotUTF8IsRecordedByItsBytes) {
    ScopedDataHome home;
    QTemporaryDir folder;
    // The byte 0xFC is "ü" in Latin-1 and invalid as UTF-8. The file is created with ::open
    // because the name would not survive a trip through QString.
    const QByteArray bytes = QFile::encodeName(folder.path()) + "/M\xfcnchen.jpg";
    const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    KTError error;
    // The decoded text has a replacement character where the byte was, so encoding it again does
    // not give this file's name.
    ASSERT_TRUE(ktfileops::moveToTrash(QFile::decodeName(bytes), nullptr, &error)) << error;
    EXPECT_NE(::access(bytes.constData(), F_OK), 0);
    const QStringList infos = QDir(home.trash() + "/info").entryList(QDir::Files);
    ASSERT_EQ(infos.size(), 1);
    // Compared as bytes: decoding to a QString first would lose the very byte under test. The
    // encoded value is plain ASCII, so toLatin1 changes nothing.
    EXPECT_EQ(QByteArray::fromPercentEncoding(
                  infoFields(home.trash() + "/info/" + infos[0]).value("Path").toLatin1()),
              bytes);
}

// #49: with "caf\xE9.jpg" and a file literally named "caf\uFFFD.jpg" in one folder, both read as
// the same text, and trashing the first trashed the second. A name that reads as several files
// takes none of them; a name that reads as one file takes that file, whichever bytes it has.
TEST(KTTrash, ANameThatReadsAsSeveralFilesTrashesNone) {
    ScopedDataHome home;
    QTemporaryDir folder;
    const QByteArray latin1 = QFile::encodeName(folder.path()) + "/caf\xe9.jpg";
    // EF BF BD is the UTF-8 form of U+FFFD, the character that decoding puts in place of the
    // invalid E9.
    const QByteArray replacement = QFile::encodeName(folder.path()) + "/caf\xef\xbf\xbd.jpg";
    // The test rests on this: two different names on disk that give the same QString.
    ASSERT_EQ(QFile::decodeName(latin1), QFile::decodeName(replacement));
    for (const QByteArray &bytes : {latin1, replacement}) {
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }

    KTError error;
    EXPECT_FALSE(ktfileops::moveToTrash(QFile::decodeName(latin1), nullptr, &error));
    // #56: and says so, where it said the file "no longer exists".
    EXPECT_EQ(underlyingTrashError(error).code(), ENOTUNIQ) << error;
    EXPECT_EQ(error.localizedDescription(),
              "“caf\uFFFD.jpg” couldn’t be moved to the trash because its name matches more than "
              "one file.");
    EXPECT_EQ(::access(latin1.constData(), F_OK), 0);
    EXPECT_EQ(::access(replacement.constData(), F_OK), 0);

    // Once the name is unique again, it leads to the file that has it.
    ASSERT_EQ(::unlink(replacement.constData()), 0);
    // The same text that was refused above now succeeds, although the one file left still has a
    // name that is not UTF-8.
    ASSERT_TRUE(ktfileops::moveToTrash(QFile::decodeName(latin1), nullptr, &error)) << error;
    EXPECT_NE(::access(latin1.constData(), F_OK), 0);
}
