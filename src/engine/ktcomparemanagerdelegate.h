#pragma once

#include <memory>

#include <QImage>

class KTCompareManager;
class KTCompareResults;
class KTError;
class KTImage;

// What the compare manager reports to the owner of a request (the Photo List stage): the stage
// changes, the progress of the timed stages, the end of a run, or why a request was refused.
// The first argument is always the manager that sends.
//
// The two progress messages must be implemented; the others are optional and do nothing unless
// overridden. For a run that is not cancelled the messages arrive in this order:
//   bitmap or histogram: WillPrepare, DidPrepare, WillPreload, progress…, DidPreload,
//     WillCompare, progress…, DidCompare, WillRegroup, DidRegroup, WillRegroup, DidRegroup,
//     DidFinishWithResult
//   duplicates: WillPrepare, DidPrepare, WillPreload, progress…, DidPreload, WillRegroup,
//     DidRegroup, DidFinishWithResult
//   series by capture date: WillPrepare, DidPrepare, WillRegroup, DidRegroup, DidFinishWithResult
// (the second WillRegroup/DidRegroup pair of the similar kinds frames the freeing of the hashes).
// A refused request hears only DidFailWithError; a run whose stage threw ends with
// DidFailWithError in place of DidFinishWithResult.
//
// Not owned by the manager or the request: the owner clears the request's delegate before it
// goes away, and from then on hears nothing more.
//
// Threads: every message is sent on the GUI thread.
class KTCompareManagerDelegate {
public:
    virtual ~KTCompareManagerDelegate() = default;

    // An item's hash was made. `thumbnail` may be null (duplicates make none); `progress` is
    // the share of the stage done, 0…1. Sent at most 24 times a second, only when something
    // changed.
    virtual void compareManagerDidPreloadImage(KTCompareManager *manager,
                                               const std::shared_ptr<KTImage> &image,
                                               const QImage &thumbnail, double progress) = 0;
    // The pair comparison is at `image` against `otherImage`. Same pace as above.
    virtual void compareManagerDidCompareImage(KTCompareManager *manager,
                                               const std::shared_ptr<KTImage> &image,
                                               const std::shared_ptr<KTImage> &otherImage,
                                               double progress) = 0;

    virtual void compareManagerWillPrepareImages(KTCompareManager *) {}
    virtual void compareManagerDidPrepareImages(KTCompareManager *) {}
    virtual void compareManagerWillPreloadImages(KTCompareManager *) {}
    virtual void compareManagerDidPreloadImages(KTCompareManager *) {}
    virtual void compareManagerWillCompareImages(KTCompareManager *) {}
    virtual void compareManagerDidCompareImages(KTCompareManager *) {}
    // Before and after the regroup stage, and again before and after the unload stage.
    virtual void compareManagerWillRegroupImages(KTCompareManager *) {}
    virtual void compareManagerDidRegroupImages(KTCompareManager *) {}
    // Once at the end of every run that started, cancelled or not. After a cancel the results
    // hold only what the stages got to (no displayed groups when the regroup stage did not run).
    virtual void compareManagerDidFinishWithResult(KTCompareManager *,
                                                   const std::shared_ptr<KTCompareResults> &) {}
    // The request was refused before any stage ran, or a stage of the run failed (see
    // KTCompareManager::performRequest).
    virtual void compareManagerDidFailWithError(KTCompareManager *, const KTError &) {}
};
