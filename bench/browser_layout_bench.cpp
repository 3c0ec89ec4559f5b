// The browser's layout matrix against the plainest form of the same bookkeeping: one dense table
// per kind of lookup (item to group, line to group, cell to group, item to cell, cell to item),
// rebuilt cell by cell at every change of line length. Both lay out 100,000 items, once as one
// group and once as 45,000 groups of 2 or 3 items, and are timed on
//
//  - relayout: a change of line length (alternating between 7 and 8 cells per line);
//  - lookups: one sweep that asks every cell for its group and item and every item for its
//    group and cell, as drawing and a rubber-band drag do.
//
// Then the heap each form keeps per item, and the heap of one browser item wrapper as the
// browser keeps it (a shared pointer in its item list), fresh and with its title and subtitle
// cached (thumbnails are not counted: the image cache holds those).
//
// Prints the median of the runs of each and the ratio.
//   browser_layout_bench [items] [runs]
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "benchstats.h"
#include "benchusage.h"
#include "browser/ktbrowseritem.h"
#include "browser/ktlayoutmatrix.h"
#include "support/ktfakebrowseritem.h"

namespace {

using benchstats::secondsOf;

using benchstats::median;

size_t heapInUse() { return mallinfo2().uordblks; }

// The dense tables, filled the long way.
struct DenseLayout {
    std::vector<qint64> sizes;
    qint64 lineLength = 0;
    std::vector<qint64> itemToGroup, lineToGroup, cellToGroup, itemToCell, cellToItem;

    void addGroup(qint64 count) {
        const qint64 group = qint64(sizes.size());
        sizes.push_back(count);
        itemToGroup.insert(itemToGroup.end(), size_t(count), group);
        layOut(group, count);
    }
    void layOut(qint64 group, qint64 count) {
        const qint64 lines = (count + lineLength - 1) / lineLength;
        const qint64 firstItem = qint64(itemToCell.size());
        lineToGroup.insert(lineToGroup.end(), size_t(lines), group);
        for (qint64 c = 0; c < lines * lineLength; ++c) {
            if (c < count) itemToCell.push_back(qint64(cellToItem.size()));
            cellToGroup.push_back(group);
            cellToItem.push_back(c < count ? firstItem + c : KTNotFound);
        }
    }
    void setLineLength(qint64 length) {
        lineLength = length;
        lineToGroup.clear();
        cellToGroup.clear();
        itemToCell.clear();
        cellToItem.clear();
        for (size_t g = 0; g < sizes.size(); ++g) layOut(qint64(g), sizes[g]);
    }
};

qint64 at(const std::vector<qint64> &table, qint64 index) {
    return index >= 0 && index < qint64(table.size()) ? table[size_t(index)] : KTNotFound;
}

// An item that answers its texts as the Photo List's items do: the title is its stored file
// name, which the wrapper's cache shares, and the subtitle is made on every request, so the
// cache holds a string of its own.
struct TextItem : KTFakeBrowserItem {
    int number = 0;
    QString browserItemTitle() const override { return title; }
    QString browserItemSubtitle() const override { return {}; }
    QString browserItemSubtitleWithMask(qint32) const override {
        return QStringLiteral("Jul 1, 2014  6000x4000  %1 MB").arg(2.0 + number % 100 / 10.0);
    }
};

std::vector<qint64> groupSizes(qint64 items, qint64 groups) {
    // Every group has items / groups items, the first items % groups one more.
    std::vector<qint64> sizes(size_t(groups), items / groups);
    for (qint64 g = 0; g < items % groups; ++g) ++sizes[size_t(g)];
    return sizes;
}

// Keeps the measured loops from being optimised away.
quint64 checksum = 0;

void compare(const char *name, qint64 items, qint64 groups, int runs) {
    const std::vector<qint64> sizes = groupSizes(items, groups);
    KTLayoutMatrix matrix(8);
    DenseLayout dense;
    dense.lineLength = 8;
    for (qint64 size : sizes) {
        matrix.addGroupWithItemsCount(size);
        dense.addGroup(size);
    }

    std::vector<double> relayout, denseRelayout, lookups, denseLookups;
    for (int run = 0; run < runs; ++run) {
        const qint64 length = run % 2 == 0 ? 7 : 8;
        relayout.push_back(secondsOf([&] { matrix.setLineLength(length); }));
        denseRelayout.push_back(secondsOf([&] { dense.setLineLength(length); }));
        // Sums of both answers, unsigned so that the KTNotFound of an empty cell wraps.
        quint64 sum = 0, denseSum = 0;
        lookups.push_back(secondsOf([&] {
            for (qint64 c = 0; c < matrix.numberOfCells(); ++c)
                sum += quint64(matrix.groupIndexFromCellIndex(c)) +
                       quint64(matrix.itemIndexFromCellIndex(c));
            for (qint64 i = 0; i < matrix.numberOfItems(); ++i)
                sum += quint64(matrix.groupIndexFromItemIndex(i)) +
                       quint64(matrix.cellIndexFromItemIndex(i));
        }));
        denseLookups.push_back(secondsOf([&] {
            const qint64 cells = qint64(dense.cellToGroup.size());
            for (qint64 c = 0; c < cells; ++c)
                denseSum += quint64(at(dense.cellToGroup, c)) + quint64(at(dense.cellToItem, c));
            for (qint64 i = 0; i < qint64(dense.itemToGroup.size()); ++i)
                denseSum += quint64(at(dense.itemToGroup, i)) + quint64(at(dense.itemToCell, i));
        }));
        if (sum != denseSum) std::fprintf(stderr, "the two layouts answer differently\n");
        checksum += sum % 1000003;
    }
    const double r = median(relayout), dr = median(denseRelayout);
    const double l = median(lookups), dl = median(denseLookups);
    std::printf("%-10s %lld items in %lld groups\n", name, static_cast<long long>(items),
                static_cast<long long>(groups));
    std::printf("  relayout  matrix %9.3f ms   dense tables %9.3f ms   ratio %.2fx\n", r * 1e3,
                dr * 1e3, r / dr);
    std::printf(
        "  lookups   matrix %9.3f ms   dense tables %9.3f ms   ratio %.2fx   (%lld cells)\n",
        l * 1e3, dl * 1e3, l / dl, static_cast<long long>(matrix.numberOfCells()));
}

// Returns the matrix's bytes per item.
double layoutBytes(qint64 items, qint64 groups) {
    const std::vector<qint64> sizes = groupSizes(items, groups);
    const size_t before = heapInUse();
    auto matrix = std::make_unique<KTLayoutMatrix>(8);
    // As the browser builds it: it knows the number of groups before it adds them.
    matrix->reserveGroups(qint64(sizes.size()));
    for (qint64 size : sizes) matrix->addGroupWithItemsCount(size);
    const size_t matrixBytes = heapInUse() - before;
    auto dense = std::make_unique<DenseLayout>();
    dense->lineLength = 8;
    for (qint64 size : sizes) dense->addGroup(size);
    const size_t denseBytes = heapInUse() - before - matrixBytes;
    std::printf(
        "  layout heap per item (%lld groups, 8 per line): matrix %.1f B   dense tables "
        "%.1f B\n",
        static_cast<long long>(groups), double(matrixBytes) / double(items),
        double(denseBytes) / double(items));
    return double(matrixBytes) / double(items);
}

// Returns the bytes per item once every title and subtitle was asked for.
double wrapperBytes(qint64 count) {
    std::vector<std::shared_ptr<KTBrowserItemInterface>> items;
    items.reserve(size_t(count));
    for (qint64 i = 0; i < count; ++i) {
        auto item = std::make_shared<TextItem>();
        item->number = int(i);
        item->title = QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
        items.push_back(item);
    }
    const size_t before = heapInUse();
    std::vector<std::shared_ptr<KTBrowserItem>> wrappers;
    wrappers.reserve(size_t(count));
    for (const auto &item : items)
        wrappers.push_back(KTBrowserItem::itemWithRepresentedObject(item));
    const size_t fresh = heapInUse() - before;
    for (const auto &wrapper : wrappers) {
        checksum += wrapper->browserItemTitle().size() + wrapper->browserItemSubtitle().size();
    }
    const size_t cached = heapInUse() - before;
    std::printf(
        "wrapper heap per item (sizeof %zu B; list slot, object and control block): "
        "fresh %.1f B   title and subtitle cached %.1f B\n",
        sizeof(KTBrowserItem), double(fresh) / double(count), double(cached) / double(count));
    return double(cached) / double(count);
}

}  // namespace

int main(int argc, char **argv) {
    int counts = 0;
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: browser_layout_bench [items] [runs]\n"
            "The browser's layout matrix over [items] items (100000), as one group and as many,\n"
            "against dense per-cell tables: the medians of [runs] runs (21) of a relayout and a\n"
            "sweep of lookups, and the heap per item.\n",
            {},
            [&](const char *argument) { return ++counts <= 2 && benchusage::isCount(argument); }))
        return *answer;
    const qint64 items = argc > 1 ? std::atoll(argv[1]) : 100000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 21;
    if (items < 1 || runs < 1) {
        std::fprintf(stderr, "usage: browser_layout_bench [items] [runs]\n");
        return 2;
    }
    const qint64 manyGroups = std::max<qint64>(1, items * 45 / 100);
    compare("one group", items, 1, runs);
    compare("many", items, manyGroups, runs);
    layoutBytes(items, 1);
    const double layout = layoutBytes(items, manyGroups);
    const double wrapper = wrapperBytes(items);
    std::printf(
        "browser bytes per item without thumbnails, %lld groups, every subtitle made: "
        "%.1f B (target under 256)\n",
        static_cast<long long>(manyGroups), layout + wrapper);
    std::printf("median of %d runs (checksum %llu)\n", runs,
                static_cast<unsigned long long>(checksum));
    return 0;
}
