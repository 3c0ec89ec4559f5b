#include "items/ktautolockitem.h"

// Each entry names a value after its getter, so the stored rule texts and the interface cannot
// drift apart.
#define KT_AUTO_LOCK_KEY(name)                                  \
    std::pair<QString, KTKeyPathTable<KTAutoLockItem>::Getter>( \
        QStringLiteral(#name),                                  \
        [](const KTAutoLockItem &item) { return QVariant::fromValue(item.name()); })

namespace ktitems {

const KTKeyPathTable<KTAutoLockItem> &autoLockItemKeyPathTable() {
    static const KTKeyPathTable<KTAutoLockItem> table = {
        KT_AUTO_LOCK_KEY(autoLockFileName),    KT_AUTO_LOCK_KEY(autoLockFileLabel),
        KT_AUTO_LOCK_KEY(autoLockRating),      KT_AUTO_LOCK_KEY(autoLockKeywords),
        KT_AUTO_LOCK_KEY(autoLockIsJPEGFile),  KT_AUTO_LOCK_KEY(autoLockIsRAWFile),
        KT_AUTO_LOCK_KEY(autoLockIsVideoFile), KT_AUTO_LOCK_KEY(autoLockFolderName),
        KT_AUTO_LOCK_KEY(autoLockAlbumName),   KT_AUTO_LOCK_KEY(autoLockProjectName),
        KT_AUTO_LOCK_KEY(autoLockLibraryName),
    };
    return table;
}

}  // namespace ktitems
