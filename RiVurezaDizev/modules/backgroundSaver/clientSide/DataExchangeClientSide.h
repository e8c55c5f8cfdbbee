#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/DataExchange.h"
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/ImageSaverProcess.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QTimer>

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
    /// Announces now what the saver has sent and this end not yet read.
    void readArrivedData();
    int pendingDataCount() const { return m_pPendingData ? m_pPendingData->size() : 0; }
    bool isOpen() const { return m_pGate != nullptr; }
    /// The saver of the current run, or null.
    CImageSaverProcess* saverProcess() const { return m_pSaverProcess.data(); }
    /// Blocks up to `ms` for the current saver to end; true when none runs.
    bool waitForSaverEnd(int ms);
    /// True while the current saver has never answered, or has left a file
    /// sent to it idle unanswered: it is to be replaced.
    bool isSaverSilent() const { return !m_saverHeard || m_answerOverdue; }
    /// A file was sent: a saver that has never answered must answer within
    /// the first-answer bound, and one sent the file while `idle` (no other
    /// file pending) within the idle-answer bound, or the exchange reports a
    /// sending error. A busy saver may take as long as its files need.
    void expectAnswer(bool idle);
    /// Time a saver that has never answered gets for its first answer.
    static constexpr int kFirstAnswerMs = 30000;
    /// Time an idle saver gets to answer a file: it does at once, unless it
    /// still winds down a cancelled one, and is given more while it is at work.
    static constexpr int kIdleAnswerMs = 120000;
    /// The longest a saver at work on a cancelled file is waited for.
    static constexpr int kLongestWindDownMs = 20 * 60000;
    /// Also for a wait already running.
    void setFirstAnswerTimeout(int ms);
    void setIdleAnswerTimeout(int ms);
    void setLongestWindDown(int ms) { m_longestWindDownMs = ms; }

signals:
    void daemonClosed();
    void daemonCrashed();

public slots:
    /// Starts the saver and opens the gate on the listening transport; true
    /// when the gate exists afterwards.
    bool open(IPC::CTransportFactory* pTransport);
    void onIncomingDataReceived(QString senderId, QByteArray data);
    void onDaemonClosed();
    /// Ends the current saver and forgets the gate and queued commands, as
    /// when it closed, so that the next file starts a new one.
    void stopSaver();

private:
    bool startImageSaver();
    void flushPendingData();

    QPointer<CImageSaverProcess> m_pSaverProcess;
    IPC::CDataGate* m_pGate = nullptr;
    std::unique_ptr<QList<QByteArray>> m_pPendingData;
    bool m_saverHeard = false;
    bool m_answerOverdue = false;
    int m_firstAnswerMs = kFirstAnswerMs;
    int m_idleAnswerMs = kIdleAnswerMs;
    quint64 m_saverTicks = 0;
    int m_longestWindDownMs = kLongestWindDownMs;
    QElapsedTimer m_idleWait;
    QTimer m_answerDue;
};

} // namespace Orvo_IPC_Protocol
