/*
 * Checks how the ktfoundation functions pick one default application, and a list of others, for a
 * set of files. The fixture installs a fake application directory through
 * ktplatform::setApplicationDirectory; a test then fills its tables, makes the call and compares
 * the answer, in some tests also the recorded questions. Depending on the function called, answers
 * are identifiers or file URLs built from an application's path.
 */
#include "foundation/ktworkspaceapplications.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/ktapplicationdirectory.h"

namespace {

// The path follows from the identifier: "a" becomes "/apps/a", which the URL test expects back as
// a file URL.
KTApplicationInfo app(const QString &id) {
    return {id, QStringLiteral("/apps/") + id, id.toUpper(), {}, {}};
}

// Answers from tables keyed by MIME type and records every question.
class FakeDirectory final : public KTApplicationDirectory {
public:
    // A type with no entry here has no default, which the code under test must tell apart from a
    // type whose default differs.
    QHash<QString, QString> defaults;
    QHash<QString, QStringList> recommended;
    // Mutable because the overridden methods are const. Questions are appended in call order with
    // repeats kept, so comparing the list checks both their order and their number.
    mutable QStringList defaultQueries;
    mutable QStringList recommendedQueries;

    std::optional<KTApplicationInfo> defaultApplicationForMIMEType(
        const QString &mimeType) const override {
        defaultQueries.append(mimeType);
        // The question is already recorded at this point, so a type without a default still leaves
        // its trace.
        if (!defaults.contains(mimeType)) return std::nullopt;
        return app(defaults.value(mimeType));
    }
    QList<KTApplicationInfo> recommendedApplicationsForMIMEType(
        const QString &mimeType) const override {
        recommendedQueries.append(mimeType);
        QList<KTApplicationInfo> apps;
        // An unlisted type gives an empty list from value(), hence no applications; the order of
        // the table is kept.
        for (const QString &id : recommended.value(mimeType)) apps.append(app(id));
        return apps;
    }
    std::optional<KTApplicationInfo> applicationWithIdentifier(const QString &id) const override {
        return app(id);
    }
};

class KTWorkspaceApplicationsTest : public ::testing::Test {
protected:
    // Each test gets its own fake, so neither tables nor recorded questions carry over from one
    // test to the next.
    void SetUp() override {
        directory = std::make_shared<FakeDirectory>();
        ktplatform::setApplicationDirectory(directory);
    }
    // Takes the fake out again so that later tests in the same process do not get its answers.
    void TearDown() override { ktplatform::setApplicationDirectory(nullptr); }

    // Paths need not exist: the type of a known extension is read from the name.
    static QString path(const char *name) { return QStringLiteral("/photos/") + name; }

    std::shared_ptr<FakeDirectory> directory;
};

// Every case asks about a JPEG and then a PNG, so image/jpeg is the first type. In the first case
// the JPEG list a, b, c sets the order, the PNG list removes nothing and the default a is left
// out: b, c, although PNG names c first.
TEST_F(KTWorkspaceApplicationsTest, CombinesTheTypesOfTheFilesByTheirRules) {
    struct Case {
        const char *name;
        QHash<QString, QString> defaults;
        QHash<QString, QStringList> recommended;
        QString expectedDefault;
        QStringList expectedOthers;
    } cases[] = {
        {"one default shared, others without it",
         {{"image/jpeg", "a"}, {"image/png", "a"}},
         {{"image/jpeg", {"a", "b", "c"}}, {"image/png", {"c", "a", "b"}}},
         "a",
         {"b", "c"}},
        {"defaults differ: no default, the applications both take",
         {{"image/jpeg", "a"}, {"image/png", "b"}},
         {{"image/jpeg", {"a", "b", "c"}}, {"image/png", {"b", "c"}}},
         {},
         {"b", "c"}},
        {"one type without a default: nothing at all",
         {{"image/jpeg", "a"}},
         {{"image/jpeg", {"a", "b"}}, {"image/png", {"a", "b"}}},
         {},
         {}},
        {"nothing recommended for a later type narrows nothing",
         {{"image/jpeg", "a"}, {"image/png", "a"}},
         {{"image/jpeg", {"a", "b"}}},
         "a",
         {"b"}},
        {"nothing recommended for the first type: no others",
         {{"image/jpeg", "a"}, {"image/png", "a"}},
         {{"image/png", {"a", "b"}}},
         "a",
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        directory->defaults = c.defaults;
        directory->recommended = c.recommended;
        // Starts with an entry so that a call which appends to the list, or leaves it alone, fails
        // even where no others are expected.
        QStringList others{"stale"};
        EXPECT_EQ(
            ktfoundation::applicationBundleIDForPaths({path("1.jpg"), path("2.png")}, &others),
            c.expectedDefault);
        EXPECT_EQ(others, c.expectedOthers);
    }
}

// Five names share two types, whatever the case or spelling of the extension, so two questions are
// expected, in the order the types first appear. The sixth name has no extension and no file
// behind it, and must not spoil the default the rest agree on.
TEST_F(KTWorkspaceApplicationsTest, AsksOncePerTypeAndSkipsFilesOfNoType) {
    directory->defaults = {{"image/jpeg", "a"}, {"image/png", "a"}};
    directory->recommended = {{"image/jpeg", {"a", "b"}}, {"image/png", {"a", "b"}}};
    QStringList others;
    const QString id = ktfoundation::applicationBundleIDForPaths(
        {path("1.jpg"), path("2.JPG"), path("3.png"), path("4.jpeg"), path("5.png"),
         path("no-type-and-not-there")},
        &others);
    EXPECT_EQ(id, "a");
    EXPECT_EQ(directory->defaultQueries, QStringList({"image/jpeg", "image/png"}));
    EXPECT_EQ(directory->recommendedQueries, QStringList({"image/jpeg", "image/png"}));

    // Without a list to fill, the recommendations are not asked for.
    directory->recommendedQueries.clear();
    EXPECT_EQ(ktfoundation::applicationBundleIDForPaths({path("1.jpg")}), "a");
    EXPECT_TRUE(directory->recommendedQueries.isEmpty());

    // Only files of no readable type: nothing.
    EXPECT_TRUE(ktfoundation::applicationBundleIDForPaths({path("nothing")}, &others).isNull());
    // The list was last filled by the first call, so this shows that a call without an answer
    // clears it.
    EXPECT_TRUE(others.isEmpty());
}

// The remote URL ends in .png, so asking about it would add image/png to the questions, and its
// missing default would leave no answer at all.
TEST_F(KTWorkspaceApplicationsTest, URLFormsAnswerTheDesktopFilesAndSkipRemoteURLs) {
    directory->defaults = {{"image/jpeg", "a"}};
    directory->recommended = {{"image/jpeg", {"a", "b"}}};
    QList<QUrl> others;
    const QUrl url = ktfoundation::applicationURLForURLs(
        {QUrl(QStringLiteral("https://example.com/x.png")), QUrl::fromLocalFile(path("1.jpg"))},
        &others);
    EXPECT_EQ(url, QUrl::fromLocalFile("/apps/a"));
    EXPECT_EQ(others, QList<QUrl>({QUrl::fromLocalFile("/apps/b")}));
    // The remote URL's type was never asked about.
    EXPECT_EQ(directory->defaultQueries, QStringList({"image/jpeg"}));

    // Input and output forms mix: here paths go in and a URL comes out, below URLs go in and
    // identifiers come out.
    EXPECT_EQ(ktfoundation::applicationURLForPaths({path("1.jpg")}, &others),
              QUrl::fromLocalFile("/apps/a"));
    QStringList otherIDs;
    EXPECT_EQ(
        ktfoundation::applicationBundleIDForURLs({QUrl::fromLocalFile(path("1.jpg"))}, &otherIDs),
        "a");
    EXPECT_EQ(otherIDs, QStringList({"b"}));
}

// The name "notes" has no extension to go by, so the type has to come from the bytes in the file.
TEST_F(KTWorkspaceApplicationsTest, AFileOfNoRegisteredTypeIsTypedByItsContent) {
    QTemporaryDir dir;
    const QString text = dir.filePath("notes");
    {
        // The inner scope destroys the QFile, which flushes and closes it; otherwise the words
        // could still sit in its buffer when the type is read.
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("plain words\n");
    }
    directory->defaults = {{"text/plain", "t"}};
    EXPECT_EQ(ktfoundation::applicationBundleIDForPaths({text}), "t");
}

}  // namespace
