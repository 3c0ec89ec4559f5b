#include "foundation/ktplaceidentity.h"

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

namespace {

// A tree with a folder D/DCIM reached otherwise: Dlink (a link to D), D/up (a link to D/DCIM/Sub,
// so that D/up/.. is D/DCIM on disk, though D by its text), and a bind mount of D at Bound when
// the system lets the test make one.
TEST(KTPlaceIdentity, APlaceIsWhatItIsOnDiskHoweverItsPathIsSpelled) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    ASSERT_TRUE(QDir().mkpath(base + "/D/DCIM/Sub"));
    ASSERT_TRUE(QDir().mkpath(base + "/DCIM"));
    ASSERT_TRUE(QFile::link(base + "/D", base + "/Dlink"));
    ASSERT_TRUE(QFile::link(base + "/D/DCIM/Sub", base + "/D/up"));
    ASSERT_TRUE(QDir().mkpath(base + "/Bound"));
    const bool bound =
        ::mount(QFile::encodeName(base + "/D").constData(),
                QFile::encodeName(base + "/Bound").constData(), nullptr, MS_BIND, nullptr) == 0;

    const KTPlaceIdentity dcim(base + "/D/DCIM");
    const struct {
        const char *name;
        QString path;
        // Where the place lies in D/DCIM: "" for D/DCIM itself; none elsewhere.
        std::optional<QString> below;
        bool needsBindMount = false;
    } cases[] = {
        {"its own path", base + "/D/DCIM", QString()},
        {"through a link to its parent", base + "/Dlink/DCIM", QString()},
        {"through a link and \"..\"", base + "/D/up/..", QString()},
        {"a folder inside it, through a link", base + "/Dlink/DCIM/Sub", QStringLiteral("Sub")},
        {"a path inside it where nothing is yet", base + "/Dlink/DCIM/New/x.jpg",
         QStringLiteral("New/x.jpg")},
        {"a folder of the same name elsewhere", base + "/DCIM", std::nullopt},
        {"its parent", base + "/Dlink", std::nullopt},
        {"a bind mount of its parent", base + "/Bound/DCIM", QString(), true},
        {"inside it through a bind mount", base + "/Bound/DCIM/Sub", QStringLiteral("Sub"), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsBindMount && !bound) continue;
        const KTPlaceIdentity place(c.path);
        EXPECT_EQ(place.pathBelow(dcim), c.below);
        EXPECT_EQ(place.isSameAs(dcim), c.below && c.below->isEmpty());
        EXPECT_EQ(dcim.isSameAs(place), c.below && c.below->isEmpty());
        EXPECT_EQ(place.liesInside(dcim), c.below && !c.below->isEmpty());
    }
    EXPECT_TRUE(dcim.liesInside(KTPlaceIdentity(base + "/Dlink")));
    if (bound) ::umount2(QFile::encodeName(base + "/Bound").constData(), MNT_DETACH);

    // Where neither exists, the paths decide, once the links on the way are resolved: a place
    // gone from D/DCIM is still the one spelled through Dlink, and no other.
    const KTPlaceIdentity gone(base + "/D/DCIM/Gone");
    EXPECT_TRUE(gone.isSameAs(KTPlaceIdentity(base + "/Dlink/DCIM/Gone")));
    EXPECT_FALSE(gone.isSameAs(KTPlaceIdentity(base + "/Dlink/DCIM/gone")));
    EXPECT_TRUE(KTPlaceIdentity(base + "/Dlink/DCIM/Gone/a").liesInside(gone));
    EXPECT_FALSE(KTPlaceIdentity(base + "/D/DCIM/Gone2").liesInside(gone));
    // Through a link and "..": up/.. is D/DCIM on disk, whatever the text says.
    EXPECT_TRUE(gone.isSameAs(KTPlaceIdentity(base + "/D/up/../Gone")));
    EXPECT_FALSE(
        KTPlaceIdentity(base + "/D/Gone").isSameAs(KTPlaceIdentity(base + "/D/up/../Gone")));
    EXPECT_TRUE(KTPlaceIdentity(base + "/D/up/../Gone/a/../b").liesInside(gone));
    // No place: one with nothing.
    EXPECT_FALSE(KTPlaceIdentity().isSameAs(KTPlaceIdentity()));
    EXPECT_FALSE(KTPlaceIdentity(QStringLiteral("D/DCIM")).isSameAs(dcim));
}

// A bind mount of D/DCIM shows nothing of D above it, yet what lies on it lies inside D; the
// mount is made after D was looked at, as a user mounts while the program runs.
TEST(KTPlaceIdentity, ABindMountOfAFolderLiesInsideTheFoldersAboveThatFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    ASSERT_TRUE(QDir().mkpath(base + "/D/DCIM/Sub"));
    ASSERT_TRUE(QDir().mkpath(base + "/Other/DCIM"));
    ASSERT_TRUE(QFile::link(base + "/D", base + "/Dlink"));
    const KTPlaceIdentity disk(base + "/D");
    const KTPlaceIdentity linkedDisk(base + "/Dlink");
    testutils::ScopedBindMount card(base + "/D/DCIM", base + "/Mounts/Card");
    if (!card.isMounted()) GTEST_SKIP() << "the system refuses a bind mount here";
    const struct {
        const char *name;
        QString path;
        // Where the place lies in D; none elsewhere.
        std::optional<QString> below;
    } cases[] = {
        {"the mount", base + "/Mounts/Card", QStringLiteral("DCIM")},
        {"a folder on it", base + "/Mounts/Card/Sub", QStringLiteral("DCIM/Sub")},
        {"a path on it where nothing is yet", base + "/Mounts/Card/New/x.jpg",
         QStringLiteral("DCIM/New/x.jpg")},
        {"the folder that holds the mount", base + "/Mounts", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const KTPlaceIdentity place(c.path);
        EXPECT_EQ(place.pathBelow(disk), c.below);
        EXPECT_EQ(place.pathBelow(linkedDisk), c.below);
        EXPECT_EQ(place.liesInside(disk), c.below.has_value());
        EXPECT_FALSE(place.liesInside(KTPlaceIdentity(base + "/Other")));
    }
    EXPECT_TRUE(KTPlaceIdentity(base + "/Mounts/Card").isSameAs(KTPlaceIdentity(base + "/D/DCIM")));
    card.unmount();
    // Unmounted, the folder is a folder of its own again.
    EXPECT_FALSE(KTPlaceIdentity(base + "/Mounts/Card").liesInside(disk));
}

}  // namespace
