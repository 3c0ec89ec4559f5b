#pragma once

// The pixel arithmetic behind the similarity hashes and their distances, in one include:
// blur, equalization and pixel conversion of small bitmaps, per-channel histograms, and the
// two distances the comparators score pairs with.
#include "imaging/kthashdistance.h"
#include "imaging/ktimageblur.h"
#include "imaging/ktimageconvert.h"
#include "imaging/ktimageequalize.h"
#include "imaging/ktimagehistogram.h"
