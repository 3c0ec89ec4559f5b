#pragma once

#include <functional>

#include <QtGlobal>

// The one walker over a JPEG stream's marker segments, shared by the header reader of the image
// properties and the header probe of the image source. Re-entrant: any thread.
namespace ktimaging {

class KTFileHead;

// A marker segment with a length field: its marker (the byte after 0xFF), where its payload (the
// bytes after the two length bytes) starts in the file, and the payload's length.
struct JPEGSegment {
    quint8 marker = 0;
    qint64 payloadOffset = 0;
    qint64 payloadLength = 0;
};

// Whether the walk goes on after a segment.
enum class JPEGWalkStep { Next, Stop };

// The marker that starts the entropy-coded data; the header ends with its segment.
inline constexpr quint8 kJPEGStartOfScan = 0xDA;

// Walks the segments of the JPEG file of `head` from its start of image, calling `visit` for
// each segment that has a length, once the whole segment is in head.bytes() (the visitor reads
// its payload there). Fill bytes, stray bytes between segments and the markers without a length
// (TEM, RSTn) are passed over. The head is read only as far as the walk goes.
//
// Answers true when the visitor stopped the walk. False when the file does not start with a
// start of image, ends, has a length field below 2 or a segment that runs past the end of the
// file, reaches the end of image, or holds more than `maxSegments` segments before the visitor
// stopped; the start of scan is the last segment visited. Moves only forward: every step
// advances, so the walk ends at the end of the file.
bool walkJPEGSegments(KTFileHead &head,
                      const std::function<JPEGWalkStep(const JPEGSegment &)> &visit,
                      int maxSegments = 1024);

}  // namespace ktimaging
