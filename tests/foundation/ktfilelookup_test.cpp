/*
 * Checks the search for files whose names may differ in case from the ones asked for. One function
 * looks for a single name in a folder, the other follows a relative path part by part, and both
 * answer with the spelling found on disk or with an empty string.
 */
#include "foundation/ktfilelookup.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

TEST(KTFileLookup, ExactNameFirstThenAnyCase) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString base = root.path();
    ASSERT_TRUE(testutils::writeFile(base + "/Lib/albumdata.XML", "a"));
    ASSERT_TRUE(testutils::writeFile(base + "/Lib/DATABASE/datamodelversion.plist", "b"));
    ASSERT_TRUE(testutils::writeFile(base + "/Both/Info.plist", "exact"));
    ASSERT_TRUE(testutils::writeFile(base + "/Both/info.plist", "other"));

    EXPECT_EQ(ktfoundation::findEntryIgnoringCase(base + "/Lib", "AlbumData.xml"),
              base + "/Lib/albumdata.XML");
    EXPECT_EQ(ktfoundation::findEntryIgnoringCase(base + "/Both", "Info.plist"),
              base + "/Both/Info.plist");
    // Neither file has this exact name, so both match equally. The expected one is first in byte
    // order ('I' is 0x49, 'i' is 0x69), whatever order the folder lists them in.
    EXPECT_EQ(ktfoundation::findEntryIgnoringCase(base + "/Both", "INFO.PLIST"),
              base + "/Both/Info.plist");
    EXPECT_EQ(
        ktfoundation::resolvePathIgnoringCase(base + "/Lib", "Database/DataModelVersion.plist"),
        base + "/Lib/DATABASE/datamodelversion.plist");

    EXPECT_TRUE(ktfoundation::findEntryIgnoringCase(base + "/Lib", "AlbumData2.xml").isEmpty());
    EXPECT_TRUE(ktfoundation::findEntryIgnoringCase(base + "/Missing", "x").isEmpty());
    EXPECT_TRUE(ktfoundation::findEntryIgnoringCase(base + "/Lib", "").isEmpty());
    // The file exists, but the name must be a single entry: one with a slash finds nothing.
    EXPECT_TRUE(ktfoundation::findEntryIgnoringCase(base, "Lib/albumdata.XML").isEmpty());
    EXPECT_TRUE(ktfoundation::findEntryIgnoringCase(base + "/Lib", "..").isEmpty());
    EXPECT_TRUE(
        ktfoundation::resolvePathIgnoringCase(base + "/Lib", "Database/Missing.plist").isEmpty());
}
