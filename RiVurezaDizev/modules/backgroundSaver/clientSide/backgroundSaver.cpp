#include "RiVurezaDizev/modules/backgroundSaver/clientSide/backgroundSaver.h"

#include "RiVurezaDizev/modules/backgroundSaver/clientSide/DataExchangeClientSide.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"
#include "modules/qvStandalone/mixpanelStatisticSender/orvoTandemMixpanelStatisticHandler.h"

#include <OrvoFramework/LuaSerializer.h>
#include <OrvoFramework/Value.h>
#include <UtilsDllLumetrav1/Assert.h>
#include <UtilsDllLumetrav1/Log.h>
#include <UtilsDllLumetrav1/Settings.h>

#include <QCoreApplication>
#include <QDir>
#include <QMetaType>

#include <exception>
#include <utility>

using namespace ApplicationCommand;

namespace {

const char kSource[] = "backgroundSaver.cpp";
const QString kCrashKey = QStringLiteral("imageSaverCrashKey");
const QString kCrashKeyValue = QStringLiteral("appStarted");
// How long the application's exit waits for the saver to follow the quit
// command; a saver still running then is stopped by the next start.
constexpr int kQuitWaitMs = 3000;

/// The live clients, so the application's destructor can shut them down.
QList<CBackgroundSaver*>& liveClients()
{
    static QList<CBackgroundSaver*> clients;
    return clients;
}

void shutDownLiveClients()
{
    const QList<CBackgroundSaver*> clients = liveClients();
    for (CBackgroundSaver* client : clients)
        client->shutdown();
}

/// The application's usage-statistics handler, or null while it has none.
OrvoTandemMixpanelStatisticHandler* statisticsHandler()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChild<OrvoTandemMixpanelStatisticHandler*>(QString(), Qt::FindDirectChildrenOnly)
               : nullptr;
}

QString nativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

CBackgroundSaver::CBackgroundSaver() : m_pDataExchange(new Orvo_IPC_Protocol::CDataExchangeClientSide)
{
    qRegisterMetaType<ImageSaveResult>("ImageSaveResult");
    qRegisterMetaType<ProcessingStatus>("ProcessingStatus");
    qRegisterMetaType<QFileInfo>("QFileInfo");

    using Orvo_IPC_Protocol::CDataExchange;
    using Orvo_IPC_Protocol::CDataExchangeClientSide;
    connect(m_pDataExchange, &CDataExchangeClientSide::daemonClosed, this, &CBackgroundSaver::onDaemonClosed);
    connect(m_pDataExchange, &CDataExchangeClientSide::daemonCrashed, this,
            &CBackgroundSaver::onDaemonCrashed);
    connect(m_pDataExchange, &CDataExchange::sendingErrorOccurred, this, &CBackgroundSaver::onGateError);
    connect(m_pDataExchange, &CDataExchange::readingErrorOccurred, this, &CBackgroundSaver::onGateError);
    connect(m_pDataExchange, &CDataExchange::newCommandReceived, this,
            &CBackgroundSaver::onNewCommandReceived);

    liveClients().append(this);
    if (QCoreApplication* app = QCoreApplication::instance()) {
        connect(app, &QCoreApplication::aboutToQuit, this, &CBackgroundSaver::shutdown);
        qAddPostRoutine(&shutDownLiveClients);
    }
}

CBackgroundSaver::~CBackgroundSaver()
{
    shutdown();
    liveClients().removeAll(this);
}

QString CBackgroundSaver::presetText(const Orvo::Dictionary& preset)
{
    if (preset.GetCount() <= 0)
        return QString();
    const std::string text =
        Orvo::LuaSerializer(Orvo::LuaSerializer::kSyntaxIndented).Write("Dictionary", Orvo::Value(preset));
    return QString::fromStdString(text);
}

void CBackgroundSaver::addFileToProcess(const QString& inputFile, const QString& outputDir,
                                        const Orvo::Dictionary& preset,
                                        const QMap<QString, QVariant>& customExifParams, double fileMpx,
                                        int jpegQuality, int tiffQuality, const QString& cafFileName,
                                        int outputFileFormat)
{
    if (!m_pDataExchange) {
        ORVO_LOG('W', "Image saver is shut down; not processed: " << inputFile);
        return;
    }
    if (m_bSaverUnreachable) {
        // Trying to start the saver again for each file would hold the
        // window for as many tries as the batch has files.
        failUnsentFile(inputFile);
        return;
    }
    QString presetLua;
    try {
        presetLua = presetText(preset);
    } catch (const std::exception& e) {
        ORVO_LOG('E', "Preset of " << inputFile << " cannot be written: " << e.what());
        failUnsentFile(inputFile);
        return;
    }
    m_pDataExchange->sendCommand(CFileProcessCommand(inputFile, outputDir, presetLua, customExifParams,
                                                     fileMpx, jpegQuality, tiffQuality, cafFileName,
                                                     outputFileFormat));
    if (!ensureConnection()) {
        // Without a saver nothing queued would ever be answered.
        m_pDataExchange->dropPendingData();
        m_bSaverUnreachable = true;
        failUnsentFile(inputFile);
        return;
    }
    const bool idle = m_pendingFiles.isEmpty();
    m_pendingFiles.append(nativePath(inputFile));
    m_pDataExchange->expectAnswer(idle);
    emit backgroundProcessingStarted(1);
    m_bProcessing = true;
}

bool CBackgroundSaver::ensureConnection()
{
    if (m_pTransport)
        return true;
    if (m_bShutDown || !m_pDataExchange)
        return false;

    {
        ORVO_Lumetrav1::CSettings settings;
        const QString previousRun = settings.value(kCrashKey).toString();
        if (!previousRun.isEmpty()) {
            // The previous saver run neither closed nor was seen to crash.
            ORVO_ASSERT(previousRun == kCrashKeyValue, kSource, __LINE__, nullptr);
            if (OrvoTandemMixpanelStatisticHandler* handler = statisticsHandler())
                handler->sendImageSaverTerminationStatistics(false);
            settings.remove(kCrashKey);
        }
    }

    auto* factory = new IPC::CTcpSocketFactory(IPC::applicationPeerId());
    QString error;
    if (!factory->listen(&error)) {
        ORVO_LOG('E', error);
        delete factory;
        return false;
    }
    m_pTransport = factory;
    if (!m_pDataExchange->open(m_pTransport)) {
        delete m_pTransport;
        m_pTransport = nullptr;
        return false;
    }
    ORVO_Lumetrav1::CSettings().setValue(kCrashKey, kCrashKeyValue);
    return true;
}

void CBackgroundSaver::failUnsentFile(const QString& inputFile)
{
    m_unsentFiles.append(inputFile);
    emit backgroundProcessingStarted(1);
    // From the event loop, so the caller is not re-entered while adding.
    if (m_unsentFiles.size() == 1)
        QMetaObject::invokeMethod(this, &CBackgroundSaver::failUnsentFiles, Qt::QueuedConnection);
}

void CBackgroundSaver::failUnsentFiles()
{
    const QStringList files = std::exchange(m_unsentFiles, {});
    m_bSaverUnreachable = false;
    if (files.isEmpty())
        return;
    for (const QString& file : files)
        emit imageSaveError(QFileInfo(file), ImageSaveResult::ProcessingError);
    if (m_pendingFiles.isEmpty())
        emit backgroundProcessingFinished();
}

void CBackgroundSaver::failPendingFiles(ImageSaveResult code, bool resetProgress)
{
    m_bProcessing = false;
    const QStringList files = std::exchange(m_pendingFiles, {});
    for (const QString& file : files)
        emit imageSaveError(QFileInfo(file), code);
    if (resetProgress)
        emit progressChanged(0, 0, 0.0, 0.0, 0.0);
    emit backgroundProcessingFinished();
}

void CBackgroundSaver::onNewCommandReceived(const CApplicationCommand* command)
{
    if (const auto* finished = dynamic_cast<const CFileProcessingFinishedCommand*>(command)) {
        const QString input = finished->inputFileName();
        // A file no batch waits for belongs to one that has already ended.
        if (!m_pendingFiles.removeOne(nativePath(input)))
            return;
        const int code = finished->errorCode();
        if (code != 0)
            emit imageSaveError(QFileInfo(input), ImageSaveResult(code));
        else
            emit imageSaveComplete(QFileInfo(input), QFileInfo(finished->outputFileName()));
        if (m_pendingFiles.isEmpty()) {
            m_bProcessing = false;
            emit backgroundProcessingFinished();
        }
    } else if (const auto* progress = dynamic_cast<const CProcessingProgressCommand*>(command)) {
        if (!m_pendingFiles.isEmpty())
            emit progressChanged(progress->processedCount(), progress->totalCount(),
                                 progress->progressValue(), progress->processedMpx(), progress->totalMpx());
    } else if (const auto* started = dynamic_cast<const CFileProcessingStartedCommand*>(command)) {
        const QString input = started->inputFileName();
        if (m_pendingFiles.contains(nativePath(input)))
            emit imageSaveStarted(QFileInfo(input), QFileInfo(started->outputFileName()));
    } else {
        ORVO_ASSERT(false, kSource, __LINE__, nullptr);
    }
}

void CBackgroundSaver::cancelPendingTasks()
{
    if (m_pDataExchange) {
        // A file the saver has reported done, in a report not yet read,
        // keeps its result: its output stays. Reports that end the batch
        // leave nothing to cancel.
        const bool pending = !m_pendingFiles.isEmpty();
        m_pDataExchange->readArrivedData();
        if (pending && m_pendingFiles.isEmpty())
            return;
        m_pDataExchange->sendCommand(CCancelPendingTasksCommand());
    }
    failPendingFiles(ImageSaveResult::Canceled, false);
}

void CBackgroundSaver::onDaemonClosed()
{
    // During shut-down no transport call is on the stack and no event loop
    // may run again.
    if (m_bShutDown)
        delete std::exchange(m_pTransport, nullptr);
    else if (m_pTransport)
        std::exchange(m_pTransport, nullptr)->deleteLater();
    ORVO_Lumetrav1::CSettings().remove(kCrashKey);
    if (m_bProcessing) {
        // Saver crash reports stay in the crash folder: this platform sends none.
        failPendingFiles(ImageSaveResult::ProcessingError, true);
    } else {
        ORVO_ASSERT(m_pendingFiles.isEmpty(), kSource, __LINE__, nullptr);
    }
}

void CBackgroundSaver::onDaemonCrashed()
{
    if (OrvoTandemMixpanelStatisticHandler* handler = statisticsHandler())
        handler->sendImageSaverTerminationStatistics(true);
    ORVO_Lumetrav1::CSettings().remove(kCrashKey);
}

void CBackgroundSaver::onGateError()
{
    ORVO_ASSERT(false, kSource, __LINE__, nullptr);
    // A saver that never answers is stopped below, which removes the mark the
    // next start would have reported as a hang: reported here, first, as an
    // ended saver is.
    const bool silent = m_pDataExchange && m_pDataExchange->isSaverSilent();
    if (silent) {
        if (OrvoTandemMixpanelStatisticHandler* handler = statisticsHandler())
            handler->sendImageSaverTerminationStatistics(false);
    }
    // What the gate lost may have been a file or its report; the files of
    // the batch cannot be told apart, so none of them is left waiting.
    if (m_pDataExchange) {
        m_pDataExchange->dropPendingData();
        // A saver that answers would go on with the failed batch, and its
        // reports would be taken for those of the next one, the same photos
        // retried included. Before the batch's end is told, which may bring
        // the next file.
        if (m_bProcessing && !silent)
            m_pDataExchange->sendCommand(CCancelPendingTasksCommand());
    }
    if (m_bProcessing)
        failPendingFiles(ImageSaveResult::ProcessingError, true);
    // A saver that has never answered (it hangs before listening, or another
    // program holds its place), or has stopped answering, would fail every
    // later batch the same way; a new one is started for the next file. One
    // that answers keeps running, cancelled: only the link to it was lost. Not from
    // inside the gate's own signal, which the stop deletes.
    if (silent)
        QMetaObject::invokeMethod(m_pDataExchange, &Orvo_IPC_Protocol::CDataExchangeClientSide::stopSaver,
                                  Qt::QueuedConnection);
}

void CBackgroundSaver::sendCrashCommand()
{
    ORVO_LOG('D', "Crash command is sent to image saver");
    if (m_pDataExchange)
        m_pDataExchange->sendCommand(CCrashCommand());
}

void CBackgroundSaver::shutdown()
{
    if (m_bShutDown)
        return;
    m_bShutDown = true;
    m_pendingFiles.clear();
    m_unsentFiles.clear();
    m_bProcessing = false;
    if (m_pDataExchange) {
        m_pDataExchange->sendCommand(CQuitCommand());
        if (m_pDataExchange->isOpen())
            m_pDataExchange->waitForSaverEnd(kQuitWaitMs);
        delete m_pDataExchange;
        m_pDataExchange = nullptr;
    }
    delete m_pTransport;
    m_pTransport = nullptr;
}
