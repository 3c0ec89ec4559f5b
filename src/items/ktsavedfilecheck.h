#pragma once

#include <QList>

#include "items/ktitemcontainer.h"

// A saved record meets its file again: the launch lists the catalog's records, or an add takes
// back a place the catalog held. The record's size and modification date are those the file had
// when the record was last written; a file that has others now is not the file the user chose
// on: it was edited or replaced while the program was not looking (another photo copied under
// its name, a new folder or memory card at the saved folder's path). A mark made on the old file
// must not go to the new one, or Trash Marked would trash a photo the user never marked. A lock
// and a label only keep or describe, and stay. The disk alone says whether a file changed: a disk
// plugged in again under another device number holds the same files, of the same sizes and
// dates.

// What the check changed.
struct KTSavedFilesChecked {
    // The records that now hold their file's size and dates, to be written.
    KTImageList changed;
    // The ids of those among them that were marked, and are not any more.
    QList<qint64> unmarkedFileIDs;
};

namespace ktitems {

// Looks at the file of each record (its filePath, else its fileURL), on the shared workers a
// slice of records each, and sets whether it is missing. A record whose file is there but
// differs from the saved size or modification date (a value the record lacks is not compared;
// a file that is no longer a regular file differs from any saved size) takes the file's size,
// modification and creation dates and picture metadata, as an import reads them, and is
// unmarked. Missing files keep their records as they are.
// Any thread; REQUIRES: nobody else touches the records meanwhile (they are not listed yet).
KTSavedFilesChecked checkSavedFilesOnDisk(const KTImageList &files);

}  // namespace ktitems
