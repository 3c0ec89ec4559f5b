#include "engine/ktcomparatorfactory.h"

#include <map>
#include <mutex>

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
    if (setup.imageSizeCondition < KTImageSizeCondition::AnySize ||
        setup.imageSizeCondition > KTImageSizeCondition::EqualAspectRatio)
        return nullptr;
    auto comparator = std::make_shared<Kind>();
    comparator->applySetup(setup);
    return comparator;
}

struct MakerTable {
    std::mutex mutex;
    // Guarded by mutex.
    std::map<KTComparatorType, KTComparatorFactory::Maker> makers;
};

MakerTable &table() {
    // Every comparator kind of the engine is installed from the start; tests may replace them.
    static MakerTable s_table;
    static const bool s_installed = [] {
        s_table.makers.emplace(KTComparatorType::Duplicates, &makeKind<KTDuplicateComparator>);
        s_table.makers.emplace(KTComparatorType::SimilarBitmap, &makeKind<KTBitmapComparator>);
        s_table.makers.emplace(KTComparatorType::SimilarHistogram,
                               &makeKind<KTHistogramComparator>);
        s_table.makers.emplace(KTComparatorType::SeriesByCaptureDate, &makeKind<KTDateComparator>);
        return true;
    }();
    Q_UNUSED(s_installed);
    return s_table;
}

}  // namespace

KTComparatorFactory::Maker KTComparatorFactory::registerMakerForTesting(
    KTComparatorType comparatorType, Maker maker) {
    MakerTable &t = table();
    std::scoped_lock locker(t.mutex);
    Maker previous;
    const auto it = t.makers.find(comparatorType);
    if (it != t.makers.end()) {
        previous = std::move(it->second);
        t.makers.erase(it);
    }
    if (maker) t.makers.emplace(comparatorType, std::move(maker));
    return previous;
}

bool KTComparatorFactory::hasMaker(KTComparatorType comparatorType) {
    MakerTable &t = table();
    std::scoped_lock locker(t.mutex);
    return t.makers.count(comparatorType) != 0;
}

std::shared_ptr<KTComparator> KTComparatorFactory::makeComparator(const KTComparatorSetup &setup) {
    Maker maker;
    {
        MakerTable &t = table();
        std::scoped_lock locker(t.mutex);
        const auto it = t.makers.find(setup.comparatorType);
        if (it == t.makers.end()) return nullptr;
        maker = it->second;
    }
    return maker(setup);
}
