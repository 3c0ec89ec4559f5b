#pragma once

#include <memory>
#include <vector>

class KTLibraryItem;
class KTMediaPaletteController;

// What the media palette hands to its owner: library items for the Photo List. The main
// window's controller adopts it and passes the items to the stage on top, which imports them
// only when it is the Photo List.
//
// Not owned by the palette; the owner clears it or outlives the palette. GUI thread only.
class KTMediaPaletteDelegate {
public:
    virtual ~KTMediaPaletteDelegate() = default;

    // Whether the items were taken; the palette does not use the answer.
    virtual bool mediaPaletteAddLibraryItems(
        KTMediaPaletteController &palette,
        const std::vector<std::shared_ptr<KTLibraryItem>> &items) = 0;
};
