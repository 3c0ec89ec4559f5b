#pragma once

#include <QString>

#include "foundation/ktmultiresolutionimage.h"

namespace ktcontrols {

// The interface's own pictures by name: progress-bar parts, the browser cell's frame, its
// placeholder, and the badges and number plates drawn over thumbnails. They are painted in code
// at one and two pixels per point on first use and kept for the life of the process, so a
// lookup by name at each draw is cheap. An unknown name gives an image without representations
// and of size zero, which draws nothing. GUI thread only.
//
// Names: "ProgressBar_Fill", "ProgressBar_Stroke", "CellBackground", "EmptyPhoto",
// "MarkedBadge", "LockedBadge", "Flagged", "CircleRed", "CircleOrange", "CircleYellow",
// "CircleGreen", "CircleBlue", "CircleViolet", "CircleGray", "iPhotoBadge", "ApertureBadge",
// "LightroomBadge", "VideoBadge", "BadgeMissing", "Referenced", "Hidden", "Rejected",
// "RatingStar", "BadgeChecked" and "Badge_1" to "Badge_5" (number plates for one to five
// digits, each wider than the one before), and the toolbar pictures "TB_Mark" and "TB_Unmark".
KTMultiResolutionImage interfaceImage(const QString &name);

}  // namespace ktcontrols
