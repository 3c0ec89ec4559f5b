#pragma once

#include <memory>

#include <QString>

#include "items/ktimage.h"

class KTItemContainer;

// What the lists of photos share: the Photo List, all groups and Marked Photos sort, count and
// select their items by the same rules.
namespace ktitemlist {

// "DHSetupSortKind" values; any other stored value orders by file identifier alone.
enum SortKind : int {
    SortByDateAdded = 0,
    SortByDate = 1,
    SortByTitle = 2,
    SortByFileSize = 3,
    SortByDimensions = 4
};
// "DHSetupSortDirection" values.
constexpr int kSortAscending = 100;
constexpr int kSortDescending = 101;

// Sorts the container's items stably by `kind`, ties by file identifier, all reversed when
// descending; the container posts its order change.
void sortContainerItems(KTItemContainer &container, int kind, bool ascending);
// The same for the container's marked items.
void sortContainerMarkedItems(KTItemContainer &container, int kind, bool ascending);
// The sort pop-up's title for `kind`; empty for a value outside 0–4.
QString sortTitle(int kind);

// The status line of the Photo List: "Filtered: " while filtering, the shown and selected
// counts, then (only without a filter) the marked count and size or the size on disk.
QString photoListStatusLine(bool filterActive, quint64 shownCount, quint64 selectedCount,
                            quint64 markedCount, quint64 markedSize, quint64 totalSize);

// Whether `candidate` lies where `reference` does: the same folder for files, the same album
// (or project) of the same library for library items; nothing for an unknown source.
bool isAtSameLocation(const KTImage &candidate, const KTImage &reference);
// The name of `item`'s location for "Select Photos within “%@”": its folder's name, the last
// component of its album (or project) path, or empty for an unknown source.
QString locationName(const KTImage &item);

}  // namespace ktitemlist
