#include "engine/ktcomparatorfactory.h"

#include <map>

#include <QMutex>
#include <QMutexLocker>

#include "engine/ktbitmapcomparator.h"
#include "engine/ktdatecomparator.h"
#include "engine/ktduplicatecomparator.h"
#include "engine/kthistogramcomparator.h"

namespace {

// The maker of the comparator kind `Kind`.
template <class Kind>
std::shared_ptr<KTComparator> makeKind(const KTComparatorSetup &setup) {
    // A size condition the comparators do not know would silently drop every photo; such a
    // request is refused (it gets no comparator) instead.
    if (setup.imageSizeCondition < 0 || setup.imageSizeCondition > 2) return nullptr;
    auto comparator = std::make_shared<Kind>();
    comparator->applySetup(setup);
    return comparator;
}

struct MakerTable {
    QMutex mutex;
    // Guarded by mutex.
    std::map<int, KTComparatorFactory::Maker> makers;
};

MakerTable &table() {
    // Every comparator kind of the engine is installed from the start; tests may replace them.
    static MakerTable s_table;
    static const bool s_installed = [] {
        s_table.makers.emplace(kKTComparatorTypeDuplicates, &makeKind<KTDuplicateComparator>);
        s_table.makers.emplace(kKTComparatorTypeSimilarBitmap, &makeKind<KTBitmapComparator>);
        s_table.makers.emplace(kKTComparatorTypeSimilarHistogram, &makeKind<KTHistogramComparator>);
        s_table.makers.emplace(kKTComparatorTypeSeriesByCaptureDate, &makeKind<KTDateComparator>);
        return true;
    }();
    Q_UNUSED(s_installed);
    return s_table;
}

}  // namespace

KTComparatorFactory::Maker KTComparatorFactory::registerMakerForTesting(int comparatorType,
                                                                        Maker maker) {
    MakerTable &t = table();
    QMutexLocker locker(&t.mutex);
    Maker previous;
    const auto it = t.makers.find(comparatorType);
    if (it != t.makers.end()) {
        previous = std::move(it->second);
        t.makers.erase(it);
    }
    if (maker) t.makers.emplace(comparatorType, std::move(maker));
    return previous;
}

bool KTComparatorFactory::hasMaker(int comparatorType) {
    MakerTable &t = table();
    QMutexLocker locker(&t.mutex);
    return t.makers.count(comparatorType) != 0;
}

std::shared_ptr<KTComparator> KTComparatorFactory::makeComparator(const KTComparatorSetup &setup) {
    Maker maker;
    {
        MakerTable &t = table();
        QMutexLocker locker(&t.mutex);
        const auto it = t.makers.find(setup.comparatorType);
        if (it == t.makers.end()) return nullptr;
        maker = it->second;
    }
    return maker(setup);
}
