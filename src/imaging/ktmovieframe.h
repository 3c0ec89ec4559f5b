#pragma once

#include <QImage>
#include <QUrl>

namespace ktimaging {

// One frame from near the start of the movie at the file URL `url` (about a second in, or half
// way through a shorter movie), decoded through FFmpeg, turned as the video stream's display
// matrix says (quarter turns) and scaled so that its longer side is at most `maxPixelSize`
// (0: the stored size). Null, with one log line, when the URL names no local file or the file
// holds no decodable video stream (missing, damaged, audio only, frame sizes beyond the decoders'
// limits).
//
// Re-entrant: any thread; each call has FFmpeg objects of its own.
QImage createMovieFrameForURL(const QUrl &url, quint32 maxPixelSize);

}  // namespace ktimaging
