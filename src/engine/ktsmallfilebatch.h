#pragma once

#include <memory>
#include <vector>

#include <QByteArray>
#include <QtGlobal>

// Reads small files whole, a batch at a time: each file is opened, read into the caller's buffer
// and closed by the kernel (io_uring), and a whole batch costs one system call instead of three a
// file. The files are opened as descriptors of the batch's own (io_uring's direct descriptors),
// not in the process's descriptor table: threads that open and close thousands of files side by
// side through that table mostly wait on its lock.
//
// A kernel without io_uring (or older than 5.19), or a process not allowed to use it, gives a
// batch that is not available; its caller reads the files the plain way.
//
// Threads: one thread at a time; several batches may run at once.
class KTSmallFileBatch {
public:
    // Room for `capacity` files a round of reading; none: not available.
    explicit KTSmallFileBatch(int capacity);
    ~KTSmallFileBatch();
    KTSmallFileBatch(const KTSmallFileBatch &) = delete;
    KTSmallFileBatch &operator=(const KTSmallFileBatch &) = delete;

    bool isAvailable() const { return m_ring != nullptr; }
    int capacity() const { return m_capacity; }
    int count() const { return int(m_files.size()); }
    bool isFull() const { return count() >= m_capacity; }

    // Reads only the bytes the page cache holds (RWF_NOWAIT): a file that is not there reads
    // -EAGAIN, or short. Such a read starts the kernel's read-ahead of what it missed, and when
    // that finishes before the read looks again (a busy machine), the file reads whole.
    void setReadsOnlyCachedBytes(bool value) { m_onlyCached = value; }

    // Adds the file `name`, relative to the folder open as `folder` (or AT_FDCWD, or absolute),
    // to be read from its start into `buffer`, up to `length` bytes. The folder must stay open
    // until read() returns. Opened as ktfoundation::openRegularFileAt opens files: read only, not
    // blocking, never becoming the controlling terminal.
    void add(int folder, QByteArray name, char *buffer, qint64 length);

    // Reads the files added since the last read, in the order they were added. Each result is
    // the number of bytes read, or a negative errno value (the opening's when the file could
    // not be opened). Empty when the batch is not available.
    std::vector<qint64> read();

private:
    struct File {
        int folder;
        QByteArray name;
        char *buffer;
        qint64 length;
    };
    struct Ring;

    int m_capacity;
    std::unique_ptr<Ring> m_ring;
    std::vector<File> m_files;
    bool m_onlyCached = false;
};
