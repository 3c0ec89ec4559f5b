// Held places added again: the catalog's own records taken back, never a second root or library
// of one place.

#include "items/ktdatabase.h"

#include <unordered_set>

#include <QFileInfo>
#include <QSet>

#include "items/ktcatalogoneplace.h"
#include "items/ktdatabase_p.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktrecordsofonephoto.h"
#include "platform/ktlogging.h"

namespace {

// Holds no more the folders of the tree; gathers the ids of its files.
void releaseTree(KTCatalogPlacement &placement, const KTFolder &folder,
                 std::unordered_set<qint64> &fileIDs) {
    // The walk goes down through allFolders() and each folder leaves the held set on its own, so
    // none of the tree stays held, however deep it is. File ids are only gathered here; the caller
    // releases them in one go after the walk.
    placement.heldFolderIDs.erase(folder.folderID());
    for (const auto &file : folder.allFiles()) {
        if (file) fileIDs.insert(file->fileID());
    }
    for (const auto &child : folder.allFolders()) {
        if (child) releaseTree(placement, *child, fileIDs);
    }
}

}  // namespace

// Takes the held roots and libraries whose saved path matches one of the paths, gives them that
// path back, merges them with the records already listed at the same place and queues the rows
// this changes. The result tells the caller what has to be listed anew, and is empty when nothing
// was held or nothing matched. It holds m_mutex and then m_placementMutex to the end.
// queueMergedRows() and queueWrite() lock m_mutex again below, so that mutex has to be recursive.
KTTakeBackRecords KTDatabase::takeBackHeldPlaces(const QStringList &paths,
                                                 KTPlaceFoundBy rootsFoundBy,
                                                 std::optional<KTPlaceFoundBy> librariesFoundBy) {
    KTTakeBackRecords back;
    std::scoped_lock lock(m_mutex);
    if (!m_files || !m_folders || !m_libraries || paths.isEmpty()) return back;
    std::scoped_lock held(m_placementMutex);
    // Looked at on disk only when something is held: a library's photos may lie in thousands of
    // folders.
    if (m_heldRootPaths.empty() && m_heldLibraryPaths.empty()) return back;
    std::vector<KTPlaceIdentity> places;
    for (const QString &path : paths) places.emplace_back(path);
    for (auto it = m_heldRootPaths.begin(); it != m_heldRootPaths.end();) {
        // Both names refer into the map's entry, so the erase at the end of a round has to stay
        // behind their last use.
        const auto &[rootID, saved] = *it;
        const auto found = m_folders->find(rootID);
        if (found == m_folders->end() || found->second->parentFolderID() ||
            !found->second->folderPath().isEmpty()) {
            // Removed, or placed since.
            it = m_heldRootPaths.erase(it);
            continue;
        }
        // A root that does not match, or whose folder is not there now, keeps its entry, so that a
        // later call can still take it back.
        if (saved.isEmpty() ||
            !ktitems::placeIsAmong(KTPlaceIdentity(saved), places, rootsFoundBy) ||
            !QFileInfo(saved).isDir()) {
            ++it;
            continue;
        }
        const std::shared_ptr<KTFolder> &root = found->second;
        const QUrl url = QUrl::fromLocalFile(saved);
        // The root has its URLs and its path again before buildURLsInFolder() runs, as the root is
        // all that call is given to work from.
        root->setSecurityScopedURL(url);
        root->setFolderURL(url);
        root->setFolderPath(saved);
        ktitems::buildURLsInFolder(*root);
        std::unordered_set<qint64> treeFiles;
        // The folders have to leave the placement before the libraries are looked at: that loop
        // asks holdsFolder() about the folder of each photo.
        releaseTree(m_placement, *root, treeFiles);
        ktitems::releaseTakenBackFiles(
            m_placement, [&treeFiles](qint64 fileID) { return treeFiles.contains(fileID); });
        back.roots.append(root);
        it = m_heldRootPaths.erase(it);
    }
    for (auto it = m_heldLibraryPaths.begin(); it != m_heldLibraryPaths.end();) {
        const auto &[libraryID, saved] = *it;
        const auto found = m_libraries->find(libraryID);
        if (found == m_libraries->end() || !found->second->libraryPath().isEmpty()) {
            it = m_heldLibraryPaths.erase(it);
            continue;
        }
        // Without librariesFoundBy no library is taken back and the entries stay. exists() is
        // asked here, not isDir(), so a library that is a single file counts too.
        if (saved.isEmpty() || !librariesFoundBy ||
            !ktitems::placeIsAmong(KTPlaceIdentity(saved), places, *librariesFoundBy) ||
            !QFileInfo::exists(saved)) {
            ++it;
            continue;
        }
        const std::shared_ptr<KTLibraryInterface> &library = found->second;
        library->setSecurityScopedURL(QUrl::fromLocalFile(saved));
        library->setLibraryPath(saved);
        m_placement.heldLibraryIDs.erase(libraryID);
        std::unordered_set<qint64> libraryFiles;
        for (const auto &file : library->allFiles()) {
            // A photo in a folder is held by the folder's root, if at all.
            const std::optional<qint64> folderID = file ? file->parentFolderID() : std::nullopt;
            // A photo whose folder is still held stays held although its library is back. One
            // without a folder, or in a tree taken back above, is released with the library.
            if (file && (!folderID || !m_placement.holdsFolder(*folderID)))
                libraryFiles.insert(file->fileID());
        }
        ktitems::releaseTakenBackFiles(
            m_placement, [&libraryFiles](qint64 fileID) { return libraryFiles.contains(fileID); });
        back.libraries.append(library);
        it = m_heldLibraryPaths.erase(it);
    }
    if (back.isEmpty()) return back;

    // The places listed now keep their records; those taken back join them where they are one.
    QSet<const void *> taken;
    // Two groups in one list: the roots that had a path before this call, then those taken back. A
    // root still held has an empty path, so it offers no place to compare and is left out.
    KTFolderList roots;
    for (const auto &[id, folder] : *m_folders) {
        if (!folder->parentFolderID() && !folder->folderPath().isEmpty() &&
            !back.roots.contains(folder))
            roots.append(folder);
    }
    for (const auto &root : std::as_const(back.roots)) {
        // Keyed by address, so that one set serves folders and libraries; the lists in the result
        // keep the records alive meanwhile.
        taken.insert(root.get());
        roots.append(root);
    }
    KTLibraryList libraries;
    for (const auto &[id, library] : *m_libraries) {
        if (!back.libraries.contains(library)) libraries.append(library);
    }
    for (const auto &library : std::as_const(back.libraries)) {
        taken.insert(library.get());
        libraries.append(library);
    }
    KTCatalogMerge merge = ktitems::mergeRootsOfOnePlace(
        roots, [&taken](const KTFolder &root) { return taken.contains(&root); });
    merge.append(ktitems::mergeLibrariesOfOnePlace(
        libraries,
        [&taken](const KTLibraryInterface &library) { return taken.contains(&library); }));
    // Within the trees taken back whole, as the read does in those it lists: their plain records
    // are not listed yet.
    KTFolderList wholeRoots;
    for (const auto &root : std::as_const(back.roots)) {
        if (!merge.droppedFolders.contains(root)) wholeRoots.append(root);
    }
    merge.append(ktitems::pairPlainAndLibraryRecords(wholeRoots));
    if (!merge.isEmpty()) {
        // The maps lose the dropped records first, then the result does, so the caller is never
        // handed a record that the catalog no longer has.
        ktitems::eraseDropped(merge, *m_folders, *m_libraries, *m_files);
        for (const auto &folder : std::as_const(merge.droppedFolders)) back.roots.removeAll(folder);
        for (const auto &library : std::as_const(merge.droppedLibraries))
            back.libraries.removeAll(library);
        // Moved into places that are listed already: listed with them from now on.
        back.joinedFolders = merge.movedFolders;
        // A file may stand in both lists of the merge. Without this set, one that was moved and
        // then dropped would be reported as joined.
        QSet<const KTImage *> dropped;
        for (const auto &file : std::as_const(merge.droppedFiles)) dropped.insert(file.get());
        for (const auto &file : std::as_const(merge.movedFiles)) {
            if (!dropped.contains(file.get())) back.joinedFiles.append(file);
        }
        queueMergedRows(merge);
    }
    qCInfo(lcItems).noquote()
        << QStringLiteral(
               "Took back %1 folders and %2 libraries the catalog held, and %3 photos "
               "into places listed already")
               .arg(back.roots.size())
               .arg(back.libraries.size())
               .arg(back.joinedFiles.size());
    return back;
}
