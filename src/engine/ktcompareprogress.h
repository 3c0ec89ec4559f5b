#pragma once

#include <QImage>
#include <QtGlobal>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class KTImage;

// The progress of the running stage of a comparator, as the compare manager's poller shows it:
// the work done and to do, the items being worked on, the thumbnail of the item last preloaded,
// and a flag that says whether anything of it changed since the poller last looked.
//
// Owned by its comparator. The stages write it from their workers while the poller reads it on
// the GUI thread.
//
// Threads: any thread. Every operation but the plain count of work done takes one short lock, so
// the items, thumbnail and flag read by one call belong together; the count of work done is an
// atomic of its own, since the rows of a comparison add to it every hundred pairs from every
// worker and waiting for one lock there made the compare stage several times slower on eight
// cores.
class KTCompareProgress {
public:
    // What the poller shows, read at one moment.
    struct Snapshot {
        // The item being preloaded, or of the row being compared; its partner in the comparison.
        std::shared_ptr<KTImage> item1;
        std::shared_ptr<KTImage> item2;
        // The thumbnail of the item last preloaded (null when none).
        QImage thumbnail;
        // Done ÷ total; 0.0 when the total is 0. Not clamped.
        double progress = 0.0;
    };

    KTCompareProgress() = default;
    KTCompareProgress(const KTCompareProgress &) = delete;
    KTCompareProgress &operator=(const KTCompareProgress &) = delete;

    // Clears both current items, stores both counts and sets the changed flag. A stage calls it
    // when it starts.
    void setTotalIterationsCount(quint64 total, quint64 completed);
    // Adds to the total work (a stage that learns of more work while it runs); sets the flag.
    void incrementTotalIterationsCountBy(quint64 count);
    // Adds to the work done; leaves the changed flag alone.
    void incrementCompletedIterationsCountBy(quint64 count);
    // Adds to the work done, makes `item` the first (second) current item and sets the flag.
    void incrementCompletedIterationsCountByItem1(quint64 count, std::shared_ptr<KTImage> item);
    void incrementCompletedIterationsCountByItem2(quint64 count, std::shared_ptr<KTImage> item);
    // One item of the preload is done, in one step (the item and its thumbnail are shown
    // together): a non-null `thumbnail` becomes the current thumbnail; a `hashed` item counts
    // one, becomes the first current item and sets the flag.
    void didPreloadItem(std::shared_ptr<KTImage> item, const QImage &thumbnail, bool hashed);

    double currentProgress() const;
    quint64 totalIterationsCount() const;
    quint64 completedIterationsCount() const;
    std::shared_ptr<KTImage> currentItem1() const;
    std::shared_ptr<KTImage> currentItem2() const;
    QImage currentThumbnail() const;

    // Set by every change of the progress or of the current items; cleared by the poller.
    bool isProgressChanged() const;
    void resetProgressChangedFlag();
    // For the poller: when the flag is set, clears it and answers the values, in one step (a
    // change made after this call sets the flag again and is seen by the next one); else none.
    std::optional<Snapshot> takeChangedSnapshot();

private:
    mutable std::mutex m_mutex;
    // Guarded by m_mutex.
    QImage m_currentThumbnail;
    std::shared_ptr<KTImage> m_currentItem1;
    std::shared_ptr<KTImage> m_currentItem2;
    quint64 m_totalIterationsCount = 0;
    bool m_changed = false;
    // Not guarded: written with relaxed atomic additions, stored when a stage starts.
    std::atomic<quint64> m_completedIterationsCount{0};
};
