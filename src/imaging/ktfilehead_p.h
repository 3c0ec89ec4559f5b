#pragma once

#include <utility>

#include <QByteArray>
#include <QtGlobal>

namespace ktimaging {

// The first bytes of an open file, read into one buffer as far as a reader of the file's header
// asks for them: one read of a first chunk, then larger reads only when the header runs on past
// what was read. Readers of headers walk this buffer instead of seeking in the file, so a
// header costs a read or two, not a system call per segment.
//
// One thread at a time. REQUIRES: the descriptor stays open while the head is used.
class KTFileHead {
public:
    // What the first read asks for: enough for the header of a photo without large metadata.
    static constexpr qint64 kFirstReadSize = 16 * 1024;
    // The most a head holds. A header walk over a file without markers (stray bytes all the
    // way) would otherwise read the whole file into memory; real headers stay far below.
    static constexpr qint64 kMaxSize = qint64(64) << 20;

    // A head of the file open as `descriptor` (not owned), which had `fileSize` bytes when it
    // was opened. Nothing is read yet.
    KTFileHead(int descriptor, qint64 fileSize) : m_descriptor(descriptor), m_fileSize(fileSize) {}

    // Makes sure the first `end` bytes are in bytes(), reading what is missing (with some bytes
    // beyond, so that the next few segments need no read of their own). False when the file does
    // not hold `end` bytes (then bytes() holds as many as could be read), `end` is beyond
    // kMaxSize or a read fails.
    bool ensure(qint64 end);
    // Hands the bytes read so far over to the caller; the head is empty afterwards.
    QByteArray takeBytes() { return std::exchange(m_bytes, QByteArray()); }

    // The bytes read so far, from the start of the file.
    const QByteArray &bytes() const { return m_bytes; }
    // The file's size when it was opened; reads never go past it.
    qint64 fileSize() const { return m_fileSize; }

private:
    int m_descriptor;
    qint64 m_fileSize;
    QByteArray m_bytes;
    bool m_failed = false;
};

}  // namespace ktimaging
