#pragma once

#include "FileProcessor.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

namespace IPC {
class CDataGate;
class CTcpSocketFactory;
class CTransportInputConnection;
} // namespace IPC

namespace LumetraSaver {

class SaverQueue;

/// The saver on the protocol: listens on its port, turns the application's
/// commands into queue work and the queue's reports into commands back.
/// Ends the process (through QCoreApplication) when the application's
/// connection closes, on quit, or when no application connects in time.
class SaverService : public QObject
{
    Q_OBJECT
public:
    explicit SaverService(std::unique_ptr<IFileProcessor> processor, QObject* parent = nullptr);
    ~SaverService() override;

    /// Starts listening; false (with the reason logged) when no port is free.
    bool start();

    /// The processor the settings choose: the real one, or the test
    /// stand-in when the test keys are set.
    static std::unique_ptr<IFileProcessor> processorFromSettings();

    /// Lets a file cut off by the end wind down (see SaverQueue::stopAndWait);
    /// called once the event loop has returned.
    void windDown();

    /// Longest wait for a file cut off by the end: below the application's
    /// 3 s wait for the saver to go after its quit.
    static constexpr int kWindDownMs = 2000;

    /// Longest wait for the application's first connection.
    static constexpr int kFirstConnectionTimeoutMs = 60000;

signals:
    /// The process should end with this exit code.
    void exitRequested(int code);

private slots:
    void onIncomingData(const QString& senderId, const QByteArray& data);
    void onNewInputConnection();
    void onInputConnectionLost();
    void onFirstConnectionTimeout();
    void onFileStarted(const QString& inputFile, const QString& outputFile);
    void onProgress(double percent, int processedCount, int totalCount, double processedMpx, double totalMpx);
    void onFileFinished(const QString& inputFile, const QString& outputFile, int code);

private:
    void handleCommand(const QByteArray& data);
    void send(const QByteArray& payload);
    [[noreturn]] void crashOnPurpose();

    IPC::CTcpSocketFactory* m_factory = nullptr;
    IPC::CDataGate* m_gate = nullptr;
    SaverQueue* m_queue = nullptr;
    QPointer<IPC::CTransportInputConnection> m_input;
    bool m_hadConnection = false;
    bool m_exiting = false;
};

} // namespace LumetraSaver
