/*
 * Puts album data files into a temporary library folder, reads them with KTIPhotoParser or through
 * KTLibrary, and checks the items, albums and paths of the resulting tree. The fixture's read()
 * writes a described library and parses it in one step, while the tests of damaged, very deep or
 * hand-edited files write the bytes themselves, and one test hands a property map straight to
 * albumDataTree. All of them share the fixture's library object, whose path is where moved masters
 * end up. Between them they pin down which records are skipped, which are kept with gaps, and what
 * makes a whole file unreadable.
 */
#include "libraries/iphoto/ktiphotoparser.h"
#include "libraries/iphoto/ktalbumdatatree.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "items/ktfileinfo.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "libraries/ktlibraryalbum.h"
#include "libraries/ktlibraryitem.h"
#include "platform/ktdate.h"
#include "support/albumdatafixture.h"
#include "support/logcapture.h"
#include "support/testutils.h"

using albumdatafixture::Album;
using albumdatafixture::Image;
using albumdatafixture::Roll;

namespace {

// Binary property lists store numbers with the highest byte first. The shifts run 24, 16, 8, 0, so
// 0x01020304 becomes the bytes 01 02 03 04.
QByteArray bigEndian32(quint32 value) {
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i) bytes[i] = char(value >> (24 - 8 * i));
    return bytes;
}

// Album data whose "List of Albums" is `levels` arrays, each the only element of the one
// before, and whose version is "8.1.2": in XML, or binary (references of four bytes).
QByteArray deepAlbumData(int levels, bool binary) {
    if (!binary) {
        // The version stands before the nested list, so a reader can pick it up without entering
        // the arrays.
        return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
               "<key>Application Version</key><string>8.1.2</string>"
               "<key>List of Albums</key>" +
               QByteArray("<array>").repeated(levels) + QByteArray("</array>").repeated(levels) +
               "</dict></plist>";
    }
    // Objects: the top dictionary, its two keys, the version, then the arrays.
    std::vector<QByteArray> objects{
        "\xD2" + bigEndian32(1) + bigEndian32(2) + bigEndian32(3) + bigEndian32(4),
        "\x5F\x10\x13"
        "Application Version",
        "\x5E"
        "List of Albums",
        "\x55"
        "8.1.2"};
    // The top dictionary is object 0 and refers to objects 1 to 4: the keys are 1 and 2, their
    // values 3, the version, and 4, the outermost array.
    for (int i = 0; i < levels; ++i) {
        const bool last = i == levels - 1;
        // An array refers to the object pushed after it. With four objects in place the first
        // array becomes object 4 and points to 5. The last one is empty and refers to nothing,
        // which ends the chain.
        objects.push_back(last ? QByteArray("\xA0")
                               : "\xA1" + bigEndian32(quint32(objects.size() + 1)));
    }
    // Offsets count from the start of the file, so the eight header bytes must be in `data` before
    // the first one is taken. Object 0 then lies at 8 and, being 17 bytes long, puts object 1 at
    // 25.
    QByteArray data = "bplist00";
    QByteArray offsets;
    for (const QByteArray &object : objects) {
        offsets += bigEndian32(quint32(data.size()));
        data += object;
    }
    const quint32 offsetTable = quint32(data.size());
    // The trailer is 32 bytes long: six zero bytes, the sizes of an offset and of a reference,
    // both 4, then three numbers of eight bytes for the object count, the top object, which is 0,
    // and the place of the offset table. The count and the place are written as four zero bytes
    // and a 32-bit value.
    data += offsets + QByteArray(6, '\0') + char(4) + char(4);
    data += QByteArray(4, '\0') + bigEndian32(quint32(objects.size())) + QByteArray(8, '\0');
    data += QByteArray(4, '\0') + bigEndian32(offsetTable);
    return data;
}

class KTIPhotoParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // folder that could not be made.
        ASSERT_TRUE(root.isValid());
        libraryPath = root.filePath("Family.photolibrary");
        ASSERT_TRUE(QDir().mkpath(libraryPath));
        ktlibraries::installLibraryModel();
        // While a test runs, referenced items go to a handler that does nothing. TearDown takes it
        // out again because it is set outside the fixture object.
        ktlibraries::setReferencedItemsHandlerForTesting(
            [](const std::vector<std::shared_ptr<KTLibraryItemInterface>> &) {});
        // The 7 comes back in the items: image 1 of this library gets the uuid "7:1".
        library = KTLibrary::libraryWithID(7);
        library->setLibraryType(1);
        library->setLibraryVersion("8.1.2");
        library->setLibraryPath(libraryPath);
        library->setTitle("Family");
        library->setSecurityScopedURL(QUrl::fromLocalFile(libraryPath));
    }
    void TearDown() override { ktlibraries::setReferencedItemsHandlerForTesting(nullptr); }

    // Each call writes `data` to the library folder before parsing, so a test may change its data
    // and read again. An empty result means that no parser was made or that the file could not be
    // read. `error` is passed on to the parse only.
    std::optional<KTLibraryTree> read(const albumdatafixture::Library &data,
                                      KTError *error = nullptr) {
        EXPECT_TRUE(albumdatafixture::writeLibrary(libraryPath, data));
        const auto parser = KTIPhotoParser::parserWithLibrary(library, nullptr);
        EXPECT_TRUE(parser);
        return parser ? parser->parseLibrary(error) : std::nullopt;
    }

    // Gives a record that parses as it stands, with its texts made from the key: "1" gives
    // "guid-1" and "Caption 1". A test then changes only the fields it is about.
    static Image image(const QString &key, const QString &path) {
        Image result;
        result.key = key;
        result.guid = "guid-" + key;
        result.caption = "Caption " + key;
        result.originalPath = path;
        return result;
    }

    // Gives null for an ID the tree does not hold, which is how a skipped image shows.
    static std::shared_ptr<KTLibraryItem> item(const KTLibraryTree &tree, qint64 id) {
        return tree.items.value(id);
    }

    static QStringList titles(const KTLibraryNode &node) {
        QStringList result;
        for (qint64 i = 0; i < node.numberOfAlbums(); ++i) result << node.albumAtIndex(i)->title();
        return result;
    }

    // Keeps the album's own order, which the tests compare. The version ID is dereferenced
    // unchecked, so each item of the album must have one.
    static QList<qint64> itemIDs(const KTLibraryNode &node) {
        QList<qint64> result;
        for (qint64 i = 0; i < node.numberOfItems(); ++i)
            result << *node.itemAtIndex(i)->versionID();
        return result;
    }

    // Removed from disk with all its content when the fixture is destroyed.
    QTemporaryDir root;
    QString libraryPath;
    std::shared_ptr<KTLibrary> library;
};

TEST_F(KTIPhotoParserTest, ImageRecordsBecomeItemsAndMoveWithTheLibrary) {
    albumdatafixture::Library data;
    // The library was written on another Mac: its old place does not exist here.
    data.archivePath = "/Users/a/Pictures/iPhoto Library";
    // A path below `old` is moved by its relative part: `old` + "/Originals/2010/a.jpg" is
    // expected at "/Originals/2010/a.jpg" below libraryPath.
    const QString old = data.archivePath;
    Image full = image("1", old + "/Originals/2010/a.jpg");
    full.imagePath = old + "/Modified/2010/a.jpg";
    full.thumbPath = old + "/Data/2010/a.jpg";
    full.rating = 4;
    full.date = 300000000;
    Image fallback = image("2", "");  // empty OriginalPath: ImagePath is the master
    fallback.imagePath = old + "/Masters/b.jpg";
    fallback.mediaType = "Movie";
    fallback.date = 0;
    // Not below the old library place, so its path stays as written.
    Image outside = image("3", "/Volumes/Disk/c.jpg");
    Image noFile = image("4", QString());
    // Its path is as good as the others, so the media type alone keeps it out.
    Image audio = image("5", old + "/d.mp3");
    audio.mediaType = "Audio";
    Image noCaption = image("6", old + "/e.jpg");
    noCaption.caption = QString();
    // Going up three folders leaves the library, and without a master the record gives no item. In
    // record 8 only the thumbnail climbs out, so the item stays and loses just that path.
    Image climbing = image("7", old + "/../../../etc/passwd");
    Image previewClimbing = image("8", old + "/f.jpg");
    previewClimbing.thumbPath = old + "/../../g.jpg";
    Image wrongType = image("9", old + "/h.jpg");
    // A map where the GUID should be a string makes the whole record unusable.
    wrongType.extra.insert("GUID", QVariantMap{{"x", 1}});
    // The key becomes the item's ID, so a key that is no number cannot give an item.
    Image notANumber = image("ten", old + "/i.jpg");
    data.images = {full,      fallback, outside,         noFile,    audio,
                   noCaption, climbing, previewClimbing, wrongType, notANumber};

    LogCapture log("kt.libraries");
    const auto tree = read(data);
    ASSERT_TRUE(tree);
    // Six of the ten records are dropped: 4, 5, 6, 7, 9 and "ten". The log has a single warning
    // for the whole read, not one for each of them.
    EXPECT_EQ(tree->items.allKeys(), (QList<qint64>{1, 2, 3, 8}));
    EXPECT_EQ(log.warnings().size(), 1);

    const auto a = item(*tree, 1);
    EXPECT_EQ(a->masterPath(), libraryPath + "/Originals/2010/a.jpg");
    EXPECT_EQ(a->fullSizePreviewPath(), libraryPath + "/Modified/2010/a.jpg");
    EXPECT_EQ(a->miniThumbnailPath(), libraryPath + "/Data/2010/a.jpg");
    EXPECT_EQ(a->versionUUID(), "guid-1");
    EXPECT_EQ(a->versionName(), "Caption 1");
    EXPECT_EQ(a->rating(), 4);
    EXPECT_EQ(a->imageDate(), ktplatform::dateFromReferenceSeconds(300000000));
    EXPECT_EQ(a->mediaType(), KTMediaType::Image);
    EXPECT_EQ(a->mediaSource(), KTMediaSource::IPhoto);
    EXPECT_EQ(a->libraryID(), 7);
    EXPECT_EQ(a->uuid(), "7:1");

    const auto b = item(*tree, 2);
    EXPECT_EQ(b->masterPath(), libraryPath + "/Masters/b.jpg");
    // ImagePath already served as the master, so the full-size preview is the same file.
    EXPECT_EQ(b->fullSizePreviewPath(), b->masterPath());
    EXPECT_EQ(b->mediaType(), KTMediaType::Movie);
    // For an image a date of 0 counts as no date.
    EXPECT_FALSE(b->imageDate().isValid());
    EXPECT_EQ(item(*tree, 3)->masterPath(), "/Volumes/Disk/c.jpg");
    // A preview that climbs out of the library is no preview.
    EXPECT_TRUE(item(*tree, 8)->miniThumbnailPath().isEmpty());
}

TEST_F(KTIPhotoParserTest, ArchivePathFollowsLinksOnlyWhenItExists) {
    const QString real = root.filePath("real");
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, root.filePath("link")));

    albumdatafixture::Library data;
    // The archive path exists, so it is resolved to `real` before the comparison. The image paths
    // are compared as written: the one below `real` moves into the library, while the one spelled
    // through the link does not match and stays.
    data.archivePath = root.filePath("link") + "/";
    data.images = {image("1", real + "/Originals/a.jpg"),
                   image("2", root.filePath("link") + "/Originals/b.jpg")};
    auto tree = read(data);
    ASSERT_TRUE(tree);
    EXPECT_EQ(item(*tree, 1)->masterPath(), libraryPath + "/Originals/a.jpg");
    EXPECT_EQ(item(*tree, 2)->masterPath(), root.filePath("link") + "/Originals/b.jpg");

    // No "Archive Path": nothing moves.
    data.archivePath = QString();
    tree = read(data);
    ASSERT_TRUE(tree);
    EXPECT_EQ(item(*tree, 1)->masterPath(), real + "/Originals/a.jpg");
}

// A master moved into the library must be a file strictly inside it, also once links are
// followed; paths elsewhere stay as the album data names them.
TEST_F(KTIPhotoParserTest, MovedMastersAreFilesStrictlyInsideTheLibrary) {
    const QString elsewhere = root.filePath("Elsewhere");
    ASSERT_TRUE(testutils::writeFile(elsewhere + "/passwd", "secret"));
    ASSERT_TRUE(testutils::writeFile(libraryPath + "/Originals/2010/a.jpg", "jpeg"));
    // By its spelling Linked/passwd lies in the library, but the link leads out of it, so that
    // master has to be refused.
    ASSERT_TRUE(QFile::link(elsewhere, libraryPath + "/Linked"));

    albumdatafixture::Library data;
    data.archivePath = "/Users/a/Pictures/iPhoto Library";
    const QString old = data.archivePath + "/";
    // A null `kept` means that the image must give no item. A file that does not exist is still
    // kept, as missing.jpg shows. A folder such as Originals/2010 is no master, and neither is the
    // library folder itself, which `old`, `old` with a dot and Originals/.. all come down to.
    const struct {
        QString originalPath;
        QString kept;
    } cases[] = {
        {old + "Originals/2010/a.jpg", libraryPath + "/Originals/2010/a.jpg"},
        {old + "Originals/2010/missing.jpg", libraryPath + "/Originals/2010/missing.jpg"},
        {old, QString()},
        {old + ".", QString()},
        {old + "Originals/..", QString()},
        {old + "Originals/2010", QString()},
        {old + "Linked/passwd", QString()},
        {elsewhere + "/passwd", elsewhere + "/passwd"},
    };
    // Image keys start at 1, so case i is looked up as item i + 1 below.
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i)
        data.images.append(image(QString::number(i + 1), cases[i].originalPath));
    const auto tree = read(data);
    ASSERT_TRUE(tree);
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].originalPath.toStdString());
        const auto kept = item(*tree, i + 1);
        EXPECT_EQ(kept ? kept->masterPath() : QString(), cases[i].kept);
    }
}

TEST_F(KTIPhotoParserTest, AlbumsNestUnderCategoriesWithPaths) {
    albumdatafixture::Library data;
    for (int i = 1; i <= 8; ++i)
        data.images.append(image(QString::number(i), "/p/" + QString::number(i)));
    // The values are, in order, ID, GUID, name, type, parent ID, image keys, date and extra
    // entries.
    Album trips{10, "trips", "Trips", "Folder", std::nullopt, {}, std::nullopt, {}};
    // Key 99 names no image and is passed over. Key 1 is there twice and counts at its last place,
    // so the album holds items 2 and 1 in that order.
    Album beach{11, "beach", "Beach", "Regular", 10, {"1", "2", "99", "1"}, std::nullopt, {}};
    // No album has the ID 555, so this one goes to the top level of Albums. Without a GUID its ID
    // serves as uuid, here "12".
    Album noGUID{12, QString(), "Orphan", "Regular", 555, {"3"}, std::nullopt, {}};
    // An album that names itself as its parent is placed at the top level too.
    Album self{13, "self", "Self", "Regular", 13, {"4"}, std::nullopt, {}};
    // Loop A and Loop B name each other as parent, so following parents would never end. Both are
    // placed at the top level, and an album below one of them, such as Into, still nests there.
    Album loopA{14, "loopA", "Loop A", "Folder", 15, {}, std::nullopt, {}};
    Album loopB{15, "loopB", "Loop B", "Folder", 14, {}, std::nullopt, {}};
    Album intoLoop{16, "intoLoop", "Into", "Regular", 15, {"5"}, std::nullopt, {}};
    Album party{20, "party", "Party", "Event", std::nullopt, {"1", "6"}, std::nullopt, {}};
    // An event without a name takes its date as title. With no date either, like 22, it becomes
    // "Untitled Event".
    Album dated{21, "dated", QString(), "Event", std::nullopt, {"7"}, 400000000.0, {}};
    Album undated{22, "undated", QString(), "Event", std::nullopt, {}, std::nullopt, {}};
    // This one gets an entry of its own in the tree, beside Events and Albums, whereas the smart
    // album after it is left out.
    Album lastImport{30,    "lastImportAlbum", "Last", "Special Roll", std::nullopt,
                     {"8"}, std::nullopt,      {}};
    Album smart{31, "smart", "Smart", "Smart", std::nullopt, {"1"}, std::nullopt, {}};
    // Beach comes before its parent Trips, so nesting must not depend on the order of the list.
    data.albums = {beach,    trips, noGUID, self,    loopA,      loopB,
                   intoLoop, party, dated,  undated, lastImport, smart};
    data.rolls = {Roll{1, "roll", "Roll", std::nullopt, {"1"}}};

    const auto tree = read(data);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->albums.allKeys(), (QList<QString>{"Events", "Albums", "lastImportAlbum"}));
    const auto events = tree->albums.value("Events");
    const auto albums = tree->albums.value("Albums");
    EXPECT_EQ(titles(*albums), (QStringList{"Trips", "Orphan", "Self", "Loop A", "Loop B"}));
    EXPECT_EQ(albums->albumAtIndex(1)->uuid(), "12");
    EXPECT_EQ(titles(*albums->albumWithUUID("trips")), QStringList{"Beach"});
    EXPECT_EQ(titles(*albums->albumWithUUID("loopB")), QStringList{"Into"});
    // Beach lies one level down, below Trips, so it takes the nested lookup to find it from the
    // top.
    const auto beachAlbum = albums->nestedAlbumWithUUID("beach");
    EXPECT_EQ(itemIDs(*beachAlbum), (QList<qint64>{2, 1}));
    EXPECT_EQ(beachAlbum->relativePath(), "Albums/Trips/Beach");
    EXPECT_EQ(item(*tree, 2)->albumPath(), "Albums/Trips/Beach");
    EXPECT_EQ(item(*tree, 4)->albumPath(), "Albums/Self");
    EXPECT_EQ(item(*tree, 5)->albumPath(), "Albums/Loop B/Into");

    // Events: the rolls are not read because the albums list has events.
    EXPECT_EQ(titles(*events), (QStringList{"Party",
                                            KTFileInfo::mediumDateStringFromDate(
                                                ktplatform::dateFromReferenceSeconds(400000000)),
                                            "Untitled Event"}));
    // An event fills the project path and UUID of its items, where a regular album fills the album
    // path.
    EXPECT_EQ(item(*tree, 6)->projectPath(), "Events/Party");
    EXPECT_EQ(item(*tree, 6)->projectUUID(), "party");
    EXPECT_EQ(itemIDs(*tree->albums.value("lastImportAlbum")), QList<qint64>{8});
    // Being in the last import gives an item no album path.
    EXPECT_TRUE(item(*tree, 8)->albumPath().isNull());
}

TEST_F(KTIPhotoParserTest, RollsStandInForMissingEvents) {
    albumdatafixture::Library data;
    data.images = {image("1", "/p/1"), image("2", "/p/2")};
    // Roll 5 has no GUID, so its ID becomes the uuid. Roll 6 has no name, so its date becomes the
    // title.
    data.rolls = {Roll{5, QString(), "Summer", std::nullopt, {"1"}},
                  Roll{6, "r6", QString(), 0.0, {"2"}}};
    const auto tree = read(data);
    ASSERT_TRUE(tree);
    const auto events = tree->albums.value("Events");
    ASSERT_EQ(events->numberOfAlbums(), 2);
    EXPECT_EQ(events->albumAtIndex(0)->uuid(), "5");
    // For a roll 0 is a real date, the reference date itself, unlike for an image, where it means
    // none.
    EXPECT_EQ(events->albumAtIndex(1)->title(),
              KTFileInfo::mediumDateStringFromDate(ktplatform::dateFromReferenceSeconds(0)));
    EXPECT_EQ(item(*tree, 1)->projectPath(), "Events/Summer");
}

TEST_F(KTIPhotoParserTest, MissingAlbumDataKeepsTheTreeReadSynchronouslyAndEmptiesItAsync) {
    ASSERT_TRUE(albumdatafixture::writeLibrary(
        libraryPath, albumdatafixture::Library{{}, "8.1.2", {image("1", "/p/1")}, {}, {}, {}}));
    KTError error;
    ASSERT_TRUE(library->reloadLibrary(&error));
    ASSERT_EQ(library->numberOfItems(), 1);
    ASSERT_TRUE(QFile::remove(libraryPath + "/AlbumData.xml"));

    LogCapture log("kt.libraries");
    // A failed synchronous read reports its error and leaves the old tree in place, so the one
    // item is still there afterwards.
    EXPECT_FALSE(library->reloadLibrary(&error));
    EXPECT_EQ(error.domain(), kKTErrorDomain);
    EXPECT_EQ(error.code(), 1);
    EXPECT_EQ(error.localizedDescription(), "“Family” could not be read.");
    EXPECT_EQ(library->numberOfItems(), 1);

    // Kept as an optional so that a handler which has not run yet differs from one that reported
    // failure.
    std::optional<bool> succeeded;
    KTError reported;
    library->reloadLibraryWithCompletionHandler([&](bool success, const KTError &e) {
        succeeded = success;
        reported = e;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, 5000));
    EXPECT_FALSE(*succeeded);
    EXPECT_EQ(reported.code(), 1);
    // The background read reports the same error code but empties the library, albums included.
    EXPECT_EQ(library->numberOfItems(), 0);
    EXPECT_EQ(library->numberOfAlbums(), 0);
}

TEST_F(KTIPhotoParserTest, AsyncReadInstallsTheTree) {
    ASSERT_TRUE(albumdatafixture::writeLibrary(
        libraryPath, albumdatafixture::Library{{},
                                               "8.1.2",
                                               {image("1", "/p/1")},
                                               {Album{1, "a", "A", "Regular", {}, {"1"}, {}, {}}},
                                               {},
                                               {}}));
    std::optional<bool> succeeded;
    library->reloadLibraryWithCompletionHandler(
        [&](bool success, const KTError &) { succeeded = success; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return succeeded.has_value(); }, 5000));
    EXPECT_TRUE(*succeeded);
    // The new tree must already be in place once the handler has reported success.
    EXPECT_EQ(library->numberOfItems(), 1);
    EXPECT_TRUE(library->nestedAlbumWithUUID("a"));
}

// Nesting far deeper than any real album data once overflowed the stack of whichever thread read
// it: the reader and a background read find the file unreadable, and the version check reads
// the version before the nesting without going into it.
TEST_F(KTIPhotoParserTest, DeeplyNestedAlbumDataIsUnreadableEverywhere) {
    for (const bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        // The same file nested a little only reads.
        ASSERT_TRUE(testutils::writeFile(libraryPath + "/AlbumData.xml", deepAlbumData(8, binary)));
        // Shows that the hand-built file is sound, so the failure further down comes from the
        // depth alone.
        ASSERT_TRUE(KTIPhotoParser::parserWithLibrary(library, nullptr)->parseLibrary(nullptr));
        EXPECT_EQ(KTLibrary::libraryVersionAtURL(QUrl::fromLocalFile(libraryPath)), "8.1.2");

        // One more level costs 15 characters in XML, for the opening and closing tag, so 200000
        // levels make about 3 MB. In binary it costs 9 bytes, five for the object and four for its
        // offset, so 300000 levels make about 2.7 MB.
        ASSERT_TRUE(testutils::writeFile(libraryPath + "/AlbumData.xml",
                                         deepAlbumData(binary ? 300000 : 200000, binary)));
        KTError error;
        EXPECT_FALSE(KTIPhotoParser::parserWithLibrary(library, nullptr)->parseLibrary(&error));
        EXPECT_EQ(error.code(), 1);

        std::optional<KTError> asyncError;
        // A success is stored as an empty error, so the wait below ends whichever way the read
        // goes.
        library->reloadLibraryWithCompletionHandler(
            [&](bool success, const KTError &e) { asyncError = success ? KTError() : e; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return asyncError.has_value(); }, 20000));
        EXPECT_EQ(asyncError->code(), 1);

        EXPECT_EQ(KTLibrary::libraryVersionAtURL(QUrl::fromLocalFile(libraryPath)), "8.1.2");
    }
}

TEST_F(KTIPhotoParserTest, DamagedAlbumDataFailsOrSkipsWithoutCrashing) {
    albumdatafixture::Library sound;
    sound.images = {image("1", "/p/1"), image("2", "/p/2")};
    sound.albums = {Album{1, "a", "A", "Regular", {}, {"1", "2"}, {}, {}}};
    const QByteArray xml = albumdatafixture::propertyListData(albumdatafixture::albumData(sound));
    QByteArray binary =
        albumdatafixture::propertyListData(albumdatafixture::albumData(sound), true);
    // 40 is the eight-byte header plus the 32-byte trailer. A longer file also holds objects, and
    // its last eight bytes belong to the trailer.
    ASSERT_GT(binary.size(), 40);
    // The trailer's offset-table offset, pointed far past the end.
    for (qsizetype i = binary.size() - 8; i < binary.size(); ++i) binary[i] = char(0x7f);
    QByteArray random(4096, Qt::Uninitialized);
    // A fixed formula gives the same bytes in each run: 13, then 7932 % 251 = 151, then 15851 %
    // 251 = 38, and so on.
    for (qsizetype i = 0; i < random.size(); ++i) random[i] = char((i * 7919 + 13) % 251);

    const struct {
        const char *name;
        QByteArray bytes;
    } unreadable[] = {
        {"empty", ""},
        {"truncated", xml.left(xml.size() / 2)},
        {"binary offsets out of range", binary},
        {"random bytes", random},
        {"array at the top", "<plist version=\"1.0\"><array/></plist>"},
    };
    // The last case is a well-formed property list, but album data needs a dictionary at the top,
    // so it fails like the damaged ones.
    for (const auto &c : unreadable) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testutils::writeFile(libraryPath + "/AlbumData.xml", c.bytes));
        LogCapture log("kt.libraries");
        const auto parser = KTIPhotoParser::parserWithLibrary(library, nullptr);
        KTError error;
        EXPECT_FALSE(parser->parseLibrary(&error));
        EXPECT_EQ(error.code(), 1);
    }

    // Values of the wrong type are skipped, the rest is read.
    albumdatafixture::Library wrong = sound;
    // A wrong value costs only itself. The text in place of the rolls is ignored, album b stays
    // but is empty, album c stays without a title, and image 2 stays without a date.
    wrong.extra.insert("List of Rolls", "not a list");
    wrong.albums.append(Album{2, "b", "B", "Regular", {}, {}, {}, {{"KeyList", "1"}}});
    wrong.albums.append(Album{3, "c", "C", "Regular", {}, {}, {}, {{"AlbumName", QVariantList{}}}});
    wrong.images[1].extra.insert("DateAsTimerInterval", "yesterday");
    const auto tree = read(wrong);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->items.count(), 2);
    EXPECT_FALSE(item(*tree, 2)->imageDate().isValid());
    const auto albums = tree->albums.value("Albums");
    EXPECT_EQ(albums->numberOfAlbums(), 3);
    EXPECT_EQ(albums->albumWithUUID("b")->numberOfItems(), 0);
    // A name of the wrong type is treated as missing, so the title is null and not merely empty.
    EXPECT_TRUE(albums->albumWithUUID("c")->title().isNull());
}

// A caption, a GUID or a name that is there but empty counts as there, whether the property-list
// reader hands it over as an empty string or as a null one: an empty caption keeps its photo and
// an empty name stays the title. Only a missing key is missing; an empty path names no file.
TEST_F(KTIPhotoParserTest, EmptyStringsCountAsPresent) {
    // `null` and `empty` are both valid variants that hold a string. `absent` is an invalid one,
    // and the loop below leaves its key out of the record.
    const QVariant null = QVariant(QString());
    const QVariant empty = QVariant(QString(QLatin1String("")));
    const QVariant absent;
    const struct {
        const char *name;
        QVariant caption;
        QVariant guid;
        QVariant imagePath;
        bool kept;
    } images[] = {
        {"null caption", null, "g1", "/p/1.jpg", true},
        {"empty caption", empty, "g2", "/p/2.jpg", true},
        {"null GUID", "c3", null, "/p/3.jpg", true},
        {"missing caption", absent, "g4", "/p/4.jpg", false},
        {"missing GUID", "c5", absent, "/p/5.jpg", false},
        {"null image path", "c6", "g6", null, false},
        {"empty image path", "c7", "g7", empty, false},
    };
    QVariantMap master;
    qint64 key = 0;
    for (const auto &c : images) {
        // OriginalPath is empty in each record, so ImagePath alone decides whether there is a
        // master.
        QVariantMap record{{"MediaType", "Image"}, {"OriginalPath", empty}};
        if (c.caption.isValid()) record.insert("Caption", c.caption);
        if (c.guid.isValid()) record.insert("GUID", c.guid);
        if (c.imagePath.isValid()) record.insert("ImagePath", c.imagePath);
        master.insert(QString::number(++key), record);
    }
    const double date = 400000000;
    const QString dateTitle =
        KTFileInfo::mediumDateStringFromDate(ktplatform::dateFromReferenceSeconds(date));
    const QVariantMap top{
        {"Master Image List", master},
        {"List of Albums",
         QVariantList{
             QVariantMap{{"AlbumId", qint64(1)},
                         {"GUID", "e1"},
                         {"Album Type", "Event"},
                         {"AlbumName", null},
                         {"ProjectEarliestDateAsTimerInterval", date},
                         {"KeyList", QVariantList{"1"}}},
             QVariantMap{{"AlbumId", qint64(2)},
                         {"GUID", "e2"},
                         {"Album Type", "Event"},
                         {"ProjectEarliestDateAsTimerInterval", date}},
             QVariantMap{{"AlbumId", qint64(3)},
                         {"GUID", "a3"},
                         {"Album Type", "Regular"},
                         {"AlbumName", null},
                         {"KeyList", QVariantList{"2"}}},
         }},
    };
    // The map goes in directly, without being written to a file and read back, so null strings
    // arrive as null.
    const KTLibraryTree tree = ktlibraries::albumDataTree(top, library);
    key = 0;
    for (const auto &c : images) {
        SCOPED_TRACE(c.name);
        const auto kept = item(tree, ++key);
        ASSERT_EQ(kept != nullptr, c.kept);
        if (!kept) continue;
        EXPECT_EQ(kept->versionName(), c.caption.toString());
        // Qt treats a null string as equal to an empty one, so the comparison before this cannot
        // tell them apart.
        EXPECT_FALSE(kept->versionName().isNull());
        EXPECT_EQ(kept->versionUUID(), c.guid.toString());
    }

    const auto events = tree.albums.value("Events");
    // Both events have a date. The first has an empty name and keeps it, while the second has no
    // name key and takes the date as title.
    EXPECT_EQ(titles(*events), (QStringList{"", dateTitle}));
    EXPECT_FALSE(events->albumAtIndex(0)->title().isNull());
    const auto albums = tree.albums.value("Albums");
    ASSERT_EQ(albums->numberOfAlbums(), 1);
    EXPECT_FALSE(albums->albumAtIndex(0)->title().isNull());
    // An album with an empty name still adds its level to the path, hence the slash at the end.
    EXPECT_EQ(item(tree, 2)->albumPath(), "Albums/");

    // The rolls stand in for the events when the albums list has none: an empty name is kept.
    const QVariantMap rollsOnly{
        {"Master Image List", master},
        {"List of Rolls",
         QVariantList{QVariantMap{
             {"RollID", qint64(9)}, {"RollName", null}, {"RollDateAsTimerInterval", date}}}},
    };
    const auto rolls = ktlibraries::albumDataTree(rollsOnly, library).albums.value("Events");
    ASSERT_EQ(rolls->numberOfAlbums(), 1);
    // The roll has a date as well, so a name wrongly taken for missing would show here as the date
    // title.
    EXPECT_EQ(rolls->albumAtIndex(0)->title(), "");
    EXPECT_FALSE(rolls->albumAtIndex(0)->title().isNull());
}

}  // namespace

// Captions as they stand in the wild, written by hand into the album data: empty, with control
// characters, a byte that is no UTF-8, "]]>", a reference to a control character or a bare "&".
// Every photo becomes an item with its caption as the text reads.
TEST_F(KTIPhotoParserTest, PhotosWithOddCaptionsAllBecomeItems) {
    // In `written` the byte E9 lacks the bytes that must follow it in UTF-8, so it reads as the
    // replacement character U+FFFD. The reference to character 1 reads as that character, although
    // XML 1.0 does not allow it.
    const struct {
        QByteArray written;
        QString read;
    } captions[] = {
        {"", ""},
        {"<![CDATA[]]>", ""},
        {"a\x01"
         "b\x0B",
         QStringLiteral("a\u0001b\u000B")},
        {"caf\xE9", QStringLiteral("caf\uFFFD")},
        {"a]]>b", "a]]>b"},
        {"x&#1;y", QStringLiteral("x\u0001y")},
        {"Tom & Jerry", "Tom & Jerry"},
    };
    albumdatafixture::Library data;
    for (qsizetype i = 0; i < qsizetype(std::size(captions)); ++i) {
        data.images.append(image(QString::number(i + 1), "/p/" + QString::number(i + 1)));
        // A plain mark such as "@caption1@" goes through the property-list writer, and the raw
        // bytes replace it only afterwards, so they reach the file exactly as written in the
        // table.
        data.images.last().caption = QStringLiteral("@caption%1@").arg(i + 1);
    }
    QByteArray xml = albumdatafixture::propertyListData(albumdatafixture::albumData(data));
    for (qsizetype i = 0; i < qsizetype(std::size(captions)); ++i)
        xml.replace("@caption" + QByteArray::number(i + 1) + "@", captions[i].written);
    ASSERT_TRUE(testutils::writeFile(libraryPath + "/AlbumData.xml", xml));
    // read() is no use here, because it would write the album data anew and lose the replaced
    // captions.
    const auto tree = KTIPhotoParser::parserWithLibrary(library, nullptr)->parseLibrary(nullptr);
    ASSERT_TRUE(tree);
    // Ends the test when a photo was dropped, before the loop below can dereference a null item.
    ASSERT_EQ(tree->items.count(), qsizetype(std::size(captions)));
    for (qsizetype i = 0; i < qsizetype(std::size(captions)); ++i) {
        SCOPED_TRACE(captions[i].written.toStdString());
        EXPECT_EQ(item(*tree, i + 1)->versionName(), captions[i].read);
    }
}
