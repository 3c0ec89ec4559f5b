#pragma once

#include <memory>
#include <vector>

class KTPredicateEditorRowTemplate;

namespace ktviews {

// The rows of the search bar, over the KTFilteredItem key paths: names and other texts, keywords,
// rating, colour label, flags, file type, file size, image size and exposure values, and the
// capture, creation and modification dates. For a KTPredicateEditor joining rows with AND.
std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> filterRowTemplates();

// The rows of the locking rule, over the KTAutoLockItem key paths; every row the stored rule
// text can hold and load again. For an editor joining rows with OR.
std::vector<std::unique_ptr<KTPredicateEditorRowTemplate>> autoLockRowTemplates();

}  // namespace ktviews
