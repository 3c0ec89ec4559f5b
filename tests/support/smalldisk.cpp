/*
 * Mounts a size-limited tmpfs over a temporary folder and fills it to a chosen level. The
 * constructor mounts it or records why it could not; leaveFree then writes until the kernel
 * reports no space and trims the filler, using freeBytes to check the outcome. The destructor
 * unmounts before the folder member is destroyed.
 */
#include "support/smalldisk.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>

SmallDisk::SmallDisk(qint64 size) {
    if (!m_folder.isValid()) {
        m_skipReason = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0700";
    if (::mount("dh-smalldisk", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        m_skipReason = QStringLiteral("a tmpfs cannot be mounted here: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallDisk::~SmallDisk() {
    // Detached, the mount goes even while something still has a file of it open; QTemporaryDir
    // then removes the empty folder beneath it.
    if (m_mounted) ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const {
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(m_folder.path()).constData(), &status) != 0) return -1;
    // Free blocks times their size: 64 blocks of 4096 bytes are 262144.
    return qint64(status.f_bavail) * qint64(status.f_frsize);
}

bool SmallDisk::leaveFree(qint64 bytes) {
    if (!m_mounted) return false;
    const QByteArray filler = QFile::encodeName(filePath(QLatin1String(kFillerName)));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const QByteArray block(4096, 'f');
    // An existing filler is extended, not truncated, so the count must start from its present
    // length for a repeated call to trim correctly.
    qint64 size = ::lseek(fd, 0, SEEK_END);
    for (;;) {
        const ssize_t written = ::write(fd, block.constData(), size_t(block.size()));
        if (written <= 0) break;
        size += written;
    }
    const bool full = errno == ENOSPC;
    // A filler of 253952 bytes with 8192 wanted is cut to 245760. tmpfs frees whole pages, so the
    // exact comparison below fails for other amounts.
    const bool shrunk = full && size >= bytes && ::ftruncate(fd, size - bytes) == 0;
    ::close(fd);
    return shrunk && freeBytes() == bytes;
}
