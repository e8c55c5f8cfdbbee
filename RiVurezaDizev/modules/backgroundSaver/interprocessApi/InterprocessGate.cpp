/*
 * Sends and receives whole payloads over a transport factory that answers through signals. An
 * outgoing payload waits in a per-receiver queue until the factory announces a connection, which
 * drains the queue and is released; a failed query empties the queue instead. For input, the gate
 * reads one payload per announcement, releases the connection, and passes the payload on only when
 * its sender is the expected one.
 */
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/InterprocessGate.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportConnection.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

namespace IPC {
namespace {
constexpr int kQueryTimeoutMs = 15000;
}

CDataGate::CDataGate(CTransportFactory* pTransportFactory, QObject* parent)
    : QObject(parent), m_pTransportFactory(pTransportFactory)
{
    if (!pTransportFactory) {
        ORVO_ASSERT(false, "InterprocessGate.cpp", __LINE__, "Bug!!!");
        return;
    }
    // Derived from the factory's own id: the saver's gate expects the application, and the
    // application's gate the saver.
    m_expectedSenderId = counterpartPeerId(pTransportFactory->peerId());
    // Direct connections run the slots inside the factory's emit, so a connection pointer is used
    // before the emitter goes on.
    connect(pTransportFactory, SIGNAL(newInputConnectionAvailable()), this, SLOT(onNewInputConnection()),
            Qt::DirectConnection);
    connect(pTransportFactory, SIGNAL(outputConnectionReady(IPC::CTransportOutputConnection*)), this,
            SLOT(onOutputConnectionReady(IPC::CTransportOutputConnection*)), Qt::DirectConnection);
    connect(pTransportFactory, SIGNAL(outputConnectionQueryError(QString, QString)), this,
            SLOT(onOutputConnectionQueryError(QString, QString)), Qt::DirectConnection);
}

CDataGate::~CDataGate()
{
    if (m_pTransportFactory)
        m_pTransportFactory->disconnect(this);
}

void CDataGate::send(const QString& receiverId, const QByteArray& data)
{
    if (!m_pTransportFactory || receiverId.isEmpty() || receiverId == m_pTransportFactory->peerId() ||
        data.isEmpty())
        return;
    // Queued before the query because the factory may answer before returning, and the ready slot
    // asserts when it finds no entry for the receiver.
    m_pendingPayloads[receiverId].append(data);
    m_pTransportFactory->queryOutputConnection(receiverId, false, kQueryTimeoutMs);
}

void CDataGate::onOutputConnectionReady(CTransportOutputConnection* pConnection)
{
    if (!pConnection)
        return;
    const QString receiverId = pConnection->receiverId();
    const auto entry = m_pendingPayloads.find(receiverId);
    if (entry == m_pendingPayloads.end()) {
        ORVO_ASSERT(false, "InterprocessGate.cpp", __LINE__, "Bug!!!");
    } else {
        // Two quick sends can bring two ready signals: the first drains both payloads, the second
        // finds an empty list, writes nothing and just releases its connection.
        while (!entry->isEmpty()) {
            const qint64 written = pConnection->sendData(entry->takeFirst());
            // The payload has already left the queue, so it is not retried; those behind it wait
            // for the next ready connection.
            if (written <= 0) {
                emit sendingErrorOccurred(receiverId, pConnection->errorString());
                break;
            }
            emit dataWasSent(receiverId, written);
        }
    }
    if (m_pTransportFactory)
        m_pTransportFactory->releaseOutputConnection(pConnection);
}

void CDataGate::onOutputConnectionQueryError(QString strReceiverId, QString strError)
{
    const auto entry = m_pendingPayloads.find(strReceiverId);
    if (entry == m_pendingPayloads.end())
        return;
    // Keeping the key lets a late ready signal find an entry instead of asserting.
    entry->clear();
    emit sendingErrorOccurred(strReceiverId, strError);
}

void CDataGate::readRemainingInput()
{
    if (m_pTransportFactory)
        m_pTransportFactory->readRemainingInput();
}

void CDataGate::onNewInputConnection()
{
    if (!m_pTransportFactory)
        return;
    QPointer<CTransportInputConnection> connection = m_pTransportFactory->inputConnection();
    if (!connection) {
        ORVO_ASSERT(false, "InterprocessGate.cpp", __LINE__, "Bug!!!");
        return;
    }
    // The read runs a nested event loop in which the owner may delete us or
    // the factory may drop the connection.
    QPointer<CDataGate> self(this);
    const QByteArray payload = connection->readData();
    if (!self)
        return;
    QString senderId;
    QString errorText;
    // If the connection vanished during the read, both strings stay empty and there is nothing
    // left to release.
    if (connection) {
        senderId = connection->senderId();
        errorText = connection->errorString();
        if (m_pTransportFactory)
            m_pTransportFactory->releaseInputConnection(connection);
    }
    if (payload.isEmpty()) {
        emit readingErrorOccurred(senderId, errorText);
        return;
    }
    // Checked after the release, so a rejected message still gives its connection back.
    if (senderId != m_expectedSenderId) {
        ORVO_LOG('E', "Dropped " << payload.size() << " bytes from unexpected sender \"" << senderId
                                 << "\" (expected \"" << m_expectedSenderId << "\")");
        return;
    }
    emit incomingDataReceived(senderId, payload);
}

} // namespace IPC
