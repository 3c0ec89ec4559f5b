/*
 * Creates album nodes through a factory, the constructor being private; a null uuid yields no
 * album, an empty one does.
 */
#include "libraries/ktlibraryalbum.h"

KTLibraryAlbum::KTLibraryAlbum(const QString &uuid, const std::weak_ptr<KTLibrary> &library)
    : KTLibraryNode(uuid, library) {}

std::shared_ptr<KTLibraryAlbum> KTLibraryAlbum::makeAlbum(
    const QString &uuid, const std::shared_ptr<KTLibrary> &library) {
    if (uuid.isNull()) return nullptr;
    return std::shared_ptr<KTLibraryAlbum>(new KTLibraryAlbum(uuid, library));
}
