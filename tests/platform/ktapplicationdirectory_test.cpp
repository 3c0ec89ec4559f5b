/*
 * Checks how the application directory finds desktop applications by MIME type and by identifier.
 * The suite installs a set of desktop files once, and the tests then only look things up in it, so
 * they can run in any order. A lookup of a single application gives an optional, and one for
 * recommendations gives a list; both are empty when nothing fits.
 */
#include "platform/ktapplicationdirectory.h"

#include <QSet>

#include <gtest/gtest.h>

#include "support/desktopapplications.h"

namespace {

QStringList identifiers(const QList<KTApplicationInfo> &apps) {
    QStringList ids;
    for (const KTApplicationInfo &app : apps) ids.append(app.identifier);
    return ids;
}

class KTApplicationDirectoryTest : public ::testing::Test {
protected:
    // gtest calls this once, before the first test of the suite, so the root has to be static to
    // reach every test.
    static void SetUpTestSuite() { s_root = testutils::installDesktopApplications(); }
    static QString s_root;
};
QString KTApplicationDirectoryTest::s_root;

TEST_F(KTApplicationDirectoryTest, DefaultsComeFromMimeappsListElseFromTheDesktopFiles) {
    const auto directory = ktplatform::applicationDirectory();
    struct Case {
        const char *mimeType;
        const char *expected;  // nullptr: no default
    } cases[] = {
        {"image/jpeg", "dh-viewer.desktop"},
        {"image/png", "dh-pngtool.desktop"},
        {"image/gif", "dh-gifview.desktop"},  // not listed: the only one that declares it
        {"text/plain", nullptr},
        // The listed default cannot load, and nothing else declares the type.
        {"image/tiff", nullptr},
        {"", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mimeType);
        const auto app = directory->defaultApplicationForMIMEType(QString::fromUtf8(c.mimeType));
        if (!c.expected) {
            EXPECT_FALSE(app.has_value());
            // Goes on to the next case, where a return would leave the remaining types unchecked.
            continue;
        }
        // ASSERT, since the next line dereferences the optional; a missing default therefore ends
        // the whole loop.
        ASSERT_TRUE(app.has_value());
        EXPECT_EQ(app->identifier, QString::fromUtf8(c.expected));
    }
}

TEST_F(KTApplicationDirectoryTest, RecommendationsLeaveOutDesktopFilesThatDoNotLoad) {
    const QStringList ids = identifiers(
        ktplatform::applicationDirectory()->recommendedApplicationsForMIMEType("image/jpeg"));
    // Compared as sets, so the order of the recommendations is left open and a duplicate would not
    // show.
    EXPECT_EQ(QSet<QString>(ids.begin(), ids.end()),
              QSet<QString>({"dh-viewer.desktop", "dh-editor.desktop", "dh-zeta.desktop",
                             "dh-alpha.desktop"}));
    EXPECT_TRUE(ktplatform::applicationDirectory()
                    ->recommendedApplicationsForMIMEType("text/plain")
                    .isEmpty());
}

TEST_F(KTApplicationDirectoryTest, AnApplicationByIdentifierCarriesItsFileNameAndIcon) {
    const auto directory = ktplatform::applicationDirectory();
    const auto viewer = directory->applicationWithIdentifier("dh-viewer.desktop");
    ASSERT_TRUE(viewer.has_value());
    // The path is that of the desktop file itself, not of the program it starts.
    EXPECT_EQ(viewer->path, s_root + "/data/applications/dh-viewer.desktop");
    EXPECT_EQ(viewer->displayName, "Viewer");
    // An icon is given in one of two ways: the viewer has a name in iconNames and an empty
    // iconPath, while the editor below has the path of an image file.
    EXPECT_TRUE(viewer->iconNames.contains("dh-viewer"));
    EXPECT_TRUE(viewer->iconPath.isEmpty());

    const auto editor = directory->applicationWithIdentifier("dh-editor.desktop");
    ASSERT_TRUE(editor.has_value());
    EXPECT_EQ(editor->iconPath, s_root + "/editor.png");

    // An identifier that gives no application yields an empty optional, not an entry with blank
    // fields, so callers must test it before use.
    EXPECT_FALSE(directory->applicationWithIdentifier("dh-broken.desktop").has_value());
    EXPECT_FALSE(directory->applicationWithIdentifier("dh-missing.desktop").has_value());
    EXPECT_FALSE(directory->applicationWithIdentifier("nothing.desktop").has_value());
}

}  // namespace
