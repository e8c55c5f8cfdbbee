/*
 * Links the application to the saver process and watches that it answers. Commands sent before
 * open() wait in a pending list; open() starts the process, creates the gate and sends that list
 * in order. expectAnswer() starts a timer that arriving data stops, and a timeout is reported as a
 * sending error. Whether the saver ends by itself or through stopSaver(), onDaemonClosed() reads
 * what is left, releases the gate and the process object and announces the end.
 */
#include "RiVurezaDizev/modules/backgroundSaver/clientSide/DataExchangeClientSide.h"

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/ImageSaverProcess.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/InterprocessGate.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"

#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>

#include <QCoreApplication>
#include <QEvent>

#include <utility>

namespace Orvo_IPC_Protocol {
namespace {
const char kSource[] = "DataExchangeClientSide.cpp";
}

CDataExchangeClientSide::CDataExchangeClientSide(QObject* parent) : CDataExchange(parent)
{
    m_answerDue.setSingleShot(true);
    // With the default bounds an idle saver is looked at after 120 seconds and, while at work,
    // every 120 seconds again until 20 minutes have passed since expectAnswer() started
    // m_idleWait. A saver that was never heard gets no extension.
    connect(&m_answerDue, &QTimer::timeout, this, [this] {
        // A saver that has answered before and is still busy with a cancelled
        // file (writing a large output to a slow card) is waited for, up to a
        // bound: one caught in an endless loop or a write that never returns
        // looks at work too.
        if (m_saverHeard && m_pSaverProcess && m_idleWait.isValid() &&
            !m_idleWait.hasExpired(m_longestWindDownMs) && m_pSaverProcess->isAtWork(m_saverTicks)) {
            ORVO_LOG('W', "Image saver has not answered within " << m_answerDue.interval()
                                                                 << " ms but is at work; waiting");
            m_answerDue.start();
            return;
        }
        ORVO_LOG('E', "Image saver did not answer within " << m_answerDue.interval() << " ms");
        // Makes isSaverSilent() true; the saver itself is left running here until stopSaver() is
        // called.
        m_answerOverdue = true;
        emit sendingErrorOccurred(QStringLiteral("image saver did not answer"));
    });
}

CDataExchangeClientSide::~CDataExchangeClientSide()
{
    m_pPendingData.reset();
    delete m_pGate;
    m_pGate = nullptr;
    if (m_pSaverProcess) {
        // Deleting the process object would kill the saver; an ended run's
        // object has no use left.
        if (m_pSaverProcess->isRunning())
            m_pSaverProcess->disconnect(this);
        else
            delete m_pSaverProcess.data();
    }
}

bool CDataExchangeClientSide::open(IPC::CTransportFactory* pTransport)
{
    if (m_pGate)
        return true;
    ORVO_ASSERT(pTransport, kSource, __LINE__, nullptr);
    if (!pTransport)
        return false;
    // Comes before the gate, because launch() picks and publishes the port for this run.
    if (!startImageSaver()) {
        ORVO_ASSERT(false, kSource, __LINE__, "unable to start image saver");
        return false;
    }
    m_pGate = new IPC::CDataGate(pTransport, this);
    m_pGate->setExpectedSenderId(IPC::saverPeerId());
    connect(m_pGate, &IPC::CDataGate::dataWasSent, this, &CDataExchange::onDataWasSent);
    // Queued, so a command is handled after the gate's own code has returned; readArrivedData()
    // delivers such waiting calls early.
    connect(m_pGate, &IPC::CDataGate::incomingDataReceived, this,
            &CDataExchangeClientSide::onIncomingDataReceived, Qt::QueuedConnection);
    connect(m_pGate, &IPC::CDataGate::sendingErrorOccurred, this, &CDataExchange::onSendingErrorOccurred);
    connect(m_pGate, &IPC::CDataGate::readingErrorOccurred, this, &CDataExchange::onReadingErrorOccurred);
    flushPendingData();
    return true;
}

bool CDataExchangeClientSide::startImageSaver()
{
    if (m_pSaverProcess)
        return true;
    // Has no parent, since a parent would delete it and so kill a saver that the destructor means
    // to leave alive.
    auto* process = new CImageSaverProcess;
    m_pSaverProcess = process;
    m_saverHeard = false;
    m_answerOverdue = false;
    m_answerDue.stop();
    process->launch();
    // Connected only once the saver runs, so a failed start shows in the return value and not as
    // daemonClosed().
    if (process->isRunning()) {
        connect(process, &CImageSaverProcess::closed, this, &CDataExchangeClientSide::onDaemonClosed);
        connect(process, &CImageSaverProcess::crashed, this, &CDataExchangeClientSide::daemonCrashed);
    } else {
        // Also empties the guarded pointer, which turns the result below into false.
        delete process;
    }
    return !m_pSaverProcess.isNull();
}

void CDataExchangeClientSide::sendCommand(const ApplicationCommand::CApplicationCommand& command)
{
    const ApplicationCommand::ProtocolCommandPtr protocol = command.protocolCommand();
    ORVO_ASSERT_X_RETURN(
        protocol, kSource, __LINE__, nullptr,
        "void CDataExchangeClientSide::sendCommand(const ApplicationCommand::CApplicationCommand&)");
    const QByteArray bytes = protocol->serialize();
    if (m_pGate) {
        // Queued commands go first, so the saver receives everything in the order it was sent.
        flushPendingData();
        m_pGate->send(IPC::saverPeerId(), bytes);
        return;
    }
    if (!m_pPendingData)
        m_pPendingData = std::make_unique<QList<QByteArray>>();
    m_pPendingData->append(bytes);
}

void CDataExchangeClientSide::dropPendingData()
{
    m_pPendingData.reset();
}

void CDataExchangeClientSide::flushPendingData()
{
    if (!m_pPendingData || !m_pGate)
        return;
    // Taken out of the member before sending, so a nested call finds no list and sends nothing
    // twice.
    const std::unique_ptr<QList<QByteArray>> pending = std::move(m_pPendingData);
    for (const QByteArray& bytes : *pending)
        m_pGate->send(IPC::saverPeerId(), bytes);
}

bool CDataExchangeClientSide::waitForSaverEnd(int ms)
{
    return !m_pSaverProcess || m_pSaverProcess->waitForEnd(ms);
}

void CDataExchangeClientSide::onIncomingDataReceived(QString senderId, QByteArray data)
{
    // Only the saver may give us commands.
    if (senderId != IPC::saverPeerId()) {
        ORVO_ASSERT(false, kSource, __LINE__, nullptr);
        return;
    }
    // Any data from the saver counts as an answer, before its content is looked at.
    m_saverHeard = true;
    m_answerOverdue = false;
    m_answerDue.stop();
    processIncomingCommand(IPC::CJSonProtocolCommand::deserialize(data));
}

void CDataExchangeClientSide::expectAnswer(bool idle)
{
    // A running wait is not restarted by further files; its time counts from the file that began
    // it.
    if (!m_pSaverProcess || m_answerDue.isActive())
        return;
    if (!m_saverHeard)
        m_answerDue.start(m_firstAnswerMs);
    else if (idle) {
        // A saver stopped in the middle of a file that was then cancelled
        // would leave every later batch waiting.
        m_pSaverProcess->isAtWork(m_saverTicks);
        // The isAtWork() call above is made for its side effect: it stores the processor time used
        // so far, against which the timeout compares its next reading.
        m_idleWait.start();
        m_answerDue.start(m_idleAnswerMs);
    }
}

void CDataExchangeClientSide::setFirstAnswerTimeout(int ms)
{
    m_firstAnswerMs = ms;
    if (m_answerDue.isActive() && !m_saverHeard)
        m_answerDue.start(ms);
}

void CDataExchangeClientSide::setIdleAnswerTimeout(int ms)
{
    m_idleAnswerMs = ms;
    // Restarts the timer with the full new time, but m_idleWait runs on, so the overall bound is
    // not extended.
    if (m_answerDue.isActive() && m_saverHeard)
        m_answerDue.start(ms);
}

void CDataExchangeClientSide::stopSaver()
{
    if (!m_pSaverProcess)
        return;
    ORVO_LOG('W', "Image saver does not answer; it is stopped, and the next file starts a new one");
    // Emptied and disconnected first, so deleting the process cannot trigger onDaemonClosed(); it
    // runs once, through the call below, and finds no process left to release.
    CImageSaverProcess* process = std::exchange(m_pSaverProcess, nullptr);
    process->disconnect(this);
    delete process; // ends the process and removes its record
    onDaemonClosed();
}

void CDataExchangeClientSide::readArrivedData()
{
    if (m_pGate)
        m_pGate->readRemainingInput();
    // Runs the queued onIncomingDataReceived() calls now; left to the event loop, they would come
    // after daemonClosed().
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void CDataExchangeClientSide::onDaemonClosed()
{
    // Reports the saver sent before it ended come first, also those still
    // unread when the news of its end came before its socket's.
    readArrivedData();
    // Commands meant for the ended saver must not reach the next one.
    m_pPendingData.reset();
    m_answerDue.stop();
    delete m_pGate;
    m_pGate = nullptr;
    if (m_pSaverProcess) {
        m_pSaverProcess->disconnect(this);
        // Deleted later because this slot may be running inside the process object's own closed
        // signal.
        m_pSaverProcess->deleteLater();
        m_pSaverProcess = nullptr;
    }
    // Emitted last, when gate and process are cleared, so a slot may call open() and start a new
    // saver.
    emit daemonClosed();
}

} // namespace Orvo_IPC_Protocol
