/*
 * Sets up both directions of a loopback TCP link between processes. A server accepts one input
 * connection at a time, while for each receiver a waiter keeps trying to connect until it succeeds
 * or times out, and its socket then becomes the output connection. The ends find each other
 * through ports in the settings store, which listen() updates when it has to move. Accepted and
 * connected sockets alike must pass m_peerCheck before they are used. An entry in m_receivers goes
 * from waiter to connection, and the result is told by outputConnectionReady or
 * outputConnectionQueryError.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/SocketOwner.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketConnection.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QDebug>
#include <QEventLoop>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

using ORVO_Lumetrav1::CDelayedCall;
using ORVO_Lumetrav1::CSettings;

namespace IPC {
namespace {

constexpr int kLastPort = 32767;
constexpr int kPortStep = 2;
constexpr int kMinQueryTimeoutMs = 1000;
constexpr int kRetryPauseMs = 10;

} // namespace

QString peerPortKey(const QString& peerId)
{
    return QStringLiteral("server_port_") + peerId;
}

// An entry that is missing, not a number or out of range, such as 0 or 70000, gives the default
// for that peer.
quint16 readPeerPort(const QString& peerId)
{
    const int fallback = peerId == applicationPeerId() ? 10503 : 10504;
    bool ok = false;
    const int port = CSettings().value(peerPortKey(peerId), fallback).toInt(&ok);
    // Port 0 would listen anywhere and publish nothing usable.
    return quint16(ok && port > 0 && port <= 0xFFFF ? port : fallback);
}

bool publishPeerPort(const QString& peerId, quint16 port)
{
    CSettings settings;
    const QString key = peerPortKey(peerId);
    // Kept so that a failed save can be taken back. A key that was absent is removed again rather
    // than left with a value.
    const QVariant before = settings.value(key);
    settings.setValue(key, port);
    if (settings.sync())
        return true;
    if (before.isValid())
        settings.setValue(key, before);
    else
        settings.remove(key);
    ORVO_LOG('W',
             "The settings store cannot be written: " << peerId << " keeps port " << readPeerPort(peerId));
    return false;
}

quint16 pickFreeLoopbackPort()
{
    // Port 0 lets the system choose. The probe closes as it goes out of scope, which gives the
    // port back for the caller to use, and a result of 0 means that none could be had.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// ---------------------------------------------------------------------------

CTcpSocketFactory::CTcpSocketFactory(const QString& peerId)
    : CTransportFactory(peerId), m_peerCheck(&isOwnUserPeer),
      m_frameStallTimeoutMs(kDefaultFrameStallTimeoutMs)
{
}

CTcpSocketFactory::~CTcpSocketFactory()
{
    if (m_pServer)
        m_pServer->close();
    if (m_pInputConnection) {
        // Must come before the abort below, whose signals would otherwise reach a factory that is
        // being destroyed.
        disconnect(m_pInputConnection, nullptr, this, nullptr);
        // Our owner may give up on the peer from the nested event loop of a
        // read, which then runs this deletion.
        if (m_pInputConnection->isReading())
            m_pInputConnection->abortReadAndRelease();
    }
    // Waiters and output connections are children of the factory and are deleted with its base
    // class, so only their signals have to be cut here.
    for (const ReceiverEntry& entry : qAsConst(m_receivers)) {
        if (entry.m_pWaiter)
            disconnect(entry.m_pWaiter, nullptr, this, nullptr);
        if (entry.m_pConnection)
            disconnect(entry.m_pConnection, nullptr, this, nullptr);
    }
    // The accepted socket is a child of the server and goes with it, unless abortReadAndRelease()
    // has taken it out of that parent.
    delete m_pServer;
}

bool CTcpSocketFactory::listen(QString* errorText)
{
    if (errorText)
        errorText->clear();
    if (isListening())
        return true;

    auto* server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &CTcpSocketFactory::onNewServerConnection);
    // The peer finds this end through the settings store. When the store
    // cannot be written, the peer can only know the port it already names,
    // so a taken one is a failure rather than a move the peer never learns.
    const bool canPublish = CSettings().qSettings()->isWritable();
    const int named = readPeerPort(peerId());
    int port = named;
    bool listening = server->listen(QHostAddress::LocalHost, quint16(port));
    // Steps of 2 keep the port odd or even: from 10503 the search goes on to 10505 and 10507, from
    // 10504 to 10506, so two ends that start from their defaults do not take each other's ports.
    while (!listening && canPublish && port < kLastPort) {
        port += kPortStep;
        listening = server->listen(QHostAddress::LocalHost, quint16(port));
    }
    // A store can look writable and still fail to save (its folder, say).
    const bool published = listening && canPublish && publishPeerPort(peerId(), quint16(port));
    QString error = listening ? QString() : server->errorString();
    // For example, 10503 is named but taken and 10505 can be bound, yet saving fails: the peer
    // would go on calling 10503, so the server is closed again and the error names 10503.
    const bool unknownToPeer = listening && port != named && !published;
    if (unknownToPeer) {
        server->close();
        listening = false;
        error = QStringLiteral("port %1 is taken").arg(named);
    }
    if (!listening && (!canPublish || unknownToPeer))
        ORVO_LOG('E',
                 "Port " << named << " is taken, and the settings store cannot be written to name another");

    if (listening) {
        // A former server that has stopped listening is given up only once its successor works.
        delete m_pServer;
        m_pServer = server;
    } else {
        if (errorText)
            *errorText = error;
        delete server;
    }
    return isListening();
}

void CTcpSocketFactory::onNewServerConnection()
{
    if (!m_pServer || !m_pServer->hasPendingConnections()) {
        ORVO_ASSERT(false, "TcpSocketFactory.cpp", __LINE__, "Bug!!!");
        return;
    }
    QTcpSocket* socket = m_pServer->nextPendingConnection();
    if (!socket) {
        ORVO_ASSERT(false, "TcpSocketFactory.cpp", __LINE__, "Bug!!!");
        return;
    }
    // Without a check set, everyone is refused.
    if (!m_peerCheck || !m_peerCheck(socket)) {
        QString more;
        if (m_refusalLog.admit(&more))
            ORVO_LOG('E', "Refused a connection from " << socket->peerAddress().toString() << ':'
                                                       << socket->peerPort() << " of another user" << more);
        socket->abort();
        // The socket would otherwise stay with the server, its parent, for as long as the server
        // lives.
        socket->deleteLater();
        return;
    }
    if (m_pInputConnection) {
        ORVO_ASSERT(false, "TcpSocketFactory.cpp", __LINE__, "Bug!!!");
        // Its data is never read; closed at once, it neither stays with the
        // server nor leaves its peer waiting.
        socket->abort();
        socket->deleteLater();
        return;
    }
    auto* connection = new CTcpSocketInputConnection(peerId(), socket, this);
    connection->setFrameStallTimeout(m_frameStallTimeoutMs);
    m_pInputConnection = connection;
    connect(connection, &CTcpSocketInputConnection::removeHostClosed, this,
            &CTcpSocketFactory::onRemoveHostClosed);
    connect(connection, &CTransportConnection::disconnected, this, &CTransportFactory::fatalError);
    // Passed on each time data is announced, so one connection can raise the factory's signal many
    // times.
    connect(connection, &CTcpSocketInputConnection::readyRead, this,
            &CTransportFactory::newInputConnectionAvailable);
}

void CTcpSocketFactory::onRemoveHostClosed()
{
    if (!m_pInputConnection)
        return;
    CTcpSocketInputConnection* connection = m_pInputConnection;
    // Cleared before the release, so that a new peer can be accepted even while a read on the old
    // connection is still winding up.
    m_pInputConnection = nullptr;
    // This also cuts the path from disconnected to fatalError, so a disconnection reported after
    // the peer's orderly close no longer counts as fatal.
    disconnect(connection, nullptr, this, nullptr);
    connection->releaseLater();
}

void CTcpSocketFactory::readRemainingInput()
{
    if (m_pInputConnection)
        m_pInputConnection->readRemainingFrames();
}

CTransportInputConnection* CTcpSocketFactory::inputConnection()
{
    ORVO_ASSERT(m_pInputConnection, "TcpSocketFactory.cpp", __LINE__, "Bug!!!");
    return m_pInputConnection;
}

// The result is told by signal in both modes. A blocking query waits in a nested event loop and
// has emitted it on return; a connection that still stands is announced at once.
void CTcpSocketFactory::queryOutputConnection(const QString& receiverId, bool blocking, int timeoutMs)
{
    if (receiverId.isEmpty())
        return;
    ReceiverEntry& entry = m_receivers[receiverId];

    if (!entry.m_pWaiter && entry.m_pConnection) {
        QTcpSocket* socket = entry.m_pConnection->socket();
        if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
            ORVO_LOG('W', "Output connection with " << receiverId << " are loose. Try to reconnect...");
            // The dead socket is a child of the connection and goes with it, and the emptied entry
            // then leads to a new waiter below.
            delete entry.m_pConnection.data();
            entry = ReceiverEntry();
        }
    }
    if (entry.m_pConnection) {
        ORVO_ASSERT(!entry.m_pWaiter, "TcpSocketFactory.cpp", __LINE__, "Bug!!!");
        emit outputConnectionReady(entry.m_pConnection);
        return;
    }
    // The query already under way serves this call too, and no second waiter or new timeout is
    // started.
    if (entry.m_pWaiter) {
        ORVO_ASSERT(blocking == entry.m_pWaiter->isBlocking(), "TcpSocketFactory.cpp", __LINE__,
                    "again query connection in incompatible mode - TCP factory ignore your request");
        return;
    }

    QPointer<CTcpReceiverWaiter> waiter = new CTcpReceiverWaiter(receiverId, m_peerCheck, this);
    if (!blocking)
        connect(waiter, &CTcpReceiverWaiter::receiverIsAvailable, this,
                &CTcpSocketFactory::onReceiverIsAvailable);
    entry.m_pWaiter = waiter;
    // Shorter timeouts are raised to one second: a request for 200 ms waits up to 1000.
    waiter->start(blocking, qMax(timeoutMs, kMinQueryTimeoutMs));
    if (!blocking)
        return;

    // In blocking mode the waiter's signal is not connected, so its state is read here and the
    // socket handed to the same slot by hand.
    if (waiter && waiter->state() == CTcpReceiverWaiter::wsConnected) {
        onReceiverIsAvailable(receiverId, waiter->takeSocket());
    } else {
        onReceiverIsAvailable(receiverId, nullptr);
        m_receivers.remove(receiverId);
    }
}

void CTcpSocketFactory::onReceiverIsAvailable(QString receiverId, QTcpSocket* socket)
{
    auto it = m_receivers.find(receiverId);
    // The socket left its waiter through takeSocket() and has no parent, so with no entry to
    // receive it, it has to be deleted here.
    if (it == m_receivers.end()) {
        if (socket)
            socket->deleteLater();
        return;
    }
    QString errorText;
    if (it->m_pWaiter) {
        errorText = it->m_pWaiter->errorText();
        // Deleted later because this slot may be running inside the waiter's own signal.
        it->m_pWaiter->deleteLater();
        it->m_pWaiter = nullptr;
    }
    ORVO_ASSERT(!it->m_pConnection, "TcpSocketFactory.cpp", __LINE__, "Bug!!!");

    if (socket) {
        auto* connection = new CTcpSocketOuputConnection(peerId(), receiverId, socket, this);
        it->m_pConnection = connection;
        connect(connection, &CTransportConnection::disconnected, this, &CTransportFactory::fatalError);
    }
    if (it->m_pConnection)
        emit outputConnectionReady(it->m_pConnection);
    else
        emit outputConnectionQueryError(receiverId, errorText);
}

// ---------------------------------------------------------------------------

CTcpReceiverWaiter::CTcpReceiverWaiter(const QString& receiverId, CTcpSocketFactory::PeerCheck peerCheck,
                                       QObject* parent)
    : QObject(parent), m_receiverId(receiverId), m_pSocket(new QTcpSocket), m_port(readPeerPort(receiverId)),
      m_peerCheck(std::move(peerCheck))
{
    connect(m_pSocket, &QAbstractSocket::stateChanged, this, &CTcpReceiverWaiter::onSocketStateChanged);
    connect(m_pSocket, &QAbstractSocket::errorOccurred, this, &CTcpReceiverWaiter::onSocketError);
}

CTcpReceiverWaiter::~CTcpReceiverWaiter()
{
    // Already null when takeSocket() has handed the socket over or onTimeout() has given it up.
    delete m_pSocket;
    delete m_pLoop;
}

// Ownership passes to the caller. The state signal is cut because a later disconnection of the
// link in use would otherwise look to this waiter like a failed attempt.
QTcpSocket* CTcpReceiverWaiter::takeSocket()
{
    QTcpSocket* socket = m_pSocket;
    m_pSocket = nullptr;
    if (socket)
        disconnect(socket, &QAbstractSocket::stateChanged, this, &CTcpReceiverWaiter::onSocketStateChanged);
    return socket;
}

void CTcpReceiverWaiter::start(bool blocking, int timeoutMs)
{
    m_errorText.clear();
    m_state = wsWaiting;
    if (blocking) {
        ORVO_ASSERT(!m_pLoop, "TcpSocketFactory.cpp", __LINE__, "Bug!!!");
        delete m_pLoop;
        m_pLoop = new QEventLoop;
    }
    // One timeout covers all attempts together, so retries do not extend it.
    Singleton<CDelayedCall>::instance()->invoke(timeoutMs, this, "onTimeout", true);
    connectToReceiver();
    // The first attempt may settle the matter inside connectToHost. An exit() given before the
    // loop runs has no effect, so entering it then would wait for nothing.
    if (m_pLoop && m_state == wsWaiting)
        m_pLoop->exec();
}

void CTcpReceiverWaiter::connectToReceiver()
{
    // A retry still queued when the query has ended, or when an attempt is already open, does
    // nothing.
    if (!m_pSocket || m_state != wsWaiting || m_pSocket->state() != QAbstractSocket::UnconnectedState)
        return;
    // Read anew for every attempt: a receiver that could not listen where
    // it was told publishes the port it found instead.
    m_port = readPeerPort(m_receiverId);
    m_pSocket->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(m_port), QIODevice::WriteOnly);
}

void CTcpReceiverWaiter::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    if (socketState == QAbstractSocket::UnconnectedState) {
        // Retried from the event loop (a refusal may be reported inside
        // connectToHost itself), after a short pause: retried at once, the
        // wait would take a whole core from the receiver still starting up.
        QTimer::singleShot(kRetryPauseMs, this, &CTcpReceiverWaiter::connectToReceiver);
        return;
    }
    if (socketState != QAbstractSocket::ConnectedState)
        return;
    if (!m_peerCheck || !m_peerCheck(m_pSocket)) {
        // Someone else holds the receiver's port: our commands are not for
        // them. The receiver, finding its port taken, may publish another,
        // which the next attempt reads; only the timeout ends the query.
        if (!m_heldByAnotherUser)
            ORVO_LOG('W', "Port " << m_port << " of " << m_receiverId << " is held by another user");
        // Limits the warning to one per waiter, though the check may fail again on every retry.
        m_heldByAnotherUser = true;
        m_errorText = QStringLiteral("receiver port is held by another user");
        // Takes the socket back to the unconnected state, upon which this slot is entered again
        // and schedules the next attempt.
        m_pSocket->abort();
        return;
    }
    // From here on queued retries are void, and a blocking caller can tell that there is a socket
    // to take.
    m_state = wsConnected;
    Singleton<CDelayedCall>::instance()->discard(this);
    if (m_pLoop) {
        m_pLoop->exit(0);
        return;
    }
    emit receiverIsAvailable(m_receiverId, takeSocket());
}

// Only notes the reason: the retry follows from the change to the unconnected state, and giving up
// is left to the timeout.
void CTcpReceiverWaiter::onSocketError(QAbstractSocket::SocketError socketError)
{
    if (m_pSocket) {
        m_errorText = m_pSocket->errorString();
    } else {
        QDebug(&m_errorText).nospace().noquote() << socketError;
    }
}

void CTcpReceiverWaiter::onTimeout()
{
    // The reason from the last failed attempt is kept, as it says more than that time ran out.
    if (m_errorText.isEmpty())
        m_errorText = QStringLiteral("socket timeout error");
    m_state = wsTimedOut;
    if (m_pSocket) {
        // Has to precede abort(), whose change of state would otherwise schedule another attempt.
        m_pSocket->disconnect(this);
        m_pSocket->abort();
        m_pSocket->deleteLater();
        m_pSocket = nullptr;
    }
    if (m_pLoop) {
        // The exit code is not looked at by start(); the caller goes by the state.
        m_pLoop->exit(3);
        return;
    }
    emit receiverIsAvailable(m_receiverId, nullptr);
}

} // namespace IPC
