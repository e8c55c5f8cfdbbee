#pragma once

#include <QObject>
#include <QString>

namespace IPC {

class CTransportInputConnection;
class CTransportOutputConnection;

/// This process on a transport: listens for peers, hands out the current
/// input connection and, on request, output connections to named receivers.
class CTransportFactory : public QObject
{
    Q_OBJECT
public:
    explicit CTransportFactory(const QString& peerId);

    QString peerId() const { return m_peerId; }

    virtual bool listen(QString* errorText = nullptr) = 0;
    virtual bool isListening() const = 0;
    /// Answers with outputConnectionReady or outputConnectionQueryError,
    /// possibly before returning.
    virtual void queryOutputConnection(const QString& receiverId, bool blocking, int timeoutMs) = 0;
    virtual CTransportInputConnection* inputConnection() = 0;
    virtual void releaseOutputConnection(CTransportOutputConnection* connection);
    virtual void releaseInputConnection(CTransportInputConnection* connection);
    /// Announces every whole message the peer sent that is still unread,
    /// before the peer's end is acted on.
    virtual void readRemainingInput() {}

signals:
    void outputConnectionReady(IPC::CTransportOutputConnection* pConnection);
    void outputConnectionQueryError(QString strReceiverId, QString strError);
    void newInputConnectionAvailable();
    void fatalError();

private:
    QString m_peerId;
};

/// Peer ids of the two processes.
QString applicationPeerId();
QString saverPeerId();
/// The peer a process with this id talks to.
QString counterpartPeerId(const QString& peerId);

} // namespace IPC
