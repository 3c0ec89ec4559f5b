// Speed of the compare stage of the bitmap comparator on one candidate group of synthetic
// 48 × 48 colour hashes (6,912 bytes; smooth fields like blurred photos, 10 % near duplicates,
// 5 % random bytes), with the pairs that provably cannot link skipped (Pruned) against the
// exhaustive loop (Exhaustive), on every processor and with one worker. Before timing, the links of
// the two loops are checked equal, with one worker, on a 2,000-item sample.
//
// Run: cmake --preset bench && cmake --build --preset bench &&
//      build/bench/bench/comparator_bench --benchmark_repetitions=3
//      --benchmark_report_aggregates_only=true
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <tuple>
#include <vector>

#include "benchusage.h"
#include "engine/ktbitmapcomparator.h"
#include "engine/ktcomparerequest.h"
#include "engine/ktcompareresults.h"
#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "items/ktimage.h"
#include "items/ktimagelink.h"
#include "platform/ktuserdefaults.h"
#include "support/synthetichashes.h"

namespace {

// Points at the temporary folder that main owns. Each Comparison dereferences it without a check,
// so main has to set it before the benchmarks run.
QTemporaryDir *s_folder = nullptr;

// Makes the hashes of a given count once and keeps them until the process ends. The fixed seed
// gives the pruned and the exhaustive runs the same input, and inserting into a std::map leaves
// references to its other entries valid, so earlier results stay usable.
const QList<QByteArray> &hashes(int count) {
    static std::map<int, QList<QByteArray>> s_hashes;
    auto it = s_hashes.find(count);
    if (it == s_hashes.end()) {
        synthetichashes::Options options;
        options.count = count;
        options.seed = 2024;
        it = s_hashes.emplace(count, synthetichashes::bitmapHashes(options)).first;
    }
    return it->second;
}

// One comparison ready to run. Members are destroyed in reverse order, so `defaults`, whose
// address the request is given, outlives the request; keep it declared first.
struct Comparison {
    KTUserDefaults defaults{QDir(s_folder->path()).filePath(QStringLiteral("defaults.conf"))};
    std::shared_ptr<KTCompareRequest> request;
    KTCompareResults results;
    KTBitmapComparator comparator;

    Comparison(const QList<QByteArray> &hashes, bool pruning, int workers) {
        KTRequestGroup::ItemList items;
        items.reserve(hashes.size());
        for (const QByteArray &hash : hashes) {
            // The size is read before the append, so the IDs run from 1 in hash order. Two
            // comparisons of the same hashes thus number their items alike, and their links can be
            // compared by ID.
            auto item = std::make_shared<KTImage>(items.size() + 1);
            item->setMediaType(KTMediaType::Image);
            item->setHashData(hash);
            items.append(item);
        }
        request =
            std::make_shared<KTCompareRequest>(std::make_shared<KTCompareSettings>(defaults),
                                               KTRequestGroup::groupWithItems(items), &defaults);
        KTComparatorSetup setup;
        setup.comparatorType = KTComparatorType::SimilarBitmap;
        // Has to agree with the hashes: 48 × 48 pixels × 3 colour bytes = 6,912 bytes.
        setup.bitmapSize = 48;
        setup.timeInterval = -1;
        comparator.applySetup(setup);
        comparator.setPairPruningEnabledForTesting(pruning);
        comparator.setMaxConcurrencyForTesting(workers);
        // The whole group is handed over as the single split group, which is why the pair count
        // below is taken over all items.
        comparator.setSplitRequestGroups({request->compareGroup()});
    }

    void run() { comparator.compareResults(results, *request); }

    std::vector<std::tuple<qint64, qint64, double>> links() const {
        std::vector<std::tuple<qint64, qint64, double>> records;
        for (const auto &link : request->compareGroup()->links())
            records.emplace_back(*link->minImageID(), *link->maxImageID(), link->score());
        return records;
    }
};

// The vectors are compared in order and the scores exactly, hence one worker on both sides. An
// empty result counts as a failure, since two empty lists would be equal without proving anything.
bool prunedLinksEqualExhaustiveLinks(int count) {
    Comparison exhaustive(hashes(count), false, 1);
    Comparison pruned(hashes(count), true, 1);
    exhaustive.run();
    pruned.run();
    return !exhaustive.links().empty() && exhaustive.links() == pruned.links();
}

void compareGroup(benchmark::State &state, bool pruning, int workers = 0) {
    const int count = int(state.range(0));
    // Runs on each call of this function, outside the timed loop, so it lengthens the run but not
    // the figures.
    if (!prunedLinksEqualExhaustiveLinks(2000)) {
        state.SkipWithError("pruned and exhaustive links differ on the 2,000-item sample");
        return;
    }
    quint64 links = 0;
    quint64 skipped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration gets a fresh comparison, so none starts with the links of the one before;
        // building it is not timed.
        auto comparison = std::make_unique<Comparison>(hashes(count), pruning, workers);
        state.ResumeTiming();
        comparison->run();
        state.PauseTiming();
        links = quint64(comparison->request->compareGroup()->links().size());
        skipped = comparison->comparator.numberOfSkippedPairsForTesting();
        // Destroyed here while the clock is stopped; left to the end of the loop body, it would be
        // freed after ResumeTiming and be counted.
        comparison.reset();
        state.ResumeTiming();
    }
    // 2,000 items give 2000 × 1999 / 2 = 1,999,000 pairs. Multiplying as int would overflow above
    // 46,341 items.
    const double pairs = double(count) * double(count - 1) / 2.0;
    state.counters["pairs"] = pairs;
    state.counters["links"] = double(links);
    state.counters["skipped_share"] = double(skipped) / pairs;
}

void BM_CompareStagePruned(benchmark::State &state) { compareGroup(state, true); }
void BM_CompareStageExhaustive(benchmark::State &state) { compareGroup(state, false); }
// One worker: the cost of a pair without the machine's other load mixed in as much.
void BM_CompareStagePrunedOneWorker(benchmark::State &state) { compareGroup(state, true, 1); }
void BM_CompareStageExhaustiveOneWorker(benchmark::State &state) { compareGroup(state, false, 1); }

// Real time, because the CPU time of the benchmark's own thread would miss work done on other
// threads.
BENCHMARK(BM_CompareStagePruned)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CompareStageExhaustive)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_CompareStagePrunedOneWorker)->Arg(2000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Only the small group: 20,000 items have about 100 times the pairs.
BENCHMARK(BM_CompareStageExhaustiveOneWorker)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerGoogleBenchmarkHelp(
            argc, argv,
            "usage: comparator_bench [options]\n"
            "The compare stage of the bitmap comparator on synthetic hashes, with the pairs that\n"
            "cannot link skipped against the exhaustive loop.\n"))
        return *answer;
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    s_folder = &folder;
    benchmark::Initialize(&argc, argv);
    // Initialize has taken the flags it knows out of argv, so whatever remains besides the program
    // name is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
