#pragma once

#include <QtGlobal>

// A full disk for SQLite, within this process: while a ScopedFullDisk lives, SQLite's default
// file system passes everything to the real one but answers SQLITE_FULL to every write (of a
// database, journal or WAL file) once `bytesAllowed` bytes have gone through it. Writers' tests
// use it to stop a write at any point of a transaction.
//
// One at a time; make it before the connections it should cover open their files.
namespace faultyvfs {

class ScopedFullDisk {
public:
    explicit ScopedFullDisk(qint64 bytesAllowed);
    ~ScopedFullDisk();
    ScopedFullDisk(const ScopedFullDisk &) = delete;
    ScopedFullDisk &operator=(const ScopedFullDisk &) = delete;

    // The bytes written so far, and whether a write was refused.
    qint64 bytesWritten() const;
    bool hasRefusedAWrite() const;
    // Moves the limit; a negative limit lets every write through.
    void setBytesAllowed(qint64 bytesAllowed);
};

}  // namespace faultyvfs
