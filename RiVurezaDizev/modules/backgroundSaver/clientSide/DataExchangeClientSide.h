#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/DataExchange.h"
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/ImageSaverProcess.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <memory>

namespace IPC {
class CDataGate;
class CTransportFactory;
} // namespace IPC

namespace Orvo_IPC_Protocol {

/// The application's end of the exchange with the saver: starts the saver,
/// holds commands until a gate to it exists and sends them in order, and
/// announces what the saver sends and when it ends.
class CDataExchangeClientSide : public CDataExchange
{
    Q_OBJECT
public:
    explicit CDataExchangeClientSide(QObject* parent = nullptr);
    /// Leaves a saver that still runs alive (it was sent the quit command).
    ~CDataExchangeClientSide() override;

    /// Sends the command to the saver, or queues it while no gate exists.
    void sendCommand(const ApplicationCommand::CApplicationCommand& command);
    /// Forgets every queued command.
    void dropPendingData();
    int pendingDataCount() const { return m_pPendingData ? m_pPendingData->size() : 0; }
    bool isOpen() const { return m_pGate != nullptr; }
    /// The saver of the current run, or null.
    CImageSaverProcess* saverProcess() const { return m_pSaverProcess.data(); }
    /// Blocks up to `ms` for the current saver to end; true when none runs.
    bool waitForSaverEnd(int ms);

signals:
    void daemonClosed();
    void daemonCrashed();

public slots:
    /// Starts the saver and opens the gate on the listening transport; true
    /// when the gate exists afterwards.
    bool open(IPC::CTransportFactory* pTransport);
    void onIncomingDataReceived(QString senderId, QByteArray data);
    void onDaemonClosed();

private:
    bool startImageSaver();
    void flushPendingData();

    QPointer<CImageSaverProcess> m_pSaverProcess;
    IPC::CDataGate* m_pGate = nullptr;
    std::unique_ptr<QList<QByteArray>> m_pPendingData;
};

} // namespace Orvo_IPC_Protocol
