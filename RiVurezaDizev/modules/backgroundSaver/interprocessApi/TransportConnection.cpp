/*
 * Wraps payloads in an envelope that names the sender, and unwraps them on the other side.
 * sendData hands the envelope to the subclass's write as one frame; readData takes one frame from
 * the subclass's read, splits it with the same stream version and keeps the sender id for
 * senderId.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportConnection.h"

#include <UtilsDllLumetrav1/Assert.h>

#include <QDataStream>

namespace IPC {
namespace {
// The envelope's stream version is part of the wire format.
constexpr int kEnvelopeStreamVersion = QDataStream::Qt_5_2;
} // namespace

CTransportConnection::CTransportConnection(const QString& receiverId, QObject* parent)
    : QObject(parent), m_receiverId(receiverId)
{
    ORVO_ASSERT(!m_receiverId.isEmpty(), "TransportConnection.cpp", __LINE__, "Bug!!!");
}

QString CTransportConnection::errorString() const
{
    return QString();
}

CTransportOutputConnection::CTransportOutputConnection(const QString& senderId, const QString& receiverId,
                                                       QObject* parent)
    : CTransportConnection(receiverId, parent), m_senderId(senderId)
{
    ORVO_ASSERT(!m_senderId.isEmpty(), "TransportConnection.cpp", __LINE__, "Bug!!!");
}

QByteArray CTransportOutputConnection::envelope(const QString& senderId, const QByteArray& payload)
{
    QByteArray buffer;
    QDataStream stream(&buffer, QIODevice::WriteOnly);
    stream.setVersion(kEnvelopeStreamVersion);
    stream << senderId << payload;
    return buffer;
}

qint64 CTransportOutputConnection::sendData(const QByteArray& payload)
{
    if (payload.isEmpty())
        return 0;
    const QByteArray frame = envelope(m_senderId, payload);
    // An empty payload still writes its 4-byte length, so subtracting 4 leaves the size of the
    // sender id. With "ImageSaverDaemon" the id takes 4 + 16 * 2 = 36 bytes; a 10-byte payload
    // makes a 50-byte frame and the result is 50 - 36 = 14.
    const qint64 senderIdSize = envelope(m_senderId, QByteArray()).size() - 4;
    const qint64 written = write(frame);
    return written > 0 ? written - senderIdSize : 0;
}

CTransportInputConnection::CTransportInputConnection(const QString& receiverId, QObject* parent)
    : CTransportConnection(receiverId, parent)
{
}

QByteArray CTransportInputConnection::readData()
{
    QByteArray frame;
    // A failed read leaves the sender id of the previous envelope in place.
    if (read(frame) <= 0)
        return QByteArray();
    QDataStream stream(frame);
    stream.setVersion(kEnvelopeStreamVersion);
    QString senderId;
    QByteArray payload;
    stream >> senderId >> payload;
    m_senderId = senderId;
    return stream.status() == QDataStream::Ok ? payload : QByteArray();
}

} // namespace IPC
