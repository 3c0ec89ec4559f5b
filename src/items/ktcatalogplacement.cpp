/*
 * Sorts the records read from the catalog by whether their place on disk was found, and keeps that
 * sorting up to date. placeCatalogRows() settles the folders and libraries first, since the answer
 * for a file is derived from theirs. Later holdLibrary() can add a place, and the two release
 * functions take files out again. Throughout, a value in `heldFilePlaces` is an index into
 * `unplaced`, and the count stored there is the number of files that point to it, so the two must
 * change together.
 */
#include "items/ktcatalogplacement.h"

#include <optional>
#include <vector>

#include <QStringList>

#include "items/ktfile.h"
#include "items/ktfolder.h"
#include "items/ktimage.h"
#include "items/ktlibraryinterface.h"

namespace ktitems {

namespace {

// What a folder's chain of parents leads to.
struct FolderPlace {
    // Stray is the default, so a walk that breaks off before it reaches a root needs no case of
    // its own.
    enum Kind { Placed, Held, Stray } kind = Stray;
    qint64 rootID = 0;  // of Held
};

// Follows each folder up to its root once, remembering the answer for every folder on the way.
class FolderPlacer {
public:
    // Keeps a reference and remembers answers, so the map must outlive the placer and stay
    // unchanged while it is in use.
    explicit FolderPlacer(const std::map<qint64, std::shared_ptr<KTFolder>> &folders)
        : m_folders(folders) {}

    // With folder 3 in 2 and 2 in root 1, placeOf(3) walks 3, 2, 1 and stores the root's answer
    // for all three; placeOf(2) is then a single lookup.
    FolderPlace placeOf(qint64 folderID) {
        std::vector<qint64> chain;
        FolderPlace place;
        std::optional<qint64> id = folderID;
        // A chain longer than the folders loops: damage, and no root.
        while (id && chain.size() <= m_folders.size()) {
            if (const auto known = m_places.find(*id); known != m_places.end()) {
                place = known->second;
                break;
            }
            const auto found = m_folders.find(*id);
            // A parent id without a row ends the walk with `place` still Stray.
            if (found == m_folders.end()) break;
            chain.push_back(*id);
            const KTFolder &folder = *found->second;
            if (!folder.parentFolderID()) {
                // A folder without a parent is a root, and an empty path on it means it was not
                // found. Only a held root passes on its id, by which its files are grouped later.
                place = folder.folderPath().isEmpty() ? FolderPlace{FolderPlace::Held, *id}
                                                      : FolderPlace{FolderPlace::Placed, 0};
                break;
            }
            id = folder.parentFolderID();
        }
        // Folders of a broken or looping chain are remembered as Stray too. In a loop of two
        // folders the chain grows to three ids before the walk stops, and the repeated one just
        // gets the same answer twice.
        for (const qint64 member : chain) m_places[member] = place;
        return place;
    }

private:
    const std::map<qint64, std::shared_ptr<KTFolder>> &m_folders;
    std::map<qint64, FolderPlace> m_places;
};

// Names `place` as holding the files of `fileIDs` not held by another place yet.
void appendPlace(KTCatalogPlacement &placement, const QString &place,
                 const std::vector<qint64> &fileIDs) {
    // The index the place will get if it is appended below. It is appended exactly when at least
    // one file took this index, so none is left pointing past the end.
    const qsizetype index = placement.unplaced.size();
    qint64 count = 0;
    for (const qint64 fileID : fileIDs) {
        // A file that another place holds already keeps that place and is not counted a second
        // time.
        if (placement.heldFilePlaces.try_emplace(fileID, index).second) ++count;
    }
    if (count > 0) placement.unplaced.append({place, count});
}

}  // namespace

KTCatalogPlacement placeCatalogRows(
    const std::map<qint64, std::shared_ptr<KTImage>> &files,
    const std::map<qint64, std::shared_ptr<KTFolder>> &folders,
    const std::map<qint64, std::shared_ptr<KTLibraryInterface>> &libraries,
    const std::map<qint64, QString> &librariesRead,
    const std::map<qint64, QString> &savedRootPaths) {
    KTCatalogPlacement placement;
    FolderPlacer placer(folders);
    for (const auto &[folderID, folder] : folders) {
        const FolderPlace place = placer.placeOf(folderID);
        if (place.kind == FolderPlace::Held) placement.heldFolderIDs.insert(folderID);
    }
    // Goes through the rows rather than the records, so that a library whose row gave no record is
    // held as well.
    for (const auto &[libraryID, name] : librariesRead) {
        const auto found = libraries.find(libraryID);
        if (found == libraries.end() || found->second->libraryPath().isEmpty())
            placement.heldLibraryIDs.insert(libraryID);
    }
    // Photos held, by root folder and by library.
    std::map<qint64, std::vector<qint64>> heldByRoot;
    std::map<qint64, std::vector<qint64>> heldByLibrary;
    for (const auto &[fileID, file] : files) {
        const std::optional<qint64> folderID = file->parentFolderID();
        const std::optional<qint64> libraryID = file->parentLibraryID();
        // A library id that no row has counts as no library.
        const bool libraryKnown = libraryID && librariesRead.contains(*libraryID);
        const bool libraryHeld = libraryKnown && placement.heldLibraryIDs.contains(*libraryID);
        // A file that names no folder is placed by its library, if by anything.
        if (!folderID) {
            if (libraryHeld) heldByLibrary[*libraryID].push_back(fileID);
            continue;
        }
        // Held by its folder until its library, if one was found, has been read again: a
        // library gives its photos their path wherever their folder is (releaseListedFiles()).
        const FolderPlace byFolder = placer.placeOf(*folderID);
        if (byFolder.kind == FolderPlace::Held) {
            heldByRoot[byFolder.rootID].push_back(fileID);
        } else if (byFolder.kind == FolderPlace::Stray && !(libraryKnown && !libraryHeld)) {
            placement.strayFileIDs.insert(fileID);
        }
    }
    for (const auto &[rootID, held] : heldByRoot) {
        // Falls back to the folder's name when no path was saved. The id came from a folder found
        // in `folders`, so at() finds it.
        const auto saved = savedRootPaths.find(rootID);
        appendPlace(placement,
                    saved != savedRootPaths.end() && !saved->second.isEmpty()
                        ? saved->second
                        : folders.at(rootID)->folderName(),
                    held);
    }
    for (const auto &[libraryID, held] : heldByLibrary)
        appendPlace(placement, librariesRead.at(libraryID), held);
    return placement;
}

void holdLibrary(KTCatalogPlacement &placement, const KTLibraryInterface &library) {
    const std::optional<qint64> libraryID = library.libraryID();
    // A library held already, here or by placeCatalogRows(), is not named again.
    if (!libraryID || !placement.heldLibraryIDs.insert(*libraryID).second) return;
    std::vector<qint64> unlisted;
    for (const auto &file : library.allFiles()) {
        // Files that have a path are listed already and need no holding.
        if (file && file->filePath().isEmpty()) unlisted.push_back(file->fileID());
    }
    appendPlace(placement,
                library.libraryPath().isEmpty() ? library.libraryName() : library.libraryPath(),
                unlisted);
}

namespace {

// Works in two passes: takes the files out and lowers their places' counts, then drops the places
// left at zero and renumbers the rest. With counts 2, 1, 3, releasing the second place's only file
// makes `newIndex` 0, -1, 1, so files that pointed to 2 now point to 1. The held folder and
// library ids are left as they are.
qint64 releaseFiles(KTCatalogPlacement &placement,
                    const std::function<bool(qint64 fileID)> &isReleased, bool stillInHeldFolder) {
    qint64 released = 0;
    for (auto held = placement.heldFilePlaces.begin(); held != placement.heldFilePlaces.end();) {
        if (!isReleased(held->first)) {
            ++held;
            continue;
        }
        // Must come before the erase, which ends the entry that names the place.
        --placement.unplaced[held->second].files;
        if (stillInHeldFolder) placement.listedInHeldFolderFileIDs.insert(held->first);
        held = placement.heldFilePlaces.erase(held);
        ++released;
    }
    if (released == 0) return 0;
    std::vector<qsizetype> newIndex(size_t(placement.unplaced.size()), -1);
    QList<KTUnplacedPlace> named;
    for (qsizetype i = 0; i < placement.unplaced.size(); ++i) {
        if (placement.unplaced.at(i).files <= 0) continue;
        newIndex[size_t(i)] = named.size();
        named.append(placement.unplaced.at(i));
    }
    // No file can meet a -1 here: a place that still holds a file has a count above zero and was
    // kept.
    for (auto &[fileID, index] : placement.heldFilePlaces) index = newIndex[size_t(index)];
    placement.unplaced = std::move(named);
    return released;
}

}  // namespace

qint64 releaseListedFiles(KTCatalogPlacement &placement,
                          const std::function<bool(qint64 fileID)> &isListed) {
    return releaseFiles(placement, isListed, true);
}

qint64 releaseTakenBackFiles(KTCatalogPlacement &placement,
                             const std::function<bool(qint64 fileID)> &isTakenBack) {
    return releaseFiles(placement, isTakenBack, false);
}

QString unplacedPlacesText(const QList<KTUnplacedPlace> &places) {
    QStringList named;
    for (const KTUnplacedPlace &place : places)
        named.append(QStringLiteral("%1: %2").arg(place.place).arg(place.files));
    return named.join(QStringLiteral(", "));
}

}  // namespace ktitems
