#pragma once

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ImageSaveResult.h"

#include <OrvoFramework/Dictionary.h>

#include <QFileInfo>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace IPC {
class CTransportFactory;
}
namespace Orvo_IPC_Protocol {
class CDataExchangeClientSide;
}

/// The application's one client of the saver process, reached as
/// Singleton<CBackgroundSaver>::instance(). Sets up the transport and the
/// saver on first use, keeps the files sent and not yet finished, and turns
/// the saver's reports and its end into per-file signals.
class CBackgroundSaver : public QObject
{
    Q_OBJECT
public:
    CBackgroundSaver();
    ~CBackgroundSaver() override;

    /// Sends one file to the saver; the outcome arrives through the signals.
    void addFileToProcess(const QString& inputFile, const QString& outputDir, const Orvo::Dictionary& preset,
                          const QMap<QString, QVariant>& customExifParams, double fileMpx, int jpegQuality,
                          int tiffQuality, const QString& cafFileName, int outputFileFormat);
    /// Debug action: makes the saver crash.
    void sendCrashCommand();
    /// Sends the quit command and tears the exchange and the transport down;
    /// runs once, while the application object still exists (about to quit,
    /// or its destructor).
    void shutdown();

    bool isProcessing() const { return m_bProcessing; }
    QStringList pendingFiles() const { return m_pendingFiles; }
    Orvo_IPC_Protocol::CDataExchangeClientSide* dataExchange() const { return m_pDataExchange; }

    /// The preset as the saver reads it: Lua text, empty without entries.
    static QString presetText(const Orvo::Dictionary& preset);

signals:
    void imageSaveComplete(QFileInfo inputPath, QFileInfo outputPath);
    void imageSaveStarted(QFileInfo inputPath, QFileInfo outputPath);
    void imageSaveError(QFileInfo path, ImageSaveResult error);
    void progressChanged(int processedCount, int totalCount, double currentProgress, double processedMpx,
                         double totalMpx);
    void backgroundProcessingStarted(int addedFilesCount);
    void backgroundProcessingFinished();

public slots:
    void cancelPendingTasks();
    void onDaemonClosed();
    void onDaemonCrashed();
    void onGateError();
    void onNewCommandReceived(const ApplicationCommand::CApplicationCommand* command);

private slots:
    void failUnsentFiles();

private:
    bool ensureConnection();
    void failUnsentFile(const QString& inputFile);
    void failPendingFiles(ImageSaveResult code, bool resetProgress);

    IPC::CTransportFactory* m_pTransport = nullptr;
    Orvo_IPC_Protocol::CDataExchangeClientSide* m_pDataExchange = nullptr;
    bool m_bProcessing = false;
    QStringList m_pendingFiles;
    /// Files that never reached a saver; they fail from the event loop.
    QStringList m_unsentFiles;
    /// The saver could not be reached for the files being added now; the
    /// next batch tries again.
    bool m_bSaverUnreachable = false;
    bool m_bShutDown = false;
};
