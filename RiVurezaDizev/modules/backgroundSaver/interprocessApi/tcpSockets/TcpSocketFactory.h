#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/LogThrottle.h"

#include <QAbstractSocket>
#include <QHash>
#include <QPointer>

#include <functional>

class QEventLoop;
class QTcpServer;
class QTcpSocket;

namespace IPC {

class CTcpReceiverWaiter;
class CTcpSocketInputConnection;
class CTcpSocketOuputConnection;

/// The settings key under which a peer publishes its port.
QString peerPortKey(const QString& peerId);
/// The port a peer listens on: its published value, else 10503 for the
/// application and 10504 for any other peer.
quint16 readPeerPort(const QString& peerId);
/// Publishes `port` as the peer's port where the other process reads it, in
/// the settings file. False when the file cannot be written: our own copy of
/// the store then keeps naming the port the file names, as the other
/// process will.
bool publishPeerPort(const QString& peerId, quint16 port);
/// A loopback port nobody listens on now, picked by the kernel among its
/// ephemeral ports; 0 when none can be had. Handed to a peer before it
/// starts, it keeps that peer apart from every port published before.
quint16 pickFreeLoopbackPort();

/// The transport over loopback TCP: listens on 127.0.0.1 at a published
/// port, accepts one peer of our own user at a time, and connects to
/// receivers at their published ports.
class CTcpSocketFactory : public CTransportFactory
{
    Q_OBJECT
public:
    using PeerCheck = std::function<bool(const QTcpSocket*)>;

    explicit CTcpSocketFactory(const QString& peerId);
    ~CTcpSocketFactory() override;

    bool listen(QString* errorText = nullptr) override;
    bool isListening() const override { return m_pServer != nullptr; }
    void queryOutputConnection(const QString& receiverId, bool blocking, int timeoutMs) override;
    CTransportInputConnection* inputConnection() override;
    void readRemainingInput() override;
    /// Whether a peer is connected to us now (inputConnection logs when not).
    bool hasInputConnection() const { return m_pInputConnection != nullptr; }

    /// Decides whether the process at the other end of a socket may talk to
    /// us; by default, whether it runs as our own user.
    void setPeerCheck(PeerCheck check) { m_peerCheck = std::move(check); }
    void setFrameStallTimeout(int ms) { m_frameStallTimeoutMs = ms; }

private slots:
    void onNewServerConnection();
    void onRemoveHostClosed();
    void onReceiverIsAvailable(QString receiverId, QTcpSocket* socket);

private:
    struct ReceiverEntry
    {
        QPointer<CTcpReceiverWaiter> m_pWaiter;
        QPointer<CTcpSocketOuputConnection> m_pConnection;
    };

    QTcpServer* m_pServer = nullptr;
    CTcpSocketInputConnection* m_pInputConnection = nullptr;
    QHash<QString, ReceiverEntry> m_receivers;
    PeerCheck m_peerCheck;
    CLogThrottle m_refusalLog;
    int m_frameStallTimeoutMs;
};

/// Connects to one receiver's port, again and again, until a connection to a
/// peer that passes the check stands or the time is up.
class CTcpReceiverWaiter : public QObject
{
    Q_OBJECT
public:
    enum WaiterState
    {
        wsConnected = 0,
        wsIdle = 1,
        wsWaiting = 2,
        wsTimedOut = 3,
    };

    CTcpReceiverWaiter(const QString& receiverId, CTcpSocketFactory::PeerCheck peerCheck, QObject* parent);
    ~CTcpReceiverWaiter() override;

    /// Starts connecting; a blocking start returns once connected or timed out.
    void start(bool blocking, int timeoutMs);
    bool isBlocking() const { return m_pLoop != nullptr; }
    WaiterState state() const { return m_state; }
    QString errorText() const { return m_errorText; }
    int port() const { return m_port; }
    /// Hands the connected socket over to the caller.
    QTcpSocket* takeSocket();

signals:
    void receiverIsAvailable(QString receiverId, QTcpSocket* socket);

private slots:
    void onTimeout();
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);
    void onSocketError(QAbstractSocket::SocketError socketError);
    void connectToReceiver();

private:
    QString m_receiverId;
    QTcpSocket* m_pSocket = nullptr;
    int m_port = 0;
    QEventLoop* m_pLoop = nullptr;
    WaiterState m_state = wsIdle;
    QString m_errorText;
    CTcpSocketFactory::PeerCheck m_peerCheck;
    bool m_heldByAnotherUser = false;
};

} // namespace IPC
