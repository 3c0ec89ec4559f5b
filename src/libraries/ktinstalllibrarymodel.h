#pragma once

namespace ktlibraries {

// Installs the photo-library model for the catalog and the library manager
// (ktitems::setLibraryModel): it makes KTLibrary records and recognises libraries on disk with
// KTLibrary's class operations. Call once at start-up, before the catalog opens.
void installLibraryModel();

}  // namespace ktlibraries
