#pragma once

// The pixel arithmetic behind the similarity hashes and their distances, in one include:
// blur, equalization and pixel conversion of small bitmaps, per-channel histograms, and the
// two distances the comparators score pairs with.
#include "engine/kthashdistance.h"
#include "engine/ktimageblur.h"
#include "engine/ktimageconvert.h"
#include "engine/ktimageequalize.h"
#include "engine/ktimagehistogram.h"
