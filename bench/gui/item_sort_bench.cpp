// Sorting the Photo List of 100,000 items by title, date, file size and dimensions, as the sort
// pop-up does, each against a baseline run side by side on the same items:
//  - title: std::stable_sort of the bare titles with QCollator::compare on every comparison, and
//    of QCollatorSortKeys made first (the keys' cost included);
//  - the others: the container's own comparator sort, reading the values from the items on
//    every comparison.
// Every run starts from the same shuffled order.
//
//   cmake --preset bench && cmake --build --preset bench --target item_sort_bench
//   QT_QPA_PLATFORM=offscreen build/bench/bench/item_sort_bench [--items 100000] [--runs 7]
#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <QApplication>
#include <QCollator>
#include <QElapsedTimer>
#include <QLocale>

#include "../benchstats.h"
#include "../benchusage.h"
#include "guibenchsupport.h"
#include "items/ktfileinfo.h"
#include "items/ktimage.h"
#include "items/ktitemcontainer.h"
#include "platform/ktnotificationcenter.h"
#include "views/ktitemlistsupport.h"

namespace {

using benchstats::median;

double milliseconds(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

// The median time of `work` over `runs` runs, with `reset` (not timed) before each.
double medianTime(int runs, const std::function<void()> &reset, const std::function<void()> &work) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        reset();
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(milliseconds(timer));
    }
    return median(times);
}

// Names as cameras, phones and people give them: numbered runs in both cases, copies, names
// with spaces and numbers inside, some accents.
QString titleFor(std::mt19937 &random, qint64 i) {
    static const char *const kStems[] = {"IMG_",     "img_", "DSC",    "dsc_",
                                         "Holiday ", "Été ", "Photo ", "P"};
    const auto stem = QString::fromUtf8(kStems[random() % std::size(kStems)]);
    const QString number = QString::number(random() % 20000);
    switch (i % 4) {
        case 0:
            return stem + number + QStringLiteral(".JPG");
        case 1:
            return stem + number + QStringLiteral(".jpg");
        case 2:
            return stem + number + QStringLiteral(" (") + QString::number(i % 13) +
                   QStringLiteral(").jpg");
        default:
            return stem + QString::number(2000 + i % 25) + QStringLiteral(" ") + number;
    }
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: item_sort_bench [--items 100000] [--runs 7]\n"
            "Sorting a Photo List of --items items by title, date, file size and dimensions,\n"
            "against plain sorts of the same items; medians of --runs runs.\n",
            {{"--items", true}, {"--runs", true}}, nullptr))
        return *answer;
    const guibench::Start bench(argc, argv, {});
    QApplication app(argc, argv);
    const qint64 count = bench.option("--items", 100000);
    const int runs = int(bench.option("--runs", 7));

    std::mt19937 random(20141214);
    const QDateTime start(QDate(2010, 1, 1), QTime(0, 0), Qt::UTC);
    const QSize sizes[] = {{4000, 3000}, {3000, 4000}, {6000, 4000}, {1920, 1080}, {0, 0}};
    KTImageList shuffled;
    shuffled.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        auto item = KTImage::imageWithID(i + 1);
        item->setFileName(titleFor(random, i));
        // One item in fifty has no date and one in a hundred no size, as unreadable files do.
        if (i % 50 != 0) item->setFileCreationDate(start.addSecs(qint64(random() % 400'000'000)));
        if (i % 100 != 0) item->setFileSize(quint64(random() % 20'000'000));
        item->setMediaType(KTMediaType::Image);
        const QSize size = sizes[random() % std::size(sizes)];
        item->updateFileInfo([&](KTFileInfo &info) {
            info.setWidth(size.width());
            info.setHeight(size.height());
        });
        shuffled.append(item);
    }
    std::shuffle(shuffled.begin(), shuffled.end(), random);

    KTNotificationCenter center;
    KTItemContainer container(&center);
    container.addItems(shuffled);
    const auto reset = [&] { container.reorderItems(shuffled); };
    std::printf("%lld items, %d runs, locale %s\n", qlonglong(count), runs,
                qPrintable(QLocale().name()));

    // Title.
    QStringList titles;
    for (const auto &item : shuffled) titles.append(item->browserItemTitle());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    const double byTitle = medianTime(runs, reset, [&] {
        ktitemlist::sortContainerItems(container, ktitemlist::SortByTitle, true);
    });
    QStringList sortedTitles;
    const double compareBaseline = medianTime(
        runs, [&] { sortedTitles = titles; },
        [&] {
            std::stable_sort(
                sortedTitles.begin(), sortedTitles.end(),
                [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
        });
    const double keyBaseline = medianTime(
        runs, [] {},
        [&] {
            std::vector<QCollatorSortKey> keys;
            keys.reserve(size_t(titles.size()));
            for (const QString &title : titles) keys.push_back(collator.sortKey(title));
            std::stable_sort(keys.begin(), keys.end(),
                             [](const auto &a, const auto &b) { return a.compare(b) < 0; });
        });
    std::printf(
        "title: median %.1f ms (target 300); QCollator::compare sort %.1f ms (ratio "
        "%.2f); sort-key sort %.1f ms (ratio %.2f)\n",
        byTitle, compareBaseline, byTitle / compareBaseline, keyBaseline, byTitle / keyBaseline);

    // Date, size and dimensions against the container's comparator sort.
    const auto compareIDs = [](const KTImage &a, const KTImage &b) {
        return a.fileID() < b.fileID() ? -1 : (b.fileID() < a.fileID() ? 1 : 0);
    };
    const struct {
        const char *name;
        int kind;
        KTItemContainer::KTItemComparator comparator;
    } kinds[] = {
        {"date", ktitemlist::SortByDate,
         [&](const KTImage &a, const KTImage &b) {
             const QDateTime x = a.browserItemDate(), y = b.browserItemDate();
             if (x.isValid() != y.isValid()) return x.isValid() ? 1 : -1;
             if (x != y) return x < y ? -1 : 1;
             return compareIDs(a, b);
         }},
        {"file size", ktitemlist::SortByFileSize,
         [&](const KTImage &a, const KTImage &b) {
             const auto x = a.fileSize(), y = b.fileSize();
             if (x != y) return x < y ? -1 : 1;
             return compareIDs(a, b);
         }},
        {"dimensions", ktitemlist::SortByDimensions,
         [&](const KTImage &a, const KTImage &b) {
             const QSizeF x = a.imageSizeRotated(), y = b.imageSizeRotated();
             if (x.width() != y.width()) return x.width() < y.width() ? -1 : 1;
             if (x.height() != y.height()) return x.height() < y.height() ? -1 : 1;
             return compareIDs(a, b);
         }},
    };
    for (const auto &kind : kinds) {
        const double ours = medianTime(
            runs, reset, [&] { ktitemlist::sortContainerItems(container, kind.kind, true); });
        const double baseline =
            medianTime(runs, reset, [&] { container.sortItems(kind.comparator); });
        std::printf("%s: median %.1f ms; comparator sort %.1f ms (ratio %.2f)\n", kind.name, ours,
                    baseline, ours / baseline);
    }
    return 0;
}
