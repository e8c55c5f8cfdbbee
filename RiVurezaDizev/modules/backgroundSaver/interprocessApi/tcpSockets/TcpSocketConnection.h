#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportConnection.h"

#include <QAbstractSocket>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

class QTcpSocket;

namespace IPC {

/// Frames above 10 MiB are unusual enough to be logged.
constexpr qint64 kLargeFrameSize = 0xA00000;
/// A frame longer than this is refused: real commands are a few KiB.
constexpr qint64 kMaxFrameSize = 64 * 1024 * 1024;
/// A frame that stops arriving for this long ends the link.
constexpr int kDefaultFrameStallTimeoutMs = 30000;

/// Writes each frame as a little-endian 32-bit length and the bytes.
class CTcpSocketOuputConnection : public CTransportOutputConnection
{
    Q_OBJECT
public:
    /// Takes the connected socket as a child.
    CTcpSocketOuputConnection(const QString& senderId, const QString& receiverId, QTcpSocket* socket,
                              QObject* parent);

    QTcpSocket* socket() const { return m_pSocket; }
    qint64 write(const QByteArray& frame) override;

private:
    QTcpSocket* m_pSocket = nullptr;
};

/// Reads one length-prefixed frame per read() on an accepted socket and
/// announces when more data waits.
class CTcpSocketInputConnection : public CTransportInputConnection
{
    Q_OBJECT
public:
    CTcpSocketInputConnection(const QString& receiverId, QTcpSocket* socket, QObject* parent);
    ~CTcpSocketInputConnection() override;

    /// Waits in a nested event loop until a whole frame has arrived; a frame
    /// that is refused, stalls or is cut short reads as 0 bytes.
    qint64 read(QByteArray& frame) override;
    bool isReading() const { return m_bReading; }
    void setFrameStallTimeout(int ms) { m_stallTimeoutMs = ms; }
    /// Deletes the connection once no read is running on it.
    void releaseLater();
    /// For an owner going away while a read runs further up the stack: the
    /// connection and its socket outlive the owner until that read, ended
    /// at once, has returned.
    void abortReadAndRelease();
    /// Announces every whole frame the peer sent, also what the system still
    /// holds unannounced: for a peer known to be gone, whose socket's own
    /// notice may come after that news.
    void readRemainingFrames();

signals:
    void readyRead();
    void removeHostClosed();

public slots:
    void onNewSocketDataReady();
    void onSocketError(QAbstractSocket::SocketError socketError);

private:
    bool hasWholeFrameBuffered() const;
    /// Announces each whole frame already buffered; false when this
    /// connection was deleted meanwhile.
    bool announceBufferedFrames();
    void dropPeer();

    QPointer<QTcpSocket> m_pSocket;
    bool m_bReading = false;
    bool m_bDeleteAfterRead = false;
    int m_stallTimeoutMs = kDefaultFrameStallTimeoutMs;
};

/// Collects one frame from a socket during a single read.
class CTcpSocketInputConnectionReader : public QObject
{
    Q_OBJECT
public:
    enum Outcome
    {
        Reading,
        Complete,
        PeerGone, ///< the socket left the connected state mid-frame
        Refused,  ///< the announced length is beyond the limit
        Stalled,  ///< nothing arrived for the stall timeout
    };

    CTcpSocketInputConnectionReader(QTcpSocket* socket, QByteArray* buffer, int stallTimeoutMs);
    ~CTcpSocketInputConnectionReader() override;

    bool isFinished() const { return m_bFinished; }
    Outcome outcome() const { return m_outcome; }
    /// Runs the reader's event loop until it finishes.
    void exec();

public slots:
    void onReadyRead();
    void onSocketStateChanged(QAbstractSocket::SocketState socketState);

private slots:
    void onStalled();

private:
    void finish(Outcome outcome);

    qint64 m_expectedSize = 0;
    qint64 m_receivedSize = 0;
    bool m_bFinished = false;
    Outcome m_outcome = Reading;
    QEventLoop m_loop;
    QTimer m_stallTimer;
    QPointer<QTcpSocket> m_pSocket;
    QByteArray* m_pBuffer;
    static int s_readersCount;
};

} // namespace IPC
