#include "items/ktrecordsofonephoto.h"

#include <functional>
#include <map>
#include <optional>

#include <QDir>
#include <QFileInfo>

#include "foundation/ktplaceidentity.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"

namespace ktitems {

namespace {

bool hasLabel(const std::optional<int> &label) { return label.value_or(0) != 0; }

using RecordMayGo = std::function<bool(const KTImage &)>;

// A folder, and its plain records by name once asked for.
struct PlainFolder {
    std::shared_ptr<KTFolder> folder;
    std::optional<std::map<QString, std::shared_ptr<KTImage>>> byName;

    const std::map<QString, std::shared_ptr<KTImage>> &plainRecordsByName() {
        if (!byName) {
            byName.emplace();
            for (const auto &file : folder->allFiles()) {
                auto image = std::dynamic_pointer_cast<KTImage>(file);
                if (image && !image->parentLibraryID() && !image->fileName().isEmpty())
                    byName->emplace(image->fileName(), image);
            }
        }
        return *byName;
    }
};

void pairInFolder(const std::shared_ptr<KTFolder> &folder, const RecordMayGo &mayGo,
                  KTCatalogMerge &merge) {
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
            if (library == libraryByName.end() || (mayGo && !mayGo(*plain))) continue;
            dropForRecordOfOnePhoto(plain, library->second, merge);
            dropped.append(plain);
        }
        if (!dropped.isEmpty()) folder->removeFilesInArray(dropped);
    }
    for (const auto &child : folder->allFolders()) {
        if (child) pairInFolder(child, mayGo, merge);
    }
}

// The folders of the tree, by path.
void gatherFolders(const std::shared_ptr<KTFolder> &folder,
                   std::map<QString, PlainFolder> &folders) {
    if (!folder->folderPath().isEmpty())
        folders.emplace(folder->folderPath(), PlainFolder{folder, std::nullopt});
    for (const auto &child : folder->allFolders()) {
        if (child) gatherFolders(child, folders);
    }
}

// Pairs the library's records that stand elsewhere than their plain record: each file's place
// is the folder of its path, found by the path's text, or else on disk (the plain record's
// folder is a catalog folder, and one folder is one place, however spelled).
void pairAcrossFolders(const KTFolderList &roots, const KTLibraryList &libraries,
                       const RecordMayGo &mayGo, KTCatalogMerge &merge) {
    KTImageList libraryFiles;
    for (const auto &library : libraries) {
        if (!library) continue;
        for (const auto &file : library->allFiles()) {
            auto image = std::dynamic_pointer_cast<KTImage>(file);
            if (image && image->parentLibraryID() && !image->filePath().isEmpty())
                libraryFiles.append(image);
        }
    }
    if (libraryFiles.isEmpty()) return;
    std::map<QString, PlainFolder> byPath;
    for (const auto &root : roots) {
        if (root) gatherFolders(root, byPath);
    }
    if (byPath.empty()) return;
    // Looked at on disk only for a path whose text names no folder: each folder once, and each
    // directory of a library's photos once.
    std::optional<std::map<KTPlaceIdentity::FileKey, PlainFolder *>> byKey;
    std::map<QString, PlainFolder *> byDirectory;
    const auto folderOfDirectory = [&](const QString &directory) -> PlainFolder * {
        if (const auto found = byPath.find(directory); found != byPath.end()) return &found->second;
        if (const auto known = byDirectory.find(directory); known != byDirectory.end())
            return known->second;
        if (!byKey) {
            byKey.emplace();
            for (auto &[path, folder] : byPath) {
                if (const auto key = KTPlaceIdentity::fileKeyAt(path))
                    byKey->emplace(*key, &folder);
            }
        }
        PlainFolder *folder = nullptr;
        if (const auto key = KTPlaceIdentity::fileKeyAt(directory)) {
            if (const auto found = byKey->find(*key); found != byKey->end()) folder = found->second;
        }
        byDirectory.emplace(directory, folder);
        return folder;
    };
    // Of a library's records of one file (copies of one photo in the library), the one saved
    // first takes the plain record's choices.
    struct Pair {
        std::shared_ptr<KTImage> plain, record;
        PlainFolder *folder = nullptr;
    };
    std::map<qint64, Pair> pairs;
    for (const auto &file : std::as_const(libraryFiles)) {
        const QFileInfo path(QDir::cleanPath(file->filePath()));
        PlainFolder *folder = folderOfDirectory(path.path());
        if (!folder || folder->folder == file->parentFolder()) continue;
        const auto &byName = folder->plainRecordsByName();
        const auto plain = byName.find(path.fileName());
        if (plain == byName.end()) continue;
        const auto [found, first] =
            pairs.emplace(plain->second->fileID(), Pair{plain->second, file, folder});
        if (!first && file->fileID() < found->second.record->fileID()) found->second.record = file;
    }
    for (const auto &[id, pair] : pairs) {
        if (mayGo && !mayGo(*pair.plain)) continue;
        pair.folder->folder->removeFile(pair.plain);
        dropForRecordOfOnePhoto(pair.plain, pair.record, merge);
        // One that stands in no folder joins the plain record's, as a library added over the
        // listed folder has its records there.
        if (!pair.record->parentFolderID()) {
            pair.folder->folder->addFile(pair.record);
            merge.movedFiles.append(pair.record);
        }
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

KTCatalogMerge pairPlainAndLibraryRecords(const KTFolderList &roots, const KTLibraryList &libraries,
                                          const std::function<bool(const KTImage &)> &mayGo) {
    KTCatalogMerge merge;
    for (const auto &root : roots) {
        if (root && !root->folderPath().isEmpty()) pairInFolder(root, mayGo, merge);
    }
    pairAcrossFolders(roots, libraries, mayGo, merge);
    return merge;
}

}  // namespace ktitems
