/*
 * Pins down what a library item answers when it is asked as a browser item, a preview item and an
 * operation item. The tests make a library with an ID and a URL, build an item from it, fill
 * fields through setters and read them back through the interface methods. The library's ID, URL
 * and version show through the item, and the library ID joined to the version ID gives its UUID.
 * Many answers depend on which fields are set, so the order of setters and expectations within a
 * test matters. Just the file type test creates a file; the other paths are plain strings.
 */
#include "libraries/ktlibraryitem.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "libraries/ktlibrary.h"

namespace {

// The two URLs differ so that the thumbnail test can tell which of them was paired with the master
// file.
const QUrl kLibraryURL = QUrl::fromLocalFile(QStringLiteral("/tmp/Family.photolibrary"));
const QUrl kFolderURL = QUrl::fromLocalFile(QStringLiteral("/photos"));

// Fills in what an item takes over from its library. Type 2 is the one for which the tests expect
// Aperture as the media source, and the URL is needed because no item is made without one.
std::shared_ptr<KTLibrary> makeLibrary(qint64 id) {
    auto library = KTLibrary::libraryWithID(id);
    library->setLibraryType(2);
    library->setLibraryVersion(QStringLiteral("3.3"));
    library->setSecurityScopedURL(kLibraryURL);
    return library;
}

}  // namespace

TEST(KTLibraryItem, MadeOnlyForALibraryWithIDAndURL) {
    EXPECT_EQ(KTLibraryItem::itemWithLibrary(nullptr), nullptr);
    // An ID alone is not enough: without a URL the maker gives null, just as it does for a null
    // library, so callers have to check the result.
    const auto withoutURL = KTLibrary::libraryWithID(1);
    EXPECT_EQ(KTLibraryItem::itemWithLibrary(withoutURL.get()), nullptr);

    const auto library = makeLibrary(3);
    const auto item = KTLibraryItem::itemWithLibrary(library.get());
    ASSERT_TRUE(item);
    EXPECT_EQ(item->libraryID(), 3);
    EXPECT_EQ(item->libraryURL(), kLibraryURL);
    EXPECT_EQ(item->libraryVersion(), "3.3");
    EXPECT_EQ(item->mediaSource(), KTMediaSource::Aperture);
    EXPECT_EQ(item->mediaType(), KTMediaType::Image);
}

TEST(KTLibraryItem, UUIDIsUniqueOverLibraries) {
    const auto first = KTLibraryItem::itemWithLibrary(makeLibrary(3).get());
    const auto second = KTLibraryItem::itemWithLibrary(makeLibrary(4).get());
    // Both items get the same version ID, so the library part alone has to keep them apart:
    // "3:1207" against "4:1207".
    first->setVersionID(1207);
    second->setVersionID(1207);
    EXPECT_EQ(first->uuid(), "3:1207");
    EXPECT_EQ(first->browserItemUUID(), "3:1207");
    EXPECT_NE(first->uuid(), second->uuid());
}

TEST(KTLibraryItem, BrowserAnswers) {
    const auto item = KTLibraryItem::itemWithLibrary(makeLibrary(3).get());
    // With no version name set, both titles fall back on the master name. Once the version name is
    // set it wins.
    item->setMasterName("IMG_1.JPG");
    EXPECT_EQ(item->browserItemTitle(), "IMG_1.JPG");
    EXPECT_EQ(item->previewItemTitle(), "IMG_1.JPG");
    item->setVersionName("Beach");
    EXPECT_EQ(item->browserItemTitle(), "Beach");

    // An unset width or height counts as 0 on its own, so a width of 4000 without a height gives
    // 4000 by 0, not an empty size.
    EXPECT_EQ(item->browserItemImageSize(), QSizeF(0, 0));
    item->setImageWidth(4000);
    EXPECT_EQ(item->browserItemImageSize(), QSizeF(4000, 0));
    EXPECT_FALSE(item->isBrowserItemFlagged());
    item->setFlagged(true);
    EXPECT_TRUE(item->isBrowserItemFlagged());
    EXPECT_FALSE(item->isBrowserItemMarked());
    EXPECT_FALSE(item->isBrowserItemLocked());
    item->setRating(4);
    EXPECT_EQ(item->browserItemRating(), 4);
    EXPECT_TRUE(item->browserItemKeywords().isEmpty());

    // The full-size preview comes before the master file. The mini thumbnail is set first here and
    // is not used, so an item with nothing larger would have no preview URL.
    EXPECT_TRUE(item->previewItemURL().isEmpty());
    item->setMiniThumbnailPath("/l/mini.jpg");
    item->setMasterPath("/l/master.jpg");
    EXPECT_EQ(item->previewItemURL(), QUrl::fromLocalFile("/l/master.jpg"));
    item->setFullSizePreviewPath("/l/full.jpg");
    EXPECT_EQ(item->previewItemURL(), QUrl::fromLocalFile("/l/full.jpg"));
}

TEST(KTLibraryItem, ThumbnailLocations) {
    // Each case sets the same four paths; the media type, the referenced flag and the folder URL
    // decide which of them come back.
    struct Case {
        const char *name;
        KTMediaType type;
        bool referenced;
        bool folder;
        QList<KTThumbnailLocation> expected;
    };
    // The order matters: mini thumbnail, thumbnail, full-size preview, then the master. The first
    // three go with the library's URL even when the master is referenced.
    const QList<KTThumbnailLocation> previews = {
        {"/l/mini.jpg", kLibraryURL}, {"/l/thumb.jpg", kLibraryURL}, {"/l/full.jpg", kLibraryURL}};
    // The master goes with the library's URL when it is inside the library and with the folder's
    // URL when it is referenced. A referenced master without a folder URL is left out, as there is
    // no URL to pair it with. The last two rows expect an empty list although all four paths are
    // set.
    const Case cases[] = {
        {"inside the library", KTMediaType::Image, false, false,
         previews + QList<KTThumbnailLocation>{{"/m/master.jpg", kLibraryURL}}},
        {"referenced with folder", KTMediaType::Movie, true, true,
         previews + QList<KTThumbnailLocation>{{"/m/master.jpg", kFolderURL}}},
        {"referenced without folder", KTMediaType::Image, true, false, previews},
        {"neither image nor movie", static_cast<KTMediaType>(2), false, false, {}},
        {"not determined", KTMediaType::NotDetermined, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const auto item = KTLibraryItem::itemWithLibrary(makeLibrary(3).get());
        item->setMediaType(c.type);
        item->setReferenced(c.referenced);
        if (c.folder) item->setFolderURL(kFolderURL);
        item->setMiniThumbnailPath("/l/mini.jpg");
        item->setThumbnailPath("/l/thumb.jpg");
        item->setFullSizePreviewPath("/l/full.jpg");
        item->setMasterPath("/m/master.jpg");
        EXPECT_EQ(item->browserItemThumbnailLocations(), c.expected);
    }

    // Only the fields that are set.
    const auto sparse = KTLibraryItem::itemWithLibrary(makeLibrary(3).get());
    // Unset paths are skipped and leave no empty entries in the list.
    sparse->setThumbnailPath("/l/thumb.jpg");
    EXPECT_EQ(sparse->browserItemThumbnailLocations(),
              (QList<KTThumbnailLocation>{{"/l/thumb.jpg", kLibraryURL}}));
}

TEST(KTLibraryItem, OperationAnswers) {
    const auto item = KTLibraryItem::itemWithLibrary(makeLibrary(3).get());
    // The title comes from the master name, while the file name is the last part of the master
    // path. The two differ here, "IMG_1" against "IMG_1.JPG", so a mix-up would show.
    item->setMasterPath(QStringLiteral("/photos/IMG_1.JPG"));
    item->setMasterName(QStringLiteral("IMG_1"));
    item->setVersionID(7);
    item->setVersionUUID(QStringLiteral("v-uuid"));
    item->setVersionNumber(1);
    EXPECT_EQ(item->operationItemTitle(), "IMG_1");
    EXPECT_EQ(item->operationFilePath(), "/photos/IMG_1.JPG");
    EXPECT_EQ(item->operationFileName(), "IMG_1.JPG");
    // No file ID is given even though a version ID is set; the item is identified through its
    // version and library answers instead.
    EXPECT_EQ(item->operationFileID(), std::nullopt);
    EXPECT_EQ(item->operationParentLibraryID(), 3);
    EXPECT_EQ(item->operationParentLibraryURL(), kLibraryURL);
    EXPECT_EQ(item->operationParentLibraryVersion(), "3.3");
    EXPECT_EQ(item->operationLibraryItemVersionID(), 7);
    EXPECT_EQ(item->operationLibraryItemVersionUUID(), "v-uuid");
    EXPECT_EQ(item->operationLibraryItemVersionNumber(), 1);
    EXPECT_EQ(item->operationLibraryItemUUID(), "3:7");
    EXPECT_EQ(item->operationMediaSource(), KTMediaSource::Aperture);
}

TEST(KTLibraryItem, FileTypeIsReadOnceAndRetriedWhileUnreadable) {
    QTemporaryDir folder;
    // The path lies in a new temporary folder, so the first question finds no file. That empty
    // answer must not be kept, or the second question would fail.
    const QString path = folder.filePath(QStringLiteral("IMG_1.JPG"));
    const auto item = KTLibraryItem::itemWithLibrary(makeLibrary(3).get());
    item->setMasterPath(path);
    EXPECT_EQ(item->operationFileType(), QString());  // not there yet

    QFile file(path);
    // Opening for writing creates the file without any bytes, so "public.jpeg" cannot come from
    // its content.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    EXPECT_EQ(item->operationFileType(), "public.jpeg");

    // Kept: the file going away does not change the answer.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_EQ(item->operationFileType(), "public.jpeg");
}
