/*
 * Links the application to the save queue: commands arrive through the gate, handleCommand turns
 * them into queue calls, and the queue's signals go back as messages. start must succeed before
 * anything is received or sent. The service asks to end on a quit command, on a lost connection or
 * when nobody connects in time. m_exiting is set on each of these ways out, and from then on
 * commands are ignored and reports are dropped.
 */
#include "SaverService.h"

#include "SaverQueue.h"
#include "TestFileProcessor.h"

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/InterprocessGate.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportConnection.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/protocol/JSonProtocolCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QTimer>

#include <cstdlib>

// The processing library keeps its own copy of the result codes; they go on
// the wire as the application's ImageSaveResult, so they must not drift.
static_assert(int(ProcessingStatus::Success) == LumetraSaver::SaveCode::Success, "");
static_assert(int(ProcessingStatus::InputNotFound) == LumetraSaver::SaveCode::InputNotFound, "");
static_assert(int(ProcessingStatus::OutputFileExists) == LumetraSaver::SaveCode::OutputFileExists, "");
static_assert(int(ProcessingStatus::NoSpaceLeft) == LumetraSaver::SaveCode::NoSpaceLeft, "");
static_assert(int(ProcessingStatus::DestinationWriteProtected) ==
                  LumetraSaver::SaveCode::DestinationWriteProtected,
              "");
static_assert(int(ProcessingStatus::DestinationNotFound) == LumetraSaver::SaveCode::DestinationNotFound, "");
static_assert(int(ProcessingStatus::ProcessingError) == LumetraSaver::SaveCode::ProcessingError, "");
static_assert(int(ProcessingStatus::Canceled) == LumetraSaver::SaveCode::Canceled, "");
// The numbering jumps from 7 to 10, so the values 8 and 9 have no counterpart in SaveCode.
static_assert(int(ProcessingStatus::DestinationNotCreated) == LumetraSaver::SaveCode::DestinationNotCreated,
              "");

namespace LumetraSaver {
namespace {

// The backend key is read when the processor is created, so changing it later has no effect on
// that processor; the other two are read again for each file.
const QString kTestBackendKey = QStringLiteral("SaverTest/backend");
const QString kTestDelayKey = QStringLiteral("SaverTest/delayMs");
const QString kTestFailCodeKey = QStringLiteral("SaverTest/failCode");

// The test stand-in, configured anew for every file so that a test can
// change its behaviour between files.
class SettingsTestProcessor : public IFileProcessor
{
public:
    SaveOutcome process(const SaveRequest& request, const std::atomic_bool& cancel,
                        const Progress& progress) override
    {
        ORVO_Lumetrav1::CSettings settings;
        // Limits the delay to between zero and ten minutes. The lower bound matters because a
        // QDeadlineTimer given -1 never expires, and the test processor would then wait until
        // cancelled.
        const int delay = qBound(0, settings.value(kTestDelayKey, 0).toInt(), 600000);
        const int failCode = settings.value(kTestFailCodeKey, 0).toInt();
        return TestFileProcessor(delay, failCode).process(request, cancel, progress);
    }
};

} // namespace

// The queue is a child of the service, so QObject deletes it after the destructor body below has
// run. Its signals are connected here, before start can let any command in.
SaverService::SaverService(std::unique_ptr<IFileProcessor> processor, QObject* parent)
    : QObject(parent), m_queue(new SaverQueue(std::move(processor), this))
{
    connect(m_queue, &SaverQueue::fileStarted, this, &SaverService::onFileStarted);
    connect(m_queue, &SaverQueue::progress, this, &SaverService::onProgress);
    connect(m_queue, &SaverQueue::fileFinished, this, &SaverService::onFileFinished);
}

SaverService::~SaverService()
{
    // The gate was built on the factory, so it goes first.
    delete m_gate;
    delete m_factory;
}

void SaverService::windDown()
{
    // A false return means that the file was still running at the limit, so its clean-up may not
    // have finished.
    if (!m_queue->stopAndWait(kWindDownMs))
        ORVO_LOG('W', "The running file did not stop within " << kWindDownMs << " ms; it is cut off");
}

std::unique_ptr<IFileProcessor> SaverService::processorFromSettings()
{
    ORVO_Lumetrav1::CSettings settings;
    if (settings.value(kTestBackendKey, false).toBool()) {
        ORVO_LOG('W', "Test backend in use");
        return std::make_unique<SettingsTestProcessor>();
    }
    return std::make_unique<RawFileProcessor>();
}

// Returns false when the second attempt to listen fails too; the gate, the signal connections and
// the timeout are then not set up. True means that the saver is listening, not that the
// application has connected.
bool SaverService::start()
{
    m_factory = new IPC::CTcpSocketFactory(IPC::saverPeerId());
    QString error;
    if (!m_factory->listen(&error)) {
        // The port the application handed over was taken in the meantime:
        // search from the default, and publish what was found.
        ORVO_LOG('W', "Saver cannot listen on its port (" << error << "); searching another");
        ORVO_Lumetrav1::CSettings().remove(IPC::peerPortKey(IPC::saverPeerId()));
        if (!m_factory->listen(&error)) {
            ORVO_LOG('E', "Saver cannot listen: " << error);
            return false;
        }
    }
    m_gate = new IPC::CDataGate(m_factory, nullptr);
    // Only the application may give us work; the gate drops other senders.
    m_gate->setExpectedSenderId(IPC::applicationPeerId());
    // Queued, so a command is handled from the event loop and not inside the gate's own emit.
    connect(m_gate, &IPC::CDataGate::incomingDataReceived, this, &SaverService::onIncomingData,
            Qt::QueuedConnection);
    // A failed send is logged and nothing more; the service does not repeat the message or stop
    // the file.
    connect(m_gate, &IPC::CDataGate::sendingErrorOccurred, this,
            [](const QString& receiver, const QString& err) {
                ORVO_LOG('E', "Cannot send to " << receiver << ": " << err);
            });
    connect(m_factory, &IPC::CTransportFactory::newInputConnectionAvailable, this,
            &SaverService::onNewInputConnection);
    // Before the first connection this slot returns at once, so an early fatal error does not end
    // the saver by itself; the timeout below does.
    connect(m_factory, &IPC::CTransportFactory::fatalError, this, &SaverService::onInputConnectionLost);
    // The timer is not stopped when a connection arrives; its slot checks m_hadConnection instead.
    QTimer::singleShot(kFirstConnectionTimeoutMs, this, &SaverService::onFirstConnectionTimeout);
    ORVO_LOG('I', "Saver listening for " << IPC::applicationPeerId());
    return true;
}

void SaverService::onNewInputConnection()
{
    // While one connection is being followed, further ones are not taken up, so the end of the
    // followed one decides when the saver ends.
    if (m_input || !m_factory->hasInputConnection())
        return;
    m_input = m_factory->inputConnection();
    m_hadConnection = true;
    // The factory drops the connection when the application closes it.
    connect(m_input.data(), &QObject::destroyed, this, &SaverService::onInputConnectionLost);
    connect(m_input.data(), &IPC::CTransportConnection::disconnected, this,
            &SaverService::onInputConnectionLost);
}

void SaverService::onInputConnectionLost()
{
    // One loss can arrive both as disconnected and as destroyed; m_exiting lets the first through
    // and ends the second here, so the exit is requested once.
    if (m_exiting || !m_hadConnection)
        return;
    ORVO_LOG('I', "The application closed its connection; the saver ends");
    m_exiting = true;
    // Nobody is left to receive results, so the waiting files are dropped and the running one is
    // told to stop.
    m_queue->cancelPending();
    emit exitRequested(0);
}

void SaverService::onFirstConnectionTimeout()
{
    if (m_hadConnection || m_exiting)
        return;
    ORVO_LOG('E', "No application connected within " << kFirstConnectionTimeoutMs << " ms; the saver ends");
    m_exiting = true;
    // Exit code 1 tells this case apart from a lost connection or a quit, which both give 0.
    emit exitRequested(1);
}

void SaverService::onIncomingData(const QString& senderId, const QByteArray& data)
{
    if (m_exiting)
        return;
    // Keeps an exception from a bad command out of Qt's event loop. That command is lost, and the
    // saver goes on with the next one.
    try {
        handleCommand(data);
    } catch (const std::exception& e) {
        ORVO_LOG('E', "Command from " << senderId << " failed: " << e.what());
    }
}

void SaverService::handleCommand(const QByteArray& data)
{
    using namespace ApplicationCommand;
    const ProtocolCommandPtr protocol = IPC::CJSonProtocolCommand::deserialize(data);
    const std::unique_ptr<CApplicationCommand> command(createCommand(protocol));
    if (!command) {
        ORVO_LOG('W', "Ignored a payload of " << data.size() << " bytes that is no command");
        return;
    }
    const QString id = command->id();
    if (id == CFileProcessCommand::commandId()) {
        // The id comparison above is what justifies this unchecked cast.
        const auto* file = static_cast<const CFileProcessCommand*>(command.get());
        SaveRequest request;
        request.inputFile = file->inputFileName();
        request.outputDir = file->outputDirName();
        request.outputFormat = file->outputFileFormat();
        request.jpegQuality = file->jpegQuality();
        request.presetText = file->dictionary();
        request.customExif = file->customExifParams();
        // A size of zero or less is accepted; the queue then counts the file as one megapixel
        // until it has been decoded.
        request.fileMpx = file->fileMpx();
        request.moduleFile = file->cafFileName();
        // The application gets no message for such a command, because the file never enters the
        // queue.
        if (request.inputFile.isEmpty()) {
            ORVO_LOG('W', "File command without an input file ignored");
            return;
        }
        m_queue->enqueue(request);
    } else if (id == CCancelPendingTasksCommand::commandId()) {
        m_queue->cancelPending();
    } else if (id == CQuitCommand::commandId()) {
        ORVO_LOG('I', "Quit requested");
        // Set before the stop, so that nothing the queue still emits is sent. requestStop does not
        // wait; the wait with a time limit is in windDown.
        m_exiting = true;
        m_queue->requestStop();
        emit exitRequested(0);
    } else if (id == CCrashCommand::commandId()) {
        crashOnPurpose();
    } else {
        ORVO_LOG('W', "Command " << id << " has no meaning for the saver");
    }
}

void SaverService::crashOnPurpose()
{
    ORVO_LOG('W', "Crash requested; ending with a crash report");
    // The crash handlers write the report on the abort signal.
    std::abort();
}

void SaverService::send(const QByteArray& payload)
{
    // The queue can still emit after an exit was requested, so the check belongs here, where the
    // started, progress and finished messages all pass.
    if (m_gate && !m_exiting)
        m_gate->send(IPC::applicationPeerId(), payload);
}

// The output path is the one planned at the start. The name that was really used comes with
// onFileFinished.
void SaverService::onFileStarted(const QString& inputFile, const QString& outputFile)
{
    send(ApplicationCommand::CFileProcessingStartedCommand(inputFile, outputFile)
             .protocolCommand()
             ->serialize());
}

// The percentage is that of the current file, the other figures are those of the batch. Halfway
// through the second of two 20 megapixel files this sends 50, 1, 2, 30 and 40.
void SaverService::onProgress(double percent, int processedCount, int totalCount, double processedMpx,
                              double totalMpx)
{
    send(ApplicationCommand::CProcessingProgressCommand(percent, processedCount, totalCount, processedMpx,
                                                        totalMpx)
             .protocolCommand()
             ->serialize());
}

// Sent for failures as well, with the code telling them apart; a cancelled file gets no such
// message. If the processor threw an exception, the path is empty and the code is ProcessingError.
void SaverService::onFileFinished(const QString& inputFile, const QString& outputFile, int code)
{
    send(ApplicationCommand::CFileProcessingFinishedCommand(inputFile, outputFile, code)
             .protocolCommand()
             ->serialize());
}

} // namespace LumetraSaver
