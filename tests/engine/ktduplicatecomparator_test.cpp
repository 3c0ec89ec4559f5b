#include "engine/ktduplicatecomparator.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>

#include "comparatorrun.h"
#include "engine/ktcomparedfiles.h"
#include "engine/kthashgenerator.h"
#include "engineitems.h"
#include "support/fixtureimages.h"
#include "support/testutils.h"

using comparatorrun::ComparisonRun;
using engineitems::ids;

namespace {

// A small picture with a gradient and a disc, `seed` choosing the colours.
QByteArray sceneJPEG(int seed) {
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 2 + seed * 40) % 256, y * 3, (seed * 70) % 256));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((seed * 50) % 360, 200, 220));
    painter.drawEllipse(QPoint(30 + seed * 5, 30), 18, 18);
    painter.end();
    return fixtureimages::jpegData(image);
}

// `bytes` followed by random bytes up to `size`.
QByteArray padded(QByteArray bytes, qsizetype size, quint32 seed) {
    QRandomGenerator generator(seed);
    while (bytes.size() < size) bytes.append(char(generator.bounded(256)));
    return bytes;
}

struct Files {
    QTemporaryDir folder;
    KTRequestGroup::ItemList items;

    void add(const QString &name, const QByteArray &bytes) {
        const QString path = folder.filePath(name);
        ASSERT_TRUE(testutils::writeFile(path, bytes));
        items.append(comparatorrun::itemForFile(items.size() + 1, path));
    }
};

QList<QList<qint64>> sortedGroupIDs(const KTRequestGroup::GroupList &groups) {
    auto sorted = ids(groups);
    for (auto &group : sorted) std::sort(group.begin(), group.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// Runs a duplicates comparison as the compare manager would and answers the displayed groups as
// sorted lists of file ids; `*candidates` gets the candidate groups the results were given.
QList<QList<qint64>> duplicateGroups(const KTRequestGroup::ItemList &items, bool sameName,
                                     double *progress = nullptr,
                                     QList<QList<qint64>> *candidates = nullptr) {
    ComparisonRun run(items);
    run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
    run.settings().setDuplicateOnlyTheSameName(sameName);
    EXPECT_TRUE(run.perform());
    const auto comparator = run.request->comparator();
    if (!comparator) return {};
    EXPECT_EQ(comparator->compareSameNameOnly(), sameName);
    if (progress) *progress = comparator->progress().currentProgress();
    if (candidates) *candidates = sortedGroupIDs(run.results->splitGroups());
    return sortedGroupIDs(run.results->sortedGroups());
}

}  // namespace

TEST(KTDuplicateComparator, GroupsOnlyFilesOfEqualContent) {
    Files files;
    const QByteArray scene = sceneJPEG(1);
    files.add(QStringLiteral("scene.jpg"), scene);       // 1
    files.add(QStringLiteral("scene copy.jpg"), scene);  // 2
    // Equal sizes, different contents.
    files.add(QStringLiteral("padded1.jpg"), padded(sceneJPEG(2), 50000, 1));  // 3
    files.add(QStringLiteral("padded2.jpg"), padded(sceneJPEG(3), 50000, 1));  // 4
    // Large files are digested over three 64 KiB slices first. The variant differs from the
    // original at one byte between the first and the middle slice only.
    const QByteArray large = padded(sceneJPEG(4), 300000, 2);
    QByteArray variant = large;
    variant[100000] = char(variant[100000] ^ 0x5a);
    files.add(QStringLiteral("large.jpg"), large);            // 5
    files.add(QStringLiteral("large copy.jpg"), large);       // 6
    files.add(QStringLiteral("large variant.jpg"), variant);  // 7
    // Same bytes as the scene, but a movie: never in one candidate group with images.
    files.add(QStringLiteral("scene.mov"), scene);  // 8
    ASSERT_EQ(files.items[7]->mediaType(), KTMediaType::Movie);
    ASSERT_EQ(files.items[0]->mediaType(), KTMediaType::Image);

    double progress = 0;
    QList<QList<qint64>> candidates;
    EXPECT_EQ(duplicateGroups(files.items, false, &progress, &candidates),
              (QList<QList<qint64>>{{1, 2}, {5, 6}}));
    EXPECT_DOUBLE_EQ(progress, 1.0);
    // The results are given only the files that share their size and three-slice digest with
    // another: the rest could never be grouped.
    EXPECT_EQ(candidates, (QList<QList<qint64>>{{1, 2}, {5, 6, 7}}));
    // The proven copies keep the three-slice digest they were grouped by; the variant, which
    // shares it, is told apart.
    KTHashGenerator generator;
    EXPECT_EQ(files.items[4]->hashData(), generator.generateFileHash(files.items[4].get(), true));
    EXPECT_EQ(files.items[5]->hashData(), files.items[4]->hashData());
    EXPECT_FALSE(files.items[6]->hashData().isEmpty());
    EXPECT_NE(files.items[6]->hashData(), files.items[4]->hashData());
}

// See #89: the results noted each file as its record described it, and a list restored at launch
// describes the files as they were at the last save; another program may have touched them since.
TEST(KTDuplicateComparator, TheResultsNoteEachFileAsTheDiskGaveItNotAsItsRecordSays) {
    Files files;
    const QByteArray scene = sceneJPEG(6);
    files.add(QStringLiteral("a.jpg"), scene);
    files.add(QStringLiteral("a copy.jpg"), scene);
    const QDateTime saved = QDateTime::fromSecsSinceEpoch(1'500'000'000);
    for (const auto &item : files.items) item->setFileModificationDate(saved);

    ComparisonRun run(files.items);
    run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
    ASSERT_TRUE(run.perform());
    ASSERT_EQ(run.results->numberOfGroups(), 1);
    const auto compared = run.results->comparedFiles();
    ASSERT_NE(compared, nullptr);
    for (const auto &item : files.items) {
        SCOPED_TRACE(item->fileName().toStdString());
        const auto noted = compared->fileOf(*item);
        ASSERT_TRUE(noted.has_value());
        EXPECT_EQ(noted, KTComparedFiles::fileAtPath(item->filePath()));
        EXPECT_NE(noted->modifiedNanoseconds / 1'000'000, saved.toMSecsSinceEpoch());
    }
}

TEST(KTDuplicateComparator, SameNameSettingLimitsGroupsToEqualBaseNames) {
    Files files;
    const QByteArray scene = sceneJPEG(5);
    files.add(QStringLiteral("a.jpg"), scene);
    files.add(QStringLiteral("A.png"), scene);
    files.add(QStringLiteral("b.jpg"), scene);
    EXPECT_EQ(duplicateGroups(files.items, true), (QList<QList<qint64>>{{1, 2}}));
    EXPECT_EQ(duplicateGroups(files.items, false), (QList<QList<qint64>>{{1, 2, 3}}));
}

TEST(KTDuplicateComparator, RunsOnlyPrepareLoadAndRegroup) {
    KTComparatorSetup setup;
    setup.comparatorType = KTComparatorType::Duplicates;
    const auto comparator = KTComparatorFactory::makeComparator(setup);
    ASSERT_NE(dynamic_cast<KTDuplicateComparator *>(comparator.get()), nullptr);
    std::vector<bool> stages;
    using Stage = KTComparator::Stage;
    for (const Stage stage :
         {Stage::Prepare, Stage::Preload, Stage::Compare, Stage::Regroup, Stage::Unload})
        stages.push_back(comparator->needsToPerformStage(stage));
    EXPECT_EQ(stages, (std::vector<bool>{true, true, false, true, false}));
}

// Cancelled while the candidate sets are compared: no file may keep a three-slice digest that
// could later stand in for a proof.
TEST(KTDuplicateComparator, CancelDuringTheByteComparisonLeavesNoCandidateWithAHash) {
    Files files;
    const QByteArray large = padded(sceneJPEG(6), 300000, 3);
    QByteArray variant = large;
    variant[100000] = char(variant[100000] ^ 0x5a);
    files.add(QStringLiteral("large.jpg"), large);
    files.add(QStringLiteral("large variant.jpg"), variant);
    files.add(QStringLiteral("large copy.jpg"), large);

    ComparisonRun run(files.items);
    run.settings().setCompareToFindKind(KTCompareSettings::CompareKind::Duplicates);
    auto comparator = std::make_shared<KTDuplicateComparator>();
    comparator->setMaxConcurrencyForTesting(1);
    std::atomic<int> opened{0};
    comparator->setFileOpenedHookForTesting([&](const QString &) {
        if (++opened == 1) run.request->setCancelled(true);
    });
    ASSERT_TRUE(run.perform(comparator));
    EXPECT_GE(opened.load(), 1);
    for (const auto &item : files.items)
        EXPECT_TRUE(item->hashData().isEmpty()) << item->fileName().toStdString();
}
