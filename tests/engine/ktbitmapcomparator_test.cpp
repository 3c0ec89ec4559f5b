#include "engine/ktbitmapcomparator.h"

#include <QFileInfo>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>

#include "comparatorrun.h"
#include "engine/kthistogramcomparator.h"
#include "engineitems.h"
#include "support/fixtureimages.h"
#include "support/synthetichashes.h"
#include "support/testutils.h"

using comparatorrun::ComparisonRun;
using namespace engineitems;

namespace {

constexpr double kLargest = std::numeric_limits<double>::max();

QByteArray floats(std::initializer_list<float> values) {
    QByteArray bytes;
    for (float value : values) bytes.append(reinterpret_cast<const char *>(&value), sizeof value);
    return bytes;
}

QList<QList<qint64>> sortedIDs(const KTRequestGroup::GroupList &groups) {
    auto result = ids(groups);
    for (auto &group : result) std::sort(group.begin(), group.end());
    std::sort(result.begin(), result.end());
    return result;
}

// Every link of the group and of each item, as (smaller id, larger id, score) in list order.
using LinkRecord = std::tuple<qint64, qint64, double>;
std::vector<std::vector<LinkRecord>> linkRecords(const KTRequestGroup &group) {
    const auto record = [](const KTImageLink &link) {
        return LinkRecord{*link.minImageID(), *link.maxImageID(), link.score()};
    };
    std::vector<std::vector<LinkRecord>> records(1);
    for (const auto &link : group.links()) records[0].push_back(record(*link));
    for (const auto &item : group.items()) {
        records.emplace_back();
        for (qsizetype i = 0; i < item->numberOfLinks(); ++i)
            records.back().push_back(record(*item->linkAtIndex(i)));
    }
    return records;
}

// A 320 × 240 scene like a photo: a sky gradient with soft texture, a ground, a sun and a house;
// `seed` moves and colours them, so two seeds make clearly different pictures.
QImage scene(int seed) {
    QImage image(320, 240, QImage::Format_RGB32);
    const QColor top = QColor::fromHsv((seed * 97) % 360, 160, 230);
    const QColor bottom = QColor::fromHsv((seed * 97 + 40) % 360, 120, 120);
    for (int y = 0; y < image.height(); ++y) {
        const double t = double(y) / image.height();
        for (int x = 0; x < image.width(); ++x) {
            const double texture =
                18 * std::sin(x / (7.0 + seed) + y / 11.0) * std::cos(y / (5.0 + seed));
            const auto channel = [&](int a, int b) {
                return std::clamp(int(a * (1 - t) + b * t + texture), 0, 255);
            };
            image.setPixel(
                x, y,
                qRgb(channel(top.red(), bottom.red()), channel(top.green(), bottom.green()),
                     channel(top.blue(), bottom.blue())));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor ground = QColor::fromHsv((seed * 61 + 120) % 360, 200, 90);
    ground.setAlpha(200);
    painter.setBrush(ground);
    painter.drawRect(0, 150 + (seed % 3) * 20, 320, 90);
    QRadialGradient sun(QPointF(40 + (seed * 71) % 240, 50 + (seed * 13) % 40), 30);
    sun.setColorAt(0, QColor(255, 240, 120));
    sun.setColorAt(1, QColor(255, 200, 60, 0));
    painter.setBrush(sun);
    painter.drawEllipse(sun.center(), 30, 30);
    QColor house = QColor::fromHsv((seed * 37) % 360, 220, 200);
    house.setAlpha(220);
    painter.setBrush(house);
    painter.drawRect(200 - (seed * 53) % 160, 100, 90, 80);
    painter.setPen(QPen(QColor(30, 30, 30, 180), 4));
    painter.drawLine(0, 240 - seed * 10, 320, seed * 25);
    painter.end();
    return image;
}

// Items numbered from 1 that carry `hashes`, in order.
KTRequestGroup::ItemList itemsWithHashes(const QList<QByteArray> &hashes) {
    KTRequestGroup::ItemList items;
    for (const QByteArray &hash : hashes) {
        auto item = image(items.size() + 1);
        item->setHashData(hash);
        items.append(item);
    }
    return items;
}

}  // namespace

TEST(KTSimilarComparatorScores, BitmapAndHistogramScores) {
    KTBitmapComparator bitmap;
    KTHistogramComparator histogram;
    const QByteArray zeros(6912, char(0));
    struct Case {
        const char *name;
        const KTComparator *comparator;
        QByteArray a;
        QByteArray b;
        double score;
    };
    const Case cases[] = {
        {"bitmap, equal", &bitmap, zeros, zeros, 0.0},
        {"bitmap, 255 apart", &bitmap, zeros, QByteArray(6912, char(255)), 1.0},
        {"bitmap, 1 apart", &bitmap, zeros, QByteArray(6912, char(1)), 1.0 / 255.0},
        {"bitmap, grey against colour", &bitmap, QByteArray(2304, char(0)), zeros, kLargest},
        {"bitmap, missing", &bitmap, QByteArray(), zeros, kLargest},
        {"histogram, equal", &histogram, floats({0.5, 0.5, 0, 0}), floats({0.5, 0.5, 0, 0}), 0.0},
        {"histogram, distance 0.5", &histogram, floats({0.5, 0.5, 0, 0}),
         floats({0.5, 0.0, 0.5, 0}), std::sqrt(0.5)},
        {"histogram, capped at 1", &histogram, floats({1, 0, 0, 0}), floats({0, 1, 0, 0}), 1.0},
        {"histogram, lengths differ", &histogram, floats({1, 0, 0, 0}),
         floats({1, 0, 0, 0, 0, 0, 0, 0}), kLargest},
        {"histogram, missing", &histogram, QByteArray(), floats({1, 0, 0, 0}), kLargest},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(
            c.comparator->compareItemHashes(KTMediaType::Image, c.a, KTMediaType::Image, c.b),
            c.score, 1e-7);
        EXPECT_NEAR(
            c.comparator->compareItemHashes(KTMediaType::Image, c.b, KTMediaType::Image, c.a),
            c.score, 1e-7);
    }
    // Movies keep the base rule: byte-equal hashes or nothing.
    EXPECT_EQ(bitmap.compareItemHashes(KTMediaType::Movie, zeros, KTMediaType::Movie, zeros), 0.0);
    EXPECT_EQ(bitmap.compareItemHashes(KTMediaType::Movie, zeros, KTMediaType::Movie,
                                       QByteArray(6912, char(1))),
              1.0);
}

// The bounds only skip pairs that could not link: the links of the pruned loop, in the group and
// on every item and in their order, equal those of the exhaustive loop.
TEST(KTBitmapComparator, SkippingPairsKeepsTheLinksOfTheExhaustiveLoop) {
    struct Case {
        const char *name;
        int channels;
        double nearDuplicates;
        double noise;
    };
    const Case cases[] = {
        {"colour, smooth with near duplicates", 3, 0.15, 0.05},
        {"grey, smooth with near duplicates", 1, 0.15, 0.05},
        {"colour, random bytes", 3, 0.0, 1.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        synthetichashes::Options options;
        options.count = 300;
        options.channels = c.channels;
        options.nearDuplicateShare = c.nearDuplicates;
        options.noiseShare = c.noise;
        const QList<QByteArray> hashes = synthetichashes::bitmapHashes(options);

        std::vector<std::vector<LinkRecord>> results[2];
        quint64 skipped[2] = {0, 0};
        for (const bool pruning : {false, true}) {
            ComparisonRun run(itemsWithHashes(hashes));
            KTBitmapComparator comparator;
            KTComparatorSetup setup;
            setup.comparatorType = KTComparatorType::SimilarBitmap;
            setup.bitmapSize = 48;
            setup.grayscaleMode = c.channels == 1;
            comparator.applySetup(setup);
            comparator.setMaxConcurrencyForTesting(1);
            comparator.setPairPruningEnabledForTesting(pruning);
            comparator.setSplitRequestGroups({run.request->compareGroup()});
            comparator.compareResults(*run.results, *run.request);
            EXPECT_EQ(comparator.progress().completedIterationsCount(), 300u * 299u / 2u);
            results[pruning] = linkRecords(*run.request->compareGroup());
            skipped[pruning] = comparator.numberOfSkippedPairsForTesting();
        }
        EXPECT_EQ(skipped[0], 0u);
        EXPECT_EQ(results[1], results[0]);
        if (c.nearDuplicates > 0) {
            EXPECT_GT(results[0][0].size(), 10u);
            // Smooth pictures are mostly told apart by the bounds alone.
            EXPECT_GT(skipped[1], 300u * 299u / 2u / 2u);
        }
    }
}

// See #12: the skip test sized its tables from the configured bitmap size, so a size of a
// million with eight items threw std::bad_alloc.
TEST(KTBitmapComparator, SkipTestIsSizedByTheHashesNotTheConfiguredSize) {
    synthetichashes::Options options;
    options.count = 8;
    options.channels = 3;
    options.nearDuplicateShare = 0.5;
    const QList<QByteArray> hashes = synthetichashes::bitmapHashes(options);
    ComparisonRun run(itemsWithHashes(hashes));
    KTBitmapComparator comparator;
    KTComparatorSetup setup;
    setup.comparatorType = KTComparatorType::SimilarBitmap;
    setup.bitmapSize = 1000000;
    comparator.applySetup(setup);
    comparator.setMaxConcurrencyForTesting(1);
    comparator.setSplitRequestGroups({run.request->compareGroup()});
    EXPECT_NO_THROW(comparator.compareResults(*run.results, *run.request));
    EXPECT_EQ(comparator.progress().completedIterationsCount(), 8u * 7u / 2u);
    EXPECT_EQ(comparator.numberOfSkippedPairsForTesting(), 0u);
}

TEST(KTBitmapComparator, LinkingDifferenceLimitIsTheFirstSumThatCannotLink) {
    KTBitmapComparator comparator;
    for (const qsizetype length : {16, 2304, 6912}) {
        SCOPED_TRACE(length);
        const quint64 limit = comparator.linkingDifferenceLimit(length);
        // Sums of absolute differences at and just below the limit, spread over the bytes.
        const auto scoreOf = [&](quint64 sum) {
            QByteArray bytes(length, '\0');
            for (qsizetype i = 0; sum > 0; i = (i + 1) % length) {
                const quint64 step = std::min<quint64>(sum, 1);
                bytes[i] = char(quint8(bytes[i]) + step);
                sum -= step;
            }
            return comparator.compareItemHashes(KTMediaType::Image, QByteArray(length, '\0'),
                                                KTMediaType::Image, bytes);
        };
        EXPECT_GE(scoreOf(limit), KTComparator::kLinkCutoff);
        EXPECT_LT(scoreOf(limit - 1), KTComparator::kLinkCutoff);
    }
}

TEST(KTSimilarComparator, TimeIntervalCutsImageGroupsIntoChains) {
    struct Case {
        double interval;
        QList<QList<qint64>> groups;
    };
    const Case cases[] = {
        {-1, {{1, 2, 3, 4, 5}}},
        {0, {{1, 2}, {4, 5}}},  // Undated among themselves; equal dates.
        {60, {{1, 2}, {3, 4, 5}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval);
        ComparisonRun run(
            {image(1), image(2), dated(image(3), 0), dated(image(4), 50), dated(image(5), 50)});
        KTBitmapComparator comparator;
        KTComparatorSetup setup;
        setup.comparatorType = KTComparatorType::SimilarBitmap;
        setup.imageSizeCondition = KTImageSizeCondition::AnySize;
        setup.timeInterval = c.interval;
        comparator.applySetup(setup);
        comparator.prepareResults(*run.results, *run.request);
        EXPECT_EQ(sortedIDs(comparator.splitRequestGroups()), c.groups);
    }
}

// Photos written as JPEG files and compared with the default settings: copies that were
// re-encoded, shrunk or compressed harder group with their original at matching level 0.975,
// and different scenes stay apart. Colour histograms move more under JPEG artefacts and
// resampling than bitmaps do (a few per cent of the pixels crossing a bin edge already cost 0.025),
// so the histogram run gets a re-encoded copy of high quality only.
TEST(KTSimilarComparator, GroupsCopiesOfAPhotoAndKeepsScenesApart) {
    for (const auto method :
         {KTCompareSettings::CompareMethod::Bitmap, KTCompareSettings::CompareMethod::Histogram}) {
        SCOPED_TRACE(int(method));
        QTemporaryDir folder;
        KTRequestGroup::ItemList items;
        QList<QList<qint64>> expected;
        for (int seed = 1; seed <= 4; ++seed) {
            const QImage picture = scene(seed);
            const QImage shrunk =
                picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            const QList<QByteArray> versions =
                method == KTCompareSettings::CompareMethod::Bitmap
                    ? QList<QByteArray>{fixtureimages::jpegData(picture, 95),
                                        fixtureimages::jpegData(picture, 75),
                                        fixtureimages::jpegData(shrunk, 85),
                                        fixtureimages::jpegData(picture, 40)}
                    : QList<QByteArray>{fixtureimages::jpegData(picture, 95),
                                        fixtureimages::jpegData(picture, 90)};
            QList<qint64> group;
            for (const QByteArray &bytes : versions) {
                const QString path =
                    folder.filePath(QStringLiteral("scene%1-%2.jpg").arg(seed).arg(items.size()));
                ASSERT_TRUE(testutils::writeFile(path, bytes));
                items.append(comparatorrun::itemForFile(items.size() + 1, path));
                group.append(items.size());
            }
            expected.append(group);
        }
        if (method == KTCompareSettings::CompareMethod::Bitmap) {
            ASSERT_EQ(items[2]->imageSizeRotated(), QSizeF(160, 120));
        }

        ComparisonRun run(items);
        run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::SimilarPhotos);
        run.settings().setSimilarCompareMethod(method);
        ASSERT_TRUE(run.perform());
        ASSERT_EQ(run.results->matchingLevel(), 0.975);
        const auto comparator = run.request->comparator();
        ASSERT_NE(comparator, nullptr);

        EXPECT_EQ(sortedIDs(run.results->sortedGroups()), expected);
        EXPECT_DOUBLE_EQ(comparator->progress().currentProgress(), 1.0);
        EXPECT_FALSE(comparator->progress().currentThumbnail().isNull());
        // The thumbnails went to the cache folder of the request's settings.
        EXPECT_TRUE(
            QFileInfo::exists(KTThumbnailCache(run.dir.filePath(QStringLiteral("Thumbnails")))
                                  .cachePath(items[0]->thumbnailSources())));
        // Unload freed the hashes.
        EXPECT_TRUE(items[0]->hashData().isEmpty());
    }
}

// A tiny picture of its own for every `seed` (64 × 48, so that thousands are written and hashed
// quickly): a background and a block whose colours and place follow the seed.
QImage tinyPicture(int seed) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 60 + (seed * 7) % 190, 60 + (seed * 13) % 190));
    QPainter painter(&image);
    painter.fillRect((seed * 5) % 40, (seed * 3) % 28, 24, 20,
                     QColor::fromHsv((seed * 53 + 180) % 360, 200, 255 - (seed * 11) % 120));
    return image;
}

// See #12: unload reached only the items left in groups, so every photo without a partner kept
// its hash after the run.
TEST(KTSimilarComparator, UnloadFreesTheHashOfEveryItemItLoaded) {
    // 2,000 photos: 1,900 pictures, the first 100 of them with a copy.
    constexpr int kPictures = 1900;
    constexpr int kCopies = 100;
    QTemporaryDir folder;
    KTRequestGroup::ItemList items;
    for (int seed = 0; seed < kPictures; ++seed) {
        const QByteArray jpeg = fixtureimages::jpegData(tinyPicture(seed), 90);
        for (int copy = 0; copy < (seed < kCopies ? 2 : 1); ++copy) {
            const QString path = folder.filePath(QStringLiteral("%1.jpg").arg(items.size()));
            ASSERT_TRUE(testutils::writeFile(path, jpeg));
            items.append(comparatorrun::itemForFile(items.size() + 1, path));
        }
    }
    ASSERT_EQ(items.size(), kPictures + kCopies);

    for (const auto method :
         {KTCompareSettings::CompareMethod::Bitmap, KTCompareSettings::CompareMethod::Histogram}) {
        SCOPED_TRACE(int(method));
        ComparisonRun run(items);
        run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::SimilarPhotos);
        run.settings().setSimilarCompareMethod(method);
        // Small hashes keep the run quick; how much an item holds does not change what unload
        // must free.
        run.settings().setSimilarBitmapBitmapSize(16);
        run.settings().setSimilarHistogramBitmapSize(16);
        ASSERT_TRUE(run.perform());
        // Copies found their pictures, and many photos were hashed and left without a partner.
        ASSERT_GE(run.results->numberOfGroups(), kCopies / 2);
        ASSERT_LE(run.results->numberOfItems(), quint64(items.size() - kCopies));
        const auto holding = std::count_if(items.begin(), items.end(), [](const auto &item) {
            return !item->hashData().isEmpty();
        });
        EXPECT_EQ(holding, 0);
    }
}
