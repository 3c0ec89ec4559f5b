/*
 * Reads small Lightroom catalogs, written as SQLite files into a temporary folder, and checks the
 * tree of albums and items that comes out. Most tests describe a catalog, let the fixture write
 * it, open a reader on it and compare the result; the reload tests go through the library instead.
 * Rows that make no sense are dropped one at a time, and a failed query below the root folders
 * costs only its own data. A failing root query or a query that never ends fails the whole read.
 * Some tests change process-wide settings, which have to be put back before the next test runs.
 */
#include "libraries/lightroom/ktlightroomparser.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <utility>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "foundation/ktsqldatabaselibrary.h"
#include "foundation/ktsqlitedatabase.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "support/lightroomfixture.h"
#include "support/logcapture.h"
#include "support/testutils.h"

using lightroomfixture::Catalog;
using lightroomfixture::Folder;
using CatalogImage = lightroomfixture::Image;
using lightroomfixture::RootFolder;

namespace {

class KTLightroomParserTest : public ::testing::Test {
protected:
    // The library model has to be installed before a library can be reloaded. Items from a catalog
    // report themselves as referenced, so a handler that does nothing receives them during a test,
    // and TearDown takes it away again.
    void SetUp() override {
        ASSERT_TRUE(root.isValid());
        ktlibraries::installLibraryModel();
        ktlibraries::setReferencedItemsHandlerForTesting(
            [](const std::vector<std::shared_ptr<KTLibraryItemInterface>> &) {});
    }
    void TearDown() override { ktlibraries::setReferencedItemsHandlerForTesting(nullptr); }

    // With type 3 the items are expected to report Lightroom as their media source. The title
    // "Work" returns in the text of the read error.
    std::shared_ptr<KTLibrary> makeLibrary(const QString &catalogPath) {
        auto library = KTLibrary::libraryWithID(3);
        library->setLibraryType(3);
        library->setLibraryVersion("3.0");
        library->setLibraryPath(catalogPath);
        library->setTitle("Work");
        library->setSecurityScopedURL(QUrl::fromLocalFile(catalogPath));
        return library;
    }

    // Writes the catalog, opens a reader and parses, leaving the library in the fixture for later
    // checks. An empty result can mean a refused reader or a failed read; the expectation on the
    // reader tells the two apart, since a refusal fails the test.
    std::optional<KTLibraryTree> read(const Catalog &catalog, KTError *error = nullptr) {
        const QString path = lightroomfixture::writeCatalog(root.path(), "Work", catalog);
        EXPECT_FALSE(path.isEmpty());
        library = makeLibrary(path);
        const auto parser = KTLightroomParser::parserWithLibrary(library, error);
        EXPECT_TRUE(parser);
        return parser ? parser->parseLibrary(error) : std::nullopt;
    }

    // Puts the ID into the seconds of the capture time, so 5 gives 00:00:05 and images sort by ID.
    // This yields real times for IDs up to 59.
    static CatalogImage image(qint64 id, qint64 folder, const QString &name) {
        CatalogImage result;
        result.id = id;
        result.idGlobal = QString("uuid-%1").arg(id);
        result.folder = folder;
        result.originalFilename = name;
        result.captureTime = QString("2012-01-01T00:00:%1").arg(id, 2, 10, QLatin1Char('0'));
        return result;
    }

    static QStringList titles(const KTLibraryNode &node) {
        QStringList result;
        for (qint64 i = 0; i < node.numberOfAlbums(); ++i) result << node.albumAtIndex(i)->title();
        return result;
    }

    static QList<qint64> itemIDs(const KTLibraryNode &node) {
        QList<qint64> result;
        for (qint64 i = 0; i < node.numberOfItems(); ++i)
            result << *node.itemAtIndex(i)->versionID();
        return result;
    }

    QTemporaryDir root;
    std::shared_ptr<KTLibrary> library;
};

TEST_F(KTLightroomParserTest, FoldersNestOneLevelAtATimeAndImagesFillThem) {
    Catalog catalog;
    catalog.rootFolders = {{1, "/Volumes/Photos/", "Photos", {}}};
    // The rows hold an ID, a root folder and a path. An empty and a null path both mean the root
    // folder itself. "a_b/", "axb/" and "A_B/" would match one another in a LIKE pattern, where
    // "_" stands for any character and ASCII case is ignored. "a/b/c/d/" has no row for its parent
    // "a/b/c/", and "../" leads out of the root.
    catalog.folders = {{1, 1, ""},         {2, 1, {}},     {3, 1, "a/"},    {4, 1, "a/b/"},
                       {5, 1, "c/"},       {6, 1, "a_b/"}, {7, 1, "axb/"},  {8, 1, "A_B/"},
                       {9, 1, "a/b/c/d/"}, {10, 1, "../"}, {11, 1, "../x/"}};
    CatalogImage flagged = image(10, 1, "root.jpg");
    flagged.pick = 1.0;
    flagged.colorLabels = "Red";
    flagged.rating = qint64(3);
    CatalogImage nullFolder = image(11, 2, "direct.jpg");
    // A date without a time still sorts: it lies before 2012, so image 11 comes ahead of image 10.
    nullFolder.captureTime = "2011-12-31";
    CatalogImage rejected = image(12, 3, "rejected.jpg");
    rejected.pick = -1.0;
    CatalogImage nullPick = image(13, 3, "nopick.jpg");
    // A null pick leaves the image out, just as the rejecting value -1 does; neither 12 nor 13 is
    // among the items expected below.
    nullPick.pick = QVariant();
    CatalogImage orange = image(14, 3, "orange.jpg");
    // A colour name without a matching label gives no label, but the image stays.
    orange.colorLabels = "Orange";
    orange.fileFormat = "VIDEO";
    CatalogImage png = image(15, 4, "pic.png");
    png.fileFormat = "PNG";
    CatalogImage unknown = image(16, 4, "unknown.zzz");
    // Neither the format nor the file extension is a known one, so the image is dropped. Image 17
    // is dropped for having no name.
    unknown.fileFormat = "ZZZ";
    CatalogImage noName = image(17, 4, QString());
    noName.originalFilename = QVariant();
    // A file name may not lead out of its folder, whether by "../" or by being an absolute path.
    // Both images are left out with a warning each.
    CatalogImage escaping = image(18, 4, "../../../etc/passwd");
    CatalogImage absolute = image(19, 5, "/etc/passwd");
    CatalogImage underscore = image(20, 6, "u.jpg");
    catalog.images = {flagged, nullFolder, rejected, nullPick, orange,    png,
                      unknown, noName,     escaping, absolute, underscore};
    catalog.keywords = {{1, "beach"}, {2, ""}, {3, "sea"}};
    // Keywords follow the order of these rows, so image 10 gets "sea" before "beach". The link to
    // keyword 99 finds nothing, and the empty keyword leaves image 14 with no keyword list at all.
    catalog.keywordImages = {{qint64(10), qint64(3)},
                             {qint64(10), qint64(1)},
                             {qint64(10), qint64(99)},
                             {qint64(14), qint64(2)}};

    LogCapture log("kt.libraries");
    const auto tree = read(catalog);
    ASSERT_TRUE(tree);
    // The two escaping files and the folder "../" (the one below it is never asked for).
    EXPECT_EQ(log.warnings().size(), 3);

    ASSERT_EQ(tree->albums.count(), 1);
    const auto photos = tree->albums.value("1");
    EXPECT_EQ(photos->title(), "Photos");
    EXPECT_EQ(photos->absolutePath(), "/Volumes/Photos");
    EXPECT_EQ(photos->relativePath(), "Photos");
    EXPECT_EQ(itemIDs(*photos), (QList<qint64>{11, 10}));
    // Capitals sort before small letters here, and "_" before "x". The folder "../" does not
    // appear.
    EXPECT_EQ(titles(*photos), (QStringList{"A_B", "a", "a_b", "axb", "c"}));
    const auto a = photos->albumWithUUID("3");
    EXPECT_EQ(titles(*a), QStringList{"b"});
    const auto b = a->albumWithUUID("4");
    EXPECT_EQ(b->relativePath(), "a/b");
    EXPECT_EQ(b->absolutePath(), "/Volumes/Photos/a/b");
    EXPECT_EQ(b->numberOfAlbums(), 0);  // a/b/c/d/ skips a level
    EXPECT_EQ(itemIDs(*a), (QList<qint64>{14}));
    EXPECT_EQ(itemIDs(*b), (QList<qint64>{15}));
    // The image is in "a_b" alone; "A_B", which differs only in case, has to stay empty.
    EXPECT_EQ(itemIDs(*photos->albumWithUUID("6")), QList<qint64>{20});
    EXPECT_EQ(photos->albumWithUUID("8")->numberOfItems(), 0);

    // The items come folder by folder, parents before their sub-folders: first the root's 11 and
    // 10, then 14 from "a", 15 from "a/b" and 20 from "a_b".
    EXPECT_EQ(tree->items.allKeys(), (QList<qint64>{11, 10, 14, 15, 20}));
    const auto root = tree->items.value(10);
    EXPECT_EQ(root->masterPath(), "/Volumes/Photos/root.jpg");
    EXPECT_EQ(root->versionUUID(), "uuid-10");
    EXPECT_EQ(root->masterUUID(), "uuid-10");
    EXPECT_EQ(root->masterID(), 10);
    EXPECT_EQ(root->versionName(), "root.jpg");
    EXPECT_EQ(root->projectUUID(), "1");
    EXPECT_EQ(root->projectPath(), "Photos");
    EXPECT_EQ(root->imageWidth(), 4000);
    EXPECT_EQ(root->imageHeight(), 3000);
    EXPECT_EQ(root->label(), 1);
    EXPECT_EQ(root->rating(), 3);
    EXPECT_EQ(root->flagged(), true);
    EXPECT_EQ(root->referenced(), true);
    EXPECT_EQ(root->rejected(), false);
    EXPECT_EQ(root->mediaSource(), KTMediaSource::Lightroom);
    EXPECT_EQ(root->keywords(), (QStringList{"sea", "beach"}));
    const auto video = tree->items.value(14);
    EXPECT_EQ(video->mediaType(), KTMediaType::Movie);
    EXPECT_EQ(video->label(), std::nullopt);
    EXPECT_EQ(video->flagged(), false);
    EXPECT_EQ(video->keywords(), std::nullopt);
    EXPECT_EQ(video->projectPath(), "a");
    EXPECT_EQ(tree->items.value(15)->mediaType(), KTMediaType::Image);
    EXPECT_EQ(tree->items.value(15)->masterPath(), "/Volumes/Photos/a/b/pic.png");

    // Items of a sub-folder leave their album by version id.
    photos->removeAllNestedItemsWithIDs({15});
    EXPECT_EQ(b->numberOfItems(), 0);
}

TEST_F(KTLightroomParserTest, AMovedCatalogFindsItsFoldersBesideIt) {
    // Only "Pictures" is created beside the catalog. That root is found through its path relative
    // to the catalog, while "Gone" has no such folder and keeps its recorded absolute path.
    ASSERT_TRUE(QDir(root.path()).mkpath("Pictures/2012"));
    Catalog catalog;
    catalog.rootFolders = {{1, "/Users/ann/Pictures/", "Pictures", "Pictures/"},
                           {2, "/Users/ann/Gone/", "Gone", "Gone/"}};
    catalog.folders = {{1, 1, "2012/"}};
    catalog.images = {image(5, 1, "a.jpg")};
    const auto tree = read(catalog);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->albums.value("1")->absolutePath(), root.filePath("Pictures"));
    EXPECT_EQ(tree->albums.value("2")->absolutePath(), "/Users/ann/Gone");
    // The image file does not exist; its path is built from the folder that was found.
    EXPECT_EQ(tree->items.value(5)->masterPath(), root.filePath("Pictures/2012/a.jpg"));
}

TEST_F(KTLightroomParserTest, FailingStatementsBelowTheRootsStillRead) {
    Catalog catalog;
    catalog.rootFolders = {{1, "/p/", "P", {}}};
    catalog.folders = {{1, 1, "a/"}};
    catalog.images = {image(5, 1, "a.jpg")};
    catalog.keywords = {{1, "k"}};
    catalog.keywordImages = {{qint64(5), qint64(1)}};
    // The table goes after its rows were written, so the reader's keyword query fails. The image
    // is still read, just without keywords.
    catalog.extraSQL = {"DROP TABLE AgLibraryKeyword"};
    LogCapture log("kt.foundation");
    auto tree = read(catalog);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->items.value(5)->keywords(), std::nullopt);

    // Without the images' table the folders stand, empty.
    catalog.extraSQL = {"DROP TABLE Adobe_images"};
    tree = read(catalog);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->items.count(), 0);
    EXPECT_EQ(titles(*tree->albums.value("1")), QStringList{"a"});
}

TEST_F(KTLightroomParserTest, FailingRootQueryGivesErrorOneAndEmptyTreesBothWays) {
    Catalog catalog;
    catalog.rootFolders = {{1, "/p/", "P", {}}};
    // Without this column the query for the root folders fails, and with no roots there is nothing
    // to hang a tree on.
    catalog.extraSQL = {"ALTER TABLE AgLibraryRootFolder DROP COLUMN relativePathFromCatalog"};
    const QString path = lightroomfixture::writeCatalog(root.path(), "Work", catalog);
    ASSERT_FALSE(path.isEmpty());
    library = makeLibrary(path);
    // This item has no version ID, so the library does not take it. The count of 1 below is the
    // stale item alone.
    library->addItem(KTLibraryItem::itemWithLibrary(library.get()));
    library->addAlbum(KTLibraryAlbum::makeAlbum("old", library));
    auto stale = KTLibraryItem::itemWithLibrary(library.get());
    stale->setVersionID(1);
    library->addItem(stale);
    ASSERT_EQ(library->numberOfItems(), 1);

    LogCapture log("kt.libraries");
    KTError error;
    // A failed reload empties the library: the stale item and the old album are gone afterwards.
    // The error names the library by its title and carries SQLite's own error underneath.
    EXPECT_FALSE(library->reloadLibrary(&error));
    EXPECT_EQ(error.domain(), kKTErrorDomain);
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(), "“Work” could not be read.");
    EXPECT_EQ(error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>().domain(),
              kKTSQLiteErrorDomain);
    EXPECT_EQ(library->numberOfItems(), 0);
    EXPECT_EQ(library->numberOfAlbums(), 0);

    // Puts an item back so that the asynchronous reload has something to clear as well.
    library->addItem(stale);
    // Stays empty until the handler runs, which tells a reported failure apart from no report yet.
    std::optional<bool> succeeded;
    KTError reported;
    library->reloadLibraryWithCompletionHandler([&](bool success, const KTError &e) {
        succeeded = success;
        reported = e;
    });
    // Waits up to five seconds and handles events meanwhile, so a handler delivered through the
    // event loop can run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, 5000));
    EXPECT_FALSE(*succeeded);
    EXPECT_EQ(reported.code(), 1);
    EXPECT_EQ(library->numberOfItems(), 0);
}

TEST_F(KTLightroomParserTest, AsyncReadInstallsTheTree) {
    Catalog catalog;
    catalog.rootFolders = {{1, "/p/", "P", {}}};
    catalog.folders = {{1, 1, ""}};
    catalog.images = {image(5, 1, "a.jpg")};
    library = makeLibrary(lightroomfixture::writeCatalog(root.path(), "Work", catalog));
    std::optional<bool> succeeded;
    library->reloadLibraryWithCompletionHandler(
        [&](bool success, const KTError &) { succeeded = success; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, 5000));
    EXPECT_TRUE(*succeeded);
    // The one album is the root folder's. The folder row with the empty path puts its image there
    // and adds no album of its own.
    EXPECT_EQ(library->numberOfItems(), 1);
    EXPECT_EQ(library->numberOfAlbums(), 1);
}

TEST_F(KTLightroomParserTest, CatalogsThatCannotBeOpenedRefuseTheReader) {
    QByteArray random(8192, Qt::Uninitialized);
    // A fixed formula makes the bytes the same on each run. They start with 13 and 151, which is
    // not how an SQLite file begins.
    for (qsizetype i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251);
    Catalog sound;
    sound.rootFolders = {{1, "/p/", "P", {}}};
    const QByteArray catalogBytes =
        testutils::readAll(lightroomfixture::writeCatalog(root.path(), "Sound", sound));
    ASSERT_FALSE(catalogBytes.isEmpty());

    const struct {
        const char *name;
        // SQLite's file header is 100 bytes long, so the catalog cut to 60 bytes ends inside it.
        QByteArray bytes;
    } cases[] = {{"random bytes", random}, {"truncated", catalogBytes.left(60)}, {"empty", ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = root.filePath(QString("%1.lrcat").arg(c.name));
        ASSERT_TRUE(testutils::writeFile(path, c.bytes));
        LogCapture log("kt.libraries");
        KTError error;
        const auto parser = KTLightroomParser::parserWithLibrary(makeLibrary(path), &error);
        if (parser) {
            // SQLite may open an empty file; reading it then fails.
            EXPECT_FALSE(parser->parseLibrary(&error));
            EXPECT_EQ(error.code(), 1);
        } else {
            // Worded as the other readers of libraries word it, saying what is wrong.
            EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
            EXPECT_EQ(error.code(), 1024);
            EXPECT_EQ(error.localizedDescription(),
                      QString("Couldn't read the library at path: \"%1\".").arg(path));
            EXPECT_EQ(error.localizedRecoverySuggestion(),
                      "The SQLite database could not be opened because it is damaged.");
            EXPECT_EQ(error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>().domain(),
                      kKTSQLiteErrorDomain);
        }
    }
    LogCapture log("kt.libraries");
    KTError error;
    // SQLite's plain open would create a missing file. Here the reader has to be refused, with a
    // warning that names the path.
    EXPECT_FALSE(
        KTLightroomParser::parserWithLibrary(makeLibrary(root.filePath("none.lrcat")), &error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
    EXPECT_TRUE(log.warnings().contains(
        QString("Couldn't init Lightroom parser at URL: “%1”.").arg(root.filePath("none.lrcat"))));
}

// A FIFO named as the catalog's journal held the GUI thread in SQLite's open for good, at every
// start: the catalog is refused at once, naming the file.
TEST_F(KTLightroomParserTest, AFIFOBesideTheCatalogRefusesTheReaderAtOnce) {
    Catalog catalog;
    catalog.rootFolders = {{1, "/p/", "P", {}}};
    const QString path = lightroomfixture::writeCatalog(root.path(), "Cat", catalog);
    ASSERT_FALSE(path.isEmpty());
    const QString journal = path + "-journal";
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing here
    // does.
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);

    LogCapture log("kt.libraries");
    // The result is shared and captured by value, like the library, so the callable still has
    // somewhere to write if it outlives this scope.
    const auto made = std::make_shared<std::pair<bool, KTError>>();
    const auto library = makeLibrary(path);
    EXPECT_TRUE(testutils::finishesPromptly(
        [made, library] {
            made->first = KTLightroomParser::parserWithLibrary(library, &made->second) != nullptr;
        },
        {journal}));
    EXPECT_FALSE(made->first);
    EXPECT_EQ(made->second.code(), 1024);
    EXPECT_EQ(made->second.localizedRecoverySuggestion(),
              "The SQLite database could not be opened because “Cat.lrcat-journal” beside it is "
              "not a regular file.");
}

TEST_F(KTLightroomParserTest, NullsTextAndRepeatedFoldersAreSkipped) {
    Catalog catalog;
    // The second root has an ID and nothing else. It still gives an album, with an empty relative
    // path.
    catalog.rootFolders = {{1, "/p/", "P", {}}, {2, {}, {}, {}}};
    // Folder 2 has text where a root's ID belongs and is dropped. Folder 3 hangs below the
    // nameless root and is kept as "y".
    catalog.folders = {{1, 1, ""}, {2, "abc", "x/"}, {3, 2, "y/"}};
    // Many rows of one path at every level: each row goes in once.
    qint64 id = 10;
    // Writes 12 levels of 6 equal paths, 72 rows in all; level 3 is "r/r/r/". If each copy took
    // all the rows one level down, the last level alone would hold 6 to the power of 12 albums,
    // over two billion.
    for (int level = 1; level <= 12; ++level) {
        for (int copy = 0; copy < 6; ++copy)
            catalog.folders.append({id++, 1, QString("r/").repeated(level)});
    }
    CatalogImage textFolder = image(5, 1, "a.jpg");
    // Text in place of a folder ID matches no folder, so image 5 is missing from the result.
    textFolder.folder = "abc";
    CatalogImage nulls;
    nulls.id = 6;
    nulls.folder = qint64(1);
    nulls.originalFilename = "n.jpg";
    nulls.idGlobal = QVariant();
    nulls.colorLabels = QVariant();
    nulls.fileFormat = QVariant();
    // A height that is not a number is read as no height, and the image itself is kept.
    nulls.fileHeight = "tall";
    // Its folder is kept but the root has no path, so no file path can be built and the image is
    // left out.
    CatalogImage inNamelessRoot = image(7, 3, "b.jpg");
    catalog.images = {textFolder, nulls, image(8, 1, "c.jpg"), inNamelessRoot};
    catalog.keywordImages = {{"x", "y"}, {qint64(8), QVariant()}};
    catalog.keywords = {{1, QVariant()}};

    LogCapture log("kt.libraries");
    const auto tree = read(catalog);
    ASSERT_TRUE(tree);
    // "n.jpg" has no format, so its type comes from its name.
    EXPECT_EQ(tree->items.allKeys(), (QList<qint64>{6, 8}));
    EXPECT_EQ(tree->items.value(6)->imageHeight(), std::nullopt);
    EXPECT_TRUE(tree->items.value(6)->versionUUID().isNull());
    const auto nameless = tree->albums.value("2");
    ASSERT_TRUE(nameless);
    EXPECT_EQ(nameless->relativePath(), "");
    EXPECT_EQ(titles(*nameless), QStringList{"y"});
    EXPECT_EQ(nameless->albumAtIndex(0)->numberOfItems(), 0);
    // The repeated paths: every row once, twelve levels deep.
    int albums = 0;
    int deepest = 0;
    // Walks the tree with its own stack and counts an album at each place it appears, so a row put
    // in twice would raise the total above 72. The root starts at depth 0 and is not counted.
    std::vector<std::pair<std::shared_ptr<KTLibraryNode>, int>> stack{{tree->albums.value("1"), 0}};
    while (!stack.empty()) {
        const auto [node, depth] = stack.back();
        stack.pop_back();
        deepest = std::max(deepest, depth);
        for (qint64 i = 0; i < node->numberOfAlbums(); ++i) {
            ++albums;
            stack.push_back({node->albumAtIndex(i), depth + 1});
        }
    }
    EXPECT_EQ(albums, 72);
    EXPECT_EQ(deepest, 12);
}

TEST_F(KTLightroomParserTest, AnEndlessViewOfTheImagesFailsTheRead) {
    Catalog catalog;
    catalog.rootFolders = {{1, "/p/", "P", {}}};
    catalog.folders = {{1, 1, ""}, {2, 1, "a/"}, {3, 1, "b/"}};
    catalog.images = {image(10, 2, "a.jpg"), image(11, 3, "b.jpg")};
    // The real table is renamed and a view takes its name. The view joins the images with a
    // recursion that counts up without end, so a query on it has no last row.
    catalog.extraSQL = {
        "ALTER TABLE Adobe_images RENAME TO Adobe_imagesT",
        "CREATE VIEW Adobe_images AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 "
        "FROM r) SELECT v.* FROM Adobe_imagesT v, r"};
    // A small budget of steps lets the read give up soon. The setting outlasts the test, so it
    // goes back to 0 right after the read.
    KTSQLiteDatabase::setUntrustedStepBudgetForTesting(2'000'000);
    LogCapture log("kt.foundation");
    KTError error;
    const auto tree = read(catalog, &error);
    KTSQLiteDatabase::setUntrustedStepBudgetForTesting(0);
    EXPECT_FALSE(tree);
    EXPECT_EQ(error.domain(), kKTErrorDomain);
    EXPECT_EQ(error.code(), 1);
    const KTError underlying = error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>();
    // The interruption is found in the underlying error. A missing images table leaves the folders
    // standing, but a query cut short has to fail the read, and the library stays empty.
    EXPECT_EQ(underlying.userInfo().value(kKTSQLiteVendorCodeKey).toInt(), SQLITE_INTERRUPT);
    EXPECT_TRUE(underlying.userInfo()
                    .value(kKTSQLiteVendorStringKey)
                    .toString()
                    .contains("a query that never ends"));
    EXPECT_EQ(library->numberOfItems(), 0);
}

TEST_F(KTLightroomParserTest, NamesAndPathsOfManyKilobytesAreLeftOut) {
    // About a million characters, used in two folder paths, one file name and one keyword.
    const QString huge(1024 * 1024, u'x');
    Catalog catalog;
    catalog.rootFolders = {{1, "/p/", "P", {}}};
    catalog.folders = {{1, 1, ""}, {2, 1, "a/"}, {3, 1, huge + "/"}, {4, 1, huge + "/b/"}};
    // Image 11 is lost through its own name, 12 and 13 through their folders. Image 10 stays and
    // keeps the keyword of normal length.
    catalog.images = {image(10, 2, "a.jpg"), image(11, 2, huge + ".jpg"), image(12, 3, "c.jpg"),
                      image(13, 4, "d.jpg")};
    catalog.keywords = {{1, huge}, {2, "sea"}};
    catalog.keywordImages = {{qint64(10), qint64(1)}, {qint64(10), qint64(2)}};
    LogCapture log("kt.foundation");
    const auto tree = read(catalog);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->items.allKeys(), QList<qint64>{10});
    EXPECT_EQ(tree->items.value(10)->keywords(), QStringList{"sea"});
    EXPECT_EQ(titles(*tree->albums.value("1")), QStringList{"a"});
    // Four values are too long, yet the log gets a single warning.
    EXPECT_EQ(log.warnings().size(), 1);
}

namespace {

// LIKE as SQLite's own, counting its calls: each call is a folder row the reader's statement
// looked at.
std::atomic<qint64> likeCalls{0};

// SQLite passes the pattern of a LIKE first and the text second. A null on either side gives null,
// as in SQL, and sqlite3_strlike returns 0 for a match, hence the comparison.
void countingLike(sqlite3_context *context, int, sqlite3_value **arguments) {
    ++likeCalls;
    const auto pattern = reinterpret_cast<const char *>(sqlite3_value_text(arguments[0]));
    const auto text = reinterpret_cast<const char *>(sqlite3_value_text(arguments[1]));
    if (!pattern || !text) return sqlite3_result_null(context);
    sqlite3_result_int(context, sqlite3_strlike(pattern, text, 0) == 0);
}

int addCountingLike(sqlite3 *database, const char **, const sqlite3_api_routines *) {
    // Replaces the form with two arguments, so a LIKE with an ESCAPE clause would not be counted.
    // The innocuous flag keeps the function usable where SQLite restricts functions in a schema
    // that is not trusted.
    return sqlite3_create_function(database, "like", 2, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr,
                                   &countingLike, nullptr, nullptr);
}

}  // namespace

TEST_F(KTLightroomParserTest, EachFolderRowOfARootIsLookedAtOnce) {
    Catalog catalog;
    catalog.rootFolders = {{1, "/p/", "P", {}}};
    catalog.folders = {{1, 1, ""}};
    qint64 id = 2;
    // Makes 20 folders with 9 sub-folders each, 201 rows with the root's own. IDs run on from 2,
    // so "t00" is 2, its "c0" is 3 and "c2" is 5, the folder of the image below. The padded
    // numbers keep the titles in order when sorted as text.
    for (int top = 0; top < 20; ++top) {
        const QString topPath = QString("t%1/").arg(top, 2, 10, QLatin1Char('0'));
        catalog.folders.append({id++, 1, topPath});
        for (int child = 0; child < 9; ++child)
            catalog.folders.append({id++, 1, topPath + QString("c%1/").arg(child)});
    }
    catalog.images = {image(1000, 5, "x.jpg")};
    const qint64 folderRows = catalog.folders.size();

    const auto extension = reinterpret_cast<void (*)()>(&addCountingLike);
    // The extension is run for each connection opened from here on, in the whole process, so it
    // has to be registered before the read and cancelled right after it.
    sqlite3_auto_extension(extension);
    likeCalls = 0;
    const auto tree = read(catalog);
    sqlite3_cancel_auto_extension(extension);
    ASSERT_TRUE(tree);
    // One pass over the rows, with the excluding pattern tried on those the first one takes.
    EXPECT_LE(likeCalls, 2 * folderRows);

    const auto photos = tree->albums.value("1");
    ASSERT_EQ(photos->numberOfAlbums(), 20);
    EXPECT_EQ(photos->albumAtIndex(0)->title(), "t00");
    EXPECT_EQ(titles(*photos->albumAtIndex(19)),
              (QStringList{"c0", "c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8"}));
    // The relative path is built from both levels and loses its closing slash.
    EXPECT_EQ(photos->albumAtIndex(19)->albumAtIndex(8)->relativePath(), "t19/c8");
    EXPECT_EQ(tree->items.value(1000)->masterPath(), "/p/t00/c2/x.jpg");
}

}  // namespace
