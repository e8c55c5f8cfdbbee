// A stand-in for the saver process in tests. Its behaviour comes from the
// environment, since the launcher gives the saver a fixed command line:
//   LUM_FAKE_SAVER      "exit:<code>", "crash", "hang", "mute" (serves but never
//                       answers) or "serve" (default)
//   LUM_FAKE_SAVER_LOG  file to which it appends what it was given and got
// Serving, it speaks the saver protocol and answers per input file name:
// a name with "hold" stays unfinished until a cancel, "slow" finishes half a
// second after it started unless a cancel comes first, "grind" keeps the
// saver busy and deaf for a second and a half after it started (a large
// output written to a slow card), "grindlong" for twenty seconds, "error<N>"
// finishes with code N, "die" kills the saver, anything else finishes with 0.

#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/ApplicationCommand.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/InterprocessGate.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/TransportFactory.h"
#include "RiVurezaDizev/modules/backgroundSaver/interprocessApi/tcpSockets/TcpSocketFactory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>
#include <memory>

using namespace ApplicationCommand;

namespace {

void logLine(const QByteArray& line)
{
    const QString path = qEnvironmentVariable("LUM_FAKE_SAVER_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

class FakeSaver : public QObject
{
public:
    FakeSaver() : m_factory(IPC::saverPeerId()) {}

    bool start()
    {
        QString error;
        if (!m_factory.listen(&error)) {
            logLine("listen failed " + error.toUtf8());
            return false;
        }
        m_gate = std::make_unique<IPC::CDataGate>(&m_factory, nullptr);
        connect(m_gate.get(), &IPC::CDataGate::incomingDataReceived, this, &FakeSaver::onData,
                Qt::QueuedConnection);
        return true;
    }

private:
    void send(const CApplicationCommand& command)
    {
        if (qEnvironmentVariable("LUM_FAKE_SAVER") == QLatin1String("mute"))
            return;
        m_gate->send(IPC::applicationPeerId(), command.protocolCommand()->serialize());
    }

    void onData(const QString&, const QByteArray& data)
    {
        std::unique_ptr<CApplicationCommand> command(
            createCommand(IPC::CJSonProtocolCommand::deserialize(data)));
        if (!command)
            return;
        if (auto* file = dynamic_cast<CFileProcessCommand*>(command.get())) {
            const QString input = file->inputFileName();
            logLine("recv " + command->id().toUtf8() + ' ' + input.toUtf8());
            processFile(input, file->outputDirName());
            return;
        }
        logLine("recv " + command->id().toUtf8());
        if (command->id() == CCancelPendingTasksCommand::commandId()) {
            m_held = 0;
            ++m_cancels;
        } else if (command->id() == CQuitCommand::commandId())
            QCoreApplication::exit(0);
        else if (command->id() == CCrashCommand::commandId())
            ::raise(SIGKILL);
    }

    void processFile(const QString& input, const QString& outputDir)
    {
        const QString name = QFileInfo(input).fileName();
        const QString output =
            outputDir + QLatin1Char('/') + QFileInfo(input).completeBaseName() + QStringLiteral(".jpg");
        if (name.contains(QLatin1String("die")))
            ::raise(SIGKILL);
        // Waits behind a long file: not a word about it yet.
        if (name.contains(QLatin1String("queued")))
            return;
        send(CFileProcessingStartedCommand(input, output));
        if (name.contains(QLatin1String("hold"))) {
            ++m_held;
            return;
        }
        if (name.contains(QLatin1String("grind"))) {
            // After the start report has gone out.
            QTimer::singleShot(100, this, [this, input, output] {
                logLine("grinding " + input.toUtf8());
                QElapsedTimer busy;
                busy.start();
                const int busyMs = input.contains(QLatin1String("grindlong")) ? 20000 : 1500;
                while (busy.elapsed() < busyMs) {
                }
                finish(input, output);
            });
            return;
        }
        if (name.contains(QLatin1String("slow"))) {
            ++m_held;
            QTimer::singleShot(500, this, [this, input, output, cancels = m_cancels] {
                if (cancels != m_cancels)
                    return;
                --m_held;
                finish(input, output);
            });
            return;
        }
        finish(input, output);
    }

    void finish(const QString& input, const QString& output)
    {
        const QString name = QFileInfo(input).fileName();
        ++m_done;
        send(CProcessingProgressCommand(100.0, m_done, m_done + m_held, m_done * 1.5,
                                        (m_done + m_held) * 1.5));
        const QRegularExpressionMatch code = QRegularExpression(QStringLiteral("error(\\d+)")).match(name);
        send(CFileProcessingFinishedCommand(input, output, code.hasMatch() ? code.captured(1).toInt() : 0));
        logLine("sent finished " + input.toUtf8());
    }

    IPC::CTcpSocketFactory m_factory;
    std::unique_ptr<IPC::CDataGate> m_gate;
    int m_held = 0;
    int m_done = 0;
    int m_cancels = 0;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args.at(0) == QLatin1String("--mode") && args.at(1) == QLatin1String("test"))
        QStandardPaths::setTestModeEnabled(true);
    logLine("args " + args.join(QLatin1Char('|')).toUtf8());
    logLine("pid " + QByteArray::number(app.applicationPid()));

    const QString mode = qEnvironmentVariable("LUM_FAKE_SAVER", QStringLiteral("serve"));
    if (mode.startsWith(QLatin1String("exit:")))
        return mode.mid(5).toInt();
    if (mode == QLatin1String("crash"))
        ::raise(SIGKILL);
    if (mode == QLatin1String("hang"))
        return app.exec();

    FakeSaver saver;
    if (!saver.start())
        return 2;
    const int code = app.exec();
    logLine("quit");
    return code;
}
