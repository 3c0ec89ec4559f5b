#pragma once

#include <optional>

#include <QDateTime>
#include <QHash>

#include "engine/ktrequestgroup.h"

class KTImage;

// The size and modification date of each photo as a comparison found them when it began.
//
// What a comparison grouped rests on the files as they were then. A record's own size and date
// follow the file later (a refresh of the Photo List, an import that meets it again), so they
// can no longer tell whether a file is still the one compared; these can.
//
// Threads: immutable after construction; share freely. Photos are looked up by identity: the
// caller holds the photos it asks about.
class KTComparedFiles {
public:
    struct File {
        std::optional<quint64> size;
        QDateTime modificationDate;
    };

    // Notes each of `items` as its record describes it now. GUI thread, or wherever nobody
    // changes the records meanwhile.
    explicit KTComparedFiles(const KTRequestGroup::ItemList &items);

    // How `item` was when the comparison began; none for a photo it did not compare.
    std::optional<File> fileOf(const KTImage &item) const;

private:
    QHash<const KTImage *, File> m_files;
};
