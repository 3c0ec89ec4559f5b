#include "platform/ktvolumes.h"

#include <pwd.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

QString userName() {
    const struct passwd *entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : qEnvironmentVariable("USER");
}

// Every test starts and ends with the real volume list and the real search root.
class KTVolumes : public ::testing::Test {
protected:
    void TearDown() override {
        ktplatform::setMountedVolumesForTesting(std::nullopt);
        ktplatform::setVolumeSearchRootForTesting(QString());
    }
};

}  // namespace

TEST_F(KTVolumes, ParsesTheMountTableAndDecodesItsEscapes) {
    const QByteArray text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 8:17 / /media/ann/My\\040Photos rw,nosuid shared:5 master:1 - vfat /dev/sdb1 rw\n"
        "41 22 8:18 / /mnt/tab\\011and\\134back\\012line rw - ext4 /dev/sdb2 rw\n"
        "42 22 8:1 /home/ann/Pictures /srv/pictures rw - ext4 /dev/sda1 rw\n"
        "43 22 0:25 / /proc rw - proc proc rw\n"
        "\n"
        "too few fields\n"
        "44 22 8:19 / /mnt/nodash rw shared:2 ext4 /dev/sdb3 rw\n"
        "45 22 8:20 / /mnt/cut rw -\n"
        "46 22 8:21 / relative rw - ext4 /dev/sdb4 rw\n"
        "47 22 8:22 / /mnt/odd\\04 rw - ext4 /dev/sdb5 rw";
    const std::vector<KTMountEntry> entries = ktplatform::mountEntriesFromMountInfo(text);
    ASSERT_EQ(entries.size(), 6u);
    EXPECT_EQ(entries[0].deviceNumber, QStringLiteral("8:1"));
    EXPECT_EQ(entries[0].root, QStringLiteral("/"));
    EXPECT_EQ(entries[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(entries[0].source, QStringLiteral("/dev/sda1"));
    EXPECT_EQ(entries[1].mountPoint, QStringLiteral("/media/ann/My Photos"));
    EXPECT_EQ(entries[1].source, QStringLiteral("/dev/sdb1"));
    EXPECT_EQ(entries[2].mountPoint, QStringLiteral("/mnt/tab\tand\\back\nline"));
    EXPECT_EQ(entries[3].root, QStringLiteral("/home/ann/Pictures"));
    EXPECT_EQ(entries[4].source, QStringLiteral("proc"));
    // An escape cut short is taken as it stands.
    EXPECT_EQ(entries[5].mountPoint, QStringLiteral("/mnt/odd\\04"));
}

// The links of /dev/disk lead to device nodes; in a test they lead to plain files, which the
// volumes match by the path the mount table names as their source.
TEST_F(KTVolumes, NamesVolumesByTheDiskLinksToTheirDevice) {
    QTemporaryDir disk;
    ASSERT_TRUE(disk.isValid());
    ASSERT_FALSE(disk.path().contains(u' '));
    ASSERT_TRUE(testutils::writeFile(disk.filePath("dev/sdz1"), {}));
    ASSERT_TRUE(testutils::writeFile(disk.filePath("dev/sdz2"), {}));
    ASSERT_TRUE(QDir().mkpath(disk.filePath("by-uuid")));
    ASSERT_TRUE(QDir().mkpath(disk.filePath("by-label")));
    ASSERT_TRUE(QFile::link("../dev/sdz1", disk.filePath("by-uuid/ABCD-1234")));
    ASSERT_TRUE(QFile::link("../dev/sdz2", disk.filePath("by-uuid/5678")));
    // udev escapes a label's space.
    ASSERT_TRUE(QFile::link("../dev/sdz1", disk.filePath("by-label/My\\x20Disk")));

    const QByteArray dev = disk.filePath("dev/").toUtf8();
    const QByteArray text = "30 1 0:40 / /media/ann/My\\040Disk rw - exfat " + dev + "sdz1 rw\n" +
                            "31 1 0:41 / /mnt/data rw - ext4 " + dev + "sdz2 rw\n" +
                            "32 1 0:41 /sub /srv/bind rw - ext4 " + dev + "sdz2 rw\n" +
                            "33 1 0:42 / /proc rw - proc proc rw\n" +
                            "34 1 0:43 / /media/usb rw - vfat /dev/sdz9 rw\n" +
                            "35 1 0:40 / /mnt/data rw - exfat " + dev + "sdz1 rw\n";
    const std::vector<KTMountedVolume> volumes =
        ktplatform::mountedVolumesFromMountInfo(text, disk.path());
    ASSERT_EQ(volumes.size(), 3u);
    EXPECT_EQ(volumes[0].mountPoint, QStringLiteral("/media/ann/My Disk"));
    EXPECT_EQ(volumes[0].uuid, QStringLiteral("ABCD-1234"));
    EXPECT_EQ(volumes[0].name, QStringLiteral("My Disk"));
    // The later mount on /mnt/data hides the earlier; the bind mount of a folder and the
    // kernel's file system are no volumes.
    EXPECT_EQ(volumes[1].mountPoint, QStringLiteral("/mnt/data"));
    EXPECT_EQ(volumes[1].uuid, QStringLiteral("ABCD-1234"));
    // A device without links is named after its mount point.
    EXPECT_EQ(volumes[2].mountPoint, QStringLiteral("/media/usb"));
    EXPECT_EQ(volumes[2].uuid, QString());
    EXPECT_EQ(volumes[2].name, QStringLiteral("usb"));
}

TEST_F(KTVolumes, FindsAMountPointByUUIDWithoutRegardToCase) {
    ktplatform::setMountedVolumesForTesting(std::vector<KTMountedVolume>{
        {"/", "0f3e-aa", "root"},
        {"/media/ann/Photos", "6F0A0E8C-1234-4ABC-9DEF-00112233AABB", "Photos"},
        {"/mnt/nouuid", "", "nouuid"},
    });
    EXPECT_EQ(ktplatform::mountPointForVolumeUUID("6f0a0e8c-1234-4abc-9def-00112233aabb"),
              QStringLiteral("/media/ann/Photos"));
    EXPECT_EQ(ktplatform::mountPointForVolumeUUID("0F3E-AA"), QStringLiteral("/"));
    EXPECT_EQ(ktplatform::mountPointForVolumeUUID("0f3e"), QString());
    // A volume without a UUID is never found by an empty one.
    EXPECT_EQ(ktplatform::mountPointForVolumeUUID(""), QString());
}

TEST_F(KTVolumes, RealVolumesAreMountedFoldersFoundByTheirUUID) {
    for (const KTMountedVolume &volume : ktplatform::mountedVolumes()) {
        SCOPED_TRACE(volume.mountPoint.toStdString());
        EXPECT_TRUE(QFileInfo(volume.mountPoint).isDir());
        if (volume.uuid.isEmpty()) continue;
        const QString found = ktplatform::mountPointForVolumeUUID(volume.uuid.toUpper());
        EXPECT_FALSE(found.isEmpty());
    }
}

TEST_F(KTVolumes, FindsAVolumeByNameInTheUsualFoldersInOrder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ktplatform::setVolumeSearchRootForTesting(root.path());
    const QString user = userName();
    ASSERT_FALSE(user.isEmpty());
    const QStringList candidates = {
        root.filePath("Volumes/Photos"),
        root.filePath("media/" + user + "/Photos"),
        root.filePath("run/media/" + user + "/Photos"),
        root.filePath("mnt/Photos"),
    };
    EXPECT_EQ(ktplatform::mountPointForVolumeName("Photos"), QString());
    // A file of that name is no mount point.
    ASSERT_TRUE(testutils::writeFile(root.filePath("Volumes/Photos"), "not a folder"));
    EXPECT_EQ(ktplatform::mountPointForVolumeName("Photos"), QString());
    ASSERT_TRUE(QFile::remove(root.filePath("Volumes/Photos")));

    // Made from the last choice to the first, each new folder takes over.
    for (qsizetype i = candidates.size() - 1; i >= 0; --i) {
        ASSERT_TRUE(QDir().mkpath(candidates[i]));
        EXPECT_EQ(ktplatform::mountPointForVolumeName("Photos"), candidates[i]);
    }
    ASSERT_TRUE(QDir().mkpath(root.filePath("Volumes/My Photos")));
    EXPECT_EQ(ktplatform::mountPointForVolumeName("My Photos"), root.filePath("Volumes/My Photos"));
}

TEST_F(KTVolumes, NamesThatAreNoSingleFolderFindNothing) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ktplatform::setVolumeSearchRootForTesting(root.path());
    // Every one of these would name an existing folder if it were joined to a candidate.
    ASSERT_TRUE(QDir().mkpath(root.filePath("Volumes/Photos/inner")));
    ASSERT_TRUE(QDir().mkpath(root.filePath("mnt")));
    for (const QString &name :
         {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("Photos/inner"),
          QStringLiteral("../mnt"), QStringLiteral("/"), QStringLiteral("Photos/"),
          QStringLiteral("Photos") + QChar(u'\0')}) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(ktplatform::mountPointForVolumeName(name), QString());
    }
}
