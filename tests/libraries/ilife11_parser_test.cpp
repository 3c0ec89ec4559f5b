/*
 * Writes small iPhoto and Aperture libraries to a temporary folder and checks what the parser
 * makes of them. A test describes a library with the fixture types, has it written as a package
 * with SQLite databases, and wraps it in a KTLibrary record. That record looks for a parser, whose
 * tree of items and albums is compared with the rows put in. Damage such as dropped tables, links
 * or a FIFO is done after the writing and before the read under test. Mounted volumes and the
 * volume search root are replaced for each fixture test, so the computer's own disks do not decide
 * a path.
 */
#include "libraries/ilife11/ktilife11parser.h"

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "platform/ktdispatch.h"
#include "platform/ktvolumes.h"
#include "support/aliasfixture.h"
#include "support/ilifefixture.h"
#include "support/logcapture.h"
#include "support/testutils.h"
#include "support/timezonescope.h"

using ilifefixture::Kind;

namespace {

// 2012-07-04 16:00:00 UTC, as seconds after 1 January 2001.
constexpr double kJuly4 = 363110400.0;

// One run of the parameterised test: the application, the version string written into the library,
// and which of the two database locations the fixture uses. The version is also what the test
// branches on for the expected shape of the tree.
struct Case {
    Kind kind;
    const char *version;
    bool newerLocation;
};

// Holds the temporary folder and the two volume overrides that the tests share. A test normally
// goes through write() and then read(); one that needs a package write() cannot make builds its
// record by hand.
class ILife11Parser : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        ktlibraries::installLibraryModel();
        // With an empty list no volume is found by its disk, so a volume known only by its name
        // resolves to a path under "/Volumes", such as "/Volumes/Photos". A test that wants a
        // mounted disk sets its own list after this.
        ktplatform::setMountedVolumesForTesting(std::vector<KTMountedVolume>{});
        ktplatform::setVolumeSearchRootForTesting(m_folder.path());
    }
    // The overrides are kept by the platform layer and not by the fixture object, so they would
    // outlast the test and reach the next one in the same process.
    void TearDown() override {
        ktplatform::setMountedVolumesForTesting(std::nullopt);
        ktplatform::setVolumeSearchRootForTesting(QString());
    }

    // There is one fixed path for each kind, so a test that writes the same kind twice has to
    // remove the first package before it writes again.
    QString packagePath(Kind kind) const {
        return m_folder.path() +
               (kind == Kind::IPhoto ? "/Family.photolibrary" : "/Work.aplibrary");
    }

    // Writes the library and makes its record as the catalog would.
    std::shared_ptr<KTLibrary> write(const ilifefixture::Library &description) {
        const QString path = packagePath(description.kind);
        // A failure is recorded without ending the function: the ASSERT macros return without a
        // value and cannot be used where a record must be returned.
        EXPECT_TRUE(ilifefixture::writeLibrary(path, description));
        const QUrl url = QUrl::fromLocalFile(path);
        auto library = KTLibrary::libraryWithID(7);
        // The record's type is 1 for iPhoto and 2 for Aperture; the tests that build a record by
        // hand use the same numbers.
        library->setLibraryType(description.kind == Kind::IPhoto ? 1 : 2);
        // The version is read back from the package, so this must come after writeLibrary(). It
        // also means that the version found on disk, not the description's, goes into the record.
        library->setLibraryVersion(KTLibrary::libraryVersionAtURL(url));
        library->setLibraryPath(path);
        library->setSecurityScopedURL(url);
        return library;
    }

    // Gives nothing both when no parser is found and when the parse fails, with the reason in the
    // same error. A test that must tell the two apart calls findParser() itself.
    std::optional<KTLibraryTree> read(const std::shared_ptr<KTLibrary> &library,
                                      KTError *error = nullptr) {
        // Takes the error when the caller passes none, so that both calls below get a valid
        // pointer either way.
        KTError ignored;
        const auto parser = library->findParser(error ? error : &ignored);
        if (!parser) return std::nullopt;
        return parser->parseLibrary(error ? error : &ignored);
    }

    QTemporaryDir m_folder;
};

// A library with one event or project "Trip" holding two photos, a folder "Family" with an
// album "Beach" holding the second, and the second in Last Import.
ilifefixture::Library tripLibrary(Kind kind, const QString &version, bool newerLocation = true) {
    ilifefixture::Library library = ilifefixture::emptyLibrary(kind, version);
    library.newerDatabaseLocation = newerLocation;
    // The newer versions keep user albums under a top folder of their own. In 9.0 and 3.0 the
    // folder "Family" hangs under the same parent as the project "Trip", which is why the expected
    // trees differ by version.
    const bool newer = version == QLatin1String("9.3") || version == QLatin1String("3.3");
    const QString albumsFolder = newer ? "TopLevelAlbums" : "AllProjectsItem";
    // The third value is the folder type: 2 makes "Trip" an event or project, 1 makes "Family" a
    // plain folder.
    library.folders.append({10, "trip", 2, "Trip", "AllProjectsItem"});
    library.folders.append({11, "family", 1, "Family", albumsFolder});
    library.albums.append({20, "beach", "Beach", "family"});
    // No volume is given and the flag after the type is 0, so the path counts from the library's
    // "Masters" folder.
    library.masters.append({100, "m1", "IMG_1.JPG", "trip", QString(), "IMG_1.JPG", "IMGT", 0,
                            "2012/07/04/IMG_1.JPG"});
    // The volume "vol" and the flag 1 make this a referenced master: its path counts from the
    // volume's root, which gives "/Volumes/Photos/Movies/MOV_2.MOV". "VIDT" is what makes it a
    // movie.
    library.masters.append(
        {101, "m2", "MOV_2.MOV", "trip", "vol", "MOV_2.MOV", "VIDT", 1, "Movies/MOV_2.MOV"});
    library.volumes.append({1, "vol", "Photos", QString()});
    ilifefixture::Version first;
    first.modelID = 1000;
    first.uuid = "v1";
    first.name = "Sunset";
    first.masterID = 100;
    first.masterUUID = "m1";
    first.projectUUID = "trip";
    first.imageDate = kJuly4;
    first.mainRating = 4;
    first.processedWidth = 4000;
    first.processedHeight = 3000;
    // Starts as a copy, so whatever is not set again below stays equal to the first: the project
    // "trip" and the size of 4000 by 3000.
    ilifefixture::Version second = first;
    second.modelID = 1001;
    second.uuid = "v2";
    second.name = "Waves";
    second.masterID = 101;
    second.masterUUID = "m2";
    second.imageDate = kJuly4 + 60;
    // A rating of -1 is how a rejected version is stored; the tests expect rejected() to be true
    // for it.
    second.mainRating = -1;
    second.isFlagged = 1;
    library.versions = {first, second};
    // Each pair is an album id and a version id. Album 20 is "Beach" and album 1 is Last Import,
    // so version 1001 is in both and version 1000 in neither.
    library.albumVersions = {{20, 1001}, {1, 1001}};
    library.keywords = {{1, "sea"}, {2, ""}};
    // Version 1001 has the named keyword 1 and the nameless 2, and version 1000 only the nameless
    // one. The first should end with "sea" alone and the second with no keyword list.
    library.versionKeywords = {{1001, 1}, {1001, 2}, {1000, 2}};
    return library;
}

// Iterating the map gives its keys in the map's own order, so a comparison with this list checks
// the order of the albums as well as which ones there are.
QStringList keys(const KTLibraryAlbumMap &albums) {
    QStringList list;
    for (const QString &key : albums) list.append(key);
    return list;
}

// Keeps the same order as keys(), so the two lists can be read side by side: the key "Projects"
// may stand beside the title "Events".
QStringList titles(const KTLibraryAlbumMap &albums) {
    QStringList list;
    for (const QString &key : albums) list.append(albums.value(key)->title());
    return list;
}

}  // namespace

// A class of its own for the parameterised test, so that the tests written on ILife11Parser itself
// run once and not once for each case.
class ILife11Versions : public ILife11Parser, public ::testing::WithParamInterface<Case> {};

// Every version and database location: masters inside the library and on a volume resolve, the
// items carry the versions' values, and the top of the tree has the version's shape.
TEST_P(ILife11Versions, ReadsItemsAndTheTreeOfEachVersion) {
    const Case c = GetParam();
    const auto library = write(tripLibrary(c.kind, c.version, c.newerLocation));
    KTError error;
    const auto tree = read(library, &error);
    ASSERT_TRUE(tree) << qPrintable(error.localizedDescription());

    ASSERT_EQ(tree->items.count(), 2);
    const auto sunset = tree->items.value(1000);
    const auto waves = tree->items.value(1001);
    // Both pointers are dereferenced from here on, so a missing item has to end the test instead
    // of crashing it.
    ASSERT_TRUE(sunset && waves);
    EXPECT_EQ(sunset->masterPath(), library->libraryPath() + "/Masters/2012/07/04/IMG_1.JPG");
    EXPECT_EQ(waves->masterPath(), "/Volumes/Photos/Movies/MOV_2.MOV");
    EXPECT_EQ(sunset->mediaType(), KTMediaType::Image);
    EXPECT_EQ(waves->mediaType(), KTMediaType::Movie);
    EXPECT_EQ(sunset->referenced(), false);
    EXPECT_EQ(waves->referenced(), true);
    EXPECT_EQ(sunset->versionName(), "Sunset");
    EXPECT_EQ(sunset->masterName(), "IMG_1.JPG");
    EXPECT_EQ(sunset->imageWidth(), 4000);
    EXPECT_EQ(sunset->rating(), 4);
    EXPECT_EQ(sunset->rejected(), false);
    EXPECT_EQ(waves->rejected(), true);
    EXPECT_EQ(waves->flagged(), true);
    // Keyword ids without a name are dropped; a version left with none has no keywords.
    EXPECT_EQ(waves->keywords(), QStringList{"sea"});
    EXPECT_FALSE(sunset->keywords().has_value());
    EXPECT_EQ(sunset->mediaSource(),
              c.kind == Kind::IPhoto ? KTMediaSource::IPhoto : KTMediaSource::Aperture);

    const bool iPhoto = c.kind == Kind::IPhoto;
    const QString version = c.version;
    // Only the title depends on the application. In 9.3 the top album still has the key "Projects"
    // while it shows as "Events", and the project path of an item is built from the title.
    const QString projects = iPhoto ? "Events" : "Projects";
    if (version == "9.3" || version == "3.3") {
        EXPECT_EQ(keys(tree->albums), (QStringList{"Projects", "Albums", "lastImportAlbum"}));
        EXPECT_EQ(titles(tree->albums), (QStringList{projects, "Albums", "Last Import"}));
        const auto trip = tree->albums.value("Projects")->albumWithUUID("trip");
        ASSERT_TRUE(trip);
        EXPECT_EQ(trip->numberOfItems(), 2);
        // The album lies one level down, inside "Family", so it takes the nested search; "trip"
        // above is a direct child and is found without it.
        const auto beach = tree->albums.value("Albums")->nestedAlbumWithUUID("beach");
        ASSERT_TRUE(beach);
        EXPECT_EQ(beach->relativePath(), "Albums/Family/Beach");
        EXPECT_EQ(sunset->projectPath(), projects + "/Trip");
        EXPECT_EQ(sunset->projectUUID(), "trip");
    } else if (version == "9.0") {
        // Last Import moves from the albums to the top.
        EXPECT_EQ(keys(tree->albums), (QStringList{"Events", "Albums", "lastImportAlbum"}));
        EXPECT_EQ(titles(tree->albums), (QStringList{"Events", "Albums", "Last Import"}));
        const auto albums = tree->albums.value("Albums");
        // Moving the album must not leave a second copy behind under "Albums".
        EXPECT_FALSE(albums->containsAlbumWithUUID("lastImportAlbum"));
        EXPECT_EQ(titles(albums->albums()), QStringList{"Family"});
        EXPECT_EQ(titles(tree->albums.value("Events")->albums()), QStringList{"Trip"});
        EXPECT_EQ(tree->albums.value("lastImportAlbum")->relativePath(), "Last Import");
        EXPECT_EQ(sunset->projectPath(), "Events/Trip");
    } else {
        // Aperture 3.0: the children of the projects folder stand at the top.
        EXPECT_EQ(keys(tree->albums), (QStringList{"family", "trip", "lastImportAlbum"}));
        EXPECT_EQ(tree->albums.value("trip")->relativePath(), "Trip");
        EXPECT_EQ(sunset->projectPath(), "Trip");
    }
    const auto lastImport = tree->albums.value("lastImportAlbum");
    ASSERT_TRUE(lastImport);
    // Membership comes from the album rows alone: both photos are in "Trip", but only version 1001
    // was put in Last Import.
    EXPECT_EQ(lastImport->numberOfItems(), 1);
    EXPECT_TRUE(lastImport->containsItemWithID(1001));
}

INSTANTIATE_TEST_SUITE_P(
    , ILife11Versions,
    ::testing::Values(Case{Kind::IPhoto, "9.0", true}, Case{Kind::IPhoto, "9.3", true},
                      Case{Kind::Aperture, "3.0", true}, Case{Kind::Aperture, "3.3", true},
                      Case{Kind::IPhoto, "9.0", false}, Case{Kind::IPhoto, "9.3", false},
                      Case{Kind::Aperture, "3.0", false}, Case{Kind::Aperture, "3.3", false}),
    // Named for what they are: the printed value is the struct's raw bytes, pointer included,
    // which differ from one run to the next.
    [](const ::testing::TestParamInfo<Case> &info) {
        std::string name = info.param.kind == Kind::IPhoto ? "IPhoto" : "Aperture";
        // Test names may hold only letters, digits and underscores, so the dot has to be replaced:
        // iPhoto "9.3" at the newer location becomes "IPhoto9_3_NewerLocation".
        for (const char *c = info.param.version; *c; ++c) name += *c == '.' ? '_' : *c;
        return name + (info.param.newerLocation ? "_NewerLocation" : "_OlderLocation");
    });

// The date given is meant to show the camera's clock and not the exact instant. The local zone is
// pinned to Berlin, two hours ahead of UTC in July, so that a plain conversion would give a
// different hour and be noticed.
TEST_F(ILife11Parser, ShowsTheCapturesWallClockTimeWhereverTheComputerIs) {
    const testutils::TimeZoneScope berlin("Europe/Berlin");
    for (const char *version : {"3.3", "3.0"}) {
        auto description = tripLibrary(Kind::Aperture, version);
        description.versions[0].imageTimeZoneName = "America/New_York";
        // A name the system does not know leaves the date as read.
        description.versions[1].imageTimeZoneName = "../../etc/passwd";
        // Both rounds write to the same package path, and files of the first version must not be
        // left among those of the second.
        QDir(packagePath(Kind::Aperture)).removeRecursively();
        const auto tree = read(write(description));
        ASSERT_TRUE(tree);
        const QDateTime sunset = tree->items.value(1000)->imageDate().toLocalTime();
        const QDateTime waves = tree->items.value(1001)->imageDate().toLocalTime();
        // Stored as 16:01 UTC, one minute after the first photo. As an instant it would show as
        // 18:01 in Berlin; with no usable zone the stored clock time is shown unchanged.
        EXPECT_EQ(waves.time(), QTime(16, 1)) << version;
        if (QString(version) == "3.3") {
            // 16:00 UTC was noon in New York; it shows as noon in Berlin.
            EXPECT_EQ(sunset.time(), QTime(12, 0));
        } else {
            // The Aperture 3.0 versions table keeps no zone: the time as stored.
            EXPECT_EQ(sunset.time(), QTime(16, 0));
        }
    }
}

TEST_F(ILife11Parser, LeavesOutHiddenEmptyProjectsAndMastersWithoutAFile) {
    auto description = tripLibrary(Kind::IPhoto, "9.3");
    // Hidden while empty: left out when empty, shown with versions.
    description.folders.append({12, "emptyHidden", 2, "Empty", "AllProjectsItem", {}, {}, 1});
    description.folders[2].isHiddenWhenEmpty = 1;
    // An untitled event is named after its first date.
    description.folders.append({13, "untitled", 2, "", "AllProjectsItem", kJuly4});
    // A master with neither image path nor alias gives no item, in no album.
    ilifefixture::Master lost{102,        "m3",   "LOST.JPG", "trip",   QString(),
                              "LOST.JPG", "IMGT", 0,          QString()};
    description.masters.append(lost);
    // A copy of a good version that differs in its identifiers and its master, so the master
    // without a file is the one reason for it to be left out.
    ilifefixture::Version third = description.versions[0];
    third.modelID = 1002;
    third.uuid = "v3";
    third.masterID = 102;
    third.masterUUID = "m3";
    description.versions.append(third);
    // Puts the lost version in "Beach" beside version 1001. The album must still count one item at
    // the end, which shows that the row is dropped from the album and not only from the item map.
    description.albumVersions.append({20, 1002});
    const auto tree = read(write(description));
    ASSERT_TRUE(tree);

    EXPECT_EQ(tree->items.count(), 2);
    EXPECT_FALSE(tree->items.containsKey(1002));
    const auto events = tree->albums.value("Projects");
    EXPECT_FALSE(events->containsAlbumWithUUID("emptyHidden"));
    EXPECT_TRUE(events->containsAlbumWithUUID("trip"));
    const auto untitled = events->albumWithUUID("untitled");
    ASSERT_TRUE(untitled);
    // Only the year is checked, which leaves the wording and order of the date in the title free.
    EXPECT_TRUE(untitled->title().contains("2012")) << qPrintable(untitled->title());
    EXPECT_NE(untitled->title(), "Untitled Event");
    const auto beach = tree->albums.value("Albums")->nestedAlbumWithUUID("beach");
    EXPECT_EQ(beach->numberOfItems(), 1);
}

TEST_F(ILife11Parser, FindsPreviewsInEachImageProxiesShapeAndKeepsThemInsideTheLibrary) {
    using ilifefixture::ProxyShape;
    for (ProxyShape shape :
         {ProxyShape::ProxyStateThumbnails, ProxyShape::MiniThumbnails, ProxyShape::PreviewsOnly}) {
        auto description = tripLibrary(Kind::Aperture, "3.3");
        description.proxyShape = shape;
        // After the two identifiers come the preview, the thumbnail and the mini thumbnail. The
        // first row has ordinary relative paths; the second tries a long climb, an absolute path
        // and a single step up, one in each column.
        description.proxies = {{1000, "v1", "2012/v1/Sunset.jpg", "t/v1.jpg", "m/v1.jpg"},
                               {1001, "v2", "../../../etc/passwd", "/etc/passwd", "../x.jpg"}};
        QDir(packagePath(Kind::Aperture)).removeRecursively();
        const auto library = write(description);
        const auto tree = read(library);
        ASSERT_TRUE(tree);
        const QString root = library->libraryPath();
        const auto sunset = tree->items.value(1000);
        EXPECT_EQ(sunset->fullSizePreviewPath(), root + "/Previews/2012/v1/Sunset.jpg");
        if (shape == ProxyShape::PreviewsOnly) {
            // In this shape the small rendering is looked for beside the preview, under the
            // preview's file name with "thumb_" in front. The "t/" and "m/" paths of the
            // description play no part.
            EXPECT_EQ(sunset->miniThumbnailPath(), root + "/Previews/2012/v1/thumb_Sunset.jpg");
            EXPECT_TRUE(sunset->thumbnailPath().isEmpty());
        } else {
            EXPECT_EQ(sunset->thumbnailPath(), root + "/Thumbnails/t/v1.jpg");
            EXPECT_EQ(sunset->miniThumbnailPath(), root + "/Thumbnails/m/v1.jpg");
        }
        // Paths that leave their folder give no rendering at all.
        const auto waves = tree->items.value(1001);
        EXPECT_TRUE(waves->fullSizePreviewPath().isEmpty());
        EXPECT_TRUE(waves->thumbnailPath().isEmpty());
        EXPECT_TRUE(waves->miniThumbnailPath().isEmpty());
    }
}

// A master is a file strictly inside "Masters", also once links are followed: a path that names
// the folder itself, a folder, or a file that a link leads to elsewhere gives no item. Links on
// the way to the library, which the user chose, are followed.
TEST_F(ILife11Parser, KeepsOnlyMastersThatAreFilesStrictlyInsideTheMastersFolder) {
    const QString elsewhere = m_folder.filePath("Elsewhere");
    // A real file outside the package, so that "Linked/passwd" is refused for where it leads and
    // not because nothing is there.
    ASSERT_TRUE(testutils::writeFile(elsewhere + "/passwd", "secret"));
    // The link leads back to the folder that holds it, so "Via/Family.photolibrary" is the same
    // package reached by another path.
    ASSERT_TRUE(QFile::link(m_folder.path(), m_folder.filePath("Via")));
    struct Master {
        const char *imagePath;
        bool kept;
    };
    // "Missing/x.jpg" is expected to be kept: a master that is not on disk still gives an item as
    // long as its path stays inside "Masters". That holds even where "Masters" is itself a link,
    // while the existing file "passwd" is refused there.
    const struct {
        const char *name;
        bool mastersIsALink;
        bool reachedThroughALink;
        std::vector<Master> masters;
    } cases[] = {
        {"a link inside Masters",
         false,
         false,
         {{"2012/07/04/IMG_1.JPG", true},
          {".", false},
          {"2012/..", false},
          {"", false},
          {"2012", false},
          {"Linked/passwd", false},
          {"Linked", false},
          {"Missing/x.jpg", true}}},
        {"Masters is a link", true, false, {{"passwd", false}, {"Missing/x.jpg", true}}},
        {"the library reached through a link", false, true, {{"2012/07/04/IMG_1.JPG", true}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDir(packagePath(Kind::IPhoto)).removeRecursively();
        auto description = tripLibrary(Kind::IPhoto, "9.3");
        // Copied before the lists are cleared below, since the loop uses it as the pattern for
        // each version.
        ilifefixture::Version version = description.versions[0];
        description.masters.clear();
        description.versions.clear();
        description.albumVersions.clear();
        description.versionKeywords.clear();
        // Master and version ids follow the index of the row, 100 + i and 1000 + i, so that the
        // check at the end can find the item of each path again. Row 5, "Linked/passwd", is master
        // 105 and version 1005.
        for (size_t i = 0; i < c.masters.size(); ++i) {
            const qint64 n = qint64(i);
            description.masters.append({100 + n, QStringLiteral("m%1").arg(n), "IMG.JPG", "trip",
                                        QString(), "IMG.JPG", "IMGT", 0, c.masters[i].imagePath});
            version.modelID = 1000 + n;
            version.uuid = QStringLiteral("v%1").arg(n);
            version.masterID = 100 + n;
            version.masterUUID = QStringLiteral("m%1").arg(n);
            description.versions.append(version);
        }
        auto library = write(description);
        const QString masters = packagePath(Kind::IPhoto) + "/Masters";
        if (c.mastersIsALink) {
            // A link cannot be made where a folder already stands, so any "Masters" folder has to
            // go first.
            QDir(masters).removeRecursively();
            ASSERT_TRUE(QFile::link(elsewhere, masters));
        } else {
            ASSERT_TRUE(testutils::writeFile(masters + "/2012/07/04/IMG_1.JPG", "jpeg"));
            ASSERT_TRUE(QFile::link(elsewhere, masters + "/Linked"));
        }
        // Done after write(), which fills the record with the direct path; only the record changes
        // and the package stays where it is.
        if (c.reachedThroughALink) {
            const QString via = m_folder.filePath("Via/Family.photolibrary");
            library->setLibraryPath(via);
            library->setSecurityScopedURL(QUrl::fromLocalFile(via));
        }

        const auto tree = read(library);
        ASSERT_TRUE(tree);
        for (size_t i = 0; i < c.masters.size(); ++i) {
            SCOPED_TRACE(c.masters[i].imagePath);
            // An id that is not in the map gives a null pointer, which the next line reads as "not
            // kept".
            const auto item = tree->items.value(1000 + qint64(i));
            EXPECT_EQ(bool(item), c.masters[i].kept);
            if (item) {
                // The path is expected as the record spells it, through "Via" where that was
                // chosen: links are followed to judge a master, not to rewrite its path.
                EXPECT_EQ(item->masterPath(),
                          library->libraryPath() + "/Masters/" + c.masters[i].imagePath);
            }
        }
    }
}

TEST_F(ILife11Parser, RefusesALibraryWithoutDatabases) {
    const QString path = packagePath(Kind::IPhoto);
    // The "Database" folder exists but is empty, so it is the missing database files that cause
    // the refusal, not a missing package.
    ASSERT_TRUE(QDir().mkpath(path + "/Database"));
    auto library = KTLibrary::libraryWithID(7);
    library->setLibraryType(1);
    // Set by hand, as this package has nothing from which write() could read a version.
    library->setLibraryVersion("9.3");
    library->setLibraryPath(path);
    library->setSecurityScopedURL(QUrl::fromLocalFile(path));
    KTError error;
    LogCapture log("kt.libraries");
    EXPECT_FALSE(library->findParser(&error));
    EXPECT_EQ(error.domain(), kKTCocoaErrorDomain);
    EXPECT_EQ(error.code(), 1024);
    EXPECT_EQ(error.localizedDescription(),
              QString("Couldn't read the library at path: \"%1\".").arg(path));
}

// A FIFO named as the journal of a library's database held the GUI thread in SQLite's open for
// good, at every start: the library is refused at once, naming the file, and left as it was.
TEST_F(ILife11Parser, AFIFOBesideALibraryDatabaseRefusesTheLibraryAtOnce) {
    const auto description = tripLibrary(Kind::IPhoto, "9.3");
    const auto library = write(description);
    // SQLite looks for a rollback journal under the database's own name with "-journal" added, in
    // the same folder. The path is taken from the description because the folder depends on the
    // database location.
    const QString journal =
        ilifefixture::databasePath(packagePath(Kind::IPhoto), description, "Library.apdb") +
        "-journal";
    ASSERT_EQ(::mkfifo(QFile::encodeName(journal).constData(), 0600), 0);

    LogCapture log("kt.libraries");
    // The closure holds the result and the record by shared pointer, so both live as long as the
    // closure does, even if the call has not returned when the wait for it ends.
    const auto found = std::make_shared<std::pair<bool, KTError>>();
    EXPECT_TRUE(testutils::finishesPromptly(
        [found, library] { found->first = library->findParser(&found->second) != nullptr; },
        {journal}));
    EXPECT_FALSE(found->first);
    EXPECT_EQ(found->second.code(), 1024);
    EXPECT_EQ(found->second.localizedDescription(),
              QString("Couldn't read the library at path: \"%1\".").arg(library->libraryPath()));
    EXPECT_EQ(found->second.localizedRecoverySuggestion(),
              "The SQLite database could not be opened because “Library.apdb-journal” beside it "
              "is not a regular file.");
    struct stat status {};
    // lstat() looks at the entry without opening it; opening a FIFO that has no writer would block
    // the test itself.
    EXPECT_EQ(::lstat(QFile::encodeName(journal).constData(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

TEST_F(ILife11Parser, AFailedReadEmptiesTheTree) {
    auto description = tripLibrary(Kind::Aperture, "3.3");
    const auto library = write(description);
    ASSERT_TRUE(read(library));
    // Fills the record first, so that the zero counts further down show that the failed read
    // emptied it and not that it was empty all along.
    library->setItems(read(library)->items);
    ASSERT_EQ(library->numberOfItems(), 2);
    // The table is dropped only after two good reads, so nothing else about the library can be the
    // cause of the failure.
    ASSERT_TRUE(ilifefixture::execute(
        ilifefixture::databasePath(packagePath(Kind::Aperture), description, "Library.apdb"),
        "DROP TABLE RKKeyword"));

    KTError error;
    EXPECT_FALSE(read(library, &error));
    EXPECT_EQ(error.domain(), kKTSQLiteErrorDomain);
    EXPECT_EQ(library->numberOfItems(), 0);
    EXPECT_EQ(library->numberOfAlbums(), 0);

    // The background read delivers an empty tree with the same failure on the GUI thread.
    const auto parser = library->findParser(&error);
    // A missing table does not stop a parser from being found; it only shows once the rows are
    // read. That is what lets the background read be started here.
    ASSERT_TRUE(parser);
    std::optional<KTLibraryParseResult> delivered;
    parser->parseLibraryAsync([&](KTLibraryParseResult result) { delivered = result; });
    // The result arrives through the GUI thread's event loop, so the test has to process events
    // while it waits. After four seconds it gives up, and a result that never comes is a failure
    // and not a hang.
    QElapsedTimer clock;
    clock.start();
    while (!delivered && clock.elapsed() < 4000) QCoreApplication::processEvents();
    ASSERT_TRUE(delivered);
    EXPECT_FALSE(delivered->success);
    EXPECT_EQ(delivered->error.domain(), kKTSQLiteErrorDomain);
    // Even a failed read delivers a tree, an empty one, so the receiver can take it over without a
    // null check.
    ASSERT_TRUE(delivered->tree);
    EXPECT_EQ(delivered->tree->items.count(), 0);
    EXPECT_EQ(delivered->tree->albums.count(), 0);
}

TEST_F(ILife11Parser, ReadsTheAsynchronousTreeOnTheGUIThread) {
    const auto library = write(tripLibrary(Kind::IPhoto, "9.0"));
    std::optional<bool> outcome;
    library->reloadLibraryWithCompletionHandler([&](bool success, const KTError &) {
        EXPECT_TRUE(ktplatform::isMainThread());
        outcome = success;
    });
    QElapsedTimer clock;
    clock.start();
    while (!outcome && clock.elapsed() < 4000) QCoreApplication::processEvents();
    EXPECT_EQ(outcome, true);
    EXPECT_EQ(library->numberOfItems(), 2);
    // The album is asked of the record and not of a tree: when the handler runs, the reload has
    // already put the new albums in place.
    EXPECT_TRUE(library->containsAlbumWithUUID("lastImportAlbum"));
}

// Hostile libraries: each read ends with an error or with the bad rows skipped, in time, and no
// path leaves its base.
TEST_F(ILife11Parser, SurvivesDamagedDatabases) {
    const QString package = packagePath(Kind::Aperture);
    // Builds the library anew for each kind of damage, since each statement changes the database
    // file for good.
    const auto fresh = [&] {
        QDir(package).removeRecursively();
        auto description = tripLibrary(Kind::Aperture, "3.3");
        // A folder that is its own grandparent, and one with a name that climbs.
        description.folders.append({30, "loopA", 1, "A", "loopB"});
        description.folders.append({31, "loopB", 1, "B", "loopA"});
        description.folders[0].parentFolderUUID = "AllProjectsItem";
        description.masters.append({103, "m4", "x", "trip", "evil", "x", "IMGT", 1, "../../x"});
        description.volumes.append({2, "evil", "..", QString()});
        return write(description);
    };
    const QString db = package + "/Database/apdb/Library.apdb";
    struct Damage {
        const char *what;
        QString sql;
        bool readSucceeds;
    };
    // The cases fall into two groups. Bad values in rows are expected to be skipped, so the read
    // succeeds: SQLite stores text in a number column, and 'v' || versionId turns 1001 into
    // 'v1001', which matches no version. A missing column or table makes a query itself fail, and
    // with it the whole read.
    const QList<Damage> damages = {
        {"nothing", "SELECT 1", true},
        {"text in id columns",
         "UPDATE RKVersion SET masterId = 'abc' WHERE modelId = 1000; UPDATE RKAlbumVersion SET "
         "versionId = 'v' || versionId; UPDATE RKKeywordForVersion SET keywordId = 'k'",
         true},
        {"null everywhere",
         "UPDATE RKVersion SET uuid = NULL, name = NULL, imageDate = NULL; UPDATE RKMaster SET "
         "imagePath = NULL, type = NULL; UPDATE RKFolder SET name = NULL, folderType = NULL, "
         "parentFolderUuid = NULL; UPDATE RKAlbum SET uuid = NULL; UPDATE RKAlbumVersion SET "
         "albumId = NULL",
         true},
        {"a cycle of folders", "UPDATE RKFolder SET parentFolderUuid = uuid", true},
        {"huge dates",
         "UPDATE RKVersion SET imageDate = 1e300; UPDATE RKFolder SET minImageDate "
         "= -1e300, folderType = 2.5e30",
         true},
        {"a missing column", "ALTER TABLE RKMaster DROP COLUMN imagePath", false},
        {"a missing table", "DROP TABLE RKVolume", false},
    };
    for (const Damage &damage : damages) {
        const auto library = fresh();
        ASSERT_TRUE(ilifefixture::execute(db, damage.sql)) << damage.what;
        LogCapture log("kt.libraries");
        KTError error;
        const auto tree = read(library, &error);
        EXPECT_EQ(tree.has_value(), damage.readSucceeds) << damage.what;
        if (!tree) {
            EXPECT_FALSE(error.isNull()) << damage.what;
            continue;
        }
        for (const qint64 key : tree->items) {
            const QString path = tree->items.value(key)->masterPath();
            // The two bases a master may have here: the library's own "Masters" folder, or the
            // volume "Photos", which resolves under "/Volumes" because the list of mounted volumes
            // is empty.
            EXPECT_TRUE(path.startsWith(library->libraryPath() + "/Masters/") ||
                        path.startsWith("/Volumes/Photos/"))
                << damage.what << " " << qPrintable(path);
        }
    }

    // Files that are no databases, or cut short, are refused when the reader opens them.
    for (const bool random : {true, false}) {
        fresh();
        const QByteArray whole = testutils::readAll(db);
        // The random case has no SQLite header at all, while the half that is kept of the real
        // file still begins with a valid one, so the two fail in different ways.
        const QByteArray bytes = random ? QByteArray(4096, '\x5a') : whole.left(whole.size() / 2);
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        auto library = KTLibrary::libraryWithID(7);
        library->setLibraryType(2);
        library->setLibraryVersion("3.3");
        library->setLibraryPath(package);
        library->setSecurityScopedURL(QUrl::fromLocalFile(package));
        KTError error;
        LogCapture log("kt.libraries");
        const auto parser = library->findParser(&error);
        // Either outcome is accepted: refused when the parser is looked for, or a failed parse
        // afterwards. In both the error must be set.
        if (parser) {
            EXPECT_FALSE(parser->parseLibrary(&error));
        } else {
            EXPECT_EQ(error.code(), 1024);
        }
        EXPECT_FALSE(error.isNull());
    }
}

TEST(ILife11VersionInfo, TurnsPropertyRowsIntoPictureMetadata) {
    EXPECT_FALSE(KTILife11VersionInfo::infoWithID(std::nullopt));
    auto info = *KTILife11VersionInfo::infoWithID(5);
    EXPECT_EQ(info.versionID(), 5);
    LogCapture log("kt.libraries");
    info.setNumber(4, "ApertureValue");
    EXPECT_DOUBLE_EQ(*info.FNumber(), 4.0);
    // Values out of range are ignored and do not clear the field: the 4.0 set before stays after
    // each of them, and no warning is logged for them.
    for (const double outside : {0.0, 10000.0, -2.0}) {
        info.setNumber(outside, "ApertureValue");
        EXPECT_DOUBLE_EQ(*info.FNumber(), 4.0);
    }
    // The sign becomes the hemisphere and the number is kept without it: -33.9 gives "S" and 33.9.
    // Zero counts as positive, so longitude 0 gives "E".
    info.setNumber(-33.9, "Latitude");
    EXPECT_EQ(info.GPSLatitudeRef(), "S");
    EXPECT_DOUBLE_EQ(*info.GPSLatitude(), 33.9);
    info.setNumber(0, "Longitude");
    EXPECT_EQ(info.GPSLongitudeRef(), "E");
    EXPECT_DOUBLE_EQ(*info.GPSLongitude(), 0.0);
    info.setNumber(3, "LightSource");
    // Both keys fill the light source, and the 9 given here replaces the 3 set just before.
    info.setNumber(9, "WhiteBalanceIndex");
    EXPECT_EQ(info.lightSource(), 9);
    info.setNumber(200, "ISOSpeedRating");
    EXPECT_EQ(info.ISOSpeedRatings(), QList<double>{200});
    info.setNumber(0.004, "ShutterSpeed");
    EXPECT_DOUBLE_EQ(*info.exposureTime(), 0.004);
    info.setNumber(6000, "PixelWidth");
    info.setNumber(4000, "PixelHeight");
    EXPECT_EQ(info.width(), 6000);
    EXPECT_EQ(info.height(), 4000);
    info.setNumber(12.5, "MovieDuration");
    EXPECT_EQ(info.duration(), 12.5);
    // A key that is recognised but not checked for a value here; what matters is that it logs
    // nothing, unlike the unknown key after it.
    info.setNumber(1, "Contrast");
    EXPECT_TRUE(log.warnings().isEmpty());
    info.setNumber(1, "Mystery");
    EXPECT_EQ(log.warnings(), QStringList{"Unhandled key: Mystery"});
    // Fields that no row has set stay empty and do not fall back to zero or an empty text.
    EXPECT_FALSE(info.rating());
    EXPECT_FALSE(info.cameraModel());
}

TEST_F(ILife11Parser, ReadsNumberPropertiesOfEachVersion) {
    auto description = tripLibrary(Kind::Aperture, "3.3");
    // Whole and fractional numbers are mixed on purpose, as both occur as values. The last row has
    // no property name and must neither stop the read nor disturb the flash value of version 1001.
    description.exifNumbers = {{1000, "PixelWidth", qint64(4000)},
                               {1000, "ApertureValue", 4.0},
                               {1001, "Flash", qint64(1)},
                               {1001, QString(), qint64(3)}};
    const auto library = write(description);
    KTError error;
    // The map of properties is asked of the concrete parser class, so the cast also checks that
    // this class is the one chosen for an Aperture 3.3 library.
    const auto parser = std::dynamic_pointer_cast<KTILife11Parser>(library->findParser(&error));
    ASSERT_TRUE(parser);
    QHash<qint64, KTILife11VersionInfo> infos;
    ASSERT_TRUE(parser->fetchVersionIDToVersionInfoMap(infos, &error));
    ASSERT_EQ(infos.size(), 2);
    EXPECT_EQ(infos.find(1000)->width(), 4000);
    EXPECT_DOUBLE_EQ(*infos.find(1000)->FNumber(), 4.0);
    EXPECT_EQ(infos.find(1001)->flash(), 1);
}

// These two need the volume and alias helpers.
TEST_F(ILife11Parser, FindsVolumesByDiskUUIDAndMastersByTheirAlias) {
    // The mount point is deliberately not under a "Volumes" folder, so the expected path can only
    // come from the match by disk UUID and not from the volume's name.
    const QString disk = m_folder.path() + "/disk";
    ASSERT_TRUE(QDir().mkpath(m_folder.path() + "/Volumes/Archive"));
    ktplatform::setMountedVolumesForTesting(
        std::vector<KTMountedVolume>{{disk, "ABCD-1234", "Photos"}});
    auto description = tripLibrary(Kind::Aperture, "3.3");
    // Written in lower case against "ABCD-1234" in the mounted list: the comparison must ignore
    // case.
    description.volumes[0].diskUUID = "abcd-1234";
    // Only an alias, on a volume mounted under the search root.
    description.masters[0].imagePath = QString();
    description.masters[0].fileAliasData = aliasfixture::makeKeyedArchiveWithFileAlias(
        aliasfixture::makeAliasRecord("Archive", "2012/IMG_1.JPG"));
    const auto tree = read(write(description));
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->items.count(), 2);
    EXPECT_EQ(tree->items.value(1001)->masterPath(), disk + "/Movies/MOV_2.MOV");
    EXPECT_EQ(tree->items.value(1000)->masterPath(),
              m_folder.path() + "/Volumes/Archive/2012/IMG_1.JPG");
}

TEST_F(ILife11Parser, GivesNoPathForAnUnreadableAlias) {
    auto description = tripLibrary(Kind::Aperture, "3.3");
    description.masters[0].imagePath = QString();
    // Begins like a binary property list but holds none, so the data gets past a look at its first
    // bytes and fails when it is decoded. Only this item is lost; the read as a whole succeeds.
    description.masters[0].fileAliasData = QByteArray("bplist00 not really");
    const auto tree = read(write(description));
    ASSERT_TRUE(tree);
    EXPECT_FALSE(tree->items.containsKey(1000));
}
