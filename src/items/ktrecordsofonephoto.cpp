#include "items/ktrecordsofonephoto.h"

#include <map>

#include "items/ktfolder.h"
#include "items/ktimage.h"

namespace ktitems {

namespace {

bool hasLabel(const std::optional<int> &label) { return label.value_or(0) != 0; }

void pairInFolder(const std::shared_ptr<KTFolder> &folder, KTCatalogMerge &merge) {
    const QList<std::shared_ptr<KTFile>> files = folder->allFiles();
    // Most folders hold no library's record: their plain records are not looked at by name.
    std::map<QString, std::shared_ptr<KTImage>> libraryByName;
    for (const auto &file : files) {
        if (!file || !file->parentLibraryID()) continue;
        auto image = std::dynamic_pointer_cast<KTImage>(file);
        if (!image || image->fileName().isEmpty()) continue;
        // Of a library's records of one file (copies of one photo in the library), the one saved
        // first takes the plain record's choices.
        const auto [found, first] = libraryByName.emplace(image->fileName(), image);
        if (!first && image->fileID() < found->second->fileID()) found->second = image;
    }
    if (!libraryByName.empty()) {
        QList<std::shared_ptr<KTFile>> dropped;
        for (const auto &file : files) {
            if (!file || file->parentLibraryID()) continue;
            auto plain = std::dynamic_pointer_cast<KTImage>(file);
            const auto library =
                plain ? libraryByName.find(plain->fileName()) : libraryByName.end();
            if (library == libraryByName.end()) continue;
            dropForRecordOfOnePhoto(plain, library->second, merge);
            dropped.append(plain);
        }
        if (!dropped.isEmpty()) folder->removeFilesInArray(dropped);
    }
    for (const auto &child : folder->allFolders()) {
        if (child) pairInFolder(child, merge);
    }
}

}  // namespace

bool carryUserChoices(const KTImage &dropped, KTImage &kept) {
    bool changed = false;
    if (dropped.isLocked() && !kept.isLocked()) {
        kept.setLocked(true);
        changed = true;
    }
    // The lock is the safer choice: a photo locked in one record and marked in the other stays
    // locked, and so unmarked.
    if (dropped.isMarked() && !kept.isMarked() && !kept.isLocked()) {
        kept.setMarked(true);
        changed = true;
    }
    if (const auto label = dropped.fileLabel(); hasLabel(label) && !hasLabel(kept.fileLabel())) {
        kept.setFileLabel(label);
        changed = true;
    }
    return changed;
}

void dropForRecordOfOnePhoto(const std::shared_ptr<KTImage> &dropped,
                             const std::shared_ptr<KTImage> &kept, KTCatalogMerge &merge) {
    merge.droppedFiles.append(dropped);
    if (carryUserChoices(*dropped, *kept)) merge.changedFiles.append(kept);
}

KTCatalogMerge pairPlainAndLibraryRecords(const KTFolderList &roots) {
    KTCatalogMerge merge;
    for (const auto &root : roots) {
        if (root && !root->folderPath().isEmpty()) pairInFolder(root, merge);
    }
    return merge;
}

}  // namespace ktitems
