/*
 * Gives tests small file helpers, bind mounts, awkward directory entries and bounded waits.
 * Failures come back as false, an empty value or an unset mounted flag, so the caller decides
 * whether to fail or skip. The two waits differ: finishesPromptly blocks the calling thread while
 * another works, whereas waitUntil keeps processing the caller's events.
 */
#include "support/testutils.h"

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace testutils {

ScopedBindMount::ScopedBindMount(const QString &folder, const QString &at)
    : m_at(QFile::encodeName(at)) {
    // The mount point must exist before the mount, so a failed mkpath skips the mount and leaves
    // the flag false.
    m_mounted = QDir().mkpath(at) && ::mount(QFile::encodeName(folder).constData(),
                                             m_at.constData(), nullptr, MS_BIND, nullptr) == 0;
}

// Clearing the flag lets a test unmount early without the destructor detaching the path a second
// time.
void ScopedBindMount::unmount() {
    if (m_mounted) ::umount2(m_at.constData(), MNT_DETACH);
    m_mounted = false;
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return file.write(bytes) == bytes.size();
}

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool setModificationTime(const QString &path, const QDateTime &time) {
    QFile file(path);
    // WriteOnly alone would truncate the file; ReadWrite keeps its contents while the time is set.
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(time, QFileDevice::FileModificationTime);
}

QColor middleColour(const QImage &image) {
    return image.isNull() ? QColor() : QColor(image.pixel(image.width() / 2, image.height() / 2));
}

QStringList makeSpecialEntries(const QString &folder) {
    const QDir dir(folder);
    QStringList paths;
    for (const char *name : {"pipe.jpg", "pipe.png", "pipe.dng", "pipe.heic", "pipe.pdf"}) {
        const QString path = dir.filePath(QLatin1String(name));
        // An entry that already exists also makes this fail, so a second call on the same folder
        // returns an empty list.
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) != 0) return {};
        paths << path;
    }
    if (!dir.mkdir(QStringLiteral("Holiday.jpg"))) return {};
    paths << dir.filePath(QStringLiteral("Holiday.jpg"));
    for (const auto &[name, target] :
         {std::pair{"null.jpg", "/dev/null"}, {"zero.png", "/dev/zero"}}) {
        const QString path = dir.filePath(QLatin1String(name));
        if (!QFile::link(QLatin1String(target), path)) return {};
        paths << path;
    }
    return paths;
}

bool finishesPromptly(const std::function<void()> &call, const QStringList &fifos) {
    // Shared with the thread, which may outlive this function after a timeout. Whatever the call
    // captures by reference must last as long as the thread does.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread([call, done] {
        call();
        done->set_value();
    }).detach();
    if (finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready) return true;
    // A reader blocked in its open of a FIFO returns once a writer comes and goes.
    for (const QString &fifo : fifos) {
        // Without O_NONBLOCK, opening a FIFO that has no reader would block here; with it the open
        // fails at once and the FIFO is passed over.
        const int descriptor = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
        if (descriptor >= 0) ::close(descriptor);
    }
    return false;
}

bool waitUntil(const std::function<bool()> &condition, int milliseconds) {
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so even a limit of 0 milliseconds checks it
    // once. It runs on the calling thread, between rounds of events, and the short sleep keeps the
    // loop from spinning.
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace testutils
