#pragma once

#include <QUrl>

namespace ktimaging {

// Whether the file at the file URL `url` holds a video stream that FFmpeg has a decoder for: the
// container opens and its streams can be read. A player is handed only a movie that passes, since
// some players fail hard (not with an error) on a file that is no movie at all.
//
// Reads the file's header, so it may block on a slow disk: call it off the GUI thread.
// Re-entrant: any thread.
bool canOpenMovieAtURL(const QUrl &url);

}  // namespace ktimaging
