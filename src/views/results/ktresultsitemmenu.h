#pragma once

class KTItemContextMenuBuilder;

namespace ktviews {

// The entries that both result presentations (the groups table's strip and the all-groups
// browser) end their item menu with, after their own marking entries: Open With and Quick Look,
// the library and one-item reveals under their tagged separators, and the file commands.
void addResultsItemMenuEntries(KTItemContextMenuBuilder &builder);

}  // namespace ktviews
