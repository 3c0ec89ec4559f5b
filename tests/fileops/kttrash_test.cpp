#include "fileops/kttrash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "fileops/ktfileerror.h"
#include "support/ktfileopsfakes.h"
#include "support/testutils.h"

namespace {

// The home Trash under a temporary XDG_DATA_HOME for the scope.
class ScopedDataHome {
public:
    ScopedDataHome() : m_old(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", m_folder.filePath("data").toLocal8Bit());
    }
    ~ScopedDataHome() {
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
    const QString original = QUrl::fromPercentEncoding(infoFields(infoPath).value("Path").toUtf8());
    return QFile::rename(trash + "/files/" + entry, original) && QFile::remove(infoPath);
}

KTError underlying(const KTError &error) {
    return error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>();
}

}  // namespace

TEST(KTTrash, ATrashedFileIsListedWithItsInfoAndCanBePutBack) {
    ScopedDataHome home;
    QTemporaryDir folder;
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
    EXPECT_EQ(fields.value("Path"), QString(QUrl::toPercentEncoding(path, "/")));
    EXPECT_TRUE(fields.value("Path").contains("Summer%20100%25/a%20b.jpg"));
    const QDateTime deleted = QDateTime::fromString(fields.value("DeletionDate"), Qt::ISODate);
    ASSERT_TRUE(deleted.isValid()) << fields.value("DeletionDate").toStdString();
    EXPECT_LE(qAbs(deleted.secsTo(QDateTime::currentDateTime())), 60);

    ASSERT_TRUE(restore(home.trash(), "a b.jpg"));
    EXPECT_EQ(testutils::readAll(path), "photo");
}

TEST(KTTrash, ATakenNameGetsANumber) {
    ScopedDataHome home;
    QTemporaryDir folder;
    for (const char *sub : {"one", "two"}) {
        const QString path = folder.filePath(QString(sub) + "/x.jpg");
        ASSERT_TRUE(testutils::writeFile(path, sub));
        ASSERT_TRUE(ktfileops::moveToTrash(path));
    }
    EXPECT_EQ(testutils::readAll(home.trash() + "/files/x.jpg"), "one");
    EXPECT_EQ(testutils::readAll(home.trash() + "/files/x 2.jpg"), "two");
    EXPECT_TRUE(
        infoFields(home.trash() + "/info/x 2.jpg.trashinfo").value("Path").endsWith("two/x.jpg"));
}

TEST(KTTrash, AFailingMoveIntoTheTrashLeavesTheFileAndNoInfo) {
    ScopedDataHome home;
    QTemporaryDir folder;
    const QString path = folder.filePath("a.jpg");
    ASSERT_TRUE(testutils::writeFile(path, "photo"));
    ScopedFileSystemCalls seam([](KTFileSystemCalls &calls) {
        calls.rename = [](const char *, const char *, unsigned) {
            errno = EIO;
            return -1;
        };
    });
    KTError error;
    EXPECT_FALSE(ktfileops::moveToTrash(path, nullptr, &error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
    EXPECT_EQ(underlying(error).code(), EIO);
    EXPECT_TRUE(error.localizedDescription().contains("“a.jpg” couldn’t be moved to the trash"));
    EXPECT_EQ(testutils::readAll(path), "photo");
    EXPECT_TRUE(QDir(home.trash() + "/info").isEmpty());
}

// Another volume is played by device numbers: everything under vol/ reports device 4242.
struct OtherVolume {
    QTemporaryDir root;
    QString volume = root.filePath("vol");
    QString file = volume + "/photos/a.jpg";
    QString uid = QString::number(getuid());

    OtherVolume() { EXPECT_TRUE(testutils::writeFile(file, "photo")); }
    void fakeDevices(KTFileSystemCalls &calls) const {
        const QString prefix = volume;
        auto device = [prefix](const char *path, struct stat *status, int result) {
            const QString text = QString::fromLocal8Bit(path);
            if (result == 0 && (text == prefix || text.startsWith(prefix + '/')))
                status->st_dev = 4242;
            return result;
        };
        calls.stat = [device](const char *path, struct stat *status) {
            return device(path, status, ::stat(path, status));
        };
        calls.lstat = [device](const char *path, struct stat *status) {
            return device(path, status, ::lstat(path, status));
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
    EXPECT_FALSE(QFileInfo::exists(home.trash()));
}

TEST(KTTrash, TheSharedTrashCountsOnlyWithTheStickyBit) {
    for (const bool sticky : {true, false}) {
        SCOPED_TRACE(sticky ? "sticky" : "not sticky");
        ScopedDataHome home;
        OtherVolume v;
        ASSERT_TRUE(QDir().mkpath(v.volume + "/.Trash"));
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
        calls.mkdir = [](const char *, mode_t) {
            errno = EROFS;
            return -1;
        };
    });
    KTError error;
    EXPECT_FALSE(ktfileops::moveToTrash(v.file, nullptr, &error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
    EXPECT_EQ(error.code(), kKTFeatureUnsupportedError);
    EXPECT_EQ(underlying(error).domain(), kKTOSStatusErrorDomain);
    EXPECT_EQ(underlying(error).code(), -120);
    EXPECT_EQ(testutils::readAll(v.file), "photo");
}
