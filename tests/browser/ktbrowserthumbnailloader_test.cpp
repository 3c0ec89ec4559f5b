#include "browser/ktbrowserthumbnailloader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "browser/ktbrowseritem.h"
#include "browser/ktthumbnailplaceholder.h"
#include "engine/ktimagecache.h"
#include "engine/ktimageserviceprotocol.h"
#include "engine/ktimageservicerequest.h"
#include "engine/ktresourcemanager.h"
#include "engine/ktsharedcache.h"
#include "support/ktfakebrowseritem.h"

namespace {

// Keeps every message with its reply; the test answers when it likes.
class ScriptedService : public KTImageServiceProtocol {
public:
    struct Call {
        QVariantMap message;
        ThumbnailReply reply;
    };
    explicit ScriptedService(std::shared_ptr<std::vector<Call>> calls)
        : m_calls(std::move(calls)) {}
    void readThumbnailWithOptions(const QVariantMap &message, ThumbnailReply reply) override {
        m_calls->push_back({message, std::move(reply)});
    }

private:
    std::shared_ptr<std::vector<Call>> m_calls;
};

QImage solidImage(int width, int height, Qt::GlobalColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A resource manager on a scripted service, a loader on it, and items whose thumbnails are
// fetched from files named after them. Every item has a fresh identity, so the process-wide image
// cache holds nothing of them at the start.
struct Harness {
    Harness() { KTImageCache::stopCleaningThread(); }

    // The folder whose bookmark the thumbnail locations carry.
    QTemporaryDir dir;
    std::shared_ptr<std::vector<ScriptedService::Call>> calls =
        std::make_shared<std::vector<ScriptedService::Call>>();
    KTResourceManager manager{std::make_unique<ScriptedService>(calls)};
    std::unique_ptr<KTBrowserThumbnailLoader> loader =
        std::make_unique<KTBrowserThumbnailLoader>(manager);

    std::shared_ptr<KTBrowserItem> item(const QString &name,
                                        KTMediaType mediaType = KTMediaType::Image,
                                        bool hasSource = true) {
        auto fake = std::make_shared<KTFakeBrowserItem>();
        fake->uuid = QUuid::createUuid().toString();
        fake->title = name;
        fake->mediaType = mediaType;
        fake->imageSize = QSizeF(640, 480);
        if (hasSource)
            fake->thumbnailLocations = {{dir.filePath(name), QUrl::fromLocalFile(dir.path())}};
        auto wrapper = KTBrowserItem::itemWithRepresentedObject(fake);
        wrapper->setBrowserIndex(m_nextIndex++);
        return wrapper;
    }
    QList<std::shared_ptr<KTBrowserItem>> items(const QStringList &names) {
        QList<std::shared_ptr<KTBrowserItem>> result;
        for (const QString &name : names) result.append(item(name));
        return result;
    }

    void show(const QList<std::shared_ptr<KTBrowserItem>> &visible) {
        loader->setVisibleItems(visible);
        QCoreApplication::processEvents();
    }
    // The file name the n-th message sent to the service asks for.
    QString sentName(std::size_t index) const {
        const QVariantList locations =
            calls->at(index).message.value(kKTImageServiceReadLocationsKey).toList();
        return locations.isEmpty() ? QString()
                                   : QFileInfo(locations.first().toMap().firstKey()).fileName();
    }
    // Answers the request the service is working on.
    void answer(const QImage &image) { calls->back().reply(image); }

private:
    qint64 m_nextIndex = 0;
};

}  // namespace

TEST(KTBrowserThumbnailLoader, AsksOncePerPassForTheVisibleItemsInVisualOrder) {
    Harness h;
    const auto items =
        h.items({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    // Each scroll step reports the visible items; only the last report of a pass counts.
    h.loader->setVisibleItems({items[2]});
    h.loader->setVisibleItems(items);
    h.loader->setVisibleItems(items);
    EXPECT_EQ(h.loader->pendingRequestCountForTesting(), 0);
    QCoreApplication::processEvents();

    EXPECT_EQ(h.loader->pendingRequestCountForTesting(), 3);
    QStringList sent;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(h.calls->size(), std::size_t(i + 1));
        sent.append(h.sentName(i));
        h.answer(solidImage(8, 6, Qt::red));
    }
    EXPECT_EQ(sent, QStringList({"a.jpg", "b.jpg", "c.jpg"}));
    EXPECT_EQ(h.loader->pendingRequestCountForTesting(), 0);
}

TEST(KTBrowserThumbnailLoader, ScrollingAwayCancelsAndScrollingBackAsksAgain) {
    Harness h;
    const auto items =
        h.items({QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg")});
    h.show(items);
    ASSERT_EQ(h.manager.queuedRequestCountForTesting(), 2);  // a is out, b and c wait

    h.show({items[2]});
    EXPECT_EQ(h.loader->pendingRequestCountForTesting(), 1);
    EXPECT_TRUE(h.loader->isRequestPendingForTesting(items[2].get()));
    EXPECT_EQ(h.manager.queuedRequestCountForTesting(), 1);  // b's request is gone

    // a's answer was already under way: it reaches nobody and caches nothing.
    QSignalSpy changed(h.loader.get(), &KTBrowserThumbnailLoader::thumbnailChanged);
    h.answer(solidImage(8, 6, Qt::red));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(KTBrowserThumbnailLoader::imageForItem(items[0].get()).isNull());

    h.show(items);
    EXPECT_EQ(h.loader->pendingRequestCountForTesting(), 3);
    EXPECT_TRUE(h.loader->isRequestPendingForTesting(items[0].get()));
    EXPECT_TRUE(h.loader->isRequestPendingForTesting(items[1].get()));
}

TEST(KTBrowserThumbnailLoader, ItemsWithAPictureAskNothing) {
    Harness h;
    auto cached = h.item(QStringLiteral("cached.jpg"));
    KTBrowserThumbnailLoader::setImageForItem(solidImage(4, 4, Qt::blue), cached.get());
    auto withIcon = h.item(QStringLiteral("icon.jpg"));
    withIcon->setBrowserItemIcon(solidImage(4, 4, Qt::green));

    h.show({cached, withIcon});
    EXPECT_EQ(h.loader->pendingRequestCountForTesting(), 0);
    EXPECT_TRUE(h.calls->empty());

    // A second browser showing an item the first one fetched asks nothing either.
    auto shared = h.item(QStringLiteral("shared.jpg"));
    h.show({shared});
    h.answer(solidImage(8, 6, Qt::red));
    KTBrowserThumbnailLoader other(h.manager);
    other.setVisibleItems({shared});
    QCoreApplication::processEvents();
    EXPECT_EQ(other.pendingRequestCountForTesting(), 0);
    EXPECT_EQ(h.calls->size(), 1u);
}

TEST(KTBrowserThumbnailLoader, ArrivingThumbnailIsCachedAndAnnouncedOnce) {
    Harness h;
    auto item = h.item(QStringLiteral("a.jpg"));
    QSignalSpy changed(h.loader.get(), &KTBrowserThumbnailLoader::thumbnailChanged);
    h.show({item});
    h.answer(solidImage(8, 6, Qt::red));

    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).value<std::shared_ptr<KTBrowserItem>>(), item);
    EXPECT_EQ(KTBrowserThumbnailLoader::imageForItem(item.get()).pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(h.loader->pendingRequestCountForTesting(), 0);
    h.show({item});
    EXPECT_EQ(h.calls->size(), 1u);
}

TEST(KTBrowserThumbnailLoader, MissingThumbnailsShowThePlaceholderOfTheirMediaType) {
    struct Case {
        const char *name;
        KTMediaType mediaType;
        bool hasSource;  // without one nothing is requested
    };
    const Case cases[] = {
        {"movie answered with nothing", KTMediaType::Movie, true},
        {"picture answered with nothing", KTMediaType::Image, true},
        {"movie without a source", KTMediaType::Movie, false},
        {"picture without a source", KTMediaType::Image, false},
        {"other item without a source", KTMediaType::NotDetermined, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        auto item = h.item(QStringLiteral("x"), c.mediaType, c.hasSource);
        QSignalSpy changed(h.loader.get(), &KTBrowserThumbnailLoader::thumbnailChanged);
        h.show({item});
        EXPECT_EQ(h.calls->size(), c.hasSource ? 1u : 0u);
        if (c.hasSource) h.answer(QImage());

        EXPECT_EQ(changed.count(), 1);
        EXPECT_EQ(KTBrowserThumbnailLoader::imageForItem(item.get()),
                  ktbrowser::thumbnailPlaceholder(c.mediaType));
    }
    EXPECT_NE(ktbrowser::thumbnailPlaceholder(KTMediaType::Movie),
              ktbrowser::thumbnailPlaceholder(KTMediaType::Image));
}

TEST(KTBrowserThumbnailLoader, AnswersToUnknownOrCancelledRequestsAreIgnored) {
    Harness h;
    auto item = h.item(QStringLiteral("a.jpg"));
    QSignalSpy changed(h.loader.get(), &KTBrowserThumbnailLoader::thumbnailChanged);
    h.loader->receiveThumbnail(solidImage(4, 4, Qt::red), QUuid::createUuid());
    h.loader->receiveThumbnail(QImage(), QUuid());

    h.show({item});
    h.loader->cancelAllRequests();  // a reload
    EXPECT_EQ(h.loader->pendingRequestCountForTesting(), 0);
    EXPECT_TRUE(h.loader->imageKeysInUse().isEmpty());
    h.answer(solidImage(4, 4, Qt::red));

    EXPECT_EQ(changed.count(), 0);
    EXPECT_TRUE(KTBrowserThumbnailLoader::imageForItem(item.get()).isNull());
}

TEST(KTBrowserThumbnailLoader, KeysInUseAreTheVisibleItemsUntilTheLoaderLeavesTheCache) {
    Harness h;
    const auto items = h.items({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    h.loader->setVisibleItems(items);  // at once, before the pass
    EXPECT_EQ(h.loader->imageKeysInUse(),
              QSet<QString>({items[0]->browserItemUUID(), items[1]->browserItemUUID()}));

    KTCacheListener *listener = h.loader.get();
    const auto before = KTImageCache::cache().cacheListeners();
    EXPECT_NE(std::find(before.begin(), before.end(), listener), before.end());
    QCoreApplication::processEvents();
    h.loader.reset();
    const auto after = KTImageCache::cache().cacheListeners();
    EXPECT_EQ(std::find(after.begin(), after.end(), listener), after.end());
    // Its requests went with it: the next answer goes nowhere.
    EXPECT_EQ(h.manager.queuedRequestCountForTesting(), 0);
}

TEST(KTBrowserThumbnailLoader, ScaledPicturesFitTheBoxAndAreKeptForFourTimesTheVisibleItems) {
    Harness h;
    auto item = h.item(QStringLiteral("a.jpg"));
    KTBrowserThumbnailLoader::setImageForItem(solidImage(400, 300, Qt::red), item.get());

    const QPixmap pixmap = h.loader->pixmapForItem(*item, QSizeF(100, 100), 2);
    EXPECT_EQ(pixmap.size(), QSize(200, 150));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2);
    EXPECT_EQ(h.loader->pixmapForItem(*item, QSizeF(100, 100), 2).cacheKey(), pixmap.cacheKey());
    // Never enlarged; a new box scales again.
    EXPECT_EQ(h.loader->pixmapForItem(*item, QSizeF(500, 500), 1).size(), QSize(400, 300));
    EXPECT_TRUE(h.loader->pixmapForItem(*item, QSizeF(0, 10), 1).isNull());
    EXPECT_TRUE(
        h.loader->pixmapForItem(*h.item(QStringLiteral("none")), QSizeF(10, 10), 1).isNull());

    // A new thumbnail for the item replaces the scaled copy of the old one.
    KTBrowserThumbnailLoader::setImageForItem(solidImage(40, 30, Qt::blue), item.get());
    EXPECT_EQ(h.loader->pixmapForItem(*item, QSizeF(100, 100), 1).toImage().pixelColor(0, 0),
              QColor(Qt::blue));

    QList<std::shared_ptr<KTBrowserItem>> visible;
    for (int i = 0; i < 30; ++i) visible.append(h.item(QString::number(i)));
    h.loader->setVisibleItems(visible);
    EXPECT_EQ(h.loader->scaledPixmapCapacityForTesting(), 120);
    for (const auto &shown : visible) {
        KTBrowserThumbnailLoader::setImageForItem(solidImage(40, 30, Qt::red), shown.get());
        h.loader->pixmapForItem(*shown, QSizeF(20, 20), 1);
    }
    EXPECT_EQ(h.loader->scaledPixmapCountForTesting(), 31);
    h.loader->setVisibleItems(visible.mid(0, 5));
    EXPECT_LE(h.loader->scaledPixmapCountForTesting(), 20);

    // A box that halving misses by a pixel gets the halved picture (no resampling pass); one
    // it misses by more gets the picture fitted exactly.
    auto common = h.item(QStringLiteral("common.jpg"));
    KTBrowserThumbnailLoader::setImageForItem(solidImage(360, 270, Qt::red), common.get());
    EXPECT_EQ(h.loader->pixmapForItem(*common, QSizeF(90, 68), 1).size(), QSize(90, 67));
    EXPECT_EQ(h.loader->pixmapForItem(*common, QSizeF(180, 135), 1).size(), QSize(180, 135));
    EXPECT_EQ(h.loader->pixmapForItem(*common, QSizeF(120, 120), 1).size(), QSize(120, 90));
    EXPECT_EQ(h.loader->pixmapForItem(*common, QSizeF(88, 88), 1).size(), QSize(88, 66));
}

// Pictures scaled ahead are the ones a later paint uses, without scaling them again: once the
// batch is done, or when the paint needs them while it still runs. A paint elsewhere, a reload
// and a new thumbnail leave nothing of the batch in use.
TEST(KTBrowserThumbnailLoader, PicturesScaledAheadServeTheNextPaint) {
    Harness h;
    const auto cellsOf = [](const QList<std::shared_ptr<KTBrowserItem>> &items) {
        QList<std::pair<const KTBrowserItem *, QSizeF>> cells;
        for (const auto &item : items) cells.append({item.get(), QSizeF(100, 100)});
        return cells;
    };
    const auto page = [&h](int count) {
        QList<std::shared_ptr<KTBrowserItem>> items;
        for (int i = 0; i < count; ++i) {
            items.append(h.item(QStringLiteral("%1.jpg").arg(i)));
            // A different picture for each, so that a mix-up shows.
            QImage picture = solidImage(400, 300, Qt::red);
            picture.fill(QColor(i, 100, 200));
            KTBrowserThumbnailLoader::setImageForItem(picture, items.last().get());
        }
        return items;
    };
    const auto waitForBatch = [&h] {
        for (int pass = 0; pass < 2000 && h.loader->isPrefetchingForTesting(); ++pass) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    const auto pixelOf = [&h](const std::shared_ptr<KTBrowserItem> &item) {
        return h.loader->pixmapForItem(*item, QSizeF(100, 100), 1).toImage().pixelColor(10, 10);
    };
    const auto shown = page(6);
    h.loader->setVisibleItems(shown);

    // Done in the background, then drawn as they are.
    h.loader->prefetchScaledPixmaps(cellsOf(shown), 1);
    EXPECT_TRUE(h.loader->isPrefetchingForTesting());
    h.loader->prefetchScaledPixmaps(cellsOf(page(3)), 1);  // one batch at a time
    waitForBatch();
    EXPECT_FALSE(h.loader->isPrefetchingForTesting());
    EXPECT_EQ(h.loader->picturesScaledAheadForTesting(), 6);
    h.loader->prepareScaledPixmaps(cellsOf(shown), 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixelOf(shown[i]), QColor(i, 100, 200));
    EXPECT_EQ(h.loader->picturesScaledOnDemandForTesting(), 0);

    // Needed while it runs: the paint finishes it and scales nothing twice.
    const auto next = page(6);
    h.loader->prefetchScaledPixmaps(cellsOf(next), 1);
    h.loader->prepareScaledPixmaps(cellsOf(next), 1);
    EXPECT_FALSE(h.loader->isPrefetchingForTesting());
    EXPECT_EQ(h.loader->picturesScaledAheadForTesting(), 12);
    EXPECT_EQ(h.loader->picturesScaledOnDemandForTesting(), 0);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(pixelOf(next[i]), QColor(i, 100, 200));

    // A paint of other items stops it; what it scaled is not kept.
    const auto away = page(4);
    const auto elsewhere = page(4);
    h.loader->prefetchScaledPixmaps(cellsOf(away), 1);
    h.loader->prepareScaledPixmaps(cellsOf(elsewhere), 1);
    EXPECT_FALSE(h.loader->isPrefetchingForTesting());
    EXPECT_EQ(h.loader->picturesScaledOnDemandForTesting(), 4);
    waitForBatch();
    QCoreApplication::processEvents();
    EXPECT_EQ(h.loader->picturesScaledAheadForTesting(), 12);

    // A reload drops it and everything kept.
    h.loader->prefetchScaledPixmaps(cellsOf(page(4)), 1);
    h.loader->cancelAllRequests();
    EXPECT_FALSE(h.loader->isPrefetchingForTesting());
    QCoreApplication::processEvents();
    EXPECT_EQ(h.loader->scaledPixmapCountForTesting(), 0);

    // A new thumbnail is scaled anew, whatever was scaled ahead of the old one.
    h.loader->setVisibleItems(shown);
    h.loader->prefetchScaledPixmaps(cellsOf(shown), 1);
    waitForBatch();
    KTBrowserThumbnailLoader::setImageForItem(solidImage(400, 300, Qt::green), shown[0].get());
    EXPECT_EQ(pixelOf(shown[0]), QColor(Qt::green));
}

// A page of cells is scaled at once; what the draw then asks for is what was prepared, and the
// averaging keeps the picture's colours: halves stay their colour, a fine checkerboard of
// opaque or premultiplied pixels turns grey, translucency is kept.
TEST(KTBrowserThumbnailLoader, PreparedPicturesAreKeptAndAveragedFaithfully) {
    Harness h;
    const auto picture = [](QImage::Format format, const QColor &even, const QColor &odd) {
        QImage image(400, 300, format);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Left half a checkerboard, right half solid blue.
                image.setPixelColor(x, y, x >= 200 ? QColor(Qt::blue) : (x + y) % 2 ? odd : even);
            }
        }
        return image;
    };
    struct Case {
        const char *name;
        QImage image;
        QColor left;
    } cases[] = {
        {"opaque", picture(QImage::Format_RGB32, Qt::black, Qt::white), QColor(128, 128, 128)},
        {"premultiplied",
         picture(QImage::Format_ARGB32_Premultiplied, QColor(255, 0, 0, 255), QColor(0, 0, 0, 0)),
         QColor(255, 0, 0, 128)},
        {"straight alpha",
         picture(QImage::Format_ARGB32, QColor(255, 0, 0, 255), QColor(0, 0, 0, 0)),
         QColor(255, 0, 0, 128)},
    };
    QList<std::shared_ptr<KTBrowserItem>> visible;
    QList<std::pair<const KTBrowserItem *, QSizeF>> cells;
    for (const Case &c : cases) {
        visible.append(h.item(QLatin1String(c.name)));
        KTBrowserThumbnailLoader::setImageForItem(c.image, visible.last().get());
        cells.append({visible.last().get(), QSizeF(100, 100)});
    }
    h.loader->setVisibleItems(visible);
    h.loader->prepareScaledPixmaps(cells, 1);
    EXPECT_EQ(h.loader->scaledPixmapCountForTesting(), qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < visible.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        const QPixmap pixmap = h.loader->pixmapForItem(*visible[i], QSizeF(100, 100), 1);
        EXPECT_EQ(pixmap.size(), QSize(100, 75));
        EXPECT_EQ(h.loader->scaledPixmapCountForTesting(), qsizetype(std::size(cases)));
        const QImage image = pixmap.toImage();
        const QColor left = image.pixelColor(20, 30);
        const QColor right = image.pixelColor(80, 30);
        EXPECT_NEAR(left.red(), c.left.red(), 3);
        EXPECT_NEAR(left.green(), c.left.green(), 3);
        EXPECT_NEAR(left.blue(), c.left.blue(), 3);
        EXPECT_NEAR(left.alpha(), c.left.alpha(), 3);
        EXPECT_EQ(right, QColor(Qt::blue));
    }
}

TEST(KTBrowserThumbnailLoader, MaxPixelSizeIsThreeHundredSixtyPointsInWholePixels) {
    const std::pair<qreal, quint32> cases[] = {
        {1, 360}, {2, 720}, {1.5, 540}, {1.33, 478}, {0, 360}};
    for (const auto &[ratio, pixels] : cases) {
        SCOPED_TRACE(ratio);
        EXPECT_EQ(KTBrowserThumbnailLoader::maxPixelSizeForDevicePixelRatio(ratio), pixels);
    }
}

// The image cache's trimming thread asks for the keys in use while the GUI thread scrolls and
// answers come in; run under ThreadSanitizer.
TEST(KTBrowserThumbnailLoader, KeysInUseAreSafeToAskFromAnotherThread) {
    Harness h;
    QList<std::shared_ptr<KTBrowserItem>> items;
    for (int i = 0; i < 40; ++i) items.append(h.item(QString::number(i)));

    std::atomic<bool> done{false};
    std::atomic<int> asked{0};
    std::thread trimmer([&] {
        while (!done.load()) {
            const QSet<QString> keys = h.loader->imageKeysInUse();
            if (keys.size() > 10) ADD_FAILURE() << "more keys than visible items";
            KTImageCache::removeOldImages();
            asked.fetch_add(1);
        }
    });
    for (int step = 0; step < 200 || asked.load() < 20; ++step) {
        h.show(items.mid(step % 30, 10));
        while (!h.calls->empty() && h.manager.hasActiveRequestForTesting() && step % 3 == 0) {
            h.answer(step % 2 ? QImage() : solidImage(4, 4, Qt::red));
        }
        if (step > 100000) break;
    }
    done.store(true);
    trimmer.join();
    EXPECT_GT(asked.load(), 0);
}
