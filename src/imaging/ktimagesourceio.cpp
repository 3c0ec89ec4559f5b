/*
 * Turns exiv2's stream calls into positioned reads on an image source. Reads and seeks share one
 * cursor, which read() advances by the bytes it got and seek() sets without touching the source.
 * Failures are kept apart from the end of the data: error() reports the former, eof() the latter.
 * mmap() bypasses the cursor.
 */
#include "imaging/ktimagesourceio_p.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <QFile>

#include <exiv2/error.hpp>

#include "imaging/ktimagesource.h"

KTImageSourceIo::KTImageSourceIo(const KTImageSource &source) : m_source(source) {}

KTImageSourceIo::~KTImageSourceIo() = default;

int KTImageSourceIo::open() {
    // Opening again starts from the beginning, as exiv2's file reader does.
    m_position = 0;
    m_eof = false;
    m_error = 0;
    return 0;
}

int KTImageSourceIo::close() { return 0; }

long KTImageSourceIo::write(const Exiv2::byte *, long) { return 0; }

long KTImageSourceIo::write(Exiv2::BasicIo &) { return 0; }

int KTImageSourceIo::putb(Exiv2::byte) { return EOF; }

Exiv2::DataBuf KTImageSourceIo::read(long count) {
    Exiv2::DataBuf buffer(std::max(count, 0L));
    // Shrinks the reported size to what was delivered, so a short read exposes no unfilled bytes.
    buffer.size_ = read(buffer.pData_, buffer.size_);
    return buffer;
}

long KTImageSourceIo::read(Exiv2::byte *buffer, long count) {
    if (count <= 0) return 0;
    const qint64 size = m_source.byteCount();
    // Clamped at 0 because the cursor may lie past the end. With 100 bytes and the cursor at 90, a
    // count of 20 gives 10 and sets eof; at 120 it gives 0.
    const qint64 wanted = std::min<qint64>(count, std::max<qint64>(0, size - m_position));
    qint64 done = 0;
    if (wanted > 0) {
        done = m_source.readFileBytes(m_position, reinterpret_cast<char *>(buffer), wanted);
        if (done < 0) {
            // The cursor and eof stay as they were, and the error remains until open() clears it.
            m_error = EIO;
            return 0;
        }
    }
    m_position += long(done);
    if (done < count) m_eof = true;
    return long(done);
}

int KTImageSourceIo::getb() {
    Exiv2::byte byte = 0;
    // A 0xFF byte comes back as 255, distinct from the negative EOF.
    return read(&byte, 1) == 1 ? byte : EOF;
}

void KTImageSourceIo::transfer(Exiv2::BasicIo &) {
    throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "KTImageSourceIo::transfer");
}

int KTImageSourceIo::seek(long offset, Position position) {
    long base = 0;
    switch (position) {
        case beg:
            base = 0;
            break;
        case cur:
            base = m_position;
            break;
        case end:
            base = long(m_source.byteCount());
            break;
    }
    // A target before the start is refused with nothing changed: from 10, an offset of -11 fails
    // and -10 lands on 0.
    if (offset < 0 && base < -offset) return 1;
    m_position = base + offset;
    m_eof = false;
    return 0;
}

Exiv2::byte *KTImageSourceIo::mmap(bool isWriteable) {
    if (isWriteable) throw Exiv2::Error(Exiv2::kerFunctionNotSupported, "KTImageSourceIo::mmap");
    // Previews that lie outside the header (found by offset tags) are read from the whole file.
    const QByteArray &data = m_source.data();
    // Callers rely on size() bytes behind the pointer, so any other length throws.
    if (data.size() != m_source.byteCount())
        throw Exiv2::Error(Exiv2::kerCallFailed, path(), "read", "KTImageSourceIo::mmap");
    return const_cast<Exiv2::byte *>(reinterpret_cast<const Exiv2::byte *>(data.constData()));
}

// Nothing to release: the mapped bytes belong to the source.
int KTImageSourceIo::munmap() { return 0; }

long KTImageSourceIo::tell() const { return m_position; }

size_t KTImageSourceIo::size() const { return size_t(m_source.byteCount()); }

bool KTImageSourceIo::isopen() const { return true; }

int KTImageSourceIo::error() const { return m_error; }

bool KTImageSourceIo::eof() const { return m_eof; }

std::string KTImageSourceIo::path() const {
    return QFile::encodeName(m_source.path()).toStdString();
}
