#include "items/ktcatalogoneplace.h"

#include <algorithm>
#include <map>
#include <optional>

#include <QSet>

#include "foundation/ktplaceidentity.h"
#include "items/ktdatabase_p.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"
#include "items/ktrecordsofonephoto.h"

void KTCatalogMerge::append(const KTCatalogMerge &other) {
    movedFolders.append(other.movedFolders);
    movedFiles.append(other.movedFiles);
    droppedFolders.append(other.droppedFolders);
    droppedFiles.append(other.droppedFiles);
    changedFiles.append(other.changedFiles);
    droppedLibraries.append(other.droppedLibraries);
}

KTImageList KTCatalogMerge::filesToWriteAgain() const {
    QSet<const KTImage *> skipped;
    for (const auto &file : droppedFiles) skipped.insert(file.get());
    KTImageList files;
    for (const KTImageList *list : {&movedFiles, &changedFiles}) {
        for (const auto &file : *list) {
            if (file && !skipped.contains(file.get())) {
                skipped.insert(file.get());
                files.append(file);
            }
        }
    }
    return files;
}

namespace ktitems {

namespace {

using FolderByPath = std::map<QString, std::shared_ptr<KTFolder>>;

// Notes every folder of the tree by its path; a path noted already keeps its folder.
void claimTree(const std::shared_ptr<KTFolder> &folder, FolderByPath &claimed) {
    if (const QString path = folder->folderPath(); !path.isEmpty()) claimed.emplace(path, folder);
    for (const auto &child : folder->allFolders()) {
        if (child) claimTree(child, claimed);
    }
}

// Which of two plain records of one photo stays when a tree joins another.
enum class KeptRecord {
    // The one saved first (the lower id): a read, where neither is listed yet.
    SavedFirst,
    // The one of the tree joined: a take-back, where the tree joined may be listed and the tree
    // taken back is not listed yet.
    OfTheTreeJoined,
};

// Moves what `from` holds into `into`, which is at the same path: a child folder that `into`
// holds by its name is merged in turn; of a plain photo that both hold by its name, the record
// `kept` names stays, and a plain photo of `from` that a library's record of `into` stands for
// goes. The record that stays takes on the user's choices of the one that goes.
void mergeInto(const std::shared_ptr<KTFolder> &from, const std::shared_ptr<KTFolder> &into,
               KeptRecord kept, FolderByPath &claimed, KTCatalogMerge &merge) {
    std::map<QString, std::shared_ptr<KTImage>> plainFiles;
    std::map<QString, std::shared_ptr<KTImage>> libraryFiles;
    for (const auto &file : into->allFiles()) {
        auto image = std::dynamic_pointer_cast<KTImage>(file);
        if (image)
            (image->parentLibraryID() ? libraryFiles : plainFiles)
                .emplace(image->fileName(), image);
    }
    for (const auto &file : from->allFiles()) {
        auto image = std::dynamic_pointer_cast<KTImage>(file);
        if (!image) continue;
        from->removeFile(image);
        // A library's record is moved in whatever `into` holds: two records of one item are made
        // one with their libraries, and a plain record of `into` is left out for it by the read
        // (pairPlainAndLibraryRecords()); in a take-back that record may be listed, and stays
        // beside it until the next launch.
        if (!image->parentLibraryID()) {
            // A library keeps no link to a plain photo: the record left out is in no holder.
            if (const auto library = libraryFiles.find(image->fileName());
                library != libraryFiles.end()) {
                dropForRecordOfOnePhoto(image, library->second, merge);
                continue;
            }
            if (const auto same = plainFiles.find(image->fileName()); same != plainFiles.end()) {
                if (kept == KeptRecord::OfTheTreeJoined ||
                    same->second->fileID() < image->fileID()) {
                    dropForRecordOfOnePhoto(image, same->second, merge);
                    continue;
                }
                into->removeFile(same->second);
                dropForRecordOfOnePhoto(same->second, image, merge);
                same->second = image;
            }
        }
        into->addFile(image);
        merge.movedFiles.append(image);
    }
    std::map<QString, std::shared_ptr<KTFolder>> children;
    for (const auto &child : into->allFolders()) {
        if (child) children.emplace(child->folderName(), child);
    }
    for (const auto &child : from->allFolders()) {
        if (!child) continue;
        from->removeFolder(child);
        if (const auto same = children.find(child->folderName()); same != children.end()) {
            mergeInto(child, same->second, kept, claimed, merge);
            merge.droppedFolders.append(child);
            continue;
        }
        into->addFolder(child);
        merge.movedFolders.append(child);
        claimTree(child, claimed);
    }
}

// The path of the folder `below` (names joined by "/") inside the folder at `path`.
QString joinedPath(const QString &path, const QString &below) {
    if (below.isEmpty()) return path;
    return path.endsWith(QLatin1Char('/')) ? path + below : path + QLatin1Char('/') + below;
}

}  // namespace

KTCatalogMerge mergeRootsOfOnePlace(const KTFolderList &roots,
                                    const std::function<bool(const KTFolder &)> &mayJoin) {
    KTCatalogMerge merge;
    struct Root {
        std::shared_ptr<KTFolder> folder;
        KTPlaceIdentity place;
        // How many of the other roots it lies inside.
        qsizetype outerCount = 0;
    };
    std::vector<Root> ordered;
    for (const auto &root : roots) {
        if (root && !root->folderPath().isEmpty())
            ordered.push_back({root, KTPlaceIdentity(root->folderPath())});
    }
    for (Root &root : ordered) {
        root.outerCount = std::ranges::count_if(
            ordered, [&](const Root &other) { return root.place.liesInside(other.place); });
    }
    // The outer places first, so that a root inside another's tree finds that tree claimed; of
    // those inside as many, in the order given.
    std::ranges::stable_sort(ordered, {}, &Root::outerCount);
    FolderByPath claimed;
    std::vector<const Root *> kept;
    for (const Root &root : ordered) {
        // The folder of a kept tree that is the root's place on disk, however either is spelled.
        std::shared_ptr<KTFolder> into;
        for (const Root *outer : kept) {
            if (const auto below = root.place.pathBelow(outer->place)) {
                const QString path = joinedPath(outer->folder->folderPath(), *below);
                if (const auto found = claimed.find(path); found != claimed.end()) {
                    into = found->second;
                    break;
                }
            }
        }
        if (into && (!mayJoin || mayJoin(*root.folder))) {
            mergeInto(root.folder, into,
                      mayJoin ? KeptRecord::OfTheTreeJoined : KeptRecord::SavedFirst, claimed,
                      merge);
            merge.droppedFolders.append(root.folder);
            // What moved in is spelled as the tree that took it.
            buildURLsInFolder(*into);
            claimTree(into, claimed);
            continue;
        }
        claimTree(root.folder, claimed);
        kept.push_back(&root);
    }
    return merge;
}

KTCatalogMerge mergeLibrariesOfOnePlace(
    const KTLibraryList &libraries,
    const std::function<bool(const KTLibraryInterface &)> &mayJoin) {
    KTCatalogMerge merge;
    std::vector<std::pair<KTPlaceIdentity, std::shared_ptr<KTLibraryInterface>>> byPlace;
    for (const auto &library : libraries) {
        if (!library || library->libraryPath().isEmpty()) continue;
        KTPlaceIdentity place(library->libraryPath());
        const auto found = std::ranges::find_if(
            byPlace, [&place](const auto &known) { return place.isSameAs(known.first); });
        if (found == byPlace.end()) {
            byPlace.emplace_back(std::move(place), library);
            continue;
        }
        if (mayJoin && !mayJoin(*library)) continue;
        const std::shared_ptr<KTLibraryInterface> &into = found->second;
        std::map<qint64, std::shared_ptr<KTImage>> byItem;
        for (const auto &file : into->allFiles()) {
            auto image = std::dynamic_pointer_cast<KTImage>(file);
            if (image && image->parentLibraryItemID())
                byItem.emplace(*image->parentLibraryItemID(), image);
        }
        for (const auto &file : library->allFiles()) {
            auto image = std::dynamic_pointer_cast<KTImage>(file);
            if (!image) continue;
            library->removeFile(image);
            const std::optional<qint64> itemID = image->parentLibraryItemID();
            if (const auto same = itemID ? byItem.find(*itemID) : byItem.end();
                same != byItem.end()) {
                if (const auto folder = image->parentFolder()) folder->removeFile(image);
                dropForRecordOfOnePhoto(image, same->second, merge);
                continue;
            }
            into->addFile(image);
            image->setParentLibraryID(into->libraryID());
            merge.movedFiles.append(image);
        }
        merge.droppedLibraries.append(library);
    }
    return merge;
}

void eraseDropped(const KTCatalogMerge &merge, std::map<qint64, std::shared_ptr<KTFolder>> &folders,
                  std::map<qint64, std::shared_ptr<KTLibraryInterface>> &libraries,
                  std::map<qint64, std::shared_ptr<KTImage>> &files) {
    for (const auto &folder : merge.droppedFolders) folders.erase(folder->folderID());
    for (const auto &library : merge.droppedLibraries) {
        if (const auto id = library->libraryID()) libraries.erase(*id);
    }
    for (const auto &file : merge.droppedFiles) files.erase(file->fileID());
}

bool placeIsAmong(const KTPlaceIdentity &saved, const std::vector<KTPlaceIdentity> &paths,
                  KTPlaceFoundBy foundBy) {
    return std::ranges::any_of(paths, [&](const KTPlaceIdentity &path) {
        if (saved.isSameAs(path)) return true;
        switch (foundBy) {
            case KTPlaceFoundBy::ItsPathOrAFolderAbove:
                return saved.liesInside(path);
            case KTPlaceFoundBy::ItsPathAFolderAboveOrOneInside:
                return saved.liesInside(path) || path.liesInside(saved);
            case KTPlaceFoundBy::ItsPathOrOneInside:
                return path.liesInside(saved);
        }
        return false;
    });
}

}  // namespace ktitems
