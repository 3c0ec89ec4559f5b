/*
 * Runs trash and move operations on photos of a small Lightroom catalog, then compares what is
 * left on disk with exact expected values. Each test builds a catalog folder, starts a run on some
 * of its image ids, and checks the returned items, the catalog's rows or raw bytes, and the alerts
 * or errors shown. Successful runs must reject the image and, for a trash, file it in one
 * collection whose ids follow the catalog's counter. Runs that are refused, cancelled or have
 * nothing to do must leave the catalog's bytes alone. The expected ids depend on the counter's
 * starting value, so changing the order in which rows are inserted changes many expectations.
 */
#include "fileops/lightroom/ktlightroomoperationimpl.h"

#include <sys/stat.h>

#include <QFileInfo>

#include <gtest/gtest.h>

#include "fileops/lightroomtestsupport.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "libraries/ktlibrary.h"
#include "libraries/lightroom/ktlightroomparser.h"
#include "support/ktplatformfakes.h"

using namespace lightroomtest;

namespace {

// Looks the collection up by name and not by id, so a second collection with the same name would
// show up as an extra element in the lists the tests compare.
const QString kTrashIDQuery =
    QStringLiteral("SELECT id_local FROM AgLibraryCollection WHERE name = 'Trash (Dupehound)'");

// Keeps only the first value of each row, in the order the query returns them. A query without
// matches gives an empty list.
QVariantList column(const QString &path, const QString &sql, const QVariantList &values = {}) {
    QVariantList result;
    for (const QVariantList &row : rows(path, sql, values)) result.append(row.value(0));
    return result;
}

// The version ids the catalog reader lists.
QList<qint64> readItemIDs(const QString &catalogPath) {
    ktlibraries::installLibraryModel();
    // The handler is replaced by one that does nothing while the parser runs, and is reset with
    // nullptr below before any check, so it does not carry over into later tests.
    ktlibraries::setReferencedItemsHandlerForTesting(
        [](const std::vector<std::shared_ptr<KTLibraryItemInterface>> &) {});
    auto library = KTLibrary::libraryWithID(7);
    library->setLibraryType(3);
    library->setLibraryPath(catalogPath);
    library->setTitle("Work");
    library->setSecurityScopedURL(QUrl::fromLocalFile(catalogPath));
    KTError error;
    const auto parser = KTLightroomParser::parserWithLibrary(library, &error);
    // Without a parser there is nothing to parse, so the tree stays empty and the error filled in
    // by parserWithLibrary is what the expectation below prints.
    const auto tree = parser ? parser->parseLibrary(&error) : std::nullopt;
    ktlibraries::setReferencedItemsHandlerForTesting(nullptr);
    // An ASSERT cannot be used in a function that returns a value, so a failed parse is recorded
    // here and the function goes on with an empty id list.
    EXPECT_TRUE(tree) << error;
    QList<qint64> ids = tree ? tree->items.allKeys() : QList<qint64>();
    // Sorted so that callers can compare with a literal ascending list, whatever order the keys
    // come in.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The exact text expected for a trash collection with id 1001, including tabs and the final line
// break. It is compared as a whole, so a change in whitespace alone fails the test.
const QString kActiveSources =
    "s = {\n\t{\n\t\ttype = \"collection\",\n\t\tvalue = {\n\t\t\tcollectionId = 1001,\n"
    "\t\t\tcreationId = \"com.adobe.ag.library.collection\",\n"
    "\t\t\ttableName = \"AgLibraryCollection\",\n\t\t},\n\t},\n}\n";

}  // namespace

TEST(KTLightroomOperationImpl, TrashMakesTheCollectionAfterTheCounterAndRejectsTheImage) {
    CatalogFolder f;
    const QString &path = f.catalogPath;
    // Owner read and write plus group read is 0640, the value checked at the end of the test.
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, mode));
    CatalogRun run;
    const KTOperationItemList items = f.items({2});
    EXPECT_EQ(run.trash(items), items);

    // The collection takes the first id after the counter. One trash uses five ids in a row: 1001
    // for the collection, 1002 to 1004 for its content rows and 1005 for the image's row, which is
    // where the counter must end.
    ASSERT_EQ(rows(path,
                   "SELECT id_local, creationId, genealogy, imageCount, name, parent, "
                   "systemOnly FROM AgLibraryCollection"),
              (QList<QVariantList>{{qint64(1001), "com.adobe.ag.library.collection", "/41001",
                                    QVariant(), "Trash (Dupehound)", QVariant(), 0.0}}));
    EXPECT_EQ(
        rows(path,
             "SELECT id_local, collection, content, owningModule FROM "
             "AgLibraryCollectionContent ORDER BY id_local"),
        (QList<QVariantList>{
            {qint64(1002), qint64(1001), QVariant(), "com.adobe.ag.library.filter"},
            {qint64(1003), qint64(1001), "captureTime", "com.adobe.ag.library.sortType"},
            {qint64(1004), qint64(1001), "ascending", "com.adobe.ag.library.sortDirection"}}));
    EXPECT_EQ(rows(path, "SELECT * FROM AgLibraryCollectionImage"),
              (QList<QVariantList>{{qint64(1005), qint64(1001), qint64(2), 0.0, QVariant()}}));
    // Only image 2 changes, to -1. The others keep their picks, including the 1.0 of image 1.
    EXPECT_EQ(column(path, "SELECT pick FROM Adobe_images ORDER BY id_local"),
              (QVariantList{1.0, -1.0, 0.0, 0.0}));
    // The item's counter is an integer; the catalog's selection points at the trash.
    EXPECT_EQ(variable(path, "Adobe_entityIDCounter"), QVariant(qint64(1005)));
    EXPECT_EQ(variable(path, "AgLibrary_activeSources3").toString().toUtf8(),
              kActiveSources.toUtf8());
    EXPECT_EQ(KTLightroomOperationImpl::activeSourcesText(1001), kActiveSources);
    EXPECT_EQ(variable(path, "Adobe_libraryHasSelection"), QVariant(qint64(0)));
    EXPECT_EQ(variable(path, "Adobe_selectedImages"), QVariant(QString("")));
    // The row for the active image must be gone altogether, unlike the selected images, whose row
    // stays with an empty string.
    EXPECT_TRUE(column(path,
                       "SELECT name FROM Adobe_variablesTable WHERE name = "
                       "'Adobe_activeImage'")
                    .isEmpty());
    EXPECT_TRUE(integrityOK(path));
    // Reads the result through the parser as well: the rejected image 2 is no longer listed, so
    // the operation and the reader agree on what counts as removed.
    EXPECT_EQ(readItemIDs(path), (QList<qint64>{1, 3, 4}));
    EXPECT_FALSE(QFileInfo::exists(workingCopyPath(f.catalogURL())));
    // The catalog that took the old one's place keeps its mode.
    struct stat status {};
    // The mask drops the file type bits of st_mode and keeps the permission bits with setuid,
    // setgid and sticky, so an extra bit of those would fail too.
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

TEST(KTLightroomOperationImpl, LaterRunsReuseTheTrashCollection) {
    CatalogFolder f;
    for (qint64 id : {2, 3, 4}) {
        // A new run for each image, so the collection has to be found again in the catalog. The
        // first run uses ids 1001 to 1005; the next two add only an image row each, 1006 and 1007.
        CatalogRun run;
        EXPECT_EQ(run.trash(f.items({id})).size(), 1u);
    }
    EXPECT_EQ(column(f.catalogPath, kTrashIDQuery), (QVariantList{qint64(1001)}));
    EXPECT_EQ(column(f.catalogPath, "SELECT id_local FROM AgLibraryCollectionImage"),
              (QVariantList{qint64(1005), qint64(1006), qint64(1007)}));
    EXPECT_EQ(variable(f.catalogPath, "Adobe_entityIDCounter"), QVariant(qint64(1007)));
}

// #89: a trash in which nothing went still rewrote the catalog: a "Trash (Dupehound)" collection
// made, the selection and the active source changed. Whether every photo is held, or each is in
// the trash already or not in the catalog, the catalog is left byte for byte as it was and no
// working copy stays.
TEST(KTLightroomOperationImpl, ATrashInWhichNothingGoesLeavesTheCatalogAsItWas) {
    // With held set, the item check answers false for every item; otherwise an empty check is
    // passed. withTrash puts a trash collection holding image 3 into the catalog before the run.
    struct Case {
        const char *name;
        bool withTrash;
        QList<qint64> imageIDs;
        bool held;
    };
    const Case cases[] = {
        {"every photo held", false, {2, 3}, true},
        {"every photo held, with a trash collection", true, {2, 4}, true},
        {"in the trash already or not in the catalog", true, {3, 99}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        lightroomfixture::Catalog catalog = smallCatalog(QString());
        if (c.withTrash) {
            catalog.collections.append({500, QStringLiteral("Trash (Dupehound)")});
            catalog.collectionImages.append({501, 500, 3});
        }
        CatalogFolder f(catalog);
        KTOperationItemList items;
        for (qint64 id : c.imageIDs) items.push_back(f.item(id));
        CatalogRun run;
        const KTOperationItemList processed =
            run.trash(items, c.held ? [](const KTOperationItem &) { return false; }
                                    : KTFileOperation::ItemCheck());
        // Held items are not reported as processed, while items already in the trash or missing
        // from the catalog are. The third case therefore returns both of its items though nothing
        // was written.
        EXPECT_EQ(processed.size(), c.held ? 0u : items.size());
        // Comparing bytes and not rows also catches a catalog that was rewritten with the same
        // content.
        EXPECT_EQ(readAll(f.catalogPath), f.originalBytes);
        EXPECT_FALSE(QFileInfo::exists(workingCopyPath(f.catalogURL())));
        EXPECT_TRUE(run.delegate.alerts.empty());
    }
}

TEST(KTLightroomOperationImpl, AnImageAlreadyInTheTrashOrAbsentWritesNoRowAndCountsAsDone) {
    lightroomfixture::Catalog catalog = smallCatalog(QString());
    catalog.collections.append({500, QStringLiteral("Trash (Dupehound)")});
    catalog.collectionImages.append({501, 500, 3});
    CatalogFolder f(catalog);
    CatalogRun run;
    // One item of each kind: 3 is already in the trash, 99 is not in the catalog, and only 2 needs
    // a row. All three come back as done, in the order given.
    const KTOperationItemList items = f.items({3, 99, 2});
    EXPECT_EQ(run.trash(items), items);
    EXPECT_EQ(column(f.catalogPath, kTrashIDQuery), (QVariantList{qint64(500)}));
    EXPECT_EQ(rows(f.catalogPath,
                   "SELECT id_local, collection, image FROM "
                   "AgLibraryCollectionImage ORDER BY id_local"),
              (QList<QVariantList>{{qint64(501), qint64(500), qint64(3)},
                                   {qint64(1001), qint64(500), qint64(2)}}));
    // With the collection already there, the single new image row takes 1001 and the counter stops
    // at that id.
    EXPECT_EQ(variable(f.catalogPath, "Adobe_entityIDCounter"), QVariant(qint64(1001)));
    // The pick of an image that was in the trash beforehand is left at 0.
    EXPECT_EQ(value(f.catalogPath, "SELECT pick FROM Adobe_images WHERE id_local = 3"),
              QVariant(0.0));
}

TEST(KTLightroomOperationImpl, MoveLeavesTheCatalogsFileAndRejectsTheImage) {
    CatalogFolder f;
    QTemporaryDir destination;
    CatalogRun run;
    const KTOperationItemList items = f.items({2});
    EXPECT_EQ(run.move(items, destination.path()), items);
    EXPECT_EQ(readAll(destination.filePath("IMG_2.JPG")), "photo uuid-2");
    // The original stays where the catalog expects it, so the destination receives a copy and the
    // move shows in the catalog only as a rejection.
    EXPECT_EQ(readAll(f.photosPath() + "/IMG_2.JPG"), "photo uuid-2");
    EXPECT_EQ(value(f.catalogPath, "SELECT pick FROM Adobe_images WHERE id_local = 2"),
              QVariant(-1.0));
    EXPECT_EQ(readItemIDs(f.catalogPath), (QList<qint64>{1, 3, 4}));
}

TEST(KTLightroomOperationImpl, MoveKeepsBothFilesWhenTheDestinationIsTaken) {
    CatalogFolder f;
    QTemporaryDir destination;
    QFile taken(destination.filePath("IMG_3.JPG"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.write("other");
    taken.close();
    CatalogRun run;
    // The button the delegate answers with when the run asks about the name already taken in the
    // destination.
    run.delegate.button = "Keep Both Files";
    EXPECT_EQ(run.move(f.items({3}), destination.path()).size(), 1u);
    EXPECT_EQ(readAll(destination.filePath("IMG_3.JPG")), "other");
    // The second file gets a number before its extension, and the file that was there first keeps
    // its content.
    EXPECT_EQ(readAll(destination.filePath("IMG_3 2.JPG")), "photo uuid-3");
    EXPECT_EQ(value(f.catalogPath, "SELECT pick FROM Adobe_images WHERE id_local = 3"),
              QVariant(-1.0));
}

// #49: an item whose original is a folder was refused with "Is a directory. | Is a directory.".
TEST(KTLightroomOperationImpl, MovingAnItemWhoseOriginalIsAFolderSaysSoOnce) {
    CatalogFolder f;
    const QString original = f.photosPath() + "/IMG_2.JPG";
    // Puts a folder in the place of the photo under the same name, so the catalog's path still
    // exists but no longer leads to a file.
    ASSERT_TRUE(QFile::remove(original));
    ASSERT_TRUE(QDir().mkpath(original));
    QTemporaryDir destination;
    CatalogRun run;
    EXPECT_TRUE(run.move(f.items({2}), destination.path()).empty());
    ASSERT_EQ(run.delegate.alerts.size(), 1u);
    const KTFileOperationAlert &alert = run.delegate.alerts[0];
    const QString texts = alert.messageText + " | " + alert.informativeText;
    // Counts over both texts together: the reason may appear in the message or in the informative
    // text, but not in both.
    EXPECT_EQ(texts.count("folder"), 1) << texts.toStdString();
    EXPECT_TRUE(alert.informativeText.contains("IMG_2.JPG")) << texts.toStdString();
    EXPECT_FALSE(texts.contains("directory", Qt::CaseInsensitive)) << texts.toStdString();
    EXPECT_NE(alert.messageText, alert.informativeText);
    // A move that failed must not reject the image, or it would vanish from the listed items
    // without having been copied.
    EXPECT_EQ(value(f.catalogPath, "SELECT pick FROM Adobe_images WHERE id_local = 2"),
              QVariant(0.0));
}

TEST(KTLightroomOperationImpl, CancelWhileLightroomRunsWritesNothing) {
    CatalogFolder f;
    ScopedPlatformFake<KTFakeWorkspace> workspace;
    // Makes Lightroom appear to be running. The fakes are set up ahead of the run so that they are
    // in place when it looks for the application.
    workspace->running = {"com.adobe.Lightroom5"};
    ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
    CatalogRun run;
    EXPECT_TRUE(run.trash(f.items({2, 3})).empty());
    EXPECT_EQ(readAll(f.catalogPath), f.originalBytes);
    EXPECT_FALSE(QFileInfo::exists(workingCopyPath(f.catalogURL())));
    EXPECT_TRUE(run.delegate.alerts.empty());
    // Only the request to close Lightroom is shown, never an error of the operation.
    ASSERT_EQ(presenter->presentedErrors().size(), 1u);
    EXPECT_TRUE(
        presenter->presentedErrors()[0].localizedDescription().contains("com.adobe.Lightroom5"));
}

TEST(KTLightroomOperationImpl, ACatalogThatCannotBeReadIsRefusedAndNotWritten) {
    // The damage is done to a finished catalog file, and domain is that of the underlying error,
    // not of the error presented.
    struct Case {
        const char *name;
        std::function<void(const QString &catalogPath)> damage;
        QString domain;
    };
    const Case cases[] = {
        {"garbage",
         [](const QString &path) {
             QFile file(path);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
             file.write(QByteArray(8192, 'x'));
         },
         kKTSQLiteErrorDomain},
        {"cut short",
         [](const QString &path) { ASSERT_TRUE(QFile::resize(path, QFileInfo(path).size() / 2)); },
         kKTSQLiteErrorDomain},
        {"cut inside its header", [](const QString &path) { ASSERT_TRUE(QFile::resize(path, 50)); },
         kKTSQLiteErrorDomain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Enough images for the catalog to span many pages.
        CatalogFolder f(smallCatalog(QString(), 400));
        c.damage(f.catalogPath);
        // The baseline is taken after the damage, since originalBytes cannot match the damaged
        // file.
        const QByteArray damaged = readAll(f.catalogPath);
        ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
        CatalogRun run;
        EXPECT_TRUE(run.trash(f.items({2})).empty());
        EXPECT_EQ(readAll(f.catalogPath), damaged);
        EXPECT_FALSE(QFileInfo::exists(workingCopyPath(f.catalogURL())));
        ASSERT_EQ(presenter->presentedErrors().size(), 1u);
        const KTError error = presenter->presentedErrors()[0];
        // The database's error, worded as the readers of libraries word it.
        EXPECT_EQ(error.domain(), kKTCocoaErrorDomain) << error;
        EXPECT_EQ(error.code(), 1024);
        EXPECT_EQ(error.localizedDescription(),
                  QString("Couldn't read the library at path: \"%1\".").arg(f.catalogPath));
        // The presented error only says that the library couldn't be read; the database's own
        // error has to remain reachable beneath it.
        EXPECT_EQ(error.userInfo().value(kKTUnderlyingErrorKey).value<KTError>().domain(),
                  c.domain);
        EXPECT_EQ(error.userInfo().value(kKTURLErrorKey).toUrl(), f.catalogURL());
    }
}

TEST(KTLightroomOperationImpl, ACatalogWithoutCounterOrVariablesIsRefusedWithError1) {
    // These catalogs are sound databases that lack a row or table the trash needs, so they fail
    // with the application's own error and not with a read error.
    const std::pair<const char *, QStringList> cases[] = {
        {"no counter", {"DELETE FROM Adobe_variablesTable WHERE name = 'Adobe_entityIDCounter'"}},
        {"no variables table", {"DROP TABLE Adobe_variablesTable"}},
        {"no collection table", {"DROP TABLE AgLibraryCollection"}},
    };
    for (const auto &[name, sql] : cases) {
        SCOPED_TRACE(name);
        lightroomfixture::Catalog catalog = smallCatalog(QString());
        // The statements are part of the catalog's setup, so originalBytes already reflects the
        // missing row or table.
        catalog.extraSQL = sql;
        CatalogFolder f(catalog);
        ScopedPlatformFake<KTRecordingAlertPresenter> presenter;
        CatalogRun run;
        EXPECT_TRUE(run.trash(f.items({2})).empty());
        EXPECT_EQ(readAll(f.catalogPath), f.originalBytes);
        ASSERT_EQ(presenter->presentedErrors().size(), 1u);
        const KTError error = presenter->presentedErrors()[0];
        EXPECT_EQ(error.domain(), "DHErrorDomain");
        EXPECT_EQ(error.code(), 1);
        EXPECT_EQ(error.localizedDescription(),
                  "“Work” could not be modified because of an unknown error.");
    }
}

TEST(KTLightroomOperationImpl, CountersStoredAsTextOrIntegerAreRead) {
    // The same number in both storage types must lead to the same ids: 1001 for the collection and
    // 1005 for the last row.
    for (const QVariant &counter : {QVariant(QString("1000")), QVariant(qint64(1000))}) {
        CatalogFolder f(smallCatalog(QString(), 4, counter));
        CatalogRun run;
        EXPECT_EQ(run.trash(f.items({2})).size(), 1u);
        EXPECT_EQ(column(f.catalogPath, kTrashIDQuery), (QVariantList{qint64(1001)}));
        EXPECT_EQ(variable(f.catalogPath, "Adobe_entityIDCounter"), QVariant(qint64(1005)));
    }
}
