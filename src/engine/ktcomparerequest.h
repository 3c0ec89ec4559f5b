#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/ktcomparatorfactory.h"
#include "engine/ktcompareresults.h"

class KTCompareManagerDelegate;
class KTCompareSettings;
class KTRequestGroup;
class KTUserDefaults;

// User-defaults keys of the result order and of the similar-photos clustering.
inline constexpr char kKTResultsSortKindKey[] = "DHResultsSortKind";
inline constexpr char kKTResultsSortDirectionKey[] = "DHResultsSortDirection";
inline constexpr char kKTCombineGroupsWithSimilarPhotosKey[] = "DHCombineGroupsWithSimilarPhotos";

// One comparison to perform: the settings the user chose, the group of every item to compare, a
// cancelled flag, the delegate that hears the compare manager's reports, and the comparator, made
// from the settings on first use.
//
// Together with KTCompareSettings, the request is the only part of the engine that reads the
// user's settings: what the comparator and its hash generators need of them (the compare
// settings, the thumbnail cache folder, the preference for embedded thumbnails) it hands over in
// the comparator's setup.
//
// Held by std::shared_ptr: the Photo List stage and the compare manager's background work share
// it. The request shares its settings with the compare settings dialog and reads them only when
// it makes its comparator; it owns its group and comparator. The delegate is not owned: its owner
// clears it before going away.
//
// Threads: any thread; locks internally. The cancelled flag is set on the GUI thread and polled by
// workers; the delegate is read and written on the GUI thread.
class KTCompareRequest {
public:
    // REQUIRES: `settings` and `group` are not null. `defaults` (not owned, outlives the request)
    // is where the result order, the merge flag and the thumbnail settings are read; null means
    // the standard user defaults.
    KTCompareRequest(std::shared_ptr<KTCompareSettings> settings,
                     std::shared_ptr<KTRequestGroup> group, KTUserDefaults *defaults = nullptr);
    ~KTCompareRequest();

    KTCompareRequest(const KTCompareRequest &) = delete;
    KTCompareRequest &operator=(const KTCompareRequest &) = delete;

    const std::shared_ptr<KTCompareSettings> &compareSettings() const { return m_settings; }
    const std::shared_ptr<KTRequestGroup> &compareGroup() const { return m_group; }

    // The comparator for the settings, made on the first call (later calls answer the same
    // object, also when two threads ask at once). Null when comparatorSetup() has none, or when
    // no comparator of the type is registered (KTComparatorFactory).
    std::shared_ptr<KTComparator> comparator();

    // What the comparator is set up with for the request's settings, as read now; nullopt for an
    // unknown compare kind, an unknown similar-photos method, (similar photos and series) an
    // unknown image-size condition, or similar-photo values out of range: a bitmap size of 0 or
    // above 65536, a bitmap size (bitmap method) or truncate bits (histograms) that make hashes
    // shorter than the 16 bytes the distance compares, a matching level outside 0…1 or NaN. Similar
    // photos also get the thumbnail cache folder (KTThumbnailCache::directoryPathForUserDefaults)
    // and the preference for embedded thumbnails (DHUseFastBitmapGenerator) from the request's user
    // defaults.
    std::optional<KTComparatorSetup> comparatorSetup() const;

    // The parameters the results start with.
    //
    // SeriesByCaptureDate for series of shots; SimilarHistogram or SimilarBitmap for similar
    // photos, Duplicates for an unknown method; Duplicates for duplicates and any other kind.
    KTComparatorType comparatorType() const;
    // Similar photos: the settings' matching level; duplicates: 1.0; anything else: 0.0.
    double requiredMatchingLevel() const;
    // Seconds. Series: the capture-date gap; similar photos: the similar time gap; duplicates:
    // 0.0; anything else: -1.0.
    double requiredTimeInterval() const;
    // Read from the user defaults at each call; a stored number outside the enumeration is kept.
    KTSortKind sortKind() const;
    KTSortDirection sortDirection() const;
    bool shouldMergeSimilarGroups() const;

    bool isCancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void setCancelled(bool cancelled) { m_cancelled.store(cancelled, std::memory_order_relaxed); }

    KTCompareManagerDelegate *delegate() const { return m_delegate.load(); }
    void setDelegate(KTCompareManagerDelegate *delegate) { m_delegate.store(delegate); }

private:
    KTUserDefaults &defaults() const;

    const std::shared_ptr<KTCompareSettings> m_settings;
    const std::shared_ptr<KTRequestGroup> m_group;
    KTUserDefaults *const m_defaults;

    std::atomic<bool> m_cancelled{false};
    std::atomic<KTCompareManagerDelegate *> m_delegate{nullptr};

    std::mutex m_comparatorMutex;
    // Guarded by m_comparatorMutex.
    bool m_comparatorMade = false;
    // Guarded by m_comparatorMutex; never replaced once made.
    std::shared_ptr<KTComparator> m_comparator;
};
