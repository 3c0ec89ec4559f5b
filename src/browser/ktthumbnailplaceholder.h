#pragma once

#include <QImage>

#include "imaging/ktmedia.h"

namespace ktbrowser {

// The picture a browser caches for an item whose thumbnail cannot be had: "UnknownVideoLandscape"
// for a movie, "MissingFileLandscape" for anything else. Landscape 3:2, painted in code on first
// use and shared from then on (a copy costs nothing).
//
// Threads: any thread.
QImage thumbnailPlaceholder(KTMediaType mediaType);

}  // namespace ktbrowser
