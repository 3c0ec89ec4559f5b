#include "items/ktfileinfoshared.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>
#include <vector>

#include <QHash>

namespace {

template <typename T>
size_t combined(size_t seed, const std::optional<T> &value) {
    return value ? qHash(*value, seed * 31 + 17) : seed * 31 + 1;
}

size_t hashOf(const KTFileInfoSharedValues &v) {
    size_t seed = 0;
    seed = combined(seed, v.cameraFirmware);
    seed = combined(seed, v.cameraLensModel);
    seed = combined(seed, v.cameraMaker);
    seed = combined(seed, v.cameraModel);
    seed = combined(seed, v.colorModel);
    seed = combined(seed, v.editingSoftware);
    seed = combined(seed, v.ISOSpeedRatings);
    seed = combined(seed, v.keywords);
    seed = combined(seed, v.profileName);
    seed = combined(seed, v.GPSLatitudeRef);
    seed = combined(seed, v.GPSLongitudeRef);
    seed = combined(seed, v.resolutionX);
    seed = combined(seed, v.resolutionY);
    seed = combined(seed, v.digitalZoomRatio);
    seed = combined(seed, v.colorSpace);
    seed = combined(seed, v.exposureMode);
    seed = combined(seed, v.exposureProgram);
    seed = combined(seed, v.lightSource);
    seed = combined(seed, v.meteringMode);
    seed = combined(seed, v.sceneCaptureType);
    seed = combined(seed, v.sensingMethod);
    seed = combined(seed, v.whiteBalance);
    return combined(seed, v.GPSAltitudeRef);
}

// The blocks handed out, by hash, held weakly: a block goes when its last record does, and the
// entries of gone blocks are swept once the table has doubled since the last sweep.
class SharedValuesTable {
public:
    std::shared_ptr<KTFileInfoSharedValues> shared(KTFileInfoSharedValues &&values) {
        const size_t hash = hashOf(values);
        const std::scoped_lock lock(m_mutex);
        auto &bucket = m_blocks[hash];
        for (const auto &weak : bucket)
            if (auto block = weak.lock(); block && *block == values) return block;
        // Made apart from its control block, so that the block's memory goes back when its
        // last record lets go, not when its entry here is swept.
        std::shared_ptr<KTFileInfoSharedValues> block(
            new KTFileInfoSharedValues(std::move(values)));
        bucket.push_back(block);
        if (++m_entryCount > 2 * m_entriesAfterSweep) sweep();
        return block;
    }

private:
    void sweep() {
        m_entryCount = 0;
        for (auto it = m_blocks.begin(); it != m_blocks.end();) {
            std::erase_if(it->second, [](const auto &weak) { return weak.expired(); });
            m_entryCount += it->second.size();
            it = it->second.empty() ? m_blocks.erase(it) : std::next(it);
        }
        m_entriesAfterSweep = std::max<size_t>(m_entryCount, kLeastSweptSize);
    }

    static constexpr size_t kLeastSweptSize = 1024;
    std::mutex m_mutex;
    // Guarded by m_mutex.
    std::unordered_map<size_t, std::vector<std::weak_ptr<KTFileInfoSharedValues>>> m_blocks;
    size_t m_entryCount = 0;
    size_t m_entriesAfterSweep = kLeastSweptSize;
};

}  // namespace

std::shared_ptr<KTFileInfoSharedValues> KTFileInfoSharedValues::shared(
    KTFileInfoSharedValues values) {
    static SharedValuesTable table;
    return table.shared(std::move(values));
}
