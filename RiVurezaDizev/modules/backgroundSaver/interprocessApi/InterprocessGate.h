#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace IPC {

class CTransportFactory;
class CTransportOutputConnection;

/// A process's mailbox on a transport: queues payloads per receiver until
/// a connection to it stands, and hands on what the peer sends.
class CDataGate : public QObject
{
    Q_OBJECT
public:
    CDataGate(CTransportFactory* pTransportFactory, QObject* parent);
    ~CDataGate() override;

    /// Queues the payload for the receiver and asks for a connection.
    void send(const QString& receiverId, const QByteArray& data);
    /// Hands on what the peer sent and is still unread, for a peer that has
    /// gone.
    void readRemainingInput();

    /// The one sender whose payloads are handed on; the counterpart of the
    /// factory's own peer by default.
    void setExpectedSenderId(const QString& senderId) { m_expectedSenderId = senderId; }

signals:
    void dataWasSent(QString receiverId, qlonglong nWrittenBytes);
    void incomingDataReceived(QString senderId, QByteArray data);
    void sendingErrorOccurred(QString receiverId, QString err);
    void readingErrorOccurred(QString senderId, QString err);

public slots:
    void onNewInputConnection();
    void onOutputConnectionReady(IPC::CTransportOutputConnection* pConnection);
    void onOutputConnectionQueryError(QString strReceiverId, QString strError);

private:
    QPointer<CTransportFactory> m_pTransportFactory;
    QHash<QString, QList<QByteArray>> m_pendingPayloads;
    QString m_expectedSenderId;
};

} // namespace IPC
