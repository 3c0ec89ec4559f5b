/*
 * Runs tables of inputs through the path helpers: the common folder of several paths, prefix
 * tests, AppleScript quoting, dated folder names, and joining a relative part to a base folder it
 * must not leave. Most of this is pure text work that needs no files. The exception is the last
 * test, which builds a tree with links, because fileInsideBase() judges what is on disk against
 * the result of resolvedBasePath().
 */
#include "foundation/ktpathutils.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/testutils.h"

TEST(KTPathUtils, CommonPathForPaths) {
    struct Case {
        const char *name;
        QStringList paths;
        std::optional<QString> expected;
    };
    // Paths are compared by whole components: "/a/b" and "/a/b-x/y" share the text "/a/b", but "b"
    // and "b-x" differ, which leaves "/a". Case is ignored, and the spelling comes from the path
    // that sorts first that way, so x.jpg decides over y.jpg wherever it stands in the list. A
    // shared root gives "/", while nothing in common gives no value.
    const Case cases[] = {
        {"a middle path that parts inside a component", {"/a/b", "/a/b-x/y", "/a/b/z"}, "/a"},
        {"the same in another order", {"/a/b/z", "/a/b", "/a/b-x/y"}, "/a"},
        {"spelling of the first path",
         {"/Users/a/Pictures/x.jpg", "/users/a/pictures/y.jpg"},
         "/Users/a/Pictures"},
        {"spelling of the case-insensitively smallest path",
         {"/Users/a/Pictures/y.jpg", "/users/a/pictures/x.jpg"},
         "/users/a/pictures"},
        {"only the root shared", {"/a/x", "/b/y"}, "/"},
        {"one path is the folder of the others", {"/p/q/r.jpg", "/p/q", "/p/q/s/t.jpg"}, "/p/q"},
        {"repeated and trailing slashes", {"/p//q/", "/p/q/r"}, "/p/q"},
        {"relative paths", {"a/b/c", "a/b/d"}, "a/b"},
        {"nothing shared", {"a/b", "c/d"}, std::nullopt},
        {"absolute and relative", {"/a/b", "a/b"}, std::nullopt},
        {"a single path is itself", {"/Only/One/"}, "/Only/One/"},
        {"empty list", {}, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ktfoundation::commonPathForPaths(c.paths), c.expected);
    }
}

TEST(KTPathUtils, CommonURLForURLs) {
    const QUrl one = QUrl::fromLocalFile("/m/n/o.jpg");
    // A single URL comes back whole, file name included, not as its folder.
    EXPECT_EQ(ktfoundation::commonURLForURLs({one}), one);
    EXPECT_EQ(ktfoundation::commonURLForURLs({one, QUrl::fromLocalFile("/m/n/p/q.jpg")}),
              QUrl::fromLocalFile("/m/n"));
    EXPECT_EQ(ktfoundation::commonURLForURLs({}), std::nullopt);
}

TEST(KTPathUtils, HasPrefixPath) {
    struct Case {
        QString path;
        QString prefix;
        bool expected;
    };
    // Here case does matter, unlike in the common path. A path is a prefix of itself, a trailing
    // slash makes no difference, "/a/bc" is not inside "/a/b", and an empty prefix matches
    // nothing.
    const Case cases[] = {
        {"/a/b/c", "/a/b", true},  {"/a/bc", "/a/b", false},  {"/a/b", "/a/b", true},
        {"/a/b/c", "/a/b/", true}, {"/a/b", "/a/b/c", false}, {"/a/b/c", "/", true},
        {"/A/b/c", "/a/b", false}, {"/a/b", "", false},       {"a/b/c", "a", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.path + " / " + c.prefix).toStdString());
        EXPECT_EQ(ktfoundation::hasPrefixPath(c.path, c.prefix), c.expected);
    }
}

TEST(KTPathUtils, AppleScriptQuoting) {
    // The result has no quotes around it; the caller adds them.
    EXPECT_EQ(ktfoundation::appleScriptQuotedString(QStringLiteral("a\"b\\c")),
              QStringLiteral("a\\\"b\\\\c"));
    // A backslash and a quote become four characters. Escaping quotes first and backslashes in a
    // second pass would double the backslash just added and give five.
    EXPECT_EQ(ktfoundation::appleScriptQuotedString(QStringLiteral("\\\"")),
              QStringLiteral("\\\\\\\""));
    EXPECT_EQ(ktfoundation::appleScriptQuotedString(QString()), QString());
}

TEST(KTPathUtils, PathFromDateUsesLocalDateWithoutPadding) {
    // The tests run with TZ=UTC, so local time is UTC.
    const QDateTime date(QDate(2014, 3, 7), QTime(23, 30), Qt::UTC);
    EXPECT_EQ(ktfoundation::pathFromDate(date, "IMG_1.JPG"), QStringLiteral("2014/3/7/IMG_1.JPG"));
    // The same instant at one hour ahead is 00:30 on 8 March, yet the folder stays 2014/3/7: the
    // local date counts, not the one in the value's own offset. The "%1" in the name must come
    // through as plain text.
    EXPECT_EQ(ktfoundation::pathFromDate(date.toOffsetFromUtc(3600), "%1.jpg"),
              QStringLiteral("2014/3/7/%1.jpg"));
}

TEST(KTPathUtils, PathInsideBaseRefusesWhatLeavesOrNamesTheBase) {
    const QString base = QStringLiteral("/lib/Masters");
    struct Case {
        QString part;
        std::optional<QString> expected;
    };
    // The part is judged by itself after "." and ".." are worked out. "a/../b.jpg" becomes "b.jpg"
    // and passes, while "a/../../Masters/x.jpg" becomes "../Masters/x.jpg" and is refused,
    // although joined to the base it would end up inside again. A name that merely begins with two
    // dots is an ordinary name.
    const Case cases[] = {
        {"2014/IMG_1.JPG", "/lib/Masters/2014/IMG_1.JPG"},
        {"./a//b/", "/lib/Masters/a/b"},
        {"a/../b.jpg", "/lib/Masters/b.jpg"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"a/..", std::nullopt},
        {"./a/b/../../", std::nullopt},
        {"..", std::nullopt},
        {"../Masters2/x.jpg", std::nullopt},
        {"a/../../Masters/x.jpg", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {QStringLiteral("a") + QChar(0) + "b", std::nullopt},
        {"..hidden/x.jpg", "/lib/Masters/..hidden/x.jpg"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part.toStdString());
        EXPECT_EQ(ktfoundation::pathInsideBase(base, c.part), c.expected);
    }
}

// On disk, the path must name a file, and stay inside the base once links are followed; links on
// the way to the trusted folder are followed before the base is judged.
TEST(KTPathUtils, FileInsideBaseChecksWhatExistsWithLinksFollowed) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString library = root.filePath("Library");
    const QString masters = library + "/Masters";
    ASSERT_TRUE(testutils::writeFile(masters + "/2014/a.jpg", "a"));
    ASSERT_TRUE(testutils::writeFile(root.filePath("Elsewhere/passwd"), "secret"));
    ASSERT_TRUE(QFile::link(root.filePath("Elsewhere"), masters + "/Linked"));
    ASSERT_TRUE(QFile::link(masters + "/2014/a.jpg", masters + "/alias.jpg"));
    ASSERT_TRUE(QFile::link(root.filePath("Elsewhere"), library + "/Outside"));
    // Points back at the root itself, so Via/Library is the same folder as Library under another
    // path.
    ASSERT_TRUE(QFile::link(root.path(), root.filePath("Via")));

    struct Case {
        const char *name;
        QString trusted;
        QString base;
        QString part;
        std::optional<QString> expected;
    };
    const QString via = root.filePath("Via/Library");
    // Accepted paths keep the spelling they were asked with: alias.jpg is returned as such and not
    // as its target. A missing file is accepted too, so a result does not mean that the file
    // exists.
    const Case cases[] = {
        {"a file", library, masters, "2014/a.jpg", masters + "/2014/a.jpg"},
        {"a missing file", library, masters, "2015/b.jpg", masters + "/2015/b.jpg"},
        {"a link to a file inside", library, masters, "alias.jpg", masters + "/alias.jpg"},
        {"a folder", library, masters, "2014", std::nullopt},
        {"the base itself", library, masters, ".", std::nullopt},
        {"through a link inside the base", library, masters, "Linked/passwd", std::nullopt},
        {"a base that is a link", library, library + "/Outside", "passwd", std::nullopt},
        {"a trusted folder reached through a link", via, via + "/Masters", "2014/a.jpg",
         via + "/Masters/2014/a.jpg"},
        {"a base outside the trusted folder", masters + "/2014", masters, "2014/a.jpg",
         std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The base is resolved against the trusted folder first, and fileInsideBase() needs that
        // result next to the plain base: one to compare with, the other to build the returned
        // path.
        const QString resolved = ktfoundation::resolvedBasePath(c.trusted, c.base);
        EXPECT_EQ(ktfoundation::fileInsideBase(c.base, resolved, c.part), c.expected);
    }
}
