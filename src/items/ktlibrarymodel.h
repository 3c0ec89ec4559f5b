#pragma once

#include <memory>

#include <QString>
#include <QUrl>

class KTLibraryInterface;

// What the catalog and the library manager need of the photo-library model, which sits above
// them (src/libraries): making a library record and recognising a library on disk. The model
// installs itself once at start-up (ktlibraries::installLibraryModel()); tests may install a
// fake.
//
// Threads: install before the catalog opens; the functions are then called from any thread.
class KTLibraryModel {
public:
    virtual ~KTLibraryModel() = default;

    // A new, empty library record with that catalog id.
    virtual std::shared_ptr<KTLibraryInterface> makeLibrary(qint64 libraryID) const = 0;
    // -1 for an empty URL, 0 for no library, 1 iPhoto, 2 Aperture, 3 Lightroom.
    virtual int libraryTypeAtURL(const QUrl &url) const = 0;
    // The library's version text; empty when it has none.
    virtual QString libraryVersionAtURL(const QUrl &url) const = 0;
};

namespace ktitems {

// Installs the model; null uninstalls it. Without a model, libraries are neither read from the
// catalog nor made for a URL.
void setLibraryModel(std::shared_ptr<const KTLibraryModel> model);
std::shared_ptr<const KTLibraryModel> libraryModel();

// The title shown for a library with that file name: the name without its extension when the
// extension is "lrcat", "aplibrary" or "photolibrary" (in any case), else the whole name.
QString libraryTitleForName(const QString &fileName);

}  // namespace ktitems
