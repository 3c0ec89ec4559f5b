#pragma once

#include <QString>
#include <QStringList>

#include "items/ktkeypathtable.h"

// The values the automatic locking rule may test; each has the meaning (and default) of the
// KTFilteredItem value of the same name. The names are the key paths of the stored rule, and the
// only ones it may use.
//
// An adopter says which threads may call.
class KTAutoLockItem {
public:
    virtual ~KTAutoLockItem() = default;

    virtual QString autoLockFileName() const = 0;
    virtual qint64 autoLockFileLabel() const = 0;
    virtual qint64 autoLockRating() const = 0;
    virtual QStringList autoLockKeywords() const = 0;
    virtual bool autoLockIsJPEGFile() const = 0;
    virtual bool autoLockIsRAWFile() const = 0;
    virtual bool autoLockIsVideoFile() const = 0;
    virtual QString autoLockFolderName() const = 0;
    virtual QString autoLockAlbumName() const = 0;
    virtual QString autoLockProjectName() const = 0;
    virtual QString autoLockLibraryName() const = 0;
};

namespace ktitems {

// The eleven values above under their own names, in the order above.
const KTKeyPathTable<KTAutoLockItem> &autoLockItemKeyPathTable();

}  // namespace ktitems
