/*
 * Moves frames over a TCP socket, each as a four-byte little-endian length followed by that many
 * bytes. The input side signals readyRead when bytes wait, and its owner answers with read(),
 * which runs a reader in a nested event loop until one frame is whole, refused, stalled or cut
 * off. While that loop runs, m_bReading holds back further announcements and makes releaseLater()
 * postpone the deletion. After each read a delayed call looks at the socket again, and a refused
 * or stalled frame ends the link.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketConnection.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/DelayedCall.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Singleton.h>

#include <QDebug>
#include <QSignalBlocker>
#include <QTcpSocket>
#include <QtEndian>

using ORVO_Lumetrav1::CDelayedCall;

namespace IPC {
namespace {

constexpr int kLengthSize = 4;
constexpr int kPollIntervalMs = 50;

// The temporary QDebug writes into text and is gone at the end of its statement, so text is
// complete when it is returned.
template <typename T> QString debugText(const T& value)
{
    QString text;
    QDebug(&text).nospace().noquote() << value;
    return text;
}

} // namespace

// ---------------------------------------------------------------------------

CTcpSocketOuputConnection::CTcpSocketOuputConnection(const QString& senderId, const QString& receiverId,
                                                     QTcpSocket* socket, QObject* parent)
    : CTransportOutputConnection(senderId, receiverId, parent), m_pSocket(socket)
{
    if (m_pSocket)
        m_pSocket->setParent(this);
}

// Returns the size of the body without its length field: a 300-byte frame puts 304 bytes on the
// wire and returns 300.
qint64 CTcpSocketOuputConnection::write(const QByteArray& frame)
{
    if (!m_pSocket || frame.isEmpty())
        return 0;
    const qint64 size = frame.size();
    // From 10 MiB up the assert fires, but only a frame above 64 MiB is turned down below.
    ORVO_ASSERT(size < kLargeFrameSize, "TcpSocketConnection.cpp", __LINE__, "Bug!!!");
    if (size > kMaxFrameSize) {
        // The receiver would refuse it and drop the link.
        ORVO_LOG('E', "Frame of " << size << " bytes is too large to send");
        return 0;
    }
    if (m_pSocket->state() != QAbstractSocket::ConnectedState) {
        ORVO_LOG('E', "Unexpected socket state: " << debugText(m_pSocket->state()));
        ORVO_ASSERT(false, "TcpSocketConnection.cpp", __LINE__, "Bug!!!");
        return 0;
    }
    uchar length[kLengthSize];
    // The byte order is fixed whatever the machine: a size of 300 goes out as 2C 01 00 00.
    qToLittleEndian<quint32>(quint32(size), length);
    const qint64 lengthWritten = m_pSocket->write(reinterpret_cast<const char*>(length), kLengthSize);
    // A body without its complete length in front would be taken for a length by the receiver, so
    // it is written only once all four bytes were accepted.
    const qint64 written = lengthWritten == kLengthSize ? m_pSocket->write(frame) : -1;
    m_pSocket->flush();
    if (written < 0) {
        // QIODevice says -1; our callers are promised 0.
        ORVO_LOG('E', "Frame of " << size << " bytes not sent: " << m_pSocket->errorString());
        return 0;
    }
    ORVO_ASSERT(written < kLargeFrameSize, "TcpSocketConnection.cpp", __LINE__, "Bug!!!");
    ORVO_ASSERT(written == size, "TcpSocketConnection.cpp", __LINE__, "Bug!!!");
    return written;
}

// ---------------------------------------------------------------------------

CTcpSocketInputConnection::CTcpSocketInputConnection(const QString& receiverId, QTcpSocket* socket,
                                                     QObject* parent)
    : CTransportInputConnection(receiverId, parent), m_pSocket(socket)
{
    if (!socket)
        return;
    connect(socket, &QAbstractSocket::errorOccurred, this, &CTcpSocketInputConnection::onSocketError);
    connect(socket, &QIODevice::readyRead, this, &CTcpSocketInputConnection::onNewSocketDataReady);
    connect(socket, &QAbstractSocket::disconnected, this, &CTransportConnection::disconnected);
}

CTcpSocketInputConnection::~CTcpSocketInputConnection()
{
    if (m_pSocket) {
        // Cut off first, because abort() can emit signals that would call into an object already
        // being destroyed.
        m_pSocket->disconnect(this);
        m_pSocket->abort();
        m_pSocket->deleteLater();
    }
}

void CTcpSocketInputConnection::releaseLater()
{
    if (m_bReading)
        m_bDeleteAfterRead = true;
    else
        deleteLater();
}

void CTcpSocketInputConnection::abortReadAndRelease()
{
    // Leaves the parent, whose destruction would otherwise delete this object while read() is
    // still on the stack.
    setParent(nullptr);
    if (m_pSocket) {
        // The server that accepted it goes with the owner.
        m_pSocket->setParent(nullptr);
        // The change of state makes the running reader finish as PeerGone and leave its loop,
        // after which read() sees m_bDeleteAfterRead and deletes the connection.
        m_pSocket->abort();
    }
    releaseLater();
}

qint64 CTcpSocketInputConnection::read(QByteArray& frame)
{
    frame.clear();
    if (!m_pSocket)
        return 0;
    // Events of the reader's loop may delete this connection.
    QPointer<CTcpSocketInputConnection> self(this);
    // Set before the reader exists, so that data arriving in its loop goes to the reader alone:
    // onNewSocketDataReady() returns at once while this is true.
    m_bReading = true;
    CTcpSocketInputConnectionReader::Outcome outcome;
    {
        // The constructor already takes what is buffered, so a frame that is there in full needs
        // no event loop. The block ends the reader before the outcome is acted on.
        CTcpSocketInputConnectionReader reader(m_pSocket, &frame, m_stallTimeoutMs);
        if (!reader.isFinished()) {
            // Covers bytes that were buffered before a signal could announce them.
            Singleton<CDelayedCall>::instance()->invoke(kPollIntervalMs, &reader, "onReadyRead", false);
            reader.exec();
        }
        outcome = reader.outcome();
    }
    // The frame belongs to the caller and may still be cleared when this object is gone, but no
    // member may be touched.
    if (!self) {
        frame.clear();
        return 0;
    }
    m_bReading = false;
    // A burst of frames comes with one readyRead; announce each waiting frame on the next turn, or
    // they trickle in at one per poll and a cancel sits behind a whole batch of commands.
    Singleton<CDelayedCall>::instance()->invoke(hasWholeFrameBuffered() ? 0 : kPollIntervalMs, this,
                                                "onNewSocketDataReady", true);

    // Bytes of an unfinished frame are thrown away, so a result above 0 always stands for a whole
    // frame.
    if (outcome != CTcpSocketInputConnectionReader::Complete) {
        frame.clear();
        if (outcome == CTcpSocketInputConnectionReader::Refused ||
            outcome == CTcpSocketInputConnectionReader::Stalled)
            dropPeer();
    }
    if (m_bDeleteAfterRead)
        deleteLater();
    return frame.size();
}

// The slot on removeHostClosed may call releaseLater(). As read() has cleared m_bReading by now,
// that only queues the deletion, and the socket can still be aborted afterwards.
void CTcpSocketInputConnection::dropPeer()
{
    ORVO_LOG('E', "Input connection dropped after a bad frame");
    // The factory forgets us before the socket's disconnection reaches it.
    emit removeHostClosed();
    if (m_pSocket)
        m_pSocket->abort();
}

// Walks over the length fields until one is not zero. With 00 00 00 00, 05 00 00 00 and five more
// bytes, 13 are available; the second length ends at offset 8 and 13 - 8 covers its 5, so the
// answer is true. A length over the limit gives false here and is left for the reader to refuse.
bool CTcpSocketInputConnection::hasWholeFrameBuffered() const
{
    if (!m_pSocket || !m_pSocket->isOpen())
        return false;
    // Empty frames are skipped by the reader, which then needs the next one.
    // Only the length fields are copied: this runs after every frame read,
    // and copying all that is buffered made reading a backlog quadratic.
    const qint64 available = m_pSocket->bytesAvailable();
    qint64 offset = 0;
    while (offset + kLengthSize <= available) {
        const QByteArray head = m_pSocket->peek(offset + kLengthSize);
        if (head.size() < offset + kLengthSize)
            return false;
        const qint64 length =
            qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(head.constData()) + offset);
        offset += kLengthSize;
        if (length > 0)
            return length <= kMaxFrameSize && available - offset >= length;
    }
    return false;
}

bool CTcpSocketInputConnection::announceBufferedFrames()
{
    QPointer<CTcpSocketInputConnection> self(this);
    while (self && !m_bReading && hasWholeFrameBuffered()) {
        // A slot that reads a frame makes this number smaller. If it stays the same, nobody took
        // the frame, and going on would announce it without end.
        const qint64 before = m_pSocket->bytesAvailable();
        emit readyRead();
        if (!self || !m_pSocket || m_pSocket->bytesAvailable() >= before)
            break;
    }
    return !self.isNull();
}

void CTcpSocketInputConnection::readRemainingFrames()
{
    if (!m_pSocket || m_bReading)
        return;
    {
        // Into the buffer only: frames are announced below, whole, and the
        // end of the stream is told below too.
        const QSignalBlocker quiet(m_pSocket.data());
        // A wait of 0 ms only moves what the system already holds into the socket's buffer, and
        // the loop ends as soon as a pass brings nothing.
        while (m_pSocket->state() == QAbstractSocket::ConnectedState && m_pSocket->waitForReadyRead(0)) {
        }
    }
    // The blocker swallowed the socket's own signals, so a disconnection noticed during the loop
    // shows only in the state. The frames go out first because the slot on removeHostClosed may
    // give up this connection.
    if (announceBufferedFrames() && m_pSocket && m_pSocket->state() != QAbstractSocket::ConnectedState)
        emit removeHostClosed();
}

void CTcpSocketInputConnection::onNewSocketDataReady()
{
    if (m_bReading || !m_pSocket)
        return;
    // The bytes may be only part of a frame; read() then waits for the rest.
    if (m_pSocket->bytesAvailable() > 0)
        emit readyRead();
}

void CTcpSocketInputConnection::onSocketError(QAbstractSocket::SocketError socketError)
{
    // While a read is running nothing is announced here and removeHostClosed goes out at once,
    // with releaseLater() waiting for that read to return.
    if (socketError == QAbstractSocket::RemoteHostClosedError) {
        ORVO_LOG('D', "Remote host closed connection");
        // Frames the peer sent just before it went would be lost with us.
        if (announceBufferedFrames())
            emit removeHostClosed();
        return;
    }
    ORVO_LOG('E', "Input connection socket error: " << int(socketError) << " ("
                                                    << (m_pSocket ? m_pSocket->errorString() : QString())
                                                    << ")");
}

// ---------------------------------------------------------------------------

int CTcpSocketInputConnectionReader::s_readersCount = 0;

CTcpSocketInputConnectionReader::CTcpSocketInputConnectionReader(QTcpSocket* socket, QByteArray* buffer,
                                                                 int stallTimeoutMs)
    : m_pSocket(socket), m_pBuffer(buffer)
{
    // The count is static and so covers all connections: a read started from within another read's
    // event loop trips the assert, even on a different socket.
    ORVO_ASSERT(s_readersCount == 0, "TcpSocketConnection.cpp", __LINE__, "Bug!!!");
    ++s_readersCount;
    m_stallTimer.setSingleShot(true);
    m_stallTimer.setInterval(stallTimeoutMs);
    connect(&m_stallTimer, &QTimer::timeout, this, &CTcpSocketInputConnectionReader::onStalled);
    // Runs from the start and not from the first byte, so a read to which nothing arrives at all
    // also ends as Stalled.
    m_stallTimer.start();
    if (socket) {
        connect(socket, &QIODevice::readyRead, this, &CTcpSocketInputConnectionReader::onReadyRead);
        connect(socket, &QAbstractSocket::stateChanged, this,
                &CTcpSocketInputConnectionReader::onSocketStateChanged);
    }
    onReadyRead();
    // Nothing more can come once the socket has left the connected state.
    if (!m_pSocket || m_pSocket->state() != QAbstractSocket::ConnectedState)
        onSocketStateChanged(QAbstractSocket::UnconnectedState);
}

CTcpSocketInputConnectionReader::~CTcpSocketInputConnectionReader()
{
    --s_readersCount;
}

void CTcpSocketInputConnectionReader::exec()
{
    // A loop told to exit before it runs would still wait, so a reader that has already finished
    // must not enter it.
    if (!m_bFinished)
        m_loop.exec();
}

void CTcpSocketInputConnectionReader::finish(Outcome outcome)
{
    // The first outcome stands. When the last bytes complete a frame as the socket closes, the
    // PeerGone that follows changes nothing.
    if (m_bFinished)
        return;
    m_bFinished = true;
    m_outcome = outcome;
    m_stallTimer.stop();
    Singleton<CDelayedCall>::instance()->discard(this);
    m_loop.exit(0);
}

void CTcpSocketInputConnectionReader::onReadyRead()
{
    if (m_bFinished)
        return;
    if (!m_pSocket) {
        finish(PeerGone);
        return;
    }
    while (m_pSocket->bytesAvailable() > 0) {
        // An expected size of 0 means that the length is still to be read. Fewer than four bytes
        // stay in the socket until more arrive, so no part of a length has to be kept here.
        if (m_expectedSize == 0) {
            if (m_pSocket->bytesAvailable() < kLengthSize)
                return;
            uchar length[kLengthSize];
            m_pSocket->read(reinterpret_cast<char*>(length), kLengthSize);
            const qint64 size = qFromLittleEndian<quint32>(length);
            ORVO_ASSERT(size < kLargeFrameSize, "TcpSocketConnection.cpp", __LINE__, "Bug!!!");
            if (size > kMaxFrameSize) {
                ORVO_LOG('E', "Refused a frame of " << size << " bytes");
                finish(Refused);
                return;
            }
            // A length of 0 leaves the reader waiting for a length, so empty frames are skipped
            // and the next one is read.
            m_expectedSize = size;
            m_pBuffer->resize(int(size));
            if (size > 0)
                m_stallTimer.start();
            continue;
        }
        // Takes no more than this frame lacks, leaving the next one in the socket: with 3 of 5
        // bytes received and 10 available, 2 are read.
        const qint64 wanted = qMin(m_pSocket->bytesAvailable(), m_expectedSize - m_receivedSize);
        const qint64 got = m_pSocket->read(m_pBuffer->data() + m_receivedSize, wanted);
        if (got < 0) {
            finish(PeerGone);
            return;
        }
        m_receivedSize += got;
        // Each piece starts the timeout over, which therefore limits the silence between pieces
        // and not the time for the whole frame.
        m_stallTimer.start();
        if (m_receivedSize == m_expectedSize) {
            finish(Complete);
            return;
        }
    }
}

void CTcpSocketInputConnectionReader::onSocketStateChanged(QAbstractSocket::SocketState socketState)
{
    if (socketState == QAbstractSocket::ConnectedState)
        return;
    // What the socket still buffers may complete the frame.
    onReadyRead();
    finish(PeerGone);
}

void CTcpSocketInputConnectionReader::onStalled()
{
    ORVO_LOG('E', "Frame stalled after " << m_receivedSize << " of " << m_expectedSize << " bytes");
    finish(Stalled);
}

} // namespace IPC
