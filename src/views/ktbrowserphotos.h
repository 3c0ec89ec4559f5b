#pragma once

#include <functional>
#include <memory>

#include <QList>

#include "items/ktimage.h"
#include "items/ktitemcontainer.h"

class KTBrowserItem;
class KTBrowserView;

// The photos behind the items of a thumbnail browser: every list of photos wraps its KTImage
// items in browser items.
namespace ktbrowserphotos {

// The photo an item stands for; null for an empty slot or an item of another kind.
std::shared_ptr<KTImage> imageOf(const std::shared_ptr<KTBrowserItem> &item);
// The photos of `items`, in order, without the empty slots.
KTImageList imagesOf(const QList<std::shared_ptr<KTBrowserItem>> &items);
// Replaces the browser's selection with the items whose photo passes `matches`.
void selectItemsMatching(KTBrowserView &browser,
                         const std::function<bool(const KTImage &)> &matches);

}  // namespace ktbrowserphotos
