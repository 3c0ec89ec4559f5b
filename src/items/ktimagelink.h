#pragma once

#include <atomic>
#include <limits>
#include <memory>
#include <optional>

#include <QString>

class KTImage;

// A scored similarity link between two images. The score is a distance: 0 for identical items,
// larger for less alike ones; an unlinked pair counts as 1.0 apart. A comparator makes one link
// and adds the same object to both items' link lists (KTImage::addLink), so the link lives as
// long as one of the two lists holds it.
//
// Ownership: the link holds its two items weakly. It never keeps them alive and never hands out
// an item that has died: image1()/image2() answer null once the item is gone.
//
// Threads: any thread. The two items are fixed at construction; the score is atomic, so
// invalidation may overwrite it while other threads read it.
class KTImageLink {
public:
    // The score of an invalidated (dead) link: the largest finite double.
    static constexpr double kInvalidScore = std::numeric_limits<double>::max();

    KTImageLink(const std::shared_ptr<KTImage> &image1, const std::shared_ptr<KTImage> &image2,
                double score);
    static std::shared_ptr<KTImageLink> linkWithImages(const std::shared_ptr<KTImage> &image1,
                                                       const std::shared_ptr<KTImage> &image2,
                                                       double score);

    KTImageLink(const KTImageLink &) = delete;
    KTImageLink &operator=(const KTImageLink &) = delete;

    // The items of the pair; null once the item has been destroyed.
    std::shared_ptr<KTImage> image1() const { return m_image1.lock(); }
    std::shared_ptr<KTImage> image2() const { return m_image2.lock(); }

    double score() const { return m_score.load(std::memory_order_relaxed); }
    void setScore(double score) { m_score.store(score, std::memory_order_relaxed); }
    bool isInvalid() const { return score() == kInvalidScore; }

    // The other item of the pair: image2 when `image` is image1, image1 when it is image2
    // (identity, image1 tested first); null for any other item, for null and for a dead partner.
    std::shared_ptr<KTImage> linkedImageToImage(const KTImage *image) const;

    // Order by score, ascending: -1 when this link's score is smaller, 1 when larger, 0 when equal.
    int compare(const KTImageLink &other) const;

    // The smaller and the larger of the two items' file ids (the first item's on equal ids);
    // nothing when an item has died.
    std::optional<qint64> minImageID() const;
    std::optional<qint64> maxImageID() const;

    // "<link> : <score> -> <path of image1> : <path of image2>", for logs.
    QString description() const;

private:
    const std::weak_ptr<KTImage> m_image1;
    const std::weak_ptr<KTImage> m_image2;
    std::atomic<double> m_score;
};
