#pragma once

#include <QtCore/qobjectdefs.h>
#include <QByteArray>
#include <QImage>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "engine/ktcomparatorfactory.h"
#include "engine/ktrequestgroup.h"
#include "imaging/ktmedia.h"

class KTCompareRequest;
class KTCompareResults;
class KTHashGenerator;
class KTImage;

// Does the work of one comparison in five stages, which the compare manager calls one after the
// other on its background thread:
//   1 prepare  cut the request's items into candidate groups (by media type, file type, name,
//              image size or aspect ratio, and whatever the kind adds);
//   2 preload  compute each item's hash, in parallel, one hash generator per worker;
//   3 compare  score every pair inside each candidate group, rows in parallel, and link the
//              pairs that score below the link cutoff;
//   4 regroup  sort and filter the links and hand the candidate groups to the results, which
//              form the displayed groups;
//   5 unload   free the per-item data.
// The base class implements the whole pipeline with byte-equal hashes; the kinds
// (KTDuplicateComparator, KTBitmapComparator, KTHistogramComparator, KTDateComparator) override
// a few steps. The comparator also keeps the progress of the running stage and the items and
// thumbnail being worked on, which the manager polls from the GUI thread.
//
// Ownership: made by a factory, configured once, then used for one request, which owns it
// (std::shared_ptr). It owns its hash generators and candidate groups; the items are shared.
//
// Threads: the stage operations are called from one thread at a time, in stage order; prepare
// must come first. The progress getters may be called from any thread while a stage runs (they
// take a short lock). The parameter setters are for the time before the first stage.
class KTComparator {
    Q_GADGET

public:
    using GroupList = KTRequestGroup::GroupList;
    using ItemList = KTRequestGroup::ItemList;

    // The stages, in the order the manager runs them.
    enum class Stage { Prepare = 1, Preload = 2, Compare = 3, Regroup = 4, Unload = 5 };
    Q_ENUM(Stage)

    // A pair is linked only when it scores strictly below this.
    static constexpr double kLinkCutoff = 0.1;
    // The score of two items that cannot be compared (no hash, hashes of different lengths).
    static constexpr double kIncomparableScore = std::numeric_limits<double>::max();

    KTComparator();
    virtual ~KTComparator();
    KTComparator(const KTComparator &) = delete;
    KTComparator &operator=(const KTComparator &) = delete;

    // Factories of the kinds, each answering a new, unconfigured comparator.
    static std::shared_ptr<KTComparator> bitmapComparator();
    static std::shared_ptr<KTComparator> histogramComparator();
    static std::shared_ptr<KTComparator> dateComparator();
    static std::shared_ptr<KTComparator> duplicateComparator();
    // A comparator of the setup's type with the setup applied; null for an unknown type or an
    // unknown image-size condition (the request cannot be carried out).
    static std::shared_ptr<KTComparator> comparatorWithSetup(const KTComparatorSetup &setup);
    // Copies the setup's parameters (not its type) into this comparator.
    void applySetup(const KTComparatorSetup &setup);

    // ---- Stages ------------------------------------------------------------------------------

    // Whether the manager runs `stage`. Base: every stage.
    virtual bool needsToPerformStage(Stage stage) const;

    // Stage 1. Drops every link of the request's items, then cuts the request's group into the
    // candidate groups (each sorted by date, undated first) and keeps them as
    // splitRequestGroups(). Items of undetermined media type never reach a candidate group.
    virtual void prepareResults(KTCompareResults &results, KTCompareRequest &request);
    // Stage 2. Hashes every item of the candidate groups (preloadItem) on up to
    // maxConcurrency() workers, handing the items out in order. Progress: the total is the item
    // count and every item that got a hash counts one, so a run in which hashes failed ends below
    // 1. Stops handing out items once the request is cancelled.
    virtual void preloadResults(KTCompareResults &results, KTCompareRequest &request);
    // Stage 3. Scores every pair of every candidate group (compareItemsInGroup), group after
    // group, stopping after a group when the request is cancelled. Progress total: the number of
    // pairs.
    virtual void compareResults(KTCompareResults &results, KTCompareRequest &request);
    // Stage 4. Sorts each candidate group's links by score (ties by the smaller, then the larger
    // file id of the two items), keeps only the items that hold a link, then hands the candidate
    // groups to the results and regroups them there, on this thread.
    virtual void regroupResults(KTCompareResults &results, KTCompareRequest &request);
    // Stage 5. unloadItem() on every item of every candidate group.
    virtual void unloadResults(KTCompareResults &results, KTCompareRequest &request);

    // ---- Steps the kinds override ------------------------------------------------------------

    // An image group of prepare, cut by imageSizeCondition: AnySize the group itself, EqualSize by
    // exact image size, EqualAspectRatio by aspect ratio; any other value drops the group (empty
    // list).
    virtual GroupList splitImageGroup(const std::shared_ptr<KTRequestGroup> &group) const;
    // A movie group of prepare, cut by file size.
    virtual GroupList splitMovieGroup(const std::shared_ptr<KTRequestGroup> &group) const;

    // Sets up `generator` for this comparison. Applied to hashGenerator() and to every worker's
    // generator at the start of preload. Base: nothing.
    virtual void configureHashGenerator(KTHashGenerator &generator) const;
    // Gives `item` its hash, made with `generator` (which belongs to the calling worker); answers
    // whether the item now has hash data. Base: sets the item's bitmap size and grayscale flag,
    // then its hash to generateItemHash. Preload then makes the generator's last thumbnail (if
    // any) the current thumbnail and, for a hashed item, the item the current item, in one step.
    // Called from several workers at once.
    virtual bool preloadItem(KTImage &item, KTHashGenerator &generator);

    // Scores. Base: 0.0 when both hashes are present (non-empty) and byte-equal, else 1.0.
    virtual double compareImageHashes(const QByteArray &a, const QByteArray &b) const;
    virtual double compareMovieHashes(const QByteArray &a, const QByteArray &b) const;
    // Both images: compareImageHashes; both movies: compareMovieHashes; any other pairing: 1.0.
    double compareItemHashes(KTMediaType mediaTypeA, const QByteArray &a, KTMediaType mediaTypeB,
                             const QByteArray &b) const;
    // The same on the items' current hash data.
    double compareImage(const KTImage &a, const KTImage &b) const;
    double compareMovie(const KTImage &a, const KTImage &b) const;
    double compareItem(const KTImage &a, const KTImage &b) const;

    // A test that proves, before scoring, that a pair of the group cannot make a link (its score
    // is certainly at least kLinkCutoff). Called once per group with the items' media types and
    // hashes, index-aligned with the group; the answered function takes two indexes and may be
    // called from several threads at once. Empty (base): no pair is skipped.
    using PairSkipTest = std::function<bool(qsizetype, qsizetype)>;
    virtual PairSkipTest pairSkipTestForGroup(const QList<KTMediaType> &mediaTypes,
                                              const QList<QByteArray> &hashes) const;

    // The pair comparison of one group: every unordered pair exactly once, rows in parallel. Row
    // i pairs item i with the items (i + k) mod n, k = 1 … ⌊n/2⌋ (one fewer for the first half
    // of the rows when n is even). A pair scoring below kLinkCutoff that both items accept
    // (KTImage::acceptsLinkWithScore) is linked on both items; the group's links become the
    // links found, in the order in which rows finished (row order with maxConcurrency 1).
    // Rows stop at the next pair once the request is cancelled.
    void compareItemsInGroup(KTRequestGroup &group, KTCompareRequest &request);

    // Frees what preload gave `item`. Base: nothing.
    virtual void unloadItem(KTImage &item);

    // ---- Progress (any thread) ---------------------------------------------------------------

    // Clears both current items, stores both counts and sets the changed flag.
    void setTotalIterationsCount(quint64 total, quint64 completed);
    // Adds to the work done; leaves the changed flag alone.
    void incrementCompletedIterationsCountBy(quint64 count);
    // Adds to the work done, makes `item` the first (second) current item and sets the flag.
    void incrementCompletedIterationsCountByItem1(quint64 count, std::shared_ptr<KTImage> item);
    void incrementCompletedIterationsCountByItem2(quint64 count, std::shared_ptr<KTImage> item);
    void incrementCompletedIterationsCountBy(quint64 count, std::shared_ptr<KTImage> item1,
                                             std::shared_ptr<KTImage> item2);
    // Adds to the total work (a stage that learns of more work while it runs).
    void incrementTotalIterationsCountBy(quint64 count);
    // Done ÷ total; 0.0 when the total is 0. Not clamped.
    double currentProgress() const;
    quint64 totalIterationsCount() const;
    quint64 completedIterationsCount() const;
    // The item being preloaded, or of the row being compared; its partner in the comparison.
    std::shared_ptr<KTImage> currentItem1() const;
    std::shared_ptr<KTImage> currentItem2() const;
    // The thumbnail of the item last preloaded (null when none); the second slot is never set by
    // the pipeline.
    QImage currentThumbnail1() const;
    QImage currentThumbnail2() const;
    void setCurrentThumbnail1(const QImage &thumbnail);
    void setCurrentThumbnail2(const QImage &thumbnail);
    // Set by every change of the progress or of the current items; cleared by the poller.
    bool isProgressChanged() const;
    void resetProgressChangedFlag();

    // ---- Parameters (before the first stage) -------------------------------------------------

    // Edge in pixels of the bitmap a hash is made from.
    quint64 bitmapSize() const { return m_bitmapSize; }
    void setBitmapSize(quint64 size) { m_bitmapSize = size; }
    // Low bits dropped per channel value in histogram hashes.
    quint64 truncateBits() const { return m_truncateBits; }
    void setTruncateBits(quint64 bits) { m_truncateBits = bits; }
    // Blur kernel edge (odd: 2 × radius + 1); 0 turns the blur off.
    quint64 blurSize() const { return m_blurSize; }
    void setBlurSize(quint64 size) { m_blurSize = size; }
    // Seconds; the time chains similar photos are cut into. Negative: no time condition.
    double timeInterval() const { return m_timeInterval; }
    void setTimeInterval(double seconds) { m_timeInterval = seconds; }
    bool grayscaleMode() const { return m_grayscaleMode; }
    void setGrayscaleMode(bool grayscale) { m_grayscaleMode = grayscale; }
    // 1: equalise the bitmap before hashing; 0: leave it.
    int preprocessingMode() const { return m_preprocessingMode; }
    void setPreprocessingMode(int mode) { m_preprocessingMode = mode; }
    KTImageSizeCondition imageSizeCondition() const { return m_imageSizeCondition; }
    void setImageSizeCondition(KTImageSizeCondition condition) { m_imageSizeCondition = condition; }
    bool compareSameFormatOnly() const { return m_compareSameFormatOnly; }
    void setCompareSameFormatOnly(bool value) { m_compareSameFormatOnly = value; }
    bool compareSameNameOnly() const { return m_compareSameNameOnly; }
    void setCompareSameNameOnly(bool value) { m_compareSameNameOnly = value; }

    // How many workers preload and compare may use; 0 (the default) means one per processor.
    // 1 runs everything on the calling thread in item and row order, which makes the links
    // deterministic (rows that run at once race for the ten-link limit of each item).
    int maxConcurrency() const { return m_maxConcurrency; }
    void setMaxConcurrency(int workers) { m_maxConcurrency = workers; }
    // The number of workers a stage of `units` units of work uses (at least 1).
    int effectiveConcurrency(qsizetype units) const;

    // Whether the pair comparison may skip pairs that pairSkipTestForGroup() proves cannot link
    // (on by default). Switching it off gives the exhaustive loop; the links are the same.
    bool isPairPruningEnabled() const { return m_pairPruningEnabled; }
    void setPairPruningEnabled(bool enabled) { m_pairPruningEnabled = enabled; }
    // Pairs skipped by the skip test since the last compare stage started.
    quint64 numberOfSkippedPairs() const { return m_skippedPairs.load(std::memory_order_relaxed); }

    // The candidate groups made by prepare (and filtered by regroup).
    GroupList splitRequestGroups() const;
    void setSplitRequestGroups(GroupList groups);

    // The comparator's own generator, set up by configureHashGenerator() at the start of
    // preload. Workers other than the calling thread use generators of their own.
    KTHashGenerator &hashGenerator() { return *m_hashGenerator; }

protected:
    // Runs `work(item, generator)` over `items` on up to maxConcurrency() workers, each with a
    // generator of its own set up by configureHashGenerator(), handing the items out in order and
    // stopping the hand-out once the request is cancelled. The first worker uses hashGenerator().
    void forEachItemInParallel(
        const ItemList &items, KTCompareRequest &request,
        const std::function<void(const std::shared_ptr<KTImage> &, KTHashGenerator &)> &work);
    // Every item of the candidate groups, in group order.
    ItemList itemsOfSplitRequestGroups() const;

private:
    const std::unique_ptr<KTHashGenerator> m_hashGenerator;

    // Guarded by m_progressMutex.
    mutable std::mutex m_progressMutex;
    QImage m_currentThumbnail1;
    QImage m_currentThumbnail2;
    std::shared_ptr<KTImage> m_currentItem1;
    std::shared_ptr<KTImage> m_currentItem2;
    quint64 m_completedIterationsCount = 0;
    quint64 m_totalIterationsCount = 0;
    bool m_progressChanged = false;

    // Set by prepare and regroup, on the stage thread.
    mutable std::mutex m_groupsMutex;
    GroupList m_splitRequestGroups;  // Guarded by m_groupsMutex.

    // Parameters: written before the first stage, read-only afterwards.
    quint64 m_bitmapSize = 0;
    bool m_grayscaleMode = false;
    quint64 m_truncateBits = 0;
    quint64 m_blurSize = 0;
    double m_timeInterval = -1.0;
    int m_preprocessingMode = 0;
    KTImageSizeCondition m_imageSizeCondition = KTImageSizeCondition::AnySize;
    bool m_compareSameFormatOnly = false;
    bool m_compareSameNameOnly = false;
    int m_maxConcurrency = 0;
    bool m_pairPruningEnabled = true;

    std::atomic<quint64> m_skippedPairs{0};
};
