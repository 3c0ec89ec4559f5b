#pragma once

#include <QFont>

namespace ktcontrols {

// The interface's text sizes, in points: ordinary text and the smaller text of badges, headers
// and subtitles.
inline constexpr qreal kSystemFontSize = 13;
inline constexpr qreal kSmallSystemFontSize = 11;

// The application's font (the desktop's, or the one a test sets) at `pointSize`. GUI thread
// only, once the application object exists.
QFont systemFontOfSize(qreal pointSize);

// The height of one line of `font` as the cells lay out text: ascent, descent and leading plus
// one point, rounded up.
qreal lineHeight(const QFont &font);

}  // namespace ktcontrols
