#include "engine/ktcomparerequest.h"

#include <QMutexLocker>

#include "engine/ktcomparesettings.h"
#include "engine/ktrequestgroup.h"
#include "imaging/ktthumbnailcache.h"
#include "platform/ktuserdefaults.h"

KTCompareRequest::KTCompareRequest(std::shared_ptr<KTCompareSettings> settings,
                                   std::shared_ptr<KTRequestGroup> group, KTUserDefaults *defaults)
    : m_settings(std::move(settings)), m_group(std::move(group)), m_defaults(defaults) {
    Q_ASSERT(m_settings && m_group);
}

KTCompareRequest::~KTCompareRequest() = default;

std::shared_ptr<KTComparator> KTCompareRequest::comparator() {
    QMutexLocker locker(&m_comparatorMutex);
    if (!m_comparatorMade) {
        m_comparatorMade = true;
        // The settings are read now, once: later changes to them do not reach the comparator.
        if (const std::optional<KTComparatorSetup> setup = comparatorSetup())
            m_comparator = KTComparatorFactory::makeComparator(*setup);
    }
    return m_comparator;
}

namespace {

// 0 any sizes, 1 equal image sizes, 2 equal aspect ratios.
bool isKnownImageSizeCondition(int condition) { return condition >= 0 && condition <= 2; }

}  // namespace

std::optional<KTComparatorSetup> KTCompareRequest::comparatorSetup() const {
    const KTCompareSettings &settings = *m_settings;
    KTComparatorSetup setup;
    switch (settings.compareToFindKind()) {
        case kKTCompareKindDuplicates:
            setup.comparatorType = kKTComparatorTypeDuplicates;
            setup.compareSameFormatOnly = false;
            setup.compareSameNameOnly = settings.duplicateOnlyTheSameName();
            setup.imageSizeCondition = 0;
            setup.timeInterval = -1.0;
            return setup;
        case kKTCompareKindSimilarPhotos:
            switch (settings.similarCompareMethod()) {
                case kKTCompareMethodHistogram:
                    setup.comparatorType = kKTComparatorTypeSimilarHistogram;
                    setup.bitmapSize = settings.similarHistogramBitmapSize();
                    setup.blurSize = 2 * settings.similarHistogramBlurRadius() + 1;
                    setup.grayscaleMode = settings.similarHistogramIsGrayscaleMode();
                    setup.truncateBits = settings.similarHistogramTruncateBits();
                    setup.preprocessingMode = 0;
                    break;
                case kKTCompareMethodBitmap:
                    setup.comparatorType = kKTComparatorTypeSimilarBitmap;
                    setup.bitmapSize = settings.similarBitmapBitmapSize();
                    setup.blurSize = 2 * settings.similarBitmapBlurRadius() + 1;
                    setup.grayscaleMode = settings.similarBitmapIsGrayscaleMode();
                    setup.preprocessingMode = settings.similarBitmapShouldAlignColors() ? 1 : 0;
                    setup.truncateBits = 0;
                    break;
                default:
                    return std::nullopt;
            }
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
        case kKTCompareKindSeriesOfShots:
            setup.comparatorType = kKTComparatorTypeSeriesByCaptureDate;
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

int KTCompareRequest::comparatorType() const {
    switch (m_settings->compareToFindKind()) {
        case kKTCompareKindSeriesOfShots:
            return kKTComparatorTypeSeriesByCaptureDate;
        case kKTCompareKindSimilarPhotos:
            switch (m_settings->similarCompareMethod()) {
                case kKTCompareMethodHistogram:
                    return kKTComparatorTypeSimilarHistogram;
                case kKTCompareMethodBitmap:
                    return kKTComparatorTypeSimilarBitmap;
                default:
                    return kKTComparatorTypeDuplicates;
            }
        default:
            return kKTComparatorTypeDuplicates;
    }
}

double KTCompareRequest::requiredMatchingLevel() const {
    switch (m_settings->compareToFindKind()) {
        case kKTCompareKindSimilarPhotos:
            return m_settings->similarMatchingLevel();
        case kKTCompareKindDuplicates:
            return 1.0;
        default:
            return 0.0;
    }
}

double KTCompareRequest::requiredTimeInterval() const {
    switch (m_settings->compareToFindKind()) {
        case kKTCompareKindSeriesOfShots:
            return double(m_settings->captureDateTimeInterval());
        case kKTCompareKindSimilarPhotos:
            return double(m_settings->similarTimeInterval());
        case kKTCompareKindDuplicates:
            return 0.0;
        default:
            return -1.0;
    }
}

int KTCompareRequest::sortKind() const {
    return int(defaults().integerForKey(QLatin1String(kKTResultsSortKindKey)));
}

int KTCompareRequest::sortDirection() const {
    return int(defaults().integerForKey(QLatin1String(kKTResultsSortDirectionKey)));
}

bool KTCompareRequest::shouldMergeSimilarGroups() const {
    return defaults().boolForKey(QLatin1String(kKTCombineGroupsWithSimilarPhotosKey));
}

KTUserDefaults &KTCompareRequest::defaults() const {
    return m_defaults ? *m_defaults : KTUserDefaults::standardUserDefaults();
}
