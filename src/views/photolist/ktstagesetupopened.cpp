// The Photo List stage: paths opened from outside (the command line, a later launch, the file
// manager), judged with a look into each folder, and imported; at launch in place of the saved
// Photo List.

#include "views/photolist/ktstagesetupcontroller.h"

#include <algorithm>

#include <QDir>

#include "items/ktfolder.h"
#include "items/ktitemcontainer.h"
#include "items/ktlibrarymanager.h"
#include "libraries/ktimportoperation.h"
#include "platform/ktdispatch.h"

namespace {

void gatherFolderIDs(const KTFolder &folder, QSet<qint64> &ids) {
    ids.insert(folder.folderID());
    for (const auto &child : folder.allFolders()) {
        if (child) gatherFolderIDs(*child, ids);
    }
}

// Whether the path of `url` is one of `places` (saved paths; a place named by no path matches
// nothing) or lies in one.
bool liesInPlace(const QUrl &url, const QList<KTUnplacedPlace> &places) {
    const QString path = QDir::cleanPath(url.toLocalFile());
    return std::any_of(places.cbegin(), places.cend(), [&](const KTUnplacedPlace &place) {
        if (!place.place.startsWith(QLatin1Char('/'))) return false;
        const QString root = QDir::cleanPath(place.place);
        return path == root ||
               path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
    });
}

}  // namespace

KTStageSetupController::OpenedURLsJudge KTStageSetupController::openedURLsJudgement(
    const QList<QUrl> &urls) {
    // Made here, with the settings of now; only read on the worker.
    std::shared_ptr<const KTImportOperation> import = makeURLImportOperation({});
    const qsizetype limit = m_openedFolderLookLimit;
    return [urls, import, limit, hook = m_lookHook](const std::function<bool()> &shouldStop) {
        OpenedURLs judged;
        for (const QUrl &url : urls) {
            OpenedURL opened;
            opened.url = url;
            opened.verdict = verdictOf(url);
            if (opened.verdict == OpenedURL::Verdict::Adds) {
                // The look takes a library as the import does, whether a folder or a file.
                if (hook) hook(false, shouldStop);
                const KTImportOperation::Prospect prospect =
                    import->prospectAtURL(url, limit, shouldStop);
                if (hook) hook(true, shouldStop);
                if (prospect.found == KTImportOperation::Prospect::Found::NotKnown) {
                    opened.verdict = OpenedURL::Verdict::MayAdd;
                } else if (prospect.found == KTImportOperation::Prospect::Found::Nothing) {
                    opened.verdict = OpenedURL::Verdict::HoldsNothing;
                    opened.nonUTF8NameCount = prospect.nonUTF8NameCount;
                    opened.nonUTF8Names = prospect.nonUTF8Names;
                }
            }
            judged.append(opened);
        }
        return judged;
    };
}

bool KTStageSetupController::addsAnything(const OpenedURLs &judged) {
    return std::any_of(judged.cbegin(), judged.cend(), [](const OpenedURL &opened) {
        return opened.verdict == OpenedURL::Verdict::Adds;
    });
}

bool KTStageSetupController::importOpenedURLs(const OpenedURLs &judged) {
    QList<QUrl> accepted;
    OpenedURLs refused;
    for (const OpenedURL &opened : judged) {
        if (opened.verdict == OpenedURL::Verdict::Adds ||
            opened.verdict == OpenedURL::Verdict::MayAdd) {
            accepted.append(opened.url);
        } else {
            refused.append(opened);
        }
    }
    if (refused.size() > 1)
        showRefusedURLsAlert(refused);
    else if (refused.size() == 1)
        showRefusal(refused.first());
    return startImportOperationWithURLs(accepted);
}

bool KTStageSetupController::importOpenedURLsInPlaceOf(const OpenedURLs &judged,
                                                       const KTImageList &saved, bool shown) {
    SavedListInPlace inPlace;
    inPlace.files = saved;
    inPlace.shown = shown;
    for (const OpenedURL &opened : judged) {
        if (opened.verdict == OpenedURL::Verdict::MayAdd) inPlace.notLookedThrough.append(opened);
    }
    // What an emptied catalog would have lost: every file and every child folder. Root folders
    // and libraries stay, and the import finds them as it would have. Only folders placed under
    // a root are the list's: the rest of the catalog is not touched.
    auto givingWay = std::make_shared<KTImportOperation::GivingWay>();
    for (const auto &file : saved) {
        if (file) givingWay->fileIDs.insert(file->fileID());
    }
    for (const auto &folder : m_libraryManager.allFolders()) {
        if (!folder || folder->parentFolder()) continue;
        for (const auto &child : folder->allFolders()) {
            if (!child) continue;
            inPlace.childFolders.append(child);
            gatherFolderIDs(*child, givingWay->folderIDs);
        }
    }
    inPlace.givingWay = std::move(givingWay);
    // The import's notifications come through the event loop, after this is set.
    m_savedListInPlace = std::move(inPlace);
    // A missing path where saved photos are held is the place that the launch's notice of them
    // names: one notice for one missing place.
    const QList<KTUnplacedPlace> held = m_libraryManager.catalogOpening().unplaced;
    OpenedURLs told = judged;
    told.removeIf([&](const OpenedURL &opened) {
        return opened.verdict == OpenedURL::Verdict::Missing && liesInPlace(opened.url, held);
    });
    if (importOpenedURLs(told)) return true;
    keepSavedList(false);
    return false;
}

void KTStageSetupController::replaceSavedList() {
    if (!m_savedListInPlace) return;
    const SavedListInPlace replaced = std::move(*m_savedListInPlace);
    m_savedListInPlace.reset();
    // The imports made their own records for the saved photos of the paths, so the whole saved
    // list goes, its child folders with it (their subfolders follow them).
    m_libraryManager.removeFiles(replaced.files);
    m_libraryManager.removeFolders(replaced.childFolders);
}

void KTStageSetupController::keepSavedList(bool tell) {
    if (!m_savedListInPlace) return;
    const SavedListInPlace kept = std::move(*m_savedListInPlace);
    m_savedListInPlace.reset();
    if (!kept.shown && itemsContainer()) itemsContainer()->addItems(kept.files);
    if (!tell || kept.broughtLibraries || kept.notLookedThrough.isEmpty()) return;
    // Looked through by the import to the end: told as a folder the look found empty.
    OpenedURLs empty = kept.notLookedThrough;
    for (OpenedURL &opened : empty) opened.verdict = OpenedURL::Verdict::HoldsNothing;
    if (empty.size() == 1)
        showRefusal(empty.first());
    else
        showRefusedURLsAlert(empty);
}

void KTStageSetupController::importOpenedItemsAtURLs(const QList<QUrl> &urls) {
    if (urls.isEmpty()) return;
    // The look reads the disk, so it runs on a worker. A stop of the loading before it ends (the
    // cancel button, a quit that is about to write the catalog) ends it and drops what it found.
    QPointer<KTStageSetupController> self(this);
    const quint64 token = m_openedLookToken;
    if (!m_openedLookStop) m_openedLookStop = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<const std::atomic<bool>> stop = m_openedLookStop;
    ktplatform::dispatchGlobal(KTQueuePriority::Default,
                               [self, token, stop, judge = openedURLsJudgement(urls)] {
                                   OpenedURLs judged = judge([stop] { return stop->load(); });
                                   ktplatform::dispatchMain([self, token, judged] {
                                       if (!self) return;
                                       self->whenReportsAreLet([self, token, judged] {
                                           if (self && self->m_openedLookToken == token)
                                               self->importOpenedURLs(judged);
                                       });
                                   });
                               });
}
