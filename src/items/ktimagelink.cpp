/*
 * Holds the pair logic of a link: finding the partner, ordering by score and reading ids and
 * paths. Each method locks the weak pointers afresh, so an answer reflects which images are alive
 * at that call.
 */
#include "items/ktimagelink.h"

#include "items/ktimage.h"

KTImageLink::KTImageLink(const std::shared_ptr<KTImage> &image1,
                         const std::shared_ptr<KTImage> &image2, double score)
    : m_image1(image1), m_image2(image2), m_score(score) {}

std::shared_ptr<KTImageLink> KTImageLink::linkWithImages(const std::shared_ptr<KTImage> &image1,
                                                         const std::shared_ptr<KTImage> &image2,
                                                         double score) {
    return std::make_shared<KTImageLink>(image1, image2, score);
}

std::shared_ptr<KTImage> KTImageLink::linkedImageToImage(const KTImage *image) const {
    // An expired pointer locks to null, so without this test a null argument would match a dead
    // item and return its partner.
    if (!image) return nullptr;
    // Locking the weak pointers also guards against a dead item whose address was reused.
    if (m_image1.lock().get() == image) return m_image2.lock();
    if (m_image2.lock().get() == image) return m_image1.lock();
    return nullptr;
}

// Each score is read once, because another thread may overwrite it between the two tests. A NaN on
// either side compares as equal.
int KTImageLink::compare(const KTImageLink &other) const {
    const double mine = score();
    const double theirs = other.score();
    if (mine < theirs) return -1;
    if (mine > theirs) return 1;
    return 0;
}

std::optional<qint64> KTImageLink::minImageID() const {
    // These strong pointers keep both images alive until their ids have been read.
    const auto first = image1();
    const auto second = image2();
    if (!first || !second) return std::nullopt;
    return second->fileID() < first->fileID() ? second->fileID() : first->fileID();
}

std::optional<qint64> KTImageLink::maxImageID() const {
    const auto first = image1();
    const auto second = image2();
    if (!first || !second) return std::nullopt;
    return second->fileID() > first->fileID() ? second->fileID() : first->fileID();
}

QString KTImageLink::description() const {
    const auto first = image1();
    const auto second = image2();
    return QStringLiteral("KTImageLink(0x%1) : %2 -> %3 : %4")
        .arg(quintptr(this), 0, 16)
        .arg(score(), 0, 'f', 4)
        .arg(first ? first->filePath() : QString())
        .arg(second ? second->filePath() : QString());
}
