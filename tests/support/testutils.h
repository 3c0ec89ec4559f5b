#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

// Shared helpers for tests.
namespace testutils {

// Writes `bytes` to `path`, creating parent folders; returns false on failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// The whole file; empty when it cannot be read.
QByteArray readAll(const QString &path);

// Sets the file's modification time; false on failure.
bool setModificationTime(const QString &path, const QDateTime &time);

// The colour of the pixel in the middle of `image`; invalid for a null image.
QColor middleColour(const QImage &image);

// Entries under `folder` that carry image names but are no regular files: FIFOs "pipe.jpg",
// "pipe.png", "pipe.dng", "pipe.heic" and "pipe.pdf", a folder "Holiday.jpg", and symbolic links
// "null.jpg" to /dev/null and "zero.png" to /dev/zero. Their paths; empty when one cannot be made.
QStringList makeSpecialEntries(const QString &folder);

// Runs `call` on a thread of its own; true when it returns within a few seconds. A call still
// running then is woken by opening every FIFO among `fifos` for writing once, and left behind.
bool finishesPromptly(const std::function<void()> &call, const QStringList &fifos = {});

// A bind mount of `folder` at `at` (made when missing) for the life of the object, where the
// system lets the test make one (it needs root): a test without it skips its case.
class ScopedBindMount {
public:
    ScopedBindMount(const QString &folder, const QString &at);
    ~ScopedBindMount() { unmount(); }
    ScopedBindMount(const ScopedBindMount &) = delete;
    ScopedBindMount &operator=(const ScopedBindMount &) = delete;

    bool isMounted() const { return m_mounted; }
    void unmount();

private:
    const QByteArray m_at;
    bool m_mounted = false;
};

// Turns the event loop until `condition` holds; false when it still does not after
// `milliseconds`.
bool waitUntil(const std::function<bool()> &condition, int milliseconds = 15000);

// Waits on `changed` until `done` holds, from any thread. A minute at most: when it still does
// not hold, the test program ends, so that the test fails at once rather than when the test
// run's own timeout ends it.
template <typename Predicate>
void waitOrAbort(std::condition_variable &changed, std::unique_lock<std::mutex> &lock,
                 Predicate done) {
    if (changed.wait_for(lock, std::chrono::seconds(60), done)) return;
    std::fputs("What the test waited for did not happen within a minute\n", stderr);
    std::abort();
}

}  // namespace testutils
