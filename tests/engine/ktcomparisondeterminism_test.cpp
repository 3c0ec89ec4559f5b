// The same photos must give the same links whatever the number of workers and however often
// they are compared: decoders run side by side on the workers, the thumbnail cache is written by
// one run and read by the next, and the rows of the pair comparison race for the items' link
// lists.
#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <vector>

#include "comparatorrun.h"
#include "items/ktimagelink.h"
#include "platform/ktworkerpool.h"
#include "support/fixtureimages.h"
#include "support/photofixtures.h"
#include "support/testutils.h"

using comparatorrun::ComparisonRun;

namespace {

QByteArray encodedWithQt(const QImage &image, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(90);
    return writer.write(image) ? bytes : QByteArray();
}

// One picture as a file of each format, under `name`.
struct FormatFile {
    const char *extension;
    QByteArray (*encode)(const QImage &);
};
const FormatFile kFormats[] = {
    {"jpg", [](const QImage &image) { return fixtureimages::jpegData(image, 90); }},
    {"png", [](const QImage &image) { return encodedWithQt(image, "png"); }},
    {"webp", [](const QImage &image) { return encodedWithQt(image, "webp"); }},
    {"tif", [](const QImage &image) { return encodedWithQt(image, "tiff"); }},
    {"heic", [](const QImage &image) { return fixtureimages::heicData(image, 1, 0); }},
    {"dng", [](const QImage &image) { return fixtureimages::dngData(image, 64, 48); }},
};

// Every item's links as (smaller id, larger id, score), in list order, and the displayed groups.
using LinkRecord = std::tuple<qint64, qint64, double>;
struct Outcome {
    std::map<qint64, std::vector<LinkRecord>> links;
    QList<QList<qint64>> groups;
    bool operator==(const Outcome &) const = default;
};

Outcome outcomeOf(const ComparisonRun &run, const KTRequestGroup::ItemList &items) {
    Outcome outcome;
    for (const auto &item : items) {
        auto &records = outcome.links[item->fileID()];
        for (qsizetype i = 0; i < item->numberOfLinks(); ++i) {
            const auto link = item->linkAtIndex(i);
            records.emplace_back(*link->minImageID(), *link->maxImageID(), link->score());
        }
    }
    for (const auto &group : run.results->sortedGroups()) {
        QList<qint64> ids;
        for (const auto &item : group->items()) ids.append(item->fileID());
        std::sort(ids.begin(), ids.end());
        outcome.groups.append(ids);
    }
    std::sort(outcome.groups.begin(), outcome.groups.end());
    return outcome;
}

std::string describe(const Outcome &outcome) {
    std::string text;
    for (const auto &[id, records] : outcome.links) {
        text += std::to_string(id) + ":";
        for (const auto &[a, b, score] : records)
            text += " " + std::to_string(a) + "-" + std::to_string(b) + "@" + std::to_string(score);
        text += "\n";
    }
    return text;
}

}  // namespace

// See #12: two runs over the same folder gave different links; rows that run at once raced for
// the ten-link limit of the items they share.
TEST(KTComparisonDeterminism, MixedFormatsGiveTheSameLinksWithOneOrEightWorkers) {
    ASSERT_TRUE(fixtureimages::canWriteHEIC());
    QTemporaryDir folder;
    KTRequestGroup::ItemList items;
    const auto add = [&](const QImage &picture, const FormatFile &format) {
        const QString path = folder.filePath(
            QStringLiteral("%1.%2").arg(items.size()).arg(QLatin1String(format.extension)));
        ASSERT_TRUE(testutils::writeFile(path, format.encode(picture)));
        items.append(comparatorrun::itemForFile(items.size() + 1, path));
    };
    // Three scenes in every format. The first also as slightly edited copies, so that its items
    // have more partners than an item's ten-link limit and the order of linking matters.
    for (int seed = 1; seed <= 3; ++seed) {
        const QImage picture = photofixtures::photoLikeImage(seed, 240, 180);
        for (const FormatFile &format : kFormats) add(picture, format);
    }
    const QImage first = photofixtures::photoLikeImage(1, 240, 180);
    for (int i = 1; i <= 40; ++i)
        add(photofixtures::brightenedImage(first, 1.0 + 0.001 * i), kFormats[i % 2]);
    ASSERT_FALSE(HasFatalFailure());

    KTWorkerPool &pool = KTWorkerPool::sharedInstance();
    const int poolThreads = pool.maxThreadCount();
    pool.setMaxThreadCount(8);
    for (const auto method :
         {KTCompareSettings::CompareMethod::Bitmap, KTCompareSettings::CompareMethod::Histogram}) {
        SCOPED_TRACE(int(method));
        // The first run makes the thumbnails, the others read them from the cache.
        QTemporaryDir cache;
        const auto perform = [&](int workers, bool sharedCache) {
            ComparisonRun run(items);
            if (sharedCache) run.defaults.setString(kKTCachePathKey, cache.path());
            run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::SimilarPhotos);
            run.settings().setSimilarCompareMethod(method);
            // Loose enough that the histogram links of the edited copies reach the limit.
            run.settings().setSimilarMatchingLevel(0.92);
            const auto comparator =
                KTComparatorFactory::makeComparator(*run.request->comparatorSetup());
            comparator->setMaxConcurrencyForTesting(workers);
            EXPECT_TRUE(run.perform(comparator));
            return outcomeOf(run, items);
        };
        const Outcome expected = perform(1, false);
        std::size_t linked = 0;
        for (const auto &[id, records] : expected.links) linked += records.size() >= 10 ? 1 : 0;
        EXPECT_GT(linked, 0u) << "no item reached the ten-link limit:\n" << describe(expected);
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(run);
            const Outcome outcome = perform(run % 2 == 0 ? 8 : 1, true);
            EXPECT_TRUE(outcome == expected) << describe(outcome) << "expected:\n"
                                             << describe(expected);
        }
    }
    pool.setMaxThreadCount(poolThreads);
}
