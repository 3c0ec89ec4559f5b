/*
 * Checks the questions asked about where a file lies: below a system folder, inside a package, or
 * on a mounted volume. The system question is judged by the path, so its table names files that
 * need not exist, while the package tests build a real tree because there the disk decides. Each
 * of these predicates answers false for a URL that isn't a local file.
 */
#include "foundation/ktfilelocation.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

TEST(KTFileLocation, SystemLocations) {
    const QString home = QDir::homePath();
    struct Case {
        QString path;
        bool expected;
    };
    // Whole path components decide, not prefixes. A volume's folder, such as /media/u/Disk,
    // /run/media/u/Disk or /mnt/backup, acts as a root of its own: /media/u/Disk/usr/x is judged
    // like /usr/x and gives true. The lib folders are the exception and count only at the real
    // root, so /media/u/Disk/lib/x.jpg gives false.
    const Case cases[] = {
        // See #12: every folder whose name began with "lib" was a system location, on any disk.
        {"/lib/x", true},
        {"/lib32/x", true},
        {"/libx32", true},
        {"/library/x.jpg", false},
        {"/libretto/x.jpg", false},
        {"/media/u/Disk/lib/x.jpg", false},
        {"/media/u/Disk/lib64/x.jpg", false},
        {"/mnt/backup/library/x.jpg", false},
        {"/usr/lib", true},
        {"/usr", true},
        {"/etc/fstab", true},
        {"/lib64/ld.so", true},
        {"/var/cache/x.jpg", true},
        {"/run/user/1000/x", true},
        {"/home/u/.cache/x", true},
        {"/home/u/.config/app/y.png", true},
        {"/home/u/.local/share/Trash/files/z.jpg", true},
        {home + "/.cache/x", true},
        {"/media/u/Disk/usr/x", true},
        {"/media/u/Disk/home/v/.local/x", true},
        {"/run/media/u/Disk/etc/x", true},
        {"/mnt/backup/var/x", true},
        {"/home/u/Pictures", false},
        {"/home/u/Pictures/usr/x.jpg", false},
        {"/home", false},
        {"/tmp/x", false},
        {home + "/Pictures/x.jpg", false},
        {"/media/u/Disk/Pictures/x.jpg", false},
        {"/run/media/u/Disk/Pictures", false},  // a volume's folder, though below /run
        {"/run/media/u/Disk", false},
        {"/mnt/backup/photos/x.jpg", false},
        {"/srvbackup/x.jpg", false},
        {"/home/u/../../usr/x", true},  // judged after removing ".."
        {"/USR/lib", false},            // Linux names are case-sensitive
        {"usr/lib", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ktfoundation::isSystemFileURL(QUrl::fromLocalFile(c.path)), c.expected);
    }
    EXPECT_FALSE(
        ktfoundation::isSystemFileURL(QUrl(QStringLiteral("https://example.com/usr/lib"))));
    EXPECT_FALSE(ktfoundation::isSystemFileURL(QUrl()));
}

TEST(KTFileLocation, PackageContents) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    ASSERT_TRUE(testutils::writeFile(base + "/Foo.photolibrary/Masters/x.jpg", "jpeg"));
    ASSERT_TRUE(testutils::writeFile(base + "/Plain/Masters/y.jpg", "jpeg"));
    // The extension is in upper case and the file lies two levels below it: neither may hide the
    // package.
    ASSERT_TRUE(testutils::writeFile(base + "/Lr/Cat Previews.LRDATA/a/b.lrprev", "p"));
    // Two names with .app that make no package: this one is a regular file, and in the folder
    // ".app" below the dot starts a hidden name, with nothing before it to extend.
    ASSERT_TRUE(testutils::writeFile(base + "/notes.app", "a file, not a folder"));
    ASSERT_TRUE(QDir(base).mkpath(".app/inner"));
    // iPhoto 7 and 8 libraries may have no extension; their album data marks them.
    ASSERT_TRUE(testutils::writeFile(base + "/Old Library/Originals/z.jpg", "jpeg"));
    ASSERT_TRUE(testutils::writeFile(base + "/Old Library/albumdata.xml", "<plist/>"));

    struct Case {
        QString relative;
        bool expected;
    };
    // The package folder itself counts as package contents, as do items at any depth in it. The
    // last row lies below a real package but doesn't exist, and gives false: the path alone is not
    // enough.
    const Case cases[] = {
        {"/Foo.photolibrary/Masters/x.jpg", true},
        {"/Foo.photolibrary/Masters", true},
        {"/Foo.photolibrary", true},
        {"/Lr/Cat Previews.LRDATA/a/b.lrprev", true},
        {"/Plain/Masters/y.jpg", false},
        {"/Old Library/Originals/z.jpg", true},
        {"/Old Library", true},
        {"/notes.app", false},
        {"/.app/inner", false},
        {"/Foo.photolibrary/Masters/missing.jpg", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative.toStdString());
        EXPECT_EQ(ktfoundation::isInPackageItemAtURL(QUrl::fromLocalFile(base + c.relative)),
                  c.expected);
    }
    EXPECT_FALSE(
        ktfoundation::isInPackageItemAtURL(QUrl(QStringLiteral("https://example.com/a.app/x"))));

    EXPECT_TRUE(ktfoundation::isPackageAtPath(base + "/Foo.photolibrary"));
    EXPECT_TRUE(ktfoundation::isPackageAtPath(base + "/Old Library"));
    EXPECT_FALSE(ktfoundation::isPackageAtPath(base + "/Plain"));
    EXPECT_FALSE(ktfoundation::isPackageAtPath(base + "/notes.app"));
    // The extension would fit, but no folder is there.
    EXPECT_FALSE(ktfoundation::isPackageAtPath(base + "/Missing.photolibrary"));
}

TEST(KTFileLocation, AliasFilesResolveToThemselves) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(testutils::writeFile(root.filePath("target.jpg"), "x"));
    ASSERT_TRUE(QFile::link(root.filePath("target.jpg"), root.filePath("link.jpg")));
    const QUrl link = QUrl::fromLocalFile(root.filePath("link.jpg"));
    // A symbolic link is not followed: the answer is the URL of link.jpg, not that of target.jpg.
    EXPECT_EQ(ktfoundation::urlByResolvingAliasFile(link), link);
}

TEST(KTFileLocation, MountedVolumes) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    EXPECT_TRUE(ktfoundation::isMountedVolumeOfItemAtURL(QUrl::fromLocalFile(root.path())));
    EXPECT_TRUE(ktfoundation::isMountedVolumeOfItemAtPath(QDir::rootPath()));
    // The temporary folder's volume is mounted, yet a path below it that doesn't exist gives
    // false.
    EXPECT_FALSE(ktfoundation::isMountedVolumeOfItemAtPath(root.filePath("missing/file.jpg")));
    EXPECT_FALSE(ktfoundation::isMountedVolumeOfItemAtURL(QUrl()));
    EXPECT_FALSE(
        ktfoundation::isMountedVolumeOfItemAtURL(QUrl(QStringLiteral("https://example.com/"))));
}
