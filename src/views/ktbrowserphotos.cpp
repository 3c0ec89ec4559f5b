/*
 * Translates between browser items and the photos they wrap. The other two functions go through
 * imageOf(), so a null item or one that holds something else is passed over.
 */
#include "views/ktbrowserphotos.h"

#include "browser/ktbrowseritem.h"
#include "browser/ktbrowserview.h"
#include "browser/ktindexrangeset.h"

namespace ktbrowserphotos {

std::shared_ptr<KTImage> imageOf(const std::shared_ptr<KTBrowserItem> &item) {
    return item ? std::dynamic_pointer_cast<KTImage>(item->representedObject()) : nullptr;
}

KTImageList imagesOf(const QList<std::shared_ptr<KTBrowserItem>> &items) {
    KTImageList images;
    images.reserve(items.size());
    for (const auto &item : items) {
        if (auto image = imageOf(item)) images.append(std::move(image));
    }
    return images;
}

void selectItemsMatching(KTBrowserView &browser,
                         const std::function<bool(const KTImage &)> &matches) {
    KTIndexRangeSet matching;
    const auto &items = browser.items();
    for (size_t i = 0; i < items.size(); ++i) {
        const auto image = imageOf(items[i]);
        // The index counts skipped slots too, since the browser selects by position in its whole
        // list.
        if (image && matches(*image)) matching.addIndex(qint64(i));
    }
    // Applied even when nothing matched, with an empty set.
    browser.setSelectionIndexes(matching, false);
}

}  // namespace ktbrowserphotos
