#include "items/ktcatalogoneplace.h"

#include <algorithm>
#include <map>
#include <optional>

#include <QSet>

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

qsizetype depthOf(const QString &path) { return path.count(QLatin1Char('/')); }

}  // namespace

KTCatalogMerge mergeRootsOfOnePlace(const KTFolderList &roots,
                                    const std::function<bool(const KTFolder &)> &mayJoin) {
    KTCatalogMerge merge;
    // The outer places first, so that a root inside another's tree finds that tree claimed; of
    // one depth, in the order given.
    KTFolderList ordered;
    for (const auto &root : roots) {
        if (root && !root->folderPath().isEmpty()) ordered.append(root);
    }
    std::ranges::stable_sort(ordered, {}, [](const std::shared_ptr<KTFolder> &root) {
        return depthOf(root->folderPath());
    });
    FolderByPath claimed;
    for (const auto &root : ordered) {
        const auto found = claimed.find(root->folderPath());
        if (found != claimed.end() && (!mayJoin || mayJoin(*root))) {
            mergeInto(root, found->second,
                      mayJoin ? KeptRecord::OfTheTreeJoined : KeptRecord::SavedFirst, claimed,
                      merge);
            merge.droppedFolders.append(root);
            continue;
        }
        claimTree(root, claimed);
    }
    return merge;
}

KTCatalogMerge mergeLibrariesOfOnePlace(
    const KTLibraryList &libraries,
    const std::function<bool(const KTLibraryInterface &)> &mayJoin) {
    KTCatalogMerge merge;
    std::map<QString, std::shared_ptr<KTLibraryInterface>> byPath;
    for (const auto &library : libraries) {
        if (!library || library->libraryPath().isEmpty()) continue;
        const auto [found, first] = byPath.emplace(library->libraryPath(), library);
        if (first || (mayJoin && !mayJoin(*library))) continue;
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

bool placeIsAmong(const QString &savedPath, const QStringList &paths, bool orAbove) {
    const auto inside = [](const QString &path, const QString &folder) {
        return folder == QLatin1String("/")
                   ? path.startsWith(folder)
                   : path.startsWith(folder) && path.size() > folder.size() &&
                         path.at(folder.size()) == QLatin1Char('/');
    };
    return std::ranges::any_of(paths, [&](const QString &path) {
        return !path.isEmpty() && (savedPath == path || inside(savedPath, path) ||
                                   (orAbove && inside(path, savedPath)));
    });
}

}  // namespace ktitems
