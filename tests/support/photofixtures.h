#pragma once

#include <QImage>
#include <QRect>

// Photo-like pictures for the tests of the similarity hashes: smooth light, soft shapes, hard
// edges and fine texture at several scales, as a photograph has them. Flat test charts hide
// faults of resampling (a filter that skips pixels aliases fine texture, which a flat chart does
// not have), so the hash tests use these. Deterministic: the same seed gives the same pixels on
// every machine. Any thread; no shared state.
namespace photofixtures {

// A width × height RGB32 picture; different seeds give clearly different pictures.
QImage photoLikeImage(int seed, int width, int height);

// The edits a user makes to a copy of a photo.
//
// The picture with `fraction` of its width and height cut away, half on each side.
QImage croppedImage(const QImage &image, double fraction);
// Every channel multiplied by `factor` (clamped), as a brightness slider does.
QImage brightenedImage(const QImage &image, double factor);
// The picture in grey (0.299 R + 0.587 G + 0.114 B), stored as a grey image.
QImage greyscaleImage(const QImage &image);

}  // namespace photofixtures
