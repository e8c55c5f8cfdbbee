/*
 * Lets one user's processes settle which is the first instance and send it text over a local
 * socket. A file lock decides: the process that takes it removes any stale socket and listens, the
 * others connect. A message is a four-byte big-endian length followed by that many bytes of UTF-8,
 * answered with "ack". Both ends check that the other runs under the same user id. Sending blocks
 * under deadlines, while receiving is driven by the event loop.
 */
#include "modules/qvStandalone/singleApplication/QtLocalPeer.h"

#include <UtilsDllLumetrav1/StorageLocation.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <memory>

#include <sys/socket.h>
#include <unistd.h>

namespace {

const QByteArray kAck = QByteArrayLiteral("ack");
constexpr int kLengthSize = 4;
constexpr int kRetryDelayMs = 250;
// A connection gets this long in all to deliver its frame; a sender that
// stalls or vanishes is dropped without holding the GUI thread.
constexpr int kReceiveBudgetMs = 10000;

// The folder is already private to the user; the peer's credentials are
// checked as well so nothing else can speak on the channel.
bool fromSameUser(const QLocalSocket* socket)
{
    struct ucred credentials = {};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return false;
    return credentials.uid == ::getuid();
}

// The prefix is only there to be readable; the checksum covers the whole id, so ids that differ in
// digits or after the sixth letter still normally get different names. "Orvo Lumetra" gives the
// prefix "OrvoLu", and user id 1000 ends the name with "3e8".
QString socketNameFor(const QString& id)
{
    QString prefix = id;
    prefix.remove(QRegularExpression(QStringLiteral("[^A-Za-z]")));
    prefix.truncate(6);
    const QByteArray idBytes = id.toUtf8();
    const quint16 checksum = qChecksum(idBytes.constData(), uint(idBytes.size()));
    return QStringLiteral("qtsingleapp-") + prefix + QLatin1Char('-') + QString::number(checksum, 16) +
           QLatin1Char('-') + QString::number(::getuid(), 16);
}

} // namespace

// The socket name is computed from m_id, so m_id must stay declared before m_socketName. With an
// empty id the executable's path stands in, and copies in different places then count as different
// applications.
QtLocalPeer::QtLocalPeer(QObject* parent, const QString& appId)
    : QObject(parent), m_id(appId.isEmpty() ? QCoreApplication::applicationFilePath() : appId),
      m_socketName(socketNameFor(m_id))
{
    m_folder = ORVO_Lumetrav1::CStorageLocation::sessionSingleAppDirectory();
    if (!QDir(m_folder).exists())
        QDir().mkpath(m_folder);
    m_server = new QLocalServer(this);
    // Takes effect when the socket is created, so it must be set before listen().
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_lockFile.setFileName(m_folder + QLatin1Char('/') + m_socketName + QStringLiteral("-lockfile"));
    m_lockFile.open(QIODevice::ReadWrite);
}

QtLocalPeer::~QtLocalPeer() = default;

bool QtLocalPeer::otherInstanceRunning()
{
    // A process that holds the lock is already the first instance; repeated calls stop here and do
    // not set up the server again.
    if (m_lockFile.isLocked())
        return false;
    if (!m_lockFile.lock(QtLP_Private::QtLockedFile::WriteLock, false))
        return true;

    // Holding the lock proves any socket file left here belongs to a dead
    // instance; without removing it, listening would fail for good.
    QLocalServer::removeServer(serverPath());
    if (!m_server->listen(serverPath()))
        qWarning("QtSingleCoreApplication: listen on local socket failed, %s",
                 qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &QtLocalPeer::receiveConnection,
            Qt::UniqueConnection);
    return false;
}

bool QtLocalPeer::sendMessage(const QString& message, int timeout)
{
    // This check can take the lock itself: with nobody else running, the call makes this process
    // the first instance and returns false.
    if (!otherInstanceRunning())
        return false;

    QLocalSocket socket;
    bool connected = false;
    // The lock's holder may not be listening yet, hence the second try. A timeout of 5000 allows
    // 2500 + 250 + 2500 = 5250 ms for connecting.
    for (int attempt = 0; attempt < 2 && !connected; ++attempt) {
        if (attempt > 0)
            QThread::msleep(kRetryDelayMs);
        socket.connectToServer(serverPath(), QIODevice::ReadWrite);
        connected = socket.waitForConnected(timeout / 2);
    }
    if (!connected) {
        qWarning("QtLocalPeer: the running instance cannot be reached, %s", qPrintable(socket.errorString()));
        return false;
    }
    // Whoever listens must be our own user: the message names the files the
    // user opens.
    if (!fromSameUser(&socket)) {
        qWarning("QtLocalPeer: the listening instance belongs to another user");
        return false;
    }

    const QByteArray payload = message.toUtf8();
    // "hi" goes out as the bytes 00 00 00 02 68 69.
    QByteArray frame(kLengthSize, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(payload.size()), frame.data());
    frame += payload;
    socket.write(frame);

    // One deadline spans all passes of the loop, so a trickle of progress cannot prolong it. The
    // acknowledgement below gets a full timeout of its own.
    const QDeadlineTimer writeDeadline(timeout);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(int(writeDeadline.remainingTime()))) {
            qWarning("QtLocalPeer: message not delivered, %s", qPrintable(socket.errorString()));
            return false;
        }
    }
    const QDeadlineTimer ackDeadline(timeout);
    while (socket.bytesAvailable() < kAck.size()) {
        if (!socket.waitForReadyRead(int(ackDeadline.remainingTime()))) {
            qWarning("QtLocalPeer: the running instance did not acknowledge, %s",
                     qPrintable(socket.errorString()));
            return false;
        }
    }
    if (socket.read(kAck.size()) != kAck) {
        qWarning("QtLocalPeer: the running instance answered something other than an acknowledgement");
        return false;
    }
    return true;
}

QString QtLocalPeer::applicationId() const
{
    return m_id;
}

QString QtLocalPeer::socketName() const
{
    return m_socketName;
}

QString QtLocalPeer::serverPath() const
{
    return m_folder + QLatin1Char('/') + m_socketName;
}

QString QtLocalPeer::lockFilePath() const
{
    return m_lockFile.fileName();
}

void QtLocalPeer::receiveConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!fromSameUser(socket)) {
            qWarning("QtLocalPeer: connection from another user refused");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        readMessage(socket);
    }
}

// The lambdas share one Frame through a shared_ptr, so the reading state outlives this call. A
// connection ends once, in deliver or in drop, whichever comes first.
void QtLocalPeer::readMessage(QLocalSocket* socket)
{
    // Reading is driven by the event loop: a slow or broken sender costs
    // nothing but its own connection.
    struct Frame
    {
        QByteArray payload;
        // -1 means the header has not been read yet; 0 is a valid length and delivers an empty
        // message.
        qint64 length = -1;
        bool over = false;
    };
    auto frame = std::make_shared<Frame>();

    auto drop = [socket, frame](const QString& reason) {
        if (frame->over)
            return;
        // Set before abort(), which can emit disconnected at once and so lead back into this
        // lambda.
        frame->over = true;
        qWarning("QtLocalPeer: Message reception failed %s", qPrintable(reason));
        socket->abort();
        socket->deleteLater();
    };

    auto deliver = [this, socket, frame]() {
        frame->over = true;
        const QString message = QString::fromUtf8(frame->payload);
        // The sender is answered before the signal goes out, so slow receivers of the message do
        // not use up its timeout.
        socket->write(kAck);
        socket->flush();
        socket->disconnectFromServer();
        socket->deleteLater();
        emit messageReceived(message);
    };

    auto readAvailable = [socket, frame, drop, deliver]() {
        if (frame->over)
            return;
        if (frame->length < 0) {
            if (socket->bytesAvailable() < kLengthSize)
                return;
            const QByteArray header = socket->read(kLengthSize);
            frame->length = qFromBigEndian<quint32>(header.constData());
            // Checked before any memory is reserved: 1048576 bytes are accepted, one more is
            // dropped.
            if (frame->length > MaxMessageSize) {
                drop(QStringLiteral("message of %1 bytes exceeds the limit").arg(frame->length));
                return;
            }
            frame->payload.reserve(int(frame->length));
        }
        // The payload may come in pieces: for a length of 10, a first read of 6 leaves 4 missing,
        // and the next call picks up there.
        const qint64 missing = frame->length - frame->payload.size();
        if (missing > 0)
            frame->payload += socket->read(missing);
        if (frame->payload.size() == frame->length)
            deliver();
    };

    connect(socket, &QLocalSocket::readyRead, socket, readAvailable);
    // The sender may close with its last bytes still buffered here, so they are read first; if
    // that completes the message, drop does nothing.
    connect(socket, &QLocalSocket::disconnected, socket, [readAvailable, drop]() {
        readAvailable();
        drop(QStringLiteral("connection closed before the whole message arrived"));
    });
    connect(socket, &QLocalSocket::errorOccurred, socket,
            [socket, drop](QLocalSocket::LocalSocketError error) {
                // A peer's closing is left to the disconnected handler, which still reads what has
                // arrived.
                if (error != QLocalSocket::PeerClosedError)
                    drop(socket->errorString());
            });
    QTimer::singleShot(kReceiveBudgetMs, socket, [drop]() { drop(QStringLiteral("sender too slow")); });

    // Bytes that came before readyRead was connected would raise no signal of their own.
    readAvailable();
}
