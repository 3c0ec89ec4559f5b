#pragma once

class KTStageControllerBase;
class QMenu;
class QWidget;

// Which results presentation an item menu serves: each adds its own marking entries.
enum class KTResultsItemMenuKind {
    // The groups table's strip: the alternate item of the pair can be marked and locked.
    GroupsTableStrip,
    // All groups: the marks of the selection can be swapped.
    AllGroups
};

namespace ktviews {

// The item menu that both result presentations (the groups table's strip and the all-groups
// browser) show: Mark and Lock, the strip's "Mark Alternate" and "Lock Alternate", "Mark Group"
// and "Mark Group Except Selected", the all-groups "Swap Marked and Unmarked"; then Open With
// and Quick Look, the library and one-item reveals under their tagged separators, and the file
// commands. Its entries send their commands to `stage`; the presentation prepares it as it
// opens.
//
// Ownership: the menu belongs to `browser`; `stage` outlives it. Threads: GUI thread only.
QMenu *newResultsItemMenu(QWidget *browser, KTStageControllerBase &stage,
                          KTResultsItemMenuKind kind);

}  // namespace ktviews
