/*
 * Checks how a KTLibrary is recognised from a path, matched to a reader by kind and version,
 * reloaded, linked to its files and given scoped access to its folder. The fixture registers a
 * maker under each reader name, and those makers return a FakeParser, so findParser and the reload
 * calls run without real library data. Makers and the referenced-items handler are shared beyond a
 * single test, so SetUp installs the makers and TearDown clears both. The path tests build small
 * folders and files in a temporary directory and compare the answers with tables of cases. The
 * reload tests also depend on the main thread handling events while they wait.
 */
#include "libraries/ktlibrary.h"

#include <atomic>
#include <thread>

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "items/ktfile.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "libraries/ktlibraryparser.h"
#include "platform/ktbookmark.h"
#include "platform/ktdispatch.h"
#include "support/testutils.h"

namespace {

QUrl fileURL(const QString &path) { return QUrl::fromLocalFile(path); }

// A property list with a dictionary of integer and string entries.
QByteArray plistXML(const QVariantMap &entries) {
    // Keys and values go in without XML escaping, so entries must not contain characters such as &
    // or <.
    QByteArray xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    // QVariantMap iterates in key order, so DatabaseMinorVersion is written before
    // DatabaseVersion, whatever order a test lists them in.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        xml += "<key>" + it.key().toUtf8() + "</key>";
        // A string literal in the map becomes a QString and gets a string element; the qint64
        // model numbers take the other branch.
        if (it.value().typeId() == QMetaType::QString) {
            xml += "<string>" + it.value().toString().toUtf8() + "</string>\n";
        } else {
            xml += "<integer>" + it.value().toString().toUtf8() + "</integer>\n";
        }
    }
    return xml + "</dict>\n</plist>\n";
}

// A reader whose answers the test sets; it remembers the class name it was registered under.
class FakeParser : public KTLibraryParser {
public:
    FakeParser(std::shared_ptr<KTLibrary> library, QString name)
        : KTLibraryParser(std::move(library)), className(std::move(name)) {}

    QString className;
    // Left empty, the parse fails and reports `error`; set, it succeeds with this tree.
    std::optional<KTLibraryTree> tree;
    KTError error;
    // Atomic because a reload on a worker thread writes it while the test thread owns the object.
    // It starts as true, so finding false later proves that parseLibrary ran, and ran off the main
    // thread.
    std::atomic<bool> parsedOnMainThread{true};

    std::optional<KTLibraryTree> parseLibrary(KTError *out) override {
        parsedOnMainThread = ktplatform::isMainThread();
        if (!tree) ktplatform::setError(out, error);
        return tree;
    }
    void parseLibraryAsync(std::function<void(KTLibraryParseResult)> completion) override {
        // The outcome is fixed here, on the calling thread, and copied into both lambdas. They
        // hold no pointer to the parser, so it may be destroyed before the completion runs.
        KTLibraryParseResult result{tree.has_value(), tree ? KTError() : error, tree};
        // Going through a global queue and then back to the main one means the completion arrives
        // on the main thread, after this call has been queued rather than from inside it.
        ktplatform::dispatchGlobal(KTQueuePriority::Low, [result, completion] {
            ktplatform::dispatchMain([result, completion] {
                if (completion) completion(result);
            });
        });
    }
};

// These must match the names findParser looks up. A reader without a maker gives neither a parser
// nor an error, as the end of FindParserByKindAndVersion shows, so a name missing here would fail
// quietly.
const char *const kReaderNames[] = {"KTIPhotoParser", "KTIPhoto9Parser", "KTAperture3Parser",
                                    "KTILife11Parser", "KTLightroomParser"};

class KTLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test writes into
        // a directory that could not be created.
        ASSERT_TRUE(root.isValid());
        // Every reader class gets a maker that hands out `nextParser` when set, else a new one.
        for (const char *name : kReaderNames) {
            // The maker captures `this` and reads nextParser when it is called, so a test may set
            // nextParser after SetUp. It also means the makers must be gone before the fixture is,
            // which TearDown sees to.
            ktlibraries::registerParserMaker(
                name, [this, name](const std::shared_ptr<KTLibrary> &library, KTError *) {
                    if (nextParser) return std::shared_ptr<KTLibraryParser>(nextParser);
                    return std::shared_ptr<KTLibraryParser>(
                        std::make_shared<FakeParser>(library, QString::fromLatin1(name)));
                });
        }
    }
    // Handlers set by tests capture local variables by reference, and makers capture the fixture.
    // Clearing both keeps a later test from calling into objects that no longer exist.
    void TearDown() override {
        ktlibraries::removeAllParserMakersForTesting();
        ktlibraries::setReferencedItemsHandlerForTesting({});
    }

    // Nothing is created on disk at the path. The fixed ID 7 is what the file test expects as
    // parentLibraryID, and the title is what the error texts quote.
    std::shared_ptr<KTLibrary> makeLibrary(qint64 type, const QString &version,
                                           const QString &name = QStringLiteral("Family")) {
        auto library = KTLibrary::libraryWithID(7);
        library->setLibraryType(type);
        library->setLibraryVersion(version);
        library->setLibraryPath(root.filePath(name));
        library->setTitle(name);
        return library;
    }

    // The item is made for the library but not added to it; a test places it in a tree or calls
    // addItem itself.
    std::shared_ptr<KTLibraryItem> makeItem(const std::shared_ptr<KTLibrary> &library,
                                            qint64 versionID, bool referenced) {
        auto item = KTLibraryItem::itemWithLibrary(library.get());
        item->setVersionID(versionID);
        item->setReferenced(referenced);
        return item;
    }

    QTemporaryDir root;
    // While null, makers build a new FakeParser carrying the requested name. When set, the same
    // object is returned whichever reader is asked for.
    std::shared_ptr<FakeParser> nextParser;
};

}  // namespace

TEST_F(KTLibraryTest, MadeOnlyWithAnID) {
    EXPECT_EQ(KTLibrary::libraryWithID(std::nullopt), nullptr);
    const auto library = KTLibrary::libraryWithID(3);
    ASSERT_TRUE(library);
    EXPECT_EQ(library->libraryID(), 3);
    EXPECT_TRUE(library->uuid().isNull());
    EXPECT_EQ(library->library(), nullptr);
    EXPECT_EQ(library->numberOfItems(), 0);
    EXPECT_EQ(library->numberOfAlbums(), 0);
    library->setLibraryPath(QStringLiteral("/p/Family.photolibrary"));
    // The test pins just the end of the description, leaving the text before the path free to
    // change.
    EXPECT_TRUE(library->description().endsWith(" Path: /p/Family.photolibrary;"));
}

TEST_F(KTLibraryTest, KindOfURL) {
    const QString base = root.path();
    ASSERT_TRUE(QDir(base).mkpath("Family.photolibrary"));
    // Upper and mixed case names here and below check that extensions and file names are matched
    // without regard to case, even on a case-sensitive file system.
    ASSERT_TRUE(QDir(base).mkpath("Pro.APLIBRARY"));
    ASSERT_TRUE(testutils::writeFile(base + "/Old Library/AlbumData.xml", "<plist/>"));
    ASSERT_TRUE(testutils::writeFile(base + "/Shouting Library/ALBUMDATA.XML", "<plist/>"));
    ASSERT_TRUE(QDir(base).mkpath("Empty Library"));
    ASSERT_TRUE(QDir(base).mkpath("Viewer.app"));
    ASSERT_TRUE(testutils::writeFile(base + "/Lr/Work.LRCAT", "sqlite"));
    // A catalog counts when a folder named after it, plus \" Previews.lrdata\", stands beside it.
    // Work and Home have one and give 3; Solo has none and gives 0.
    ASSERT_TRUE(QDir(base).mkpath("Lr/Work Previews.lrdata"));
    ASSERT_TRUE(testutils::writeFile(base + "/Lr2/Home.lrcat", "sqlite"));
    ASSERT_TRUE(QDir(base).mkpath("Lr2/home previews.LRDATA"));
    ASSERT_TRUE(testutils::writeFile(base + "/Alone/Solo.lrcat", "sqlite"));
    ASSERT_TRUE(testutils::writeFile(base + "/photo.jpg", "jpeg"));

    struct Case {
        const char *relative;
        int kind;
    };
    const Case cases[] = {
        {"/Family.photolibrary", 1},
        {"/Family.photolibrary/", 1},
        {"/Pro.APLIBRARY", 2},
        // Without extension an iPhoto 7/8 library is known by its album data; on Linux this
        // makes any folder that holds one a library.
        {"/Old Library", 1},
        {"/Shouting Library", 1},
        {"/Empty Library", 0},
        {"/Viewer.app", 0},
        {"/Lr/Work.LRCAT", 3},
        {"/Lr2/Home.lrcat", 3},
        {"/Alone/Solo.lrcat", 0},
        {"/photo.jpg", 0},
        {"/missing", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative);
        // The \"/missing\" case was not created above, so a path with nothing behind it must give
        // 0, just like an ordinary file.
        EXPECT_EQ(KTLibrary::libraryTypeAtURL(fileURL(base + c.relative)), c.kind);
        EXPECT_EQ(KTLibrary::isLibraryAtURL(fileURL(base + c.relative)), c.kind > 0);
    }
    // An empty URL gives -1 rather than 0, so code that asks whether something is a library has to
    // test for a kind above 0, not for a nonzero one.
    EXPECT_EQ(KTLibrary::libraryTypeAtURL(QUrl()), -1);
    EXPECT_FALSE(KTLibrary::isLibraryAtURL(QUrl()));

    EXPECT_EQ(KTLibrary::libraryTitleAtURL(fileURL(base + "/Family.photolibrary")), "Family");
    EXPECT_EQ(KTLibrary::libraryTitleAtURL(fileURL(base + "/Family.photolibrary/")), "Family");
    EXPECT_EQ(KTLibrary::libraryTitleAtURL(fileURL(base + "/Lr/Work.LRCAT")), "Work");
    // An extension that marks no library stays in the title. The path does not exist either, so
    // the title must come from the name alone.
    EXPECT_EQ(KTLibrary::libraryTitleAtURL(fileURL(base + "/Trip.noext")), "Trip.noext");
}

TEST_F(KTLibraryTest, VersionOfURL) {
    const QString base = root.path();
    // A failed ASSERT inside this lambda returns from the lambda, not from the test; the failure
    // is still recorded and the remaining cases run.
    const auto write = [&](const QString &relative, const QVariantMap &entries) {
        ASSERT_TRUE(testutils::writeFile(base + relative, plistXML(entries)));
    };
    const auto model = [](qint64 major, qint64 minor) {
        return QVariantMap{{"DatabaseVersion", major}, {"DatabaseMinorVersion", minor}};
    };
    // The major number is compared before the minor. 110/203 gives 3.3 and 110/202 gives 3.0,
    // while 109/300 also gives 3.0 although its minor is above 203.
    write("/A33.aplibrary/Database/DataModelVersion.plist", model(110, 203));
    write("/A30.aplibrary/Database/DataModelVersion.plist", model(109, 300));
    write("/A30b.aplibrary/Database/DataModelVersion.plist", model(110, 202));
    write("/I90.photolibrary/Database/DataModelVersion.plist", model(110, 202));
    // For this kind 110/202 gives 9.0 and 111/210 gives 9.3. The folder and file names differ in
    // case from the ones above and must still be found.
    write("/I93.photolibrary/database/datamodelversion.PLIST", model(111, 210));
    // The model version wins over every other source, also when it cannot be read.
    ASSERT_TRUE(testutils::writeFile(base + "/Broken.photolibrary/Database/DataModelVersion.plist",
                                     "garbage"));
    // The 9.4 here is a decoy: the expected answer is 9.0, the fallback for an unreadable model
    // version, so Info.plist must not be consulted.
    write("/Broken.photolibrary/Info.plist", {{"CFBundleShortVersionString", "9.4"}});
    // It is read whole on the GUI thread: past a small size it counts as unreadable.
    QByteArray padded = plistXML(model(110, 203));
    // The comment goes in after the first newline, behind the XML declaration, so the file stays
    // well formed and size is its one difference. Unpadded, 110/203 would give 3.3 as for A33;
    // with 20480 spaces added the result falls back to 3.0.
    padded.insert(padded.indexOf('\n') + 1, "<!--" + QByteArray(20 * 1024, ' ') + "-->\n");
    ASSERT_TRUE(
        testutils::writeFile(base + "/Padded.aplibrary/Database/DataModelVersion.plist", padded));
    // A version value longer than a version can be counts as missing.
    write("/Long.photolibrary/AlbumData.xml", {{"Application Version", QString(2000, '9')}});
    // Both files carry a version, and Info.plist wins: 9.1.5 is expected, not 8.1.2.
    write("/Info.photolibrary/Info.plist", {{"CFBundleShortVersionString", "9.1.5"}});
    write("/Info.photolibrary/AlbumData.xml", {{"Application Version", "8.1.2 (424)"}});
    // An Info.plist without the version key does not end the search. The album data answers next,
    // and its text comes back whole, including \"(424)\".
    write("/Album.photolibrary/Info.plist", {{"CFBundleName", "iPhoto"}});
    write("/Album.photolibrary/AlbumData.xml", {{"Application Version", "8.1.2 (424)"}});
    // AlbumData.xml exists but has no version, so the search must go on to AlbumData2.xml and find
    // 7.1.5.
    write("/Old Library/AlbumData.xml", {{"Archive Path", "/Users/a/Pictures/Old Library"}});
    write("/Old Library/AlbumData2.xml", {{"Application Version", "7.1.5"}});
    write("/Shared.photolibrary/iLifeShared/AlbumData2.xml", {{"Application Version", "9.0"}});
    ASSERT_TRUE(QDir(base).mkpath("None.photolibrary"));
    // The file holds just the word sqlite, not a database, and 3.0 is still expected for it. The
    // folder around it, \"/Lr\", has no version.
    ASSERT_TRUE(testutils::writeFile(base + "/Lr/Work.lrcat", "sqlite"));
    ASSERT_TRUE(QDir(base).mkpath("Lr/Work Previews.lrdata"));

    struct Case {
        const char *relative;
        QString version;
    };
    const Case cases[] = {
        {"/A33.aplibrary", "3.3"},
        {"/A30.aplibrary", "3.0"},
        {"/A30b.aplibrary", "3.0"},
        {"/I90.photolibrary", "9.0"},
        {"/I93.photolibrary", "9.3"},
        {"/Broken.photolibrary", "9.0"},
        {"/Padded.aplibrary", "3.0"},
        {"/Long.photolibrary", QString()},
        {"/Info.photolibrary", "9.1.5"},
        {"/Album.photolibrary", "8.1.2 (424)"},
        {"/Old Library", "7.1.5"},
        {"/Shared.photolibrary", "9.0"},
        {"/None.photolibrary", QString()},
        {"/Lr/Work.lrcat", "3.0"},
        {"/Lr", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative);
        const QString version = KTLibrary::libraryVersionAtURL(fileURL(base + c.relative));
        EXPECT_EQ(version, c.version);
        // QString treats null and empty as equal, so the comparison above would accept an empty
        // string where a null one is expected. This line tells them apart.
        EXPECT_EQ(version.isNull(), c.version.isNull());
    }
    EXPECT_TRUE(KTLibrary::libraryVersionAtURL(QUrl()).isNull());

    // The version is read without the rest of the album data, which may be huge or damaged.
    ASSERT_TRUE(testutils::writeFile(base + "/Cut.photolibrary/AlbumData.xml",
                                     "<plist><dict><key>Application Version</key><string>8.0.1"
                                     "</string><key>Master Image List</key><dict><!bad"));
    // The XML breaks off in invalid markup after the version, so reading must stop once the value
    // is found instead of parsing to the end.
    EXPECT_EQ(KTLibrary::libraryVersionAtURL(fileURL(base + "/Cut.photolibrary")), "8.0.1");
    // Nor past the first megabyte: a version standing after megabytes of other entries counts as
    // missing, whatever the file's size.
    ASSERT_TRUE(testutils::writeFile(
        base + "/Late.photolibrary/AlbumData.xml",
        "<plist><dict><key>Archive Path</key><string>" + QByteArray(2 * 1024 * 1024, 'x') +
            "</string><key>Application Version</key><string>8.0.1</string></dict></plist>"));
    // The filler alone is 2097152 bytes, twice the limit, so the version key lies well beyond the
    // part that is read.
    EXPECT_TRUE(KTLibrary::libraryVersionAtURL(fileURL(base + "/Late.photolibrary")).isNull());
}

TEST_F(KTLibraryTest, FindParserByKindAndVersion) {
    struct Case {
        qint64 type;
        QString version;
        QString reader;      // empty: none
        QString suggestion;  // when an error 100 is expected
    };
    const QString iPhoto =
        "Dupehound supports iPhoto 7.x (iLife '08), 8.x (iLife '09), and 9.x "
        "(iLife '11), but your library is of version %1.";
    const QString aperture = "Dupehound supports Aperture 3.x, but your library is of version %1.";
    const QString lightroom =
        "Dupehound supports Lightroom 3.x, 4.x. and 5.x, but your library is of version %1.";
    const QString iPhotoUnknown =
        "Dupehound supports iPhoto 7.x (iLife '08), 8.x (iLife '09), and 9.x (iLife '11), but the "
        "version of your library could not be read.";
    const QString apertureUnknown =
        "Dupehound supports Aperture 3.x, but the version of your library could not be read.";
    // Version 9.3 is the dividing line for kind 1: 9.2.1 goes to KTIPhoto9Parser, 9.3 to
    // KTILife11Parser, which also serves kind 2 at 3.3. Trailing text, as in \"7.1.5 (263)\", does
    // not prevent a match. Kind 0 has no reader and no suggestion, even with a version that suits
    // kind 1.
    const Case cases[] = {
        {1, "9.4.3", "KTILife11Parser", {}},
        {1, "9.3", "KTILife11Parser", {}},
        {1, "9.2.1", "KTIPhoto9Parser", {}},
        {1, "9", "KTIPhoto9Parser", {}},
        {1, "8.1.2", "KTIPhotoParser", {}},
        {1, "7.1.5 (263)", "KTIPhotoParser", {}},
        {1, "6.0.6", {}, iPhoto.arg("6.0.6")},
        // A version that could not be read is told as such, not as an empty one.
        {1, QString(), {}, iPhotoUnknown},
        {2, " ", {}, apertureUnknown},
        {2, "3.3", "KTILife11Parser", {}},
        {2, "3.0", "KTAperture3Parser", {}},
        {2, "2.1", {}, aperture.arg("2.1")},
        {3, "3.0", "KTLightroomParser", {}},
        {3, "5.7", "KTLightroomParser", {}},
        {3, "6.0", {}, lightroom.arg("6.0")},
        {0, "9.4", {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.type).arg(c.version).toStdString());
        const auto library = makeLibrary(c.type, c.version);
        KTError error;
        // The cast passes a null result through as null, so the same variable serves the cases
        // with a reader and those without.
        const auto parser = std::dynamic_pointer_cast<FakeParser>(library->findParser(&error));
        if (!c.reader.isEmpty()) {
            ASSERT_TRUE(parser);
            EXPECT_EQ(parser->className, c.reader);
            EXPECT_EQ(parser->library(), library);
            EXPECT_TRUE(error.isNull());
            continue;
        }
        EXPECT_FALSE(parser);
        // An empty reader and an empty suggestion together mean that no error may be set either;
        // this is the kind 0 case.
        if (c.suggestion.isEmpty()) {
            EXPECT_TRUE(error.isNull());
            continue;
        }
        EXPECT_EQ(error.domain(), kKTErrorDomain);
        EXPECT_EQ(error.code(), 100);
        // Trimming puts the null version and the single blank in the same group, so both expect
        // the \"unknown\" wording, while 6.0.6 expects \"not supported\".
        EXPECT_EQ(error.localizedDescription(),
                  c.version.trimmed().isEmpty()
                      ? "“Family” could not be read because its version is unknown."
                      : "“Family” could not be read because its version is not supported.");
        EXPECT_EQ(error.localizedRecoverySuggestion(), c.suggestion);
        EXPECT_EQ(error.userInfo().value(kKTFilePathErrorKey), root.filePath("Family"));
    }

    // A supported version whose reader is not registered has no reader and no error.
    ktlibraries::registerParserMaker("KTIPhotoParser", nullptr);
    KTError error;
    EXPECT_FALSE(makeLibrary(1, "8.0")->findParser(&error));
    EXPECT_TRUE(error.isNull());
    // A reader's own failure comes through.
    ktlibraries::registerParserMaker("KTIPhotoParser",
                                     [](const std::shared_ptr<KTLibrary> &, KTError *out) {
                                         // Code 1 differs from the 100 used for version errors, so
                                         // the check below shows that the maker's own error
                                         // arrived and was not replaced.
                                         ktplatform::setError(out, KTError(kKTErrorDomain, 1));
                                         return std::shared_ptr<KTLibraryParser>();
                                     });
    EXPECT_FALSE(makeLibrary(1, "8.0")->findParser(&error));
    EXPECT_EQ(error.code(), 1);
}

TEST_F(KTLibraryTest, ReloadInstallsTheTreeAndHandsReferencedItemsOverOnTheGuiThread) {
    const auto library = makeLibrary(1, "8.1.2");
    library->setSecurityScopedURL(fileURL(root.path()));
    const auto kept = makeItem(library, 1, false);
    const auto outside = makeItem(library, 2, true);
    const auto unknown = makeItem(library, 3, false);
    // The referenced flag has three states. An item whose state is not known must be left out of
    // the handover, just like item 1, which is false.
    unknown->setReferenced(std::nullopt);
    const auto alsoOutside = makeItem(library, 4, true);
    const auto album = KTLibraryAlbum::makeAlbum("Albums", library);
    // Item 2 sits both in the album and in the library's own map, which lets the checks below
    // catch an item that is handed over or counted twice.
    album->addItem(outside);

    nextParser = std::make_shared<FakeParser>(library, "KTIPhotoParser");
    nextParser->tree =
        KTLibraryTree{KTLibraryItemMap{{1, kept}, {2, outside}, {3, unknown}, {4, alsoOutside}},
                      KTLibraryAlbumMap{{"Albums", album}}};

    std::vector<qint64> handed;
    bool onMainThread = false;
    // Starting at -1 keeps a handler that did not run distinct from one that ran while the library
    // was still empty.
    qint64 itemsWhenHanded = -1;
    ktlibraries::setReferencedItemsHandlerForTesting(
        [&](const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items) {
            onMainThread = ktplatform::isMainThread();
            // Recording the count inside the handler checks the order: 4 means the new tree was
            // already installed when the items were handed over.
            itemsWhenHanded = library->numberOfItems();
            for (const auto &item : items) handed.push_back(*item->versionID());
        });

    std::atomic<bool> done{false};
    bool succeeded = false;
    KTError error;
    std::thread worker([&] {
        // `succeeded` and `error` are plain variables. They are written before the atomic `done`
        // is set and read after the join, so the two threads do not race on them.
        succeeded = library->reloadLibrary(&error);
        done = true;
    });
    // The wait keeps handling events on the main thread, which is where the referenced-items step
    // has to run. Joining straight away would block that thread instead.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();

    EXPECT_TRUE(succeeded);
    EXPECT_FALSE(nextParser->parsedOnMainThread);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(itemsWhenHanded, 4);
    // Items 2 and 4 are the ones flagged true, and they are expected in ID order.
    EXPECT_EQ(handed, (std::vector<qint64>{2, 4}));
    // The qualified name calls KTLibraryNode's version directly, past any KTLibrary declaration of
    // the same name; the next line makes the ordinary call.
    EXPECT_EQ(library->KTLibraryNode::itemWithID(2), outside);
    EXPECT_EQ(library->itemWithID(4), alsoOutside);
    EXPECT_EQ(library->albumWithUUID("Albums"), album);
    // Four, not five: item 2 is reachable through the album as well but counts once.
    EXPECT_EQ(library->allNestedItems().size(), 4u);
}

TEST_F(KTLibraryTest, FailedReloadKeepsTheTreeAndSkipsTheReferencedStep) {
    const auto library = makeLibrary(1, "8.1.2");
    library->setSecurityScopedURL(fileURL(root.path()));
    // This item is referenced, so if the step ran after a failed reload there would be something
    // to hand over and `calls` would show it.
    library->addItem(makeItem(library, 9, true));
    nextParser = std::make_shared<FakeParser>(library, "KTIPhotoParser");
    // The tree stays unset, which is what makes FakeParser fail and report this error.
    nextParser->error = KTError(kKTErrorDomain, 1);
    int calls = 0;
    ktlibraries::setReferencedItemsHandlerForTesting(
        [&](const std::vector<std::shared_ptr<KTLibraryItemInterface>> &) { ++calls; });

    KTError error;
    EXPECT_FALSE(library->reloadLibrary(&error));
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(library->numberOfItems(), 1);

    // No reader: the version's error stays.
    library->setLibraryVersion("6.0");
    EXPECT_FALSE(library->reloadLibrary(&error));
    EXPECT_EQ(error.code(), 100);
    EXPECT_EQ(calls, 0);
}

TEST_F(KTLibraryTest, AsyncReloadCallsTheHandlerThenTheReferencedStep) {
    const auto library = makeLibrary(3, "3.0");
    library->setSecurityScopedURL(fileURL(root.path()));
    const auto outside = makeItem(library, 5, true);
    nextParser = std::make_shared<FakeParser>(library, "KTLightroomParser");
    nextParser->tree = KTLibraryTree{KTLibraryItemMap{{5, outside}}, {}};

    QStringList order;
    ktlibraries::setReferencedItemsHandlerForTesting(
        [&](const std::vector<std::shared_ptr<KTLibraryItemInterface>> &items) {
            order << QString("step %1 %2").arg(items.size()).arg(ktplatform::isMainThread());
        });
    library->reloadLibraryWithCompletionHandler([&](bool success, const KTError &error) {
        order << QString("handler %1 %2 %3")
                     .arg(success)
                     .arg(error.isNull())
                     .arg(library->numberOfItems());
    });
    // Drops the test's own reference while the reload is still pending, so finishing it cannot
    // depend on the test keeping the parser alive.
    nextParser.reset();
    // Both entries arrive through the event loop, so the test waits for the second before
    // comparing the order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 10000));
    // The handler entry reads success, null error, one item: the tree is installed before the
    // handler runs. The step entry reads one item, on the main thread.
    EXPECT_EQ(order, (QStringList{"handler 1 1 1", "step 1 1"}));

    // Without a reader the handler hears at once, with the version's error.
    library->setLibraryVersion("9.0");
    KTError reported;
    bool called = false;
    library->reloadLibraryWithCompletionHandler([&](bool success, const KTError &error) {
        called = true;
        EXPECT_FALSE(success);
        reported = error;
    });
    // No events are handled between the call and this check, so it passes only if the handler ran
    // before the call returned.
    EXPECT_TRUE(called);
    EXPECT_EQ(reported.code(), 100);
}

TEST_F(KTLibraryTest, FilesJoinOnceAndLeaveUnlinked) {
    const auto library = makeLibrary(1, "8.0");
    const auto file = std::make_shared<KTFile>(11);
    const auto other = std::make_shared<KTFile>(12);
    library->addFile(file);
    library->addFile(file);
    library->addFile(nullptr);
    // Adding the same file twice and then null leaves a single entry.
    EXPECT_EQ(library->numberOfFiles(), 1);
    EXPECT_EQ(file->parentLibraryID(), 7);
    EXPECT_EQ(file->parentLibrary(), library);

    library->addFilesFromArray({other, file});
    // The array lists `other` first, but `file` was already present and keeps its place, so
    // `other` is appended after it.
    EXPECT_EQ(library->allFiles(), (std::vector<std::shared_ptr<KTFile>>{file, other}));
    EXPECT_EQ(library->fileAtIndex(1), other);
    // The index equals the number of files, one past the end, and gives null rather than failing.
    EXPECT_EQ(library->fileAtIndex(2), nullptr);

    library->removeFile(file);
    EXPECT_FALSE(library->containsFile(file));
    // Removal clears both sides of the link: the file leaves the list and forgets the library's ID
    // as well as the library.
    EXPECT_EQ(file->parentLibraryID(), std::nullopt);
    EXPECT_EQ(file->parentLibrary(), nullptr);
    library->removeFilesInArray({other});
    EXPECT_EQ(library->numberOfFiles(), 0);
}

TEST_F(KTLibraryTest, OneScopeAccessWhileTheLibraryHasAURL) {
    const QString first = root.filePath("One.photolibrary");
    const QString second = root.filePath("Two.photolibrary");
    {
        // The inner block destroys the library at its end, so the final check can see that its
        // access to the second path is given up with it.
        auto library = makeLibrary(1, "8.0");
        library->setSecurityScopedURL(fileURL(first));
        // Setting an equal URL again must not take a second access; both counts stay at 1.
        library->setSecurityScopedURL(fileURL(first));
        EXPECT_EQ(library->accessorCount(), 1);
        EXPECT_EQ(ktplatform::securityScopedAccessCount(first), 1);

        library->setSecurityScopedURL(fileURL(second));
        // Changing the URL ends access to the old path and begins it for the new one, so the old
        // path is not left open.
        EXPECT_EQ(ktplatform::securityScopedAccessCount(first), 0);
        EXPECT_EQ(ktplatform::securityScopedAccessCount(second), 1);

        library->retainSecurityScopedResource();
        EXPECT_EQ(library->accessorCount(), 2);
        // accessorCount counts the holders within the library, while the platform sees one access
        // however many holders there are: 2 against 1 here.
        EXPECT_EQ(ktplatform::securityScopedAccessCount(second), 1);
        library->releaseSecurityScopedResource();
        library->releaseSecurityScopedResource();
        // Three releases meet a count of two, so it goes 2, 1, 0 and the extra call leaves it at 0
        // instead of going negative.
        library->releaseSecurityScopedResource();
        EXPECT_EQ(library->accessorCount(), 0);
        EXPECT_EQ(ktplatform::securityScopedAccessCount(second), 0);

        // Without a URL there is no scope to access.
        library->setSecurityScopedURL(QUrl());
        EXPECT_EQ(library->accessorCount(), 0);
        library->setSecurityScopedURL(fileURL(second));
        // Setting a URL starts a new access with a count of 1, even though the earlier one had
        // been released completely.
        EXPECT_EQ(library->accessorCount(), 1);
    }
    EXPECT_EQ(ktplatform::securityScopedAccessCount(second), 0);
}
