#pragma once

#include <memory>

#include "items/ktimage.h"
#include "items/ktitemcontainer.h"

// The marking that both result presentations (the groups table and all groups) do alike through
// the Photo List's item container, which leaves a locked item unmarked.
namespace ktviews {

// Unmarks `item` when it is marked, else marks it; nothing without an item or a container.
void toggleMark(KTItemContainer *container, const std::shared_ptr<KTImage> &item);

// In one batch: marks every item of the chosen groups, then unmarks the selected ones.
void markGroupsExceptSelectedItems(KTItemContainer &container, const KTImageList &groupItems,
                                   const KTImageList &selectedItems);

}  // namespace ktviews
