#include "imaging/ktjpegsegments_p.h"

#include "imaging/ktfilehead_p.h"

namespace ktimaging {

namespace {

constexpr quint8 kEndOfImage = 0xD9;

bool hasNoLength(quint8 marker) {
    // TEM, the stuffed zero and RST0-RST7 stand alone.
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// The byte at `*position` of the head, which then moves on. False at the end of the file.
bool nextByte(KTFileHead &head, qint64 *position, quint8 *byte) {
    if (!head.ensure(*position + 1)) return false;
    *byte = quint8(head.bytes().at(qsizetype(*position)));
    ++*position;
    return true;
}

// Reads the next marker: the byte after a 0xFF, passing over stray bytes and fill bytes. False
// at the end of the file.
bool readMarker(KTFileHead &head, qint64 *position, quint8 *marker) {
    quint8 byte = 0;
    do {
        if (!nextByte(head, position, &byte)) return false;
    } while (byte != 0xFF);
    while (byte == 0xFF) {
        if (!nextByte(head, position, &byte)) return false;
    }
    *marker = byte;
    return true;
}

}  // namespace

bool walkJPEGSegments(KTFileHead &head,
                      const std::function<JPEGWalkStep(const JPEGSegment &)> &visit,
                      int maxSegments) {
    if (!head.ensure(2)) return false;
    const auto *bytes = reinterpret_cast<const uchar *>(head.bytes().constData());
    if (bytes[0] != 0xFF || bytes[1] != 0xD8) return false;

    qint64 position = 2;
    for (int visited = 0; visited < maxSegments;) {
        quint8 marker = 0;
        if (!readMarker(head, &position, &marker)) return false;
        if (hasNoLength(marker)) continue;
        if (marker == kEndOfImage) return false;

        if (!head.ensure(position + 2)) return false;
        const auto *lengthBytes =
            reinterpret_cast<const uchar *>(head.bytes().constData()) + position;
        const qint64 length = qint64(lengthBytes[0]) << 8 | lengthBytes[1];
        if (length < 2) return false;
        const qint64 payloadStart = position + 2;
        const qint64 payloadEnd = payloadStart + length - 2;
        if (payloadEnd > head.fileSize() || !head.ensure(payloadEnd)) return false;

        ++visited;
        if (visit(JPEGSegment{marker, payloadStart, length - 2}) == JPEGWalkStep::Stop) return true;
        if (marker == kJPEGStartOfScan) return false;
        position = payloadEnd;
    }
    return false;
}

}  // namespace ktimaging
