#pragma once

#include <functional>

#include <QtGlobal>

class QFile;

// The one walker over a JPEG stream's marker segments, shared by the header reader of the image
// properties and the header probe of the image source. Re-entrant: any thread.
namespace ktimaging {

// A marker segment with a length field: its marker (the byte after 0xFF) and the length of its
// payload, the bytes after the two length bytes.
struct JPEGSegment {
    quint8 marker = 0;
    qint64 payloadLength = 0;
};

// Whether the walk goes on after a segment.
enum class JPEGWalkStep { Next, Stop };

// The marker that starts the entropy-coded data; the header ends with its segment.
inline constexpr quint8 kJPEGStartOfScan = 0xDA;

// Walks the segments of the JPEG in `file` from its start of image, calling `visit` for each
// segment that has a length, with `file` positioned at the segment's payload. The visitor may
// read from the payload; the walker then moves to the end of the payload itself. Fill bytes,
// stray bytes between segments and the markers without a length (TEM, RSTn) are passed over.
//
// Answers true when the visitor stopped the walk. False when the file does not start with a
// start of image, ends, has a length field below 2 or a segment that runs past the end of the
// file, reaches the end of image, or holds more than `maxSegments` segments before the visitor
// stopped; the start of scan is the last segment visited. Moves only forward: every step
// advances, so the walk ends at the end of the file.
bool walkJPEGSegments(QFile &file,
                      const std::function<JPEGWalkStep(const JPEGSegment &, QFile &)> &visit,
                      int maxSegments = 1024);

}  // namespace ktimaging
