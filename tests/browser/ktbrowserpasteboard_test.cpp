/*
 * Checks how browser items travel through `QMimeData`: what the writers put on it, what
 * `itemsToRead` and `canReadItems` take back, and which drags `dropActionForDrag` accepts. File
 * URLs travel as ordinary URL data, while library items stay inside the `KTBrowserMimeData` object
 * and only their format name is visible from outside. The helpers build local file URLs, library
 * items and a plain `QMimeData` that carries the private format with meaningless bytes. The last
 * test sends the same data through the application clipboard, so it needs a running
 * `QGuiApplication`.
 */
#include "browser/ktbrowserpasteboard.h"

#include <functional>
#include <memory>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWidget>

#include <gtest/gtest.h>

#include "browser/ktbrowsermimedata.h"
#include "libraries/ktlibraryitem.h"
#include "support/ktfakelibrary.h"

namespace {

using ktbrowser::KTBrowserAcceptedContent;

// Items made here share library id 7 and the same library URL, so the version UUID is what tells
// them apart.
std::shared_ptr<KTLibraryItem> libraryItem(const QString &version) {
    auto library = std::make_shared<KTFakeLibrary>();
    library->id = 7;
    library->url = QUrl::fromLocalFile(QStringLiteral("/Pictures/Photos.photolibrary"));
    auto item = KTLibraryItem::itemWithLibrary(library.get());
    item->setVersionUUID(version);
    return item;
}

// Takes plain paths, not URL strings: a space is written as a space and becomes %20 only when the
// URL is encoded.
QList<QUrl> files(std::initializer_list<const char *> paths) {
    QList<QUrl> urls;
    for (const char *path : paths) urls.append(QUrl::fromLocalFile(QString::fromUtf8(path)));
    return urls;
}

// What a media palette of an earlier run (or another program) left under the private format:
// bytes that were addresses there.
std::unique_ptr<QMimeData> foreignLibraryItemData(int bytes) {
    // A plain `QMimeData`, not a `KTBrowserMimeData`, so there is no item list behind the format,
    // only bytes.
    auto data = std::make_unique<QMimeData>();
    data->setData(kKTLibraryItemPointersPboardType, QByteArray(bytes, '\x5a'));
    return data;
}

}  // namespace

TEST(KTBrowserPasteboard, WritesFilePathsAsFileURLsForEveryFileManager) {
    QMimeData data;
    // The empty path sits between two real ones, so the checks also show that skipping it keeps
    // the order of the rest.
    const qsizetype written = ktbrowser::writeFilePaths(
        {QStringLiteral("/Photos/a.jpg"), QString(), QStringLiteral("/Photos/b c.png")}, data);

    EXPECT_EQ(written, 2);  // the item without a path is skipped
    EXPECT_EQ(data.urls(), files({"/Photos/a.jpg", "/Photos/b c.png"}));
    // The first line names the action, then comes one encoded URL per line, with no newline after
    // the last.
    EXPECT_EQ(data.data(QStringLiteral("x-special/gnome-copied-files")),
              QByteArray("copy\nfile:///Photos/a.jpg\nfile:///Photos/b%20c.png"));
}

TEST(KTBrowserPasteboard, WritesNothingWithoutALocalFile) {
    QMimeData data;
    EXPECT_EQ(ktbrowser::writeFilePaths({QString()}, data), 0);
    EXPECT_EQ(ktbrowser::writeFileURLs({QUrl(QStringLiteral("https://example.com/a.jpg"))}, data),
              0);
    // Both refused calls wrote to the same object, so this one check shows that neither left even
    // an empty format behind.
    EXPECT_TRUE(data.formats().isEmpty());
}

TEST(KTBrowserPasteboard, LibraryItemDataHoldsItsItemsAndHandsOutNoAddress) {
    auto data = std::make_unique<KTBrowserMimeData>();
    std::weak_ptr<KTLibraryItem> watched;
    {
        // The scope ends the test's own reference to the item; from then on `watched` stays alive
        // only through `data`.
        auto first = libraryItem(QStringLiteral("v1"));
        watched = first;
        // Three entries go in and 2 is returned, because the null one is not counted.
        EXPECT_EQ(data->setLibraryItems({first, nullptr, libraryItem(QStringLiteral("v2"))}), 2);
    }
    // The palette may have let its items go: the data still holds them.
    ASSERT_FALSE(watched.expired());
    EXPECT_EQ(data->libraryItems().first()->versionUUID(), QStringLiteral("v1"));

    EXPECT_TRUE(data->hasFormat(kKTLibraryItemPointersPboardType));
    EXPECT_TRUE(data->formats().contains(kKTLibraryItemPointersPboardType));
    // What another process would be given under the format.
    EXPECT_TRUE(data->data(kKTLibraryItemPointersPboardType).isEmpty());

    // Destroying the data must release the last reference; an item that outlived it would mean
    // something else still holds it.
    data.reset();
    EXPECT_TRUE(watched.expired());
}

TEST(KTBrowserPasteboard, ReadsFileURLsBeforeLibraryItemsAndForeignLibraryDataAsAbsent) {
    struct Case {
        const char *name;
        // A factory, because `QMimeData` can't be copied; each case builds its own object when the
        // loop reaches it.
        std::function<std::unique_ptr<QMimeData>()> make;
        KTBrowserAcceptedContent accepted;
        qsizetype fileURLs;
        qsizetype libraryItems;
    };
    const auto ours = [](bool withFiles, bool withItems) {
        // Captures the flags by value, since the returned lambda runs after this call has ended.
        return [=] {
            auto data = std::make_unique<KTBrowserMimeData>();
            if (withFiles) ktbrowser::writeFileURLs(files({"/a.jpg", "/b.jpg"}), *data);
            if (withItems) data->setLibraryItems({libraryItem(QStringLiteral("v1"))});
            return std::unique_ptr<QMimeData>(std::move(data));
        };
    };
    // The first flag accepts file URLs, the second library items.
    const KTBrowserAcceptedContent both{true, true};
    const KTBrowserAcceptedContent urlsOnly{true, false};
    const KTBrowserAcceptedContent itemsOnly{false, true};
    // When file URLs are present but not accepted, the library items beside them are not used as a
    // fallback: the second case expects 0 and 0, not 0 and 1.
    const Case cases[] = {
        {"file URLs win over library items", ours(true, true), both, 2, 0},
        {"file URLs the data source does not take", ours(true, true), itemsOnly, 0, 0},
        {"library items alone", ours(false, true), both, 0, 1},
        {"library items the data source does not take", ours(false, true), urlsOnly, 0, 0},
        {"our data with nothing on it", ours(false, false), both, 0, 0},
        {"a previous run's library items", [] { return foreignLibraryItemData(16); }, both, 0, 0},
        {"malformed library item data", [] { return foreignLibraryItemData(5); }, both, 0, 0},
        {"web links only",
         [] {
             auto data = std::make_unique<QMimeData>();
             data->setUrls({QUrl(QStringLiteral("https://example.com/a.jpg"))});
             return data;
         },
         both, 0, 0},
        {"foreign file URLs among links",
         [] {
             // The web link is filtered out singly: two URLs go in and one file URL comes out.
             auto data = std::make_unique<QMimeData>();
             data->setUrls({QUrl(QStringLiteral("https://example.com/a.jpg")),
                            QUrl::fromLocalFile(QStringLiteral("/c.jpg"))});
             return data;
         },
         both, 1, 0},
        {"plain text",
         [] {
             auto data = std::make_unique<QMimeData>();
             // Text that looks like a path is still text and yields no file URL.
             data->setText(QStringLiteral("/a.jpg"));
             return data;
         },
         both, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QMimeData> data = c.make();
        const auto items = ktbrowser::itemsToRead(data.get(), c.accepted);
        EXPECT_EQ(items.fileURLs.size(), c.fileURLs);
        EXPECT_EQ(items.libraryItems.size(), c.libraryItems);
        // The quick check has to agree with the full read in each case, or Paste could be enabled
        // with nothing to paste.
        EXPECT_EQ(ktbrowser::canReadItems(data.get(), c.accepted), !items.isEmpty());
    }
    EXPECT_FALSE(ktbrowser::canReadItems(nullptr, both));
    EXPECT_TRUE(ktbrowser::itemsToRead(nullptr, both).isEmpty());
}

TEST(KTBrowserPasteboard, DropsAreTakenFromOthersButNeverFromTheBrowserItself) {
    QWidget browser;
    // A child of `browser`, declared after it so that it is destroyed first and the parent doesn't
    // delete a stack object.
    QWidget viewport(&browser);
    QWidget palette;
    KTBrowserMimeData fileData;
    ktbrowser::writeFileURLs(files({"/a.jpg"}), fileData);
    KTBrowserMimeData itemData;
    itemData.setLibraryItems({libraryItem(QStringLiteral("v1"))});
    // Kept in a local because the table stores raw pointers, which must stay valid through the
    // loop.
    const auto foreignItems = foreignLibraryItemData(8);

    struct Case {
        const char *name;
        const QMimeData *data;
        // Null stands for a drag that began in another program, as Qt reports no source object for
        // those.
        const QObject *source;
        bool allowsDrop;
        Qt::DropAction expected;
    };
    const Case cases[] = {
        {"files from another program", &fileData, nullptr, true, Qt::CopyAction},
        {"files from another widget", &fileData, &palette, true, Qt::CopyAction},
        {"files from the browser itself", &fileData, &browser, true, Qt::IgnoreAction},
        {"files from the browser's viewport", &fileData, &viewport, true, Qt::IgnoreAction},
        {"library items from the palette", &itemData, &palette, true, Qt::CopyAction},
        {"library items from the browser itself", &itemData, &browser, true, Qt::IgnoreAction},
        {"library item format from another program", foreignItems.get(), nullptr, true,
         Qt::IgnoreAction},
        {"files while drops are off", &fileData, nullptr, false, Qt::IgnoreAction},
        {"no data", nullptr, nullptr, true, Qt::IgnoreAction},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ktbrowser::dropActionForDrag(c.data, c.source, &browser, c.allowsDrop),
                  c.expected);
    }
}

TEST(KTBrowserPasteboard, CopiedFilesAndItemsComeBackFromTheClipboard) {
    QClipboard *clipboard = QGuiApplication::clipboard();
    const KTBrowserAcceptedContent both{true, true};

    // Allocated with `new` because the clipboard takes ownership in `setMimeData`; the pointer
    // must not be used once other data replaces it.
    auto copied = new KTBrowserMimeData;
    ASSERT_EQ(ktbrowser::writeFilePaths({QStringLiteral("/Photos/a.jpg")}, *copied), 1);
    clipboard->setMimeData(copied);
    EXPECT_EQ(ktbrowser::itemsToRead(clipboard->mimeData(), both).fileURLs,
              files({"/Photos/a.jpg"}));

    auto items = new KTBrowserMimeData;
    items->setLibraryItems({libraryItem(QStringLiteral("v1"))});
    clipboard->setMimeData(items);
    // The bytes under the private format are empty, so the item can only come back from the object
    // itself, within this process.
    EXPECT_EQ(ktbrowser::itemsToRead(clipboard->mimeData(), both).libraryItems.size(), 1);

    // The clipboard as an earlier run left it: Paste stays off.
    clipboard->setMimeData(foreignLibraryItemData(16).release());
    EXPECT_FALSE(ktbrowser::canReadItems(clipboard->mimeData(), both));
    // Leaves nothing of this test on the shared clipboard.
    clipboard->clear();
}
