#include "imaging/ktjpegsegments_p.h"

#include <QFile>

namespace ktimaging {

namespace {

constexpr quint8 kEndOfImage = 0xD9;

bool hasNoLength(quint8 marker) {
    // TEM, the stuffed zero and RST0-RST7 stand alone.
    return marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Reads the next marker: the byte after a 0xFF, passing over stray bytes and fill bytes. False
// at the end of the file.
bool readMarker(QFile &file, quint8 *marker) {
    char byte = 0;
    do {
        if (!file.getChar(&byte)) return false;
    } while (quint8(byte) != 0xFF);
    while (quint8(byte) == 0xFF) {
        if (!file.getChar(&byte)) return false;
    }
    *marker = quint8(byte);
    return true;
}

}  // namespace

bool walkJPEGSegments(QFile &file,
                      const std::function<JPEGWalkStep(const JPEGSegment &, QFile &)> &visit,
                      int maxSegments) {
    if (!file.seek(0)) return false;
    uchar start[2];
    if (file.read(reinterpret_cast<char *>(start), 2) != 2 || start[0] != 0xFF || start[1] != 0xD8)
        return false;

    for (int visited = 0; visited < maxSegments;) {
        quint8 marker = 0;
        if (!readMarker(file, &marker)) return false;
        if (hasNoLength(marker)) continue;
        if (marker == kEndOfImage) return false;

        uchar lengthBytes[2];
        if (file.read(reinterpret_cast<char *>(lengthBytes), 2) != 2) return false;
        const qint64 length = qint64(lengthBytes[0]) << 8 | lengthBytes[1];
        if (length < 2) return false;
        const qint64 payloadStart = file.pos();
        const qint64 payloadEnd = payloadStart + length - 2;
        if (payloadEnd > file.size()) return false;

        ++visited;
        if (visit(JPEGSegment{marker, length - 2}, file) == JPEGWalkStep::Stop) return true;
        if (marker == kJPEGStartOfScan || !file.seek(payloadEnd)) return false;
    }
    return false;
}

}  // namespace ktimaging
