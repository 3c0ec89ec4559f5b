/*
 * Changes marks through the container only, for a single item or for whole groups.
 */
#include "views/results/ktresultsmarking.h"

#include "items/ktitemcontainer.h"

namespace ktviews {

void toggleMark(KTItemContainer *container, const std::shared_ptr<KTImage> &item) {
    if (!item || !container) return;
    if (item->isMarked())
        container->unmarkItems({item});
    else
        container->markItems({item});
}

void markGroupsExceptSelectedItems(KTItemContainer &container, const KTImageList &groupItems,
                                   const KTImageList &selectedItems) {
    container.beginEditing();
    // Marking comes first: a selected item that also belongs to the groups would otherwise end up
    // marked.
    container.markItems(groupItems);
    container.unmarkItems(selectedItems);
    container.endEditing();
}

}  // namespace ktviews
