// Writes synthetic photo libraries of 10,000 and 100,000 photos of each kind the readers know,
// and reads each the way the application does, on one thread. Reports items per second (median
// of the rounds), the peak resident size of the reads, and the time per item at 100,000 against
// that at 10,000 in the same run: a ratio near 1 says no step grows faster than the library.
//
//   cmake --preset bench && cmake --build --preset bench
//   build/bench/bench/library_read_bench [--rounds 3] [--small 10000] [--large 100000]
//                                        [--only <case name>]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "benchmemory.h"
#include "benchstats.h"
#include "benchusage.h"
#include "libraries/ktinstalllibrarymodel.h"
#include "library_read_cases.h"

namespace {

using Clock = std::chrono::steady_clock;

using benchstats::median;

// The result of one case at one size. It starts as a failure, and ok turns true only after every
// round has been read, so the early returns of measure need to set nothing.
struct Measurement {
    double secondsPerItem = 0;
    long peakKilobytes = -1;
    bool ok = false;
};

// Writes the library once, outside the timing, and reads that same copy in every round. The
// temporary folder is deleted on return, so the small and the large library of a case are not on
// disk together.
Measurement measure(const LibraryReadCase &c, int itemCount, int rounds) {
    Measurement result;
    QTemporaryDir folder;
    const QString library = c.write(folder.path(), itemCount);
    if (library.isEmpty()) {
        std::printf("%-22s %7d  could not write the library\n", qPrintable(c.name), itemCount);
        return result;
    }
    std::vector<double> times;
    // Reset after the write, so that the memory used to generate the library is left out of the
    // peak. The rounds share one peak, because nothing resets it between them.
    const bool peakReset = benchmemory::resetPeakResident();
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        const qint64 items = c.read(library);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // One failed read gives up on this size, and the rounds already timed are dropped.
        if (items < 0) {
            std::printf("%-22s %7d  the read failed\n", qPrintable(c.name), itemCount);
            return result;
        }
        // A short read is only noted and its time still counts. The figures below divide by the
        // number of photos asked for, not by the number read.
        if (items < itemCount)
            std::printf("%-22s %7d  note: read %lld items\n", qPrintable(c.name), itemCount,
                        static_cast<long long>(items));
        times.push_back(elapsed);
    }
    // With 10,000 items and a median of 0.5 s this is 0.00005 s per item, which the report turns
    // back into 20,000 items/s.
    result.secondsPerItem = median(times) / itemCount;
    result.peakKilobytes = peakReset ? benchmemory::statusKilobytes("VmHWM") : -1;
    result.ok = true;
    std::printf("%-22s %7d  %10.0f items/s  peak %6.1f MB%s\n", qPrintable(c.name), itemCount,
                1.0 / result.secondsPerItem, result.peakKilobytes / 1024.0,
                peakReset ? "" : " (since start)");
    return result;
}

}  // namespace

int main(int argc, char **argv) {
    if (const auto answer = benchusage::answerCommandLine(
            argc, argv,
            "usage: library_read_bench [--rounds 3] [--small 10000] [--large 100000]\n"
            "                          [--only CASE]\n"
            "Reads synthetic photo libraries of each kind at two sizes as the application\n"
            "does; prints items per second (median of the rounds), the peak resident size and\n"
            "the time per item at the large size against the small.\n",
            {{"--rounds", true}, {"--small", true}, {"--large", true}, {"--only", true}}, nullptr))
        return *answer;
    // Has to come before the application object, which loads its platform plugin while it is
    // constructed. The offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("kt.*.debug=false\nkt.*.info=false"));
    ktlibraries::installLibraryModel();

    int rounds = 3;
    int small = 10000;
    int large = 100000;
    QString only;
    const QStringList arguments = app.arguments();
    // Options are read as name and value pairs, so i moves by two, and the bound i + 1 leaves out
    // a last name that has no value after it.
    for (int i = 1; i + 1 < arguments.size(); i += 2) {
        if (arguments[i] == QLatin1String("--rounds")) rounds = arguments[i + 1].toInt();
        if (arguments[i] == QLatin1String("--small")) small = arguments[i + 1].toInt();
        if (arguments[i] == QLatin1String("--large")) large = arguments[i + 1].toInt();
        if (arguments[i] == QLatin1String("--only")) only = arguments[i + 1];
    }
    // toInt answers 0 for text that is not a number, so this also covers a mistyped value, and the
    // median has at least one time to work on.
    rounds = std::max(rounds, 1);

    std::vector<LibraryReadCase> cases;
    for (auto &&list : {albumDataCases(), lightroomCases(), iLifeCases()})
        cases.insert(cases.end(), list.begin(), list.end());

    std::printf("median of %d reads; peak resident size over the reads of one library\n", rounds);
    for (const LibraryReadCase &c : cases) {
        // The name has to match in full, including case and spaces, as in "Aperture 3.3".
        if (!only.isEmpty() && c.name != only) continue;
        const Measurement atSmall = measure(c, small, rounds);
        const Measurement atLarge = measure(c, large, rounds);
        // Both sizes must have succeeded, since a failed one leaves its time per item at 0. As an
        // example, 0.00006 s at the large size against 0.00005 s at the small one prints 1.20.
        if (atSmall.ok && atLarge.ok)
            std::printf("%-22s time per item at %d / at %d: %.2f\n", qPrintable(c.name), large,
                        small, atLarge.secondsPerItem / atSmall.secondsPerItem);
    }
    return 0;
}
