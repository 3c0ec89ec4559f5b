#include "engine/ktcomparatorfactory.h"

#include <map>
#include <mutex>

#include "engine/ktcomparator.h"

namespace {

struct MakerTable {
    std::mutex mutex;
    // Guarded by mutex.
    std::map<KTComparatorType, KTComparatorFactory::Maker> makers;
};

MakerTable &table() {
    // Every comparator kind of the engine is installed from the start; tests may replace them.
    static MakerTable s_table;
    static const bool s_installed = [] {
        for (const KTComparatorType type :
             {KTComparatorType::Duplicates, KTComparatorType::SimilarBitmap,
              KTComparatorType::SimilarHistogram, KTComparatorType::SeriesByCaptureDate})
            s_table.makers.emplace(type, &KTComparator::comparatorWithSetup);
        return true;
    }();
    Q_UNUSED(s_installed);
    return s_table;
}

}  // namespace

KTComparatorFactory::Maker KTComparatorFactory::registerMaker(KTComparatorType comparatorType,
                                                              Maker maker) {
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
