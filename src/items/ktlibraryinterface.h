#pragma once

#include <QString>
#include <QUrl>

// What the item model reads of a photo library in the catalog. The photo-library model
// (src/libraries) implements it with the library tree, its readers, catalog files and
// security-scope counting; items see only this interface, so they sit below the libraries.
//
// Ownership: libraries are held by std::shared_ptr; catalog files point back at their library
// weakly. Threads: as the photo-library model says; these reads are safe from any thread once
// the library is set up.
class KTLibraryInterface {
public:
    virtual ~KTLibraryInterface() = default;

    // Path of the library package or catalog file.
    virtual QString libraryPath() const = 0;
    // URL of the library, resolved with its security scope; empty when it has none.
    virtual QUrl securityScopedURL() const = 0;
};
