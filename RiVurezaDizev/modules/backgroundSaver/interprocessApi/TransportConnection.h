#pragma once

#include <QObject>
#include <QString>

namespace IPC {

/// One direction of a link between two processes; moves one frame per call.
class CTransportConnection : public QObject
{
    Q_OBJECT
public:
    CTransportConnection(const QString& receiverId, QObject* parent);

    QString receiverId() const { return m_receiverId; }
    virtual QString errorString() const;
    virtual QString senderId() const = 0;

signals:
    void disconnected();

private:
    QString m_receiverId;
};

/// Sends frames to a peer; each payload goes in an envelope with our id.
class CTransportOutputConnection : public CTransportConnection
{
    Q_OBJECT
public:
    CTransportOutputConnection(const QString& senderId, const QString& receiverId, QObject* parent);

    QString senderId() const override { return m_senderId; }
    /// Sends the bytes as one frame; returns the count written, 0 on failure.
    virtual qint64 write(const QByteArray& frame) = 0;
    /// Sends the payload in an envelope; returns the bytes written after the
    /// sender id (payload length + 4 when whole), 0 when nothing was sent.
    qint64 sendData(const QByteArray& payload);

    /// The envelope of a payload: sender id and payload in a data stream.
    static QByteArray envelope(const QString& senderId, const QByteArray& payload);

private:
    QString m_senderId;
};

/// Reads frames that a peer sent to this process.
class CTransportInputConnection : public CTransportConnection
{
    Q_OBJECT
public:
    CTransportInputConnection(const QString& receiverId, QObject* parent);

    /// The sender id of the last envelope read.
    QString senderId() const override { return m_senderId; }
    /// Reads one whole frame into `frame`; returns its size, 0 when none.
    virtual qint64 read(QByteArray& frame) = 0;
    /// Reads one frame and returns the payload of its envelope (empty when
    /// nothing was read or the envelope was cut short).
    QByteArray readData();

private:
    QString m_senderId;
};

} // namespace IPC
