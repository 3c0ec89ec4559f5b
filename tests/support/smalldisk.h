#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs) mounted in a temporary folder, to fill up: a full disk
// that a write can meet part way. Mounting needs the right to (root); where it is refused,
// mounted() is false and skipReason() says why, for the test to skip.
class SmallDisk {
public:
    explicit SmallDisk(qint64 size = 256 * 1024);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString skipReason() const { return m_skipReason; }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString &name) const { return m_folder.filePath(name); }

    // Fills the disk with a filler file until exactly `bytes` (a multiple of the page size, or 0)
    // are left free. False when it cannot.
    bool leaveFree(qint64 bytes);
    // The bytes left free.
    qint64 freeBytes() const;

    static constexpr const char *kFillerName = ".filler";

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
    QString m_skipReason;
};
