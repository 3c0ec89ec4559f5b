#pragma once

#include <memory>
#include <optional>

#include "libraries/ktlibrarynode.h"

// An album of a photo-library tree: an album, folder, event, project or catalog folder.
//
// Ownership and threads: as KTLibraryNode.
class KTLibraryAlbum : public KTLibraryNode {
public:
    // A new album with that uuid in `library`, with empty maps; null when `uuid` is null.
    static std::shared_ptr<KTLibraryAlbum> makeAlbum(const QString &uuid,
                                                     const std::shared_ptr<KTLibrary> &library);

    // The library's own id of the album's parent, used by the readers while they build the tree.
    std::optional<qint64> parentID() const { return m_parentID; }
    void setParentID(std::optional<qint64> parentID) { m_parentID = parentID; }

private:
    KTLibraryAlbum(const QString &uuid, const std::weak_ptr<KTLibrary> &library);

    std::optional<qint64> m_parentID;
};
