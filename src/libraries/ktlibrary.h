#pragma once

#include <QString>
#include <QUrl>

// A photo library in the catalog: the root of a library tree and a catalog record.
//
// This declares only what the item model reads of a library; the photo-library model builds the
// class out (tree, readers, catalog files, security-scope counting).
//
// Ownership: libraries are held by std::shared_ptr; catalog files point back at their library
// weakly. Threads: as the photo-library model says; these reads are safe from any thread once
// the library is set up.
class KTLibrary {
public:
    virtual ~KTLibrary() = default;

    // Path of the library package or catalog file.
    virtual QString libraryPath() const = 0;
    // URL of the library, resolved with its security scope; empty when it has none.
    virtual QUrl securityScopedURL() const = 0;
};
