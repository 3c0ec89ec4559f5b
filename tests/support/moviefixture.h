#pragma once

#include <QString>

namespace testutils {

// Writes a small MPEG-4 movie (.mp4) of `width` × `height` pixels, ten frames at ten frames a
// second, each frame red on its left half and blue on its right half. With `clockwiseDegrees`
// (a multiple of 90) the video stream carries a display matrix that asks players to turn the
// picture that far clockwise. False when FFmpeg has no MPEG-4 encoder or writing fails.
bool writeTestMovie(const QString &path, int width, int height, int clockwiseDegrees = 0);

// The same movie with a sound track: one second of a quiet 440 Hz tone (AAC). False when FFmpeg
// has no MPEG-4 or AAC encoder or writing fails.
bool writeTestMovieWithSound(const QString &path, int width, int height);

}  // namespace testutils
