/*
 * Checks how one process keeps a local socket that later launches use to hand over their paths,
 * and which messages that socket refuses. Listener and sender live in the same process here, so
 * the sender runs on a second thread while the test's thread turns the event loop that serves the
 * listener. Well-formed messages go through sendToRunningInstance, and broken ones are built with
 * frame and written by sendRaw. Each test puts its socket or folders in a temporary directory of
 * its own, and the last one also redirects the environment variables that choose the default path.
 */
#include "app/ktsingleinstance.h"

#include <future>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include "platform/kterror.h"

namespace {

// Sends from another thread, as a second launch would from another process, while this thread
// runs the listener's event loop.
bool sendWhileServing(const KTSingleInstance &sender, const QStringList &paths) {
    // The lambda borrows sender and paths by reference, which holds because this function does not
    // return before the thread has finished.
    auto result =
        std::async(std::launch::async, [&] { return sender.sendToRunningInstance(paths); });
    // The deadline only ends the serving of events. After it, get() still waits for the sender to
    // give up by itself.
    const QDeadlineTimer deadline(10000);
    while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready &&
           !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return result.get();
}

// Writes raw bytes to the socket and lets the listener see them and the connection end.
void sendRaw(const QString &socketPath, const QByteArray &bytes) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // A failed ASSERT returns from this helper alone, so the calling test goes on. The connection
    // can complete before the listener has accepted it, since the system queues it.
    ASSERT_TRUE(socket.waitForConnected(2000));
    socket.write(bytes);
    socket.waitForBytesWritten(2000);
    // Until the listener hangs up, or long enough to see that it waits for more.
    const QDeadlineTimer deadline(300);
    // A listener that refuses the bytes ends this loop early; one still waiting for the rest of a
    // frame costs the full 300 ms.
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    socket.abort();
    // One more turn of the event loop lets the listener notice the closed connection before the
    // caller looks at its state.
    QCoreApplication::processEvents();
}

// Builds a message: four marker bytes, the payload's size as four big-endian bytes, then the
// payload. For 12 bytes of payload the size is 00 00 00 0c, so the array needs its explicit length
// of 4 or it would end at the first zero.
QByteArray frame(const QByteArray &payload) {
    char length[4];
    qToBigEndian(quint32(payload.size()), length);
    return QByteArray("DHOP") + QByteArray(length, 4) + payload;
}

}  // namespace

TEST(KTSingleInstance, ASecondLaunchHandsItsPathsOverAndPendingPathsAccumulate) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dupehound.socket"));
    KTSingleInstance running(path);
    ASSERT_TRUE(running.listen());
    running.addPaths({QStringLiteral("/photos/a")});
    // The spies are made after addPaths, so the path added above is not in their counts.
    QSignalSpy pending(&running, &KTSingleInstance::pendingPathsChanged);
    QSignalSpy received(&running, &KTSingleInstance::pathsReceived);
    QSignalSpy activations(&running, &KTSingleInstance::activationRequested);

    // The socket is for this user alone.
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    // The mask covers the group and other bits: 0600 gives 0, while 0640 would leave 040 and fail.
    EXPECT_EQ(status.st_mode & 077, 0u);

    KTSingleInstance second(path);
    EXPECT_FALSE(second.listen());
    EXPECT_TRUE(
        sendWhileServing(second, {QStringLiteral("/photos/b"), QStringLiteral("/photos/a")}));
    EXPECT_TRUE(
        sendWhileServing(second, {QStringLiteral("/photos/ä ö"), QStringLiteral("/photos/b")}));
    // Before the launch has finished, arrivals are appended, each once, never replaced.
    EXPECT_EQ(running.pendingPaths(),
              QStringList({QStringLiteral("/photos/a"), QStringLiteral("/photos/b"),
                           QStringLiteral("/photos/ä ö")}));
    // Each of the two messages carried one new path and one already pending, so each changed the
    // list once.
    EXPECT_EQ(pending.count(), 2);
    EXPECT_EQ(received.count(), 0);

    EXPECT_EQ(running.takePendingPaths().size(), 3);
    // The pending paths are taken first. From here on arrivals are announced through pathsReceived
    // and no longer pile up.
    running.setLaunchFinished();
    EXPECT_TRUE(sendWhileServing(second, {QStringLiteral("/photos/c")}));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received[0][0].toStringList(), QStringList{QStringLiteral("/photos/c")});
    EXPECT_TRUE(running.pendingPaths().isEmpty());

    // Every launch that got through asks for the running window, also one without paths.
    EXPECT_EQ(activations.count(), 3);
    EXPECT_TRUE(sendWhileServing(second, {}));
    EXPECT_EQ(activations.count(), 4);
    EXPECT_EQ(received.count(), 1);
}

TEST(KTSingleInstance, AStaleSocketIsTakenOverAndNoListenerMeansNoHandOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dupehound.socket"));
    // What a crashed instance leaves: a bound socket file that nobody listens on.
    const int descriptor = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(descriptor, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // The zeroed structure supplies the terminating null, so the encoded path has to be shorter
    // than sun_path.
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(descriptor, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(descriptor);
    ASSERT_TRUE(QFile::exists(path));

    KTSingleInstance launch(path);
    // Sent before launch listens itself, while the file exists but nobody answers, so no event
    // loop has to run.
    EXPECT_FALSE(launch.sendToRunningInstance({QStringLiteral("/photos")}, 500));
    KTError error;
    EXPECT_TRUE(launch.listen(&error)) << error.localizedDescription().toStdString();
    KTSingleInstance second(path);
    EXPECT_TRUE(sendWhileServing(second, {QStringLiteral("/photos")}));
    EXPECT_EQ(launch.pendingPaths(), QStringList{QStringLiteral("/photos")});
}

TEST(KTSingleInstance, MalformedOversizedAndForeignMessagesAreDropped) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Dupehound.socket"));
    KTSingleInstance::Limits limits;
    limits.maximumPayloadBytes = 1024;
    limits.maximumPathCount = 3;
    KTSingleInstance running(path, limits);
    ASSERT_TRUE(running.listen());

    // The count is written apart from the paths so that it can disagree with them. A string takes
    // four bytes of length and two per UTF-16 unit, so one path "/a" makes 4 + 4 + 4 = 12 bytes.
    const auto payload = [](quint32 count, const QStringList &paths) {
        QByteArray bytes;
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_0);
        stream << count;
        for (const QString &p : paths) stream << p;
        return bytes;
    };
    const QStringList four{QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                           QStringLiteral("/d")};
    struct Case {
        const char *name;
        QByteArray bytes;
    };
    // The four paths take only 4 + 4 * 8 = 36 bytes, far below 1024, so it is their count that
    // exceeds a limit. The truncated frame announces 16 bytes and delivers 14.
    const Case cases[] = {
        {"another protocol", QByteArray("GET / HTTP/1.1\r\n\r\n")},
        {"too long", frame(QByteArray(2048, 'x'))},
        {"a length beyond the limit", QByteArray("DHOP\xff\xff\xff\xff", 8)},
        {"too many paths", frame(payload(4, four))},
        {"a count larger than the paths", frame(payload(2, {QStringLiteral("/a")}))},
        {"a relative path", frame(payload(1, {QStringLiteral("photos")}))},
        {"an empty path", frame(payload(1, {QString()}))},
        {"bytes after the frame", frame(payload(1, {QStringLiteral("/a")})) + "x"},
        {"truncated", frame(payload(1, {QStringLiteral("/abc")})).chopped(2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        sendRaw(path, c.bytes);
        // All cases share one listener, so a path let through by one would also show in those
        // after it.
        EXPECT_TRUE(running.pendingPaths().isEmpty());
    }

    // A message from another user's process is dropped however well formed it is.
    running.setExpectedPeerUserIDForTesting(::getuid() + 1);
    KTSingleInstance second(path);
    // The sender has to learn of the refusal too, not just the listener's list stay empty.
    EXPECT_FALSE(sendWhileServing(second, {QStringLiteral("/photos")}));
    EXPECT_TRUE(running.pendingPaths().isEmpty());

    // The listener still serves its own user.
    running.setExpectedPeerUserIDForTesting(::getuid());
    EXPECT_TRUE(sendWhileServing(second, {QStringLiteral("/photos")}));
    EXPECT_EQ(running.pendingPaths(), QStringList{QStringLiteral("/photos")});
}

TEST(KTSingleInstance, TheSocketLivesInAPrivateFolderOfTheUser) {
    QTemporaryDir dir;
    const QString runtime = dir.filePath(QStringLiteral("runtime"));
    ASSERT_TRUE(QDir().mkpath(runtime));
    // mkpath is subject to the umask, so the mode is set explicitly.
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0700), 0);
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemp = qgetenv("TMPDIR");

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    EXPECT_EQ(KTSingleInstance::defaultSocketPath(),
              QDir(runtime).filePath(QStringLiteral("Dupehound.socket")));

    // Without a runtime folder: one of our own in the temporary folder, made user-only.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const QString own = QDir(dir.path()).filePath(QStringLiteral("dupehound-%1").arg(::getuid()));
    EXPECT_EQ(KTSingleInstance::defaultSocketPath(),
              QDir(own).filePath(QStringLiteral("Dupehound.socket")));
    struct stat status {};
    // The call above has created the folder. lstat reports on the entry itself, where stat would
    // follow a link.
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);

    // A folder of that name that others may enter is not used, nor is a link put in its place.
    ASSERT_EQ(::chmod(QFile::encodeName(own).constData(), 0777), 0);
    EXPECT_TRUE(KTSingleInstance::defaultSocketPath().isEmpty());
    // The folder has to go first, because QFile::link does not replace an existing entry. The
    // link's target is a 0700 folder of the same user, so its permissions alone would give no
    // reason to refuse it.
    ASSERT_TRUE(QDir(own).removeRecursively());
    ASSERT_TRUE(QFile::link(runtime, own));
    EXPECT_TRUE(KTSingleInstance::defaultSocketPath().isEmpty());

    qputenv("XDG_RUNTIME_DIR", savedRuntime);
    // A null array means the variable was not set at all, which differs from set but empty.
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}
