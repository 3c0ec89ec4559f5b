/*
 * Hands file paths from a later launch to the one already running over a local socket, and holds
 * both ends of that exchange. The sender writes a single frame and waits for a one-byte answer.
 * The receiver gathers each connection's bytes in m_buffers until a frame is whole, checks it,
 * answers, and gives the paths to addPaths(). Depending on m_launchFinished they then wait in
 * m_pendingPaths or go out at once as a signal. A connection that breaks a rule ends in drop(),
 * which closes it without an answer, so the sender reports failure.
 */
#include "app/ktsingleinstance.h"

#include <cerrno>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

#include "platform/kterror.h"
#include "platform/ktlogging.h"

namespace {

// There is no terminating null, so each use has to pass sizeof kMagic along with the pointer.
constexpr char kMagic[4] = {'D', 'H', 'O', 'P'};
// Four magic bytes plus the four bytes of the payload length.
constexpr qsizetype kHeaderBytes = 8;
constexpr char kAcknowledgement = '1';
// Pinned because the two launches may be built against different Qt releases, and both must read
// and write QStrings in the same layout.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;

const QString kSocketName = QStringLiteral("Dupehound.socket");

// A folder of ours in a place other users can write to: it must be a real folder (not a link
// someone planted), ours, and closed to everyone else.
bool isPrivateFolder(const QString &path) {
    struct stat status {};
    // lstat() looks at the link itself, so a symbolic link fails the S_ISDIR test even when it
    // points to a good folder. Mode 0700 passes, as 0700 & 077 is 0, while 0750 leaves 050 and is
    // refused.
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0) return false;
    return S_ISDIR(status.st_mode) && status.st_uid == ::getuid() && (status.st_mode & 077) == 0;
}

std::optional<QStringList> parsePayload(const QByteArray &payload,
                                        const KTSingleInstance::Limits &limits) {
    QDataStream stream(payload);
    stream.setVersion(kStreamVersion);
    quint32 count = 0;
    stream >> count;
    // The count is checked before the loop, so a huge number is refused without reading a single
    // path. A count of 0 is valid and gives an empty list, which still activates the running
    // program.
    if (stream.status() != QDataStream::Ok || count > limits.maximumPathCount) return std::nullopt;
    QStringList paths;
    for (quint32 i = 0; i < count; ++i) {
        QString path;
        stream >> path;
        if (stream.status() != QDataStream::Ok) return std::nullopt;
        // The sender made every path absolute; anything else is not one of ours.
        if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
            return std::nullopt;
        paths.append(path);
    }
    // Bytes left after the last path void the whole payload, just as a count larger than the paths
    // present does.
    if (!stream.atEnd()) return std::nullopt;
    return paths;
}

}  // namespace

KTSingleInstance::KTSingleInstance(QString socketPath, QObject *parent)
    : KTSingleInstance(std::move(socketPath), Limits(), parent) {}

KTSingleInstance::KTSingleInstance(QString socketPath, Limits limits, QObject *parent)
    : QObject(parent),
      m_socketPath(std::move(socketPath)),
      m_limits(limits),
      m_expectedPeerUserID(::getuid()) {}

KTSingleInstance::~KTSingleInstance() = default;

QString KTSingleInstance::defaultSocketPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime folder that is unset, relative or not private is passed over, and the temporary
    // folder gets its turn.
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && isPrivateFolder(runtime))
        return QDir(runtime).filePath(kSocketName);

    const QString folder =
        QDir(QDir::tempPath()).filePath(QStringLiteral("dupehound-%1").arg(::getuid()));
    // An existing folder is no error here, since an earlier launch may have made it. Who owns it
    // and who may enter it is settled by isPrivateFolder() below.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST) {
        qCWarning(lcUi) << "Could not make the folder of the instance socket" << folder;
        return {};
    }
    if (!isPrivateFolder(folder)) {
        qCWarning(lcUi) << "Not using" << folder
                        << "for the instance socket: it is not a private folder of this user";
        return {};
    }
    return QDir(folder).filePath(kSocketName);
}

QByteArray KTSingleInstance::messageForTesting(const QStringList &paths) {
    QByteArray payload;
    {
        QDataStream stream(&payload, QIODevice::WriteOnly);
        stream.setVersion(kStreamVersion);
        stream << quint32(paths.size());
        for (const QString &path : paths) stream << path;
    }
    QByteArray frame(kMagic, sizeof kMagic);
    char length[4];
    // The length covers the payload alone. An empty list has a 4-byte payload, the count 0, so its
    // frame is 12 bytes long.
    qToBigEndian(quint32(payload.size()), length);
    frame.append(length, sizeof length);
    return frame + payload;
}

bool KTSingleInstance::sendToRunningInstance(const QStringList &paths,
                                             int timeoutMilliseconds) const {
    if (m_socketPath.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMilliseconds)) return false;
    socket.write(messageForTesting(paths));
    if (!socket.waitForBytesWritten(timeoutMilliseconds)) return false;
    // The answer says the instance took the paths, so that this launch may end.
    while (socket.bytesAvailable() < 1) {
        // Also fails when the other end closes the connection, which is how a dropped message
        // becomes false here.
        if (!socket.waitForReadyRead(timeoutMilliseconds)) return false;
    }
    char answer = 0;
    return socket.getChar(&answer) && answer == kAcknowledgement;
}

bool KTSingleInstance::listen(KTError *error) {
    if (m_socketPath.isEmpty()) {
        ktplatform::setError(
            error,
            KTError::withDescription(kKTErrorDomain, 0,
                                     QStringLiteral("No private place for the instance socket.")));
        return false;
    }
    // Made once and reused by a later call, so that newConnection is not connected twice.
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &KTSingleInstance::acceptConnections);
    }
    // Ask first: with user-only access Qt makes the socket aside and renames it into place,
    // which would silently take the name from a running instance.
    if (QFileInfo::exists(m_socketPath)) {
        // The probe sends nothing. A running instance sees a connection that closes without a
        // frame, and raises no signal for it.
        QLocalSocket probe;
        probe.connectToServer(m_socketPath);
        if (probe.waitForConnected(1000)) {
            ktplatform::setError(
                error, KTError::withDescription(kKTErrorDomain, 0,
                                                QStringLiteral("Dupehound is already running.")));
            return false;
        }
        // Nobody listens: a crashed instance left the file behind.
        QLocalServer::removeServer(m_socketPath);
    }
    if (m_server->listen(m_socketPath)) return true;
    ktplatform::setError(error,
                         KTError::withDescription(kKTErrorDomain, 0, m_server->errorString()));
    return false;
}

bool KTSingleInstance::isListening() const { return m_server && m_server->isListening(); }

void KTSingleInstance::acceptConnections() {
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // The socket deletes itself once the other end is gone, and its destruction clears the
        // buffer of a sender that left halfway. The pointer serves only as a key there and is not
        // dereferenced.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_buffers.remove(socket); });
        // The socket file is user-only, but a descriptor passed on by another process is not:
        // ask the kernel who is at the other end.
        struct ucred credentials {};
        socklen_t length = sizeof credentials;
        if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                         &length) != 0 ||
            credentials.uid != m_expectedPeerUserID) {
            drop(socket, "it comes from another user");
            continue;
        }
        // The entry has to exist before readFrom() can run, because that method ignores sockets
        // without one.
        m_buffers.insert(socket, {});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // Bytes that came before readyRead was connected may not be announced again, so they are
        // read now.
        if (socket->bytesAvailable() > 0) readFrom(socket);
    }
}

void KTSingleInstance::readFrom(QLocalSocket *socket) {
    auto buffer = m_buffers.find(socket);
    // No entry means the message was already answered or dropped; whatever arrives later is
    // ignored.
    if (buffer == m_buffers.end()) return;
    buffer->append(socket->readAll());
    if (buffer->size() < kHeaderBytes) {
        // Compares as many magic bytes as have come: "DH" waits for more, while "DX" is dropped at
        // once.
        if (!QByteArray(kMagic, sizeof kMagic).startsWith(buffer->left(sizeof kMagic)))
            drop(socket, "it is not a request to open paths");
        return;
    }
    if (!buffer->startsWith(QByteArray(kMagic, sizeof kMagic))) {
        drop(socket, "it is not a request to open paths");
        return;
    }
    const quint32 payloadBytes = qFromBigEndian<quint32>(buffer->constData() + sizeof kMagic);
    // Judged from the header alone, so an oversized frame is refused without waiting for its
    // payload. A length equal to the limit still passes.
    if (qint64(payloadBytes) > m_limits.maximumPayloadBytes) {
        drop(socket, "it is too long");
        return;
    }
    // Frames may arrive in pieces. With a payload length of 12 nothing happens until 20 bytes are
    // there, and the next readyRead tries again.
    if (buffer->size() < kHeaderBytes + qsizetype(payloadBytes)) return;
    if (buffer->size() > kHeaderBytes + qsizetype(payloadBytes)) {
        drop(socket, "it goes on after its end");
        return;
    }
    const std::optional<QStringList> paths = parsePayload(buffer->mid(kHeaderBytes), m_limits);
    if (!paths) {
        drop(socket, "it is malformed");
        return;
    }
    // Erased before anything is sent or signalled, so a further readyRead cannot handle the same
    // frame twice. The iterator must not be used after this.
    m_buffers.erase(buffer);
    // Answered before the signals go out, so the sender does not wait for the work their receivers
    // do. disconnectFromServer() lets the pending byte leave before it closes.
    socket->write(&kAcknowledgement, 1);
    socket->disconnectFromServer();
    addPaths(*paths);
    Q_EMIT activationRequested();
}

void KTSingleInstance::drop(QLocalSocket *socket, const char *why) {
    qCWarning(lcUi) << "Dropped a message to the running instance:" << why;
    m_buffers.remove(socket);
    // This also cuts the destroyed handler that would have cleared the buffer, which is why the
    // entry is removed by hand first.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void KTSingleInstance::addPaths(const QStringList &paths) {
    if (paths.isEmpty()) return;
    if (m_launchFinished) {
        Q_EMIT pathsReceived(paths);
        return;
    }
    bool added = false;
    for (const QString &path : paths) {
        // With /a and /b waiting, the arrival of /b and /c leaves /a, /b, /c and one signal. Once
        // the launch has finished, repeats are not filtered.
        if (m_pendingPaths.contains(path)) continue;
        m_pendingPaths.append(path);
        added = true;
    }
    if (added) Q_EMIT pendingPathsChanged();
}

QStringList KTSingleInstance::takePendingPaths() { return std::exchange(m_pendingPaths, {}); }

// Announces nothing about paths that already wait; they stay until takePendingPaths() fetches
// them.
void KTSingleInstance::setLaunchFinished() { m_launchFinished = true; }
