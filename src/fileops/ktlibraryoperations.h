#pragma once

// The file operations on photo-library items: registers the implementations that trash and move
// the pictures of iPhoto, Aperture and Lightroom libraries in the table the file operations
// choose from. Once at launch, before the first file operation.

namespace ktfileops {

void registerLibraryOperationImpls();

}  // namespace ktfileops
