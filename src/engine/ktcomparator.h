#pragma once

#include <QtCore/qobjectdefs.h>
#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>

#include "engine/ktcomparatorfactory.h"
#include "engine/ktcompareprogress.h"
#include "engine/ktrequestgroup.h"
#include "imaging/ktmedia.h"
#include "imaging/ktthumbnailcache.h"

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
// thumbnail being worked on (progress()), which the manager polls from the GUI thread.
//
// Ownership: made by KTComparatorFactory from a KTComparatorSetup (the only way the settings
// reach it: a comparator reads no user defaults), then used for one request, which owns it
// (std::shared_ptr). It owns its hash generators, progress and candidate groups; the items are
// shared.
//
// Threads: the stage operations are called from one thread at a time, in stage order; prepare
// must come first. progress() may be used from any thread while a stage runs. applySetup() and
// the test hooks are for the time before the first stage.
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

    // Copies the setup's parameters (not its type) into this comparator. The factory's makers
    // call it on the comparators they make.
    void applySetup(const KTComparatorSetup &setup);

    // ---- Stages ------------------------------------------------------------------------------

    // Whether the manager runs `stage`. Base: every stage.
    virtual bool needsToPerformStage(Stage stage) const;

    // Stage 1. Drops every link of the request's items, then cuts the request's group into the
    // candidate groups, leaves every file on disk one record in each of them (two records of one
    // file are never each other's copies: ktengine::groupsWithOneRecordPerFile), sorts each group
    // by date, undated first, and keeps them as splitRequestGroups(). Items of undetermined media
    // type never reach a candidate group. The results get the files of the candidate groups as the
    // disk gave them then (KTCompareResults::comparedFiles()).
    virtual void prepareResults(KTCompareResults &results, KTCompareRequest &request);
    // Stage 2. Hashes every item of the candidate groups (preloadItems; base: preloadItem) on up
    // to effectiveConcurrency() workers, handing the items out in order. Progress: the total is the
    // item count and every item that got a hash counts one, so a run in which hashes failed ends
    // below one. Stops handing out items once the request is cancelled.
    virtual void preloadResults(KTCompareResults &results, KTCompareRequest &request);
    // Stage 3. Scores every pair of every candidate group (compareItemsInGroup), group after
    // group, stopping after a group when the request is cancelled. Progress total: the number of
    // pairs.
    virtual void compareResults(KTCompareResults &results, KTCompareRequest &request);
    // Stage 4. Sorts each candidate group's links by score (ties by the smaller, then the larger
    // file id of the two items), keeps only the items that hold a link, then hands the candidate
    // groups to the results and regroups them there, on this thread.
    virtual void regroupResults(KTCompareResults &results, KTCompareRequest &request);
    // Stage 5. unloadItem() on every item the preload stage was given, whether or not regroup
    // kept it in a candidate group.
    virtual void unloadResults(KTCompareResults &results, KTCompareRequest &request);

    // ---- Steps the kinds override ------------------------------------------------------------

    // An image group of prepare, cut by imageSizeCondition: AnySize the group itself, EqualSize by
    // exact image size, EqualAspectRatio by aspect ratio; any other value drops the group (empty
    // list).
    virtual GroupList splitImageGroup(const std::shared_ptr<KTRequestGroup> &group) const;
    // A movie group of prepare, cut by file size.
    virtual GroupList splitMovieGroup(const std::shared_ptr<KTRequestGroup> &group) const;

    // Sets up `generator` for this comparison. Applied to the comparator's own generator and to
    // every worker's generator at the start of preload. Base: nothing.
    virtual void configureHashGenerator(KTHashGenerator &generator) const;
    // Gives `item` its hash, made with `generator` (which belongs to the calling worker); answers
    // whether the item now has hash data. Base: sets the item's bitmap size and grayscale flag,
    // then its hash to generateItemHash. Preload then hands the generator's last thumbnail and,
    // for a hashed item, the item to the progress in one step (KTCompareProgress::didPreloadItem).
    // Called from several workers at once.
    virtual bool preloadItem(KTImage &item, KTHashGenerator &generator);
    // The preload's loop over `items`. Base: preloadItem on every item through
    // forEachItemInParallel, each item and the generator's last thumbnail then handed to the
    // progress. A kind whose hashes are cheaper made several at a time overrides it.
    virtual void preloadItems(const ItemList &items, KTCompareRequest &request);

    // Scores. Base: 0.0 when both hashes are present (non-empty) and byte-equal, else 1.0.
    virtual double compareImageHashes(const QByteArray &a, const QByteArray &b) const;
    virtual double compareMovieHashes(const QByteArray &a, const QByteArray &b) const;
    // Both images: compareImageHashes; both movies: compareMovieHashes; any other pairing: 1.0.
    double compareItemHashes(KTMediaType mediaTypeA, const QByteArray &a, KTMediaType mediaTypeB,
                             const QByteArray &b) const;

    // A test that proves, before scoring, that a pair of the group cannot make a link (its score
    // is certainly at least kLinkCutoff). Called once per group with the items' media types and
    // hashes, index-aligned with the group; the answered function takes two indexes and may be
    // called from several threads at once. Empty (base): no pair is skipped.
    using PairSkipTest = std::function<bool(qsizetype, qsizetype)>;
    virtual PairSkipTest pairSkipTestForGroup(const QList<KTMediaType> &mediaTypes,
                                              const QList<QByteArray> &hashes) const;

    // The pair comparison of one group: every unordered pair exactly once, rows in parallel. Row
    // i pairs item i with the items (i + k) mod n, k = 1 … ⌊n/2⌋ (one fewer for the first half
    // of the rows when n is even). The pairs are scored in parallel, but linked in row order and,
    // within a row, in partner order, as a single worker would: a pair scoring below
    // kLinkCutoff that both items accept (KTImage::acceptsLinkWithScore, which depends on the
    // links an item already holds) is linked on both items, so the links are the same for any
    // number of workers. The group's links become the links made, in that order. Rows stop at
    // the next pair once the request is cancelled.
    void compareItemsInGroup(KTRequestGroup &group, KTCompareRequest &request);

    // Frees what preload gave `item`. Base: nothing.
    virtual void unloadItem(KTImage &item);

    // ---- Progress (any thread) ---------------------------------------------------------------

    // The progress of the running stage, the items being worked on and the thumbnail of the item
    // last preloaded; the stages write it, the manager polls it.
    KTCompareProgress &progress() { return m_progress; }
    const KTCompareProgress &progress() const { return m_progress; }

    // ---- Parameters (set by applySetup before the first stage) -------------------------------

    // Edge in pixels of the bitmap a hash is made from.
    quint64 bitmapSize() const { return m_bitmapSize; }
    // Low bits dropped per channel value in histogram hashes.
    quint64 truncateBits() const { return m_truncateBits; }
    // Blur kernel edge (odd: 2 × radius + 1); 0 turns the blur off.
    quint64 blurSize() const { return m_blurSize; }
    // Seconds; the time chains similar photos are cut into. Negative: no time condition.
    double timeInterval() const { return m_timeInterval; }
    bool grayscaleMode() const { return m_grayscaleMode; }
    // 1: equalise the bitmap before hashing; 0: leave it.
    int preprocessingMode() const { return m_preprocessingMode; }
    KTImageSizeCondition imageSizeCondition() const { return m_imageSizeCondition; }
    bool compareSameFormatOnly() const { return m_compareSameFormatOnly; }
    bool compareSameNameOnly() const { return m_compareSameNameOnly; }
    // Thumbnails prefer the ones stored inside the image files.
    bool shouldCreateFastThumbnails() const { return m_shouldCreateFastThumbnails; }
    // The thumbnail cache the hash generators read and write (off when the setup named no
    // folder).
    const KTThumbnailCache &thumbnailCache() const { return m_thumbnailCache; }

    // The number of workers a stage of `units` units of work uses (at least 1): one per
    // processor unless a test set fewer.
    int effectiveConcurrency(qsizetype units) const;

    // The candidate groups made by prepare (and filtered by regroup).
    GroupList splitRequestGroups() const;
    void setSplitRequestGroups(GroupList groups);

    // ---- Test hooks --------------------------------------------------------------------------

    // How many workers preload and compare may use; 0 (the default) means one per processor.
    // 1 runs everything on the calling thread in item and row order.
    void setMaxConcurrencyForTesting(int workers) { m_maxConcurrency = workers; }
    // Whether the pair comparison may skip pairs that pairSkipTestForGroup() proves cannot link
    // (on by default). Switching it off gives the exhaustive loop; the links are the same.
    void setPairPruningEnabledForTesting(bool enabled) { m_pairPruningEnabled = enabled; }
    // Pairs skipped by the skip test since the last compare stage started.
    quint64 numberOfSkippedPairsForTesting() const {
        return m_skippedPairs.load(std::memory_order_relaxed);
    }
    // The comparator's own generator, set up by configureHashGenerator() at the start of
    // preload. Workers other than the calling thread use generators of their own.
    KTHashGenerator &hashGeneratorForTesting() { return *m_hashGenerator; }

protected:
    // Runs `work(item, generator)` over `items` on up to effectiveConcurrency() workers, each with
    // a generator of its own set up by configureHashGenerator(), handing the items out in order
    // and stopping the hand-out once the request is cancelled. The first worker uses the
    // comparator's own generator.
    void forEachItemInParallel(
        const ItemList &items, KTCompareRequest &request,
        const std::function<void(const std::shared_ptr<KTImage> &, KTHashGenerator &)> &work);
    // The same, for work that takes its items itself: `work(next, generator)` runs once on each
    // worker, and `next()` hands out the index in `items` of the worker's next item, or -1 once
    // all are out or the request is cancelled. A worker takes `runLength` neighbouring items at
    // a time.
    using NextIndex = std::function<qsizetype()>;
    void forEachWorkerInParallel(
        const ItemList &items, KTCompareRequest &request,
        const std::function<void(const NextIndex &next, KTHashGenerator &)> &work,
        qsizetype runLength = 1);
    // Every item of the candidate groups, in group order.
    ItemList itemsOfSplitRequestGroups() const;

private:
    const std::unique_ptr<KTHashGenerator> m_hashGenerator;
    KTCompareProgress m_progress;

    // Set by prepare and regroup, on the stage thread.
    mutable std::mutex m_groupsMutex;
    GroupList m_splitRequestGroups;  // Guarded by m_groupsMutex.
    ItemList m_preloadedItems;       // Guarded by m_groupsMutex; emptied by unload.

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
    bool m_shouldCreateFastThumbnails = false;
    KTThumbnailCache m_thumbnailCache;
    // Test hooks.
    int m_maxConcurrency = 0;
    bool m_pairPruningEnabled = true;

    std::atomic<quint64> m_skippedPairs{0};
};
