#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include <QList>
#include <QString>

class KTFolder;
class KTImage;
class KTLibraryInterface;

// Where the rows read from the catalog go in the Photo List.
//
// A saved photo is shown when the root folder above it, or its library, can be found. One whose
// root folder or library is in the catalog but can't be found now (a disk that is not
// connected, a folder moved or renamed, a location the catalog could not keep), and that no
// place that was found lists (a library found gives its photos their path wherever their
// folder is), is held: it stays
// in the catalog through every clear of the list, so that a later launch that finds the place
// again lists it, and the user is told where such photos are. A file whose folder id names no
// folder of the catalog (0, below zero, an id no row has), or a folder whose parents lead to no
// root (a folder lost to damage), and that belongs to no library of the catalog can never be
// shown: it is a stray, left out of the list and of every catalog written from it. (A file that
// names no folder at all is left to its library, as it always was.)

// A place the photos of which are held.
struct KTUnplacedPlace {
    // The folder's or the library's path as it was saved, or its name where no path was kept, as
    // the user knows it.
    QString place;
    // How many saved photos it holds.
    qint64 files = 0;
};

struct KTCatalogPlacement {
    // The folders below (and including) a root that can't be found, and the libraries that
    // can't be found or read: the rows of their files stay in the catalog.
    std::set<qint64> heldFolderIDs;
    std::set<qint64> heldLibraryIDs;
    // The files they hold, each with the index in `unplaced` of the place that holds it.
    std::unordered_map<qint64, qsizetype> heldFilePlaces;
    // Files below a held folder that a library found lists: they are in the list, and go with
    // its clears as any photo listed does, though the rows of their folders stay.
    std::unordered_set<qint64> listedInHeldFolderFileIDs;
    // Each place that holds photos, in the order of the roots' and libraries' ids.
    QList<KTUnplacedPlace> unplaced;
    // Files that no folder or library of the catalog can place.
    std::unordered_set<qint64> strayFileIDs;

    bool holdsFile(qint64 fileID) const { return heldFilePlaces.contains(fileID); }
    bool holdsFolder(qint64 folderID) const { return heldFolderIDs.contains(folderID); }
    qint64 heldFiles() const { return qint64(heldFilePlaces.size()); }
};

namespace ktitems {

// Places the records read from the catalog, before they are linked: by their parents' ids.
// A root folder without a folder path could not be found; `savedRootPaths` gives the path its
// bookmark names, where it names one. `librariesRead` names every library row by its id as the
// user knows it (the path it was saved at when it can't be found, else its name), `libraries`
// holds those read into records (a library without a libraryPath could not be found).
KTCatalogPlacement placeCatalogRows(
    const std::map<qint64, std::shared_ptr<KTImage>> &files,
    const std::map<qint64, std::shared_ptr<KTFolder>> &folders,
    const std::map<qint64, std::shared_ptr<KTLibraryInterface>> &libraries,
    const std::map<qint64, QString> &librariesRead,
    const std::map<qint64, QString> &savedRootPaths);

// Holds the files of `library`, found in the catalog but not read again, as placeCatalogRows()
// holds those of a library that can't be found: one more place in `placement`.
void holdLibrary(KTCatalogPlacement &placement, const KTLibraryInterface &library);

// Lets go of the held files that are listed after all (`isListed`: a library found gave them
// their path): they leave the counts of their places, and a place left with none is no more
// named. Answers how many it let go.
qint64 releaseListedFiles(KTCatalogPlacement &placement,
                          const std::function<bool(qint64 fileID)> &isListed);

// Lets go of the held files of a place found again (`isTakenBack`), as releaseListedFiles()
// does, but their folders are no longer held: they go with the list's clears as any file does.
qint64 releaseTakenBackFiles(KTCatalogPlacement &placement,
                             const std::function<bool(qint64 fileID)> &isTakenBack);

// The places and their counts as the log names them: "<place>: <count>, …".
QString unplacedPlacesText(const QList<KTUnplacedPlace> &places);

}  // namespace ktitems
