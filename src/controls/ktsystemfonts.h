#pragma once

#include <QFont>

namespace ktcontrols {

// The interface's text sizes, as a desktop whose ordinary text is 13 points names them: ordinary
// text and the smaller text of badges, headers and subtitles.
inline constexpr qreal kSystemFontSize = 13;
inline constexpr qreal kSmallSystemFontSize = 11;

// The application's font (the desktop's, or the one a test sets) at `pointSize` on that scale:
// kSystemFontSize is the application font's own size and the others keep their proportion to
// it. Taken as this desktop's points, they drew the cells' texts larger than the rest of the
// interface and too wide for the cells laid out around them. GUI thread only, once the
// application object exists.
QFont systemFontOfSize(qreal pointSize);

// The height of one line of `font` as the cells lay out text: ascent, descent and leading plus
// one point, rounded up.
qreal lineHeight(const QFont &font);

}  // namespace ktcontrols
