#include "imaging/ktatomicfile_p.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include "platform/kterror.h"

namespace ktimaging {

namespace {

// One attempt at the write. A missing folder shows as ENOENT from the first open: the caller
// makes it then, instead of asking for it before every write.
bool writeFileAtomically(const QByteArray &target, const QByteArray &bytes,
                         const timespec *modified, int *failedErrno) {
    // Each thread names its temporary files from a generator of its own: the global one is
    // shared by every writer of a comparison.
    thread_local QRandomGenerator names(QRandomGenerator::global()->generate());
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = target + ".tmp-" + QByteArray::number(names.generate(), 36);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *failedErrno = errno;
        return false;
    }
    const char *data = bytes.constData();
    qsizetype remaining = bytes.size();
    while (remaining > 0) {
        const ssize_t written = ::write(fd, data, size_t(remaining));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *failedErrno = written < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(temporary.constData());
            return false;
        }
        data += written;
        remaining -= written;
    }
    if (modified) {
        // Access time as now; modification time as asked.
        const timespec times[2] = {{0, UTIME_NOW}, *modified};
        if (::futimens(fd, times) != 0) {
            *failedErrno = errno;
            ::close(fd);
            ::unlink(temporary.constData());
            return false;
        }
    }
    if (::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        *failedErrno = errno;
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

}  // namespace

bool writeDataAtomicallyToPath(const QByteArray &bytes, const QString &path, KTError *error,
                               const timespec *modified) {
    const QByteArray target = QFile::encodeName(path);
    int failedErrno = 0;
    if (writeFileAtomically(target, bytes, modified, &failedErrno)) return true;
    if (failedErrno == ENOENT) {
        const QString folder = QFileInfo(path).absolutePath();
        std::error_code code;
        std::filesystem::create_directories(QFile::encodeName(folder).toStdString(), code);
        if (code) {
            ktplatform::setError(error, KTError::fromErrno(code.value(), folder));
            return false;
        }
        if (writeFileAtomically(target, bytes, modified, &failedErrno)) return true;
    }
    ktplatform::setError(error, KTError::fromErrno(failedErrno, path));
    return false;
}

}  // namespace ktimaging
