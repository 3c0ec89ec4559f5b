#include "views/ktitemlistsupport.h"

#include "items/ktitemcontainer.h"

namespace ktitemlist {

void sortContainerItems(KTItemContainer &container, int kind, bool ascending) {
    (void)container;
    (void)kind;
    (void)ascending;
}

void sortContainerMarkedItems(KTItemContainer &container, int kind, bool ascending) {
    (void)container;
    (void)kind;
    (void)ascending;
}

QString sortTitle(int kind) {
    (void)kind;
    return {};
}

QString photoListStatusLine(bool filterActive, quint64 shownCount, quint64 selectedCount,
                            quint64 markedCount, quint64 markedSize, quint64 totalSize) {
    (void)filterActive;
    (void)shownCount;
    (void)selectedCount;
    (void)markedCount;
    (void)markedSize;
    (void)totalSize;
    return {};
}

bool isAtSameLocation(const KTImage &candidate, const KTImage &reference) {
    (void)candidate;
    (void)reference;
    return false;
}

QString locationName(const KTImage &item) {
    (void)item;
    return {};
}

}  // namespace ktitemlist
