// The browser as a new user meets it: hundreds of real pictures on disk, the real resource
// manager and image service, and the mouse and keyboard.
#include <memory>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserpasteboard.h"
#include "browser/ktbrowserthumbnailloader.h"
#include "browser/ktbrowserview.h"
#include "browser/ktpreviewpanel.h"
#include "engine/ktimagecache.h"
#include "engine/ktresourcemanager.h"
#include "ktfakebrowserdatasource.h"

namespace {

constexpr int kPhotoCount = 500;

// Small photos, each a colour of its own, as a camera folder would hold them.
std::vector<QString> writePhotos(const QString &folder) {
    std::vector<QString> paths;
    for (int i = 0; i < kPhotoCount; ++i) {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 7 % 360, 200, 200));
        const QString path = folder + QStringLiteral("/IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
        if (!image.save(path, "JPEG", 80)) return {};
        paths.push_back(path);
    }
    return paths;
}

// Copies the selection as the files it shows.
struct PhotoDataSource : KTFakeBrowserDataSource {
    bool writesItemsToPasteboard() const override { return true; }
    quint64 browserViewWriteItemsToPasteboard(KTBrowserView *,
                                              const QList<std::shared_ptr<KTBrowserItem>> &items,
                                              QMimeData &pasteboard) override {
        QList<QUrl> urls;
        for (const auto &item : items) urls.append(item->previewItemURL());
        return quint64(ktbrowser::writeFileURLs(urls, pasteboard));
    }
};

// Indexes of the items that have a picture in the shared cache.
KTIndexRangeSet cachedIndexes(const KTBrowserView &view) {
    KTIndexRangeSet indexes;
    for (qint64 i = 0; i < view.numberOfItems(); ++i) {
        if (!view.imageForItem(view.itemAtIndex(i).get()).isNull()) indexes.addIndex(i);
    }
    return indexes;
}

KTIndexRangeSet visibleIndexes(const KTBrowserView &view) {
    return view.itemIndexesInRect(view.visibleRect());
}

}  // namespace

TEST(KTBrowserViewNewUser, ScrollsSelectsPreviewsAndCopiesFiveHundredPhotos) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::vector<QString> paths = writePhotos(folder.path());
    ASSERT_EQ(paths.size(), size_t(kPhotoCount));
    KTImageCache::uncacheAllImages();

    KTResourceManager manager;
    PhotoDataSource dataSource;
    dataSource.prefix = QStringLiteral("new-user-");
    dataSource.groupCounts = {kPhotoCount};
    dataSource.configure = [&paths](KTFakeBrowserItem &item, qint64 index, qint64) {
        const QString &path = paths[size_t(index)];
        item.thumbnailLocations = {{path, QUrl::fromLocalFile(path)}};
        item.imageSize = QSizeF(64, 48);
        item.previewURL = QUrl::fromLocalFile(path);
        item.previewTitle = item.title;
    };
    auto view = std::make_unique<KTBrowserView>(nullptr, &manager);
    view->setFrameShape(QFrame::NoFrame);
    view->resize(1000, 700);
    view->setDataSource(&dataSource);
    view->show();
    view->activateWindow();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    view->reloadData();
    const KTBrowserThumbnailLoader &loader = view->thumbnailLoader();

    // The first screen's thumbnails arrive, and nothing else is fetched.
    const KTIndexRangeSet top = visibleIndexes(*view);
    ASSERT_GT(top.count(), 4);
    ASSERT_LT(top.lastIndex(), kPhotoCount / 2);
    QTRY_COMPARE_WITH_TIMEOUT(cachedIndexes(*view), top, 4000);
    EXPECT_EQ(loader.pendingRequestCountForTesting(), 0);
    EXPECT_EQ(view->imageForItem(view->itemAtIndex(0).get()).size(), QSize(64, 48));

    // To the end: only the last screen is fetched; the middle never is.
    view->scrollToEndOfDocument();
    const KTIndexRangeSet bottom = visibleIndexes(*view);
    ASSERT_EQ(bottom.lastIndex(), kPhotoCount - 1);
    KTIndexRangeSet both = top;
    both.addIndexes(bottom);
    QTRY_COMPARE_WITH_TIMEOUT(cachedIndexes(*view), both, 4000);

    // And back: everything on screen is cached, so nothing is asked again.
    view->scrollToBeginningOfDocument();
    QTest::qWait(20);
    EXPECT_EQ(loader.pendingRequestCountForTesting(), 0);
    EXPECT_EQ(cachedIndexes(*view), both);

    // A rubber band from the gap above the first row across it selects exactly that row.
    const QRectF first = view->cellFrameAtRow(0, 0);
    const QRectF last = view->cellFrameAtRow(0, view->numberOfColumns() - 1);
    ASSERT_GE(first.top(), 2);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, QPoint(2, 1));
    QTest::mouseMove(view->viewport(), QPoint(int(last.right()) + 2, int(first.center().y())));
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {},
                        QPoint(int(last.right()) + 2, int(first.center().y())));
    EXPECT_EQ(view->selectionIndexes(), KTIndexRangeSet(KTIndexRange{0, view->numberOfColumns()}));

    // Space previews the row, starting at its first picture, read from its file.
    QTest::keyClick(view.get(), Qt::Key_Space);
    KTPreviewPanel &panel = KTPreviewPanel::sharedPreviewPanel();
    ASSERT_TRUE(panel.isVisible());
    EXPECT_EQ(panel.currentController(), static_cast<KTPreviewPanelController *>(view.get()));
    EXPECT_EQ(panel.numberOfPreviewItems(), view->numberOfColumns());
    EXPECT_EQ(panel.currentPreviewItem().get(), view->itemAtIndex(0).get());
    QTRY_VERIFY_WITH_TIMEOUT(!panel.currentPreviewImage().isNull(), 4000);
    EXPECT_EQ(panel.currentPreviewImage().size(), QSize(64, 48));

    // An arrow key pressed in the panel moves the browser's selection, and the panel follows.
    QTest::keyClick(&panel, Qt::Key_Right);
    EXPECT_EQ(view->selectionIndexes(), KTIndexRangeSet(qint64(view->numberOfColumns())));
    EXPECT_EQ(panel.numberOfPreviewItems(), 1);
    EXPECT_EQ(panel.currentPreviewItem().get(), view->itemAtIndex(view->numberOfColumns()).get());
    view->selectRange({0, view->numberOfColumns()}, false, KTNotFound);

    // Ctrl+C puts the files of the selection on the clipboard.
    QTest::keyClick(view.get(), Qt::Key_C, Qt::ControlModifier);
    QList<QUrl> expected;
    for (qint64 i = 0; i < view->numberOfColumns(); ++i)
        expected.append(QUrl::fromLocalFile(paths[size_t(i)]));
    const QMimeData *clipboard = QApplication::clipboard()->mimeData();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_EQ(clipboard->urls(), expected);

    // Space in the panel closes it.
    QTest::keyClick(&panel, Qt::Key_Space);
    EXPECT_FALSE(panel.isVisible());
    view.reset();
    KTImageCache::uncacheAllImages();
}
