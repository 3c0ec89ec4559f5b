#include "engine/ktsimilarcomparator.h"

#include <QSizeF>

#include "engine/kthashgenerator.h"
#include "items/ktimage.h"

KTComparator::GroupList KTSimilarComparator::splitImageGroup(
    const std::shared_ptr<KTRequestGroup> &group) const {
    const GroupList pieces = KTComparator::splitImageGroup(group);
    if (timeInterval() < 0.0) return pieces;
    GroupList chains;
    for (const auto &piece : pieces)
        chains += piece->groupsSplittedByTimeInterval(timeInterval(), true);
    return chains;
}

void KTSimilarComparator::configureHashGenerator(KTHashGenerator &generator) const {
    // The cache and the preference for embedded thumbnails come with the setup (the request reads
    // them from its user defaults); a setup without a cache folder caches nothing.
    generator.setShouldCacheThumbnails(true);
    generator.setThumbnailCache(thumbnailCache());
    generator.setShouldCreateFastThumbnails(shouldCreateFastThumbnails());
    generator.setShouldCreateHistogramHash(usesHistogramHash());
    generator.setBitmapSize(QSizeF(double(bitmapSize()), double(bitmapSize())));
    generator.setBlurSize(unsigned(blurSize()));
    generator.setBlurred(blurSize() != 0);
    generator.setEqualized(preprocessingMode() == 1);
    generator.setGrayscaled(grayscaleMode());
    generator.setTruncateBits(unsigned(truncateBits()));
}

void KTSimilarComparator::unloadItem(KTImage &item) {
    KTComparator::unloadItem(item);
    item.setHashData(QByteArray());
}
