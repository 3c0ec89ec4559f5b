#include "engine/ktcomparedfiles.h"

#include "items/ktimage.h"

KTComparedFiles::KTComparedFiles(const KTRequestGroup::ItemList &items) {
    m_files.reserve(items.size());
    for (const auto &item : items) {
        if (item) m_files.insert(item.get(), {item->fileSize(), item->fileModificationDate()});
    }
}

std::optional<KTComparedFiles::File> KTComparedFiles::fileOf(const KTImage &item) const {
    const auto found = m_files.constFind(&item);
    if (found == m_files.constEnd()) return std::nullopt;
    return *found;
}
