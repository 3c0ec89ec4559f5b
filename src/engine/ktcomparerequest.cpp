/*
 * Turns the user's compare settings into what the engine needs: one setup for building the
 * comparator, and the separate values the results start with. comparator() calls comparatorSetup()
 * once under a lock and passes a valid setup to the factory. An unusable setting ends as a null
 * comparator, not as a comparison that finds nothing. The remaining methods read the settings or
 * user defaults afresh at each call, so they can differ from what an already made comparator was
 * given.
 */
#include "engine/ktcomparerequest.h"

#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "imaging/ktthumbnailcache.h"
#include "platform/ktuserdefaults.h"

KTCompareRequest::KTCompareRequest(std::shared_ptr<KTCompareSettings> settings,
                                   std::shared_ptr<KTRequestGroup> group, KTUserDefaults *defaults)
    : m_settings(std::move(settings)), m_group(std::move(group)), m_defaults(defaults) {
    // Checks the members, since the parameters have been moved from by now. Q_ASSERT does nothing
    // in a build without debug checks, so the caller must keep the rule.
    Q_ASSERT(m_settings && m_group);
}

KTCompareRequest::~KTCompareRequest() = default;

// The lock is held while the comparator is made, so a second thread asking at the same time waits
// and gets the same object.
std::shared_ptr<KTComparator> KTCompareRequest::comparator() {
    std::scoped_lock locker(m_comparatorMutex);
    // A flag of its own, not a test of m_comparator for null, so that a failed attempt is
    // remembered too and is not repeated with settings changed since.
    if (!m_comparatorMade) {
        m_comparatorMade = true;
        // The settings are read now, once: later changes to them do not reach the comparator.
        if (const std::optional<KTComparatorSetup> setup = comparatorSetup())
            m_comparator = KTComparatorFactory::makeComparator(*setup);
    }
    return m_comparator;
}

namespace {

// A range test on the two end values: a condition added outside them would be refused until the
// ends here are changed.
bool isKnownImageSizeCondition(KTImageSizeCondition condition) {
    return condition >= KTImageSizeCondition::AnySize &&
           condition <= KTImageSizeCondition::EqualAspectRatio;
}

// The largest bitmap edge the hash generator renders.
constexpr quint64 kMaximumBitmapSize = 65536;
// The fewest bytes two hashes must have for the distance to compare them.
constexpr quint64 kMinimumHashLength = 16;

// The length of the hashes the setup makes: a byte per channel of every bitmap pixel, or a
// float per histogram bin of every channel, the bins being the 256 levels of a channel with
// their low truncateBits dropped. REQUIRES: bitmapSize <= kMaximumBitmapSize.
quint64 hashLength(const KTComparatorSetup &setup) {
    const quint64 channels = setup.grayscaleMode ? 1 : 3;
    // A grayscale bitmap of edge 4 gives 4 × 4 × 1 = 16 bytes and just passes kMinimumHashLength;
    // edge 3 gives 9 and is refused, but in colour it gives 27 and passes.
    if (setup.comparatorType == KTComparatorType::SimilarBitmap)
        return setup.bitmapSize * setup.bitmapSize * channels;
    // With 6 bits dropped, 256 >> 6 leaves 4 bins, so a grayscale hash has 4 × 1 × 4 = 16 bytes
    // and passes; with 7 it has 8 and is refused. From 9 bits on no bin is left, and answering 0
    // outright also keeps a huge count out of the shift, where it would be undefined.
    const quint64 bins = setup.truncateBits >= 9 ? 0 : 256 >> setup.truncateBits;
    return bins * channels * sizeof(float);
}

using CompareKind = KTCompareSettings::CompareKind;
using CompareMethod = KTCompareSettings::CompareMethod;

}  // namespace

std::optional<KTComparatorSetup> KTCompareRequest::comparatorSetup() const {
    const KTCompareSettings &settings = *m_settings;
    KTComparatorSetup setup;
    switch (settings.compareToFindKind()) {
        case CompareKind::Duplicates:
            // Only the name setting narrows duplicates. The bitmap, blur and thumbnail fields keep
            // the defaults of KTComparatorSetup.
            setup.comparatorType = KTComparatorType::Duplicates;
            setup.compareSameFormatOnly = false;
            setup.compareSameNameOnly = settings.duplicateOnlyTheSameName();
            setup.imageSizeCondition = KTImageSizeCondition::AnySize;
            setup.timeInterval = -1.0;
            return setup;
        case CompareKind::SimilarPhotos:
            switch (settings.similarCompareMethod()) {
                case CompareMethod::Histogram:
                    setup.comparatorType = KTComparatorType::SimilarHistogram;
                    setup.bitmapSize = settings.similarHistogramBitmapSize();
                    // Turns a radius into an odd width with a centre pixel: radius 0 gives 1,
                    // radius 3 gives 7.
                    setup.blurSize = 2 * settings.similarHistogramBlurRadius() + 1;
                    setup.grayscaleMode = settings.similarHistogramIsGrayscaleMode();
                    setup.truncateBits = settings.similarHistogramTruncateBits();
                    setup.preprocessingMode = 0;
                    break;
                case CompareMethod::Bitmap:
                    setup.comparatorType = KTComparatorType::SimilarBitmap;
                    setup.bitmapSize = settings.similarBitmapBitmapSize();
                    setup.blurSize = 2 * settings.similarBitmapBlurRadius() + 1;
                    setup.grayscaleMode = settings.similarBitmapIsGrayscaleMode();
                    setup.preprocessingMode = settings.similarBitmapShouldAlignColors() ? 1 : 0;
                    // Truncation applies to histogram bins only; hashLength() does not read it for
                    // bitmaps.
                    setup.truncateBits = 0;
                    break;
                default:
                    return std::nullopt;
            }
            // Settings with which no photo could get a comparable hash, or (a NaN matching
            // level) every pair would pass, would finish as a success that means nothing.
            if (setup.bitmapSize == 0 || setup.bitmapSize > kMaximumBitmapSize ||
                hashLength(setup) < kMinimumHashLength)
                return std::nullopt;
            // The range test is negated as a whole because a NaN fails both comparisons; testing
            // for level < 0.0 or level > 1.0 would let it through.
            if (const double level = settings.similarMatchingLevel();
                !(level >= 0.0 && level <= 1.0))
                return std::nullopt;
            setup.compareSameFormatOnly = settings.similarOnlyTheSameFormat();
            setup.compareSameNameOnly = settings.similarOnlyTheSameName();
            setup.imageSizeCondition = settings.similarImageSizeCondition();
            // An unknown size condition would drop every photo: the request cannot be carried out.
            if (!isKnownImageSizeCondition(setup.imageSizeCondition)) return std::nullopt;
            setup.timeInterval = double(settings.similarTimeInterval());
            setup.shouldCreateFastThumbnails = defaults().boolForKey(kKTUseFastBitmapGeneratorKey);
            setup.thumbnailCacheDirectoryPath =
                KTThumbnailCache::directoryPathForUserDefaults(defaults());
            return setup;
        // No bitmap or matching level is checked here, since a series is split by time and its
        // setup fills in none of the hash fields.
        case CompareKind::SeriesOfShots:
            setup.comparatorType = KTComparatorType::SeriesByCaptureDate;
            setup.imageSizeCondition = settings.captureDateImageSizeCondition();
            if (!isKnownImageSizeCondition(setup.imageSizeCondition)) return std::nullopt;
            setup.compareSameFormatOnly = settings.captureDateOnlyTheSameFormat();
            setup.compareSameNameOnly = settings.captureDateOnlyTheSameName();
            setup.timeInterval = double(settings.captureDateTimeInterval());
            return setup;
        default:
            return std::nullopt;
    }
}

// Unlike comparatorSetup(), this has an answer for unknown settings too: they fall back to
// Duplicates.
KTComparatorType KTCompareRequest::comparatorType() const {
    switch (m_settings->compareToFindKind()) {
        case CompareKind::SeriesOfShots:
            return KTComparatorType::SeriesByCaptureDate;
        case CompareKind::SimilarPhotos:
            switch (m_settings->similarCompareMethod()) {
                case CompareMethod::Histogram:
                    return KTComparatorType::SimilarHistogram;
                case CompareMethod::Bitmap:
                    return KTComparatorType::SimilarBitmap;
                default:
                    return KTComparatorType::Duplicates;
            }
        default:
            return KTComparatorType::Duplicates;
    }
}

// KTCompareResults turns the level into a largest score of 1.0 - level when it splits similar
// photos, so 0.8 allows scores up to 0.2.
double KTCompareRequest::requiredMatchingLevel() const {
    switch (m_settings->compareToFindKind()) {
        case CompareKind::SimilarPhotos:
            return m_settings->similarMatchingLevel();
        case CompareKind::Duplicates:
            return 1.0;
        default:
            return 0.0;
    }
}

// For duplicates this is 0.0, while comparatorSetup() gives the comparator -1.0; the two values
// are not interchangeable.
double KTCompareRequest::requiredTimeInterval() const {
    switch (m_settings->compareToFindKind()) {
        case CompareKind::SeriesOfShots:
            return double(m_settings->captureDateTimeInterval());
        case CompareKind::SimilarPhotos:
            return double(m_settings->similarTimeInterval());
        case CompareKind::Duplicates:
            return 0.0;
        default:
            return -1.0;
    }
}

// The stored number is cast unchecked. KTCompareResults orders by file ID alone for a kind it has
// no case for, and treats a direction other than Ascending as descending.
KTSortKind KTCompareRequest::sortKind() const {
    return KTSortKind(defaults().integerForKey(QLatin1String(kKTResultsSortKindKey)));
}

KTSortDirection KTCompareRequest::sortDirection() const {
    return KTSortDirection(defaults().integerForKey(QLatin1String(kKTResultsSortDirectionKey)));
}

bool KTCompareRequest::shouldMergeSimilarGroups() const {
    return defaults().boolForKey(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey));
}

// Resolved at each call, so a null m_defaults follows the standard defaults.
KTUserDefaults &KTCompareRequest::defaults() const {
    return m_defaults ? *m_defaults : KTUserDefaults::standardUserDefaults();
}
