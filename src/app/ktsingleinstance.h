#pragma once

#include <sys/types.h>

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class KTError;
class QLocalServer;
class QLocalSocket;

// One Dupehound per user: the first launch listens on a local socket, and a later launch hands
// its paths to it and exits. The socket lives in the user's runtime folder ($XDG_RUNTIME_DIR), or
// without one in a folder of our own that only the user may enter; it is itself user-only, and a
// connection from another user's process is dropped however it got there.
//
// A message is a frame: the four bytes "DHOP", the payload's length (32-bit, big-endian), and the
// payload, a QDataStream (Qt 6.0 format) of a 32-bit count and that many absolute paths as
// QStrings. A frame that is too long, holds too many paths, a relative or empty path, or is
// anything else is dropped with its connection. A frame that is taken is answered with one byte.
//
// Received paths wait in pendingPaths() until the launch has finished (appended in order, each
// once; a later arrival never replaces an earlier one), and are then signalled as they come.
//
// GUI thread; sendToRunningInstance() blocks for at most its timeout and needs no event loop.
class KTSingleInstance : public QObject {
    Q_OBJECT

public:
    struct Limits {
        qint64 maximumPayloadBytes = 4 * 1024 * 1024;
        quint32 maximumPathCount = 10000;
    };

    explicit KTSingleInstance(QString socketPath = defaultSocketPath(), QObject *parent = nullptr);
    KTSingleInstance(QString socketPath, Limits limits, QObject *parent = nullptr);
    ~KTSingleInstance() override;

    // "Dupehound.socket" in $XDG_RUNTIME_DIR; without it, in "dupehound-<uid>" in the temporary
    // folder, made with mode 0700. Empty when that folder exists but is not a folder of this
    // user's that only this user may enter: there is then no single instance.
    static QString defaultSocketPath();

    QString socketPath() const { return m_socketPath; }

    // Hands `paths` to the instance listening on the socket; true once it confirmed them, false
    // when none listens or it did not answer within `timeoutMilliseconds`.
    bool sendToRunningInstance(const QStringList &paths, int timeoutMilliseconds = 3000) const;

    // Starts listening. A socket file that nobody listens on (left by a crash) is removed and
    // taken over. false, with `*error` set, when another instance listens or the socket cannot
    // be made.
    [[nodiscard]] bool listen(KTError *error = nullptr);
    bool isListening() const;

    // Paths to open that came from this launch's command line or from later launches.
    void addPaths(const QStringList &paths);
    QStringList pendingPaths() const { return m_pendingPaths; }
    // The pending paths, which are then forgotten.
    QStringList takePendingPaths();

    // From now on, paths are signalled as they arrive instead of waiting in pendingPaths().
    void setLaunchFinished();
    bool isLaunchFinished() const { return m_launchFinished; }

    // The user whose processes may connect; this process's by default.
    void setExpectedPeerUserIDForTesting(uid_t userID) { m_expectedPeerUserID = userID; }
    // The frame that sendToRunningInstance() writes.
    static QByteArray messageForTesting(const QStringList &paths);

Q_SIGNALS:
    // Paths to open that arrived after the launch had finished.
    void pathsReceived(const QStringList &paths);
    // Paths were added to pendingPaths().
    void pendingPathsChanged();
    // A later launch handed over its message (with or without paths): the user asked for the
    // running program, whose window should come to the front.
    void activationRequested();

private:
    void acceptConnections();
    void readFrom(QLocalSocket *socket);
    void drop(QLocalSocket *socket, const char *why);

    const QString m_socketPath;
    const Limits m_limits;
    uid_t m_expectedPeerUserID;
    QLocalServer *m_server = nullptr;
    // What each open connection sent so far.
    QHash<QLocalSocket *, QByteArray> m_buffers;
    QStringList m_pendingPaths;
    bool m_launchFinished = false;
};
