#include "engine/ktsimilarcomparator.h"

#include <QSizeF>

#include "engine/kthashgenerator.h"
#include "items/ktimage.h"
#include "platform/ktuserdefaults.h"

namespace {

// Prefer the thumbnails stored inside the image files (registered as true at launch).
const QString kUseFastBitmapGeneratorKey = QStringLiteral("DHUseFastBitmapGenerator");

}  // namespace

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
    generator.setShouldCacheThumbnails(true);
    generator.setShouldCreateFastThumbnails(
        KTUserDefaults::standardUserDefaults().boolForKey(kUseFastBitmapGeneratorKey));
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
