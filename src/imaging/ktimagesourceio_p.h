#pragma once

#include <exiv2/basicio.hpp>

class KTImageSource;

// exiv2's view of a JPEG file opened as a KTImageSource: reads come from the header bytes the
// source read when it opened the file, and from its open descriptor beyond them, so exiv2 parses
// the metadata without opening the file again (it would open it three times by path, each time
// with a buffered stream of its own). Behaves as exiv2's own file reader does for reading: the
// size is the file's, a read past the end is short and sets eof(), a seek may go past the end
// and clears eof(), and mmap() hands out the whole file (the source's data()). Writing is not
// supported: every write fails.
//
// One thread at a time. REQUIRES: the source outlives the reader.
class KTImageSourceIo : public Exiv2::BasicIo {
public:
    explicit KTImageSourceIo(const KTImageSource &source);
    ~KTImageSourceIo() override;

    int open() override;
    int close() override;
    long write(const Exiv2::byte *data, long count) override;
    long write(Exiv2::BasicIo &source) override;
    int putb(Exiv2::byte data) override;
    Exiv2::DataBuf read(long count) override;
    long read(Exiv2::byte *buffer, long count) override;
    int getb() override;
    void transfer(Exiv2::BasicIo &source) override;
    int seek(long offset, Position position) override;
    Exiv2::byte *mmap(bool isWriteable = false) override;
    int munmap() override;
    long tell() const override;
    size_t size() const override;
    bool isopen() const override;
    int error() const override;
    bool eof() const override;
    std::string path() const override;

private:
    const KTImageSource &m_source;
    long m_position = 0;
    bool m_eof = false;
    int m_error = 0;
};
